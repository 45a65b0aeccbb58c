// tiff60vl.Chart: an open chart file read the way rasterio users expect.
#include "library.h"

#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/tiff60vl.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace vlpy {
namespace {

// Returns the tag's value, or the fallback when TIFFGetField reports it missing. TIFFGetField
// writes through an untyped variadic pointer, so T must be exactly the type libtiff uses for that
// tag: uint32_t for widths and lengths, uint16_t for BitsPerSample and the like. A wrong T would
// compile and then write the wrong number of bytes.
template <class T>
T tag(TIFF* tif, uint32_t tagNumber, T fallback) {
  T value{};
  return TIFFGetField(tif, tagNumber, &value) ? value : fallback;
}

// Gives null for a code outside this list; nameOrCode then hands Python the number instead of a
// name.
const char* photometricName(uint16_t code) {
  switch (code) {
    case PHOTOMETRIC_MINISWHITE: return "miniswhite";
    case PHOTOMETRIC_MINISBLACK: return "minisblack";
    case PHOTOMETRIC_RGB: return "rgb";
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_SEPARATED: return "separated";
    case PHOTOMETRIC_YCBCR: return "ycbcr";
    default: return nullptr;
  }
}

py::object nameOrCode(const char* name, uint16_t code) {
  return name ? py::object(py::str(name)) : py::object(py::int_(code));
}

// Pixel rows and columns [r0, r1) x [c0, c1).
struct Window {
  // parseWindow lets through only r0 < r1 and c0 < c1 for a window the caller gives, so the
  // unsigned differences r1 - r0 and c1 - c0 in read() do not wrap.
  uint32_t r0, r1, c0, c1;
};

// Decoded blocks a chart keeps for windows that share them.
constexpr size_t kDefaultCacheBytes = size_t{256} << 20;

// Holds one open file and what was read from it at the open. The constructor copies the tags into
// plain fields, so simple properties answer without touching libtiff, while work on the handle
// itself goes through withFile. An empty file_ is the closed state: live() and open() test it and
// raise the error Python code sees. Python objects are made or read before and after the withFile
// callbacks, not inside them.
class Chart {
  // A handle is used by one thread at a time: calls on one Chart from several Python threads take
  // turns (the GIL let go first), calls on different Charts run side by side.
  template <class F>
  auto withFile(F&& f) const -> decltype(f()) {
    // The GIL goes before the mutex is waited for, and on the way out the mutex is freed before
    // the GIL is taken back, as locals are destroyed in reverse. So no thread waits for the GIL
    // while holding the mutex, which could deadlock with a thread holding the GIL. The callback
    // must not touch Python objects, nor call withFile again, because std::mutex is not recursive.
    py::gil_scoped_release noGil;
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }

 public:
  Chart(const std::string& path, size_t cacheBytes) : path_(path), cacheBytes_(cacheBytes) {
    std::string error;
    int32_t systemError = 0;
    callLibrary([&] {
      file_ = vl::openChart(path, error);
      if (!file_) {
        // Taken straight after the failed open, before another call can replace it.
        systemError = GetStdLibError();
        return;
      }
      TIFF* tif = file_->tiff();
      width_ = tag<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
      height_ = tag<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
      // TIFFGetField does not fill in defaults for absent tags, so the fallbacks do: a file
      // without BitsPerSample or SamplesPerPixel counts as one sample of 1 bit.
      bits_ = tag<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
      samples_ = tag<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      format_ = tag<uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
      planar_ = tag<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      compression_ = tag<uint16_t>(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
      photometric_ = tag<uint16_t>(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      tiled_ = TIFFIsTiled(tif);
      // For a file in strips both sizes stay 0, and tileSize() answers None by looking at tiled_.
      if (tiled_) {
        tileWidth_ = tag<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
        tileHeight_ = tag<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
      }
      // JPEG-compressed YCbCr images are handed out as the RGB they show.
      if (compression_ == COMPRESSION_JPEG && photometric_ == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
      // Needs bits_ from above, which sets the number of colour map entries.
      if (photometric_ == PHOTOMETRIC_PALETTE) readPalette(tif);
      // Built after the JPEG colour mode is set, since that mode changes the form in which libtiff
      // hands out samples. photometric_ was read before it, so such a file still reports "ycbcr"
      // while its pixels come out as RGB.
      reader_ = std::make_unique<vl::PixelReader>(tif, cacheBytes_, path.c_str());
      // The reduced-resolution readers get a budget of their own, a quarter of the main one: 64
      // MiB beside the default 256 MiB.
      levels_.emplace(path, width_, height_, samples_, bits_, format_, cacheBytes_ / 4);
      // Remembered here so that chartFile() can refuse a file without a header, and convert() and
      // corners() one without a georeference, by testing a flag.
      chart_ = file_->header() != nullptr;
      georeferenced_ = vl::convertible(*file_);
    });
    if (error.size()) throw Failure(ErrorKind::kOpen, error, path, systemError);
  }

  // Waits in withFile for a running read to finish, so the handle does not vanish under it.
  // Closing twice does nothing more, as resetting empty members has no effect.
  void close() {
    withFile([&] {
      // The pixel reader was built on the file's TIFF handle, so file_ has to go last.
      levels_.reset();
      reader_.reset();
      file_.reset();
    });
  }
  bool closed() const { return !file_; }
  const std::string& path() const { return path_; }
  // The comma runs live() first, which throws on a closed chart; the field itself would still hold
  // its old value. The getters below use the same form.
  uint32_t width() const { return live(), width_; }
  uint32_t height() const { return live(), height_; }
  py::object tileSize() const {
    live();
    return tiled_ ? py::object(py::make_tuple(tileWidth_, tileHeight_)) : py::object(py::none());
  }
  py::object compression() const { return live(), nameOrCode(vl::compressionWord(compression_), compression_); }
  py::object photometric() const { return live(), nameOrCode(photometricName(photometric_), photometric_); }
  uint16_t bits() const { return live(), bits_; }
  uint16_t samples() const { return live(), samples_; }
  bool georeferenced() const { return live(), georeferenced_; }
  bool isChart() const { return live(), chart_; }

  py::object palette() const {
    live();
    // Empty for an image that is not a palette image, and also where readPalette() gave up: more
    // than 8 bits per sample or no colour map in the file.
    if (palette_.empty()) return py::none();
    // The array is a copy, so it stays valid after close(). An 8-bit map has 768 bytes and becomes
    // shape (256, 3).
    py::array_t<uint8_t> out({static_cast<py::ssize_t>(palette_.size() / 3), py::ssize_t{3}});
    std::memcpy(out.mutable_data(), palette_.data(), palette_.size());
    return out;
  }

  py::object header() const {
    // Only the JSON text is made under the lock; parsing it and building the Python objects wait
    // until the GIL is held again.
    return toPython(nlohmann::json::parse(withFile([&] { return vl::headerFieldsJson(chartFile().header()); })));
  }

  py::object headerVersion() const {
    MVersionInfo v = withFile([&] { return GetVLHeaderVersion(chartFile().header()); });
    return py::make_tuple(v.Version, v.Minor);
  }

  py::object crs() const {
    auto crs = withFile([&] { return vl::crsOf(open()); });
    return crs ? py::object(py::str(*crs)) : py::object(py::none());
  }

  // The value of what picks the text: the bindings pass GEO_CRS_WKT for crs_wkt and GEO_CRS_NAME
  // for crs_name. This member and the static crsText below share a name but not a job.
  py::object crsText(int32_t what) const {
    std::string text = withFile([&] { return vl::exactCrsText(open().tiff(), what); });
    return text.empty() ? py::object(py::none()) : py::object(py::str(text));
  }

  bool hasExactModel() const {
    return withFile([&] { return vl::hasExactModel(open()); });
  }

  // The worst distance in pixels between the header's polynomial and the exact model, None without one.
  py::object polynomialDeviation() const {
    const std::optional<double> deviation = withFile([&] { return vl::polynomialDeviation(open()); });
    return deviation ? py::object(py::float_(*deviation)) : py::object(py::none());
  }

  py::dict geokeys() const {
    std::vector<vl::GeoKeyValue> keys = withFile([&] { return vl::geoKeyValues(open().record()); });
    py::dict out;
    for (const vl::GeoKeyValue& k : keys) {
      // A key without a name is filed under its number, so the dict can mix string and integer
      // keys.
      py::object id = k.name ? py::object(py::str(k.name)) : py::object(py::int_(k.id));
      // The order of the tests sets the Python type: text wins, a single number becomes an int
      // unless it is marked real, and anything else, an empty list included, becomes a tuple.
      if (k.text)
        out[id] = py::str(*k.text);
      else if (!k.real && k.numbers.size() == 1)
        out[id] = py::int_(static_cast<int64_t>(k.numbers[0]));
      else if (k.numbers.size() == 1)
        out[id] = py::float_(k.numbers[0]);
      else
        out[id] = py::tuple(py::cast(k.numbers));
    }
    return out;
  }

  // The text of a crs= argument: a string as PROJ reads it, an EPSG code, or an object with to_wkt()
  // (a pyproj CRS); empty for None.
  static std::string crsText(const py::object& crs) {
    if (crs.is_none()) return {};
    if (py::isinstance<py::str>(crs)) return crs.cast<std::string>();
    // The integer 4326 becomes "EPSG:4326", so the rest of the conversion deals with text alone.
    if (py::isinstance<py::int_>(crs)) return "EPSG:" + std::to_string(crs.cast<int64_t>());
    if (py::hasattr(crs, "to_wkt")) return crs.attr("to_wkt")().cast<std::string>();
    throw py::type_error("crs must be a string (EPSG:4326, WKT, a PROJ string), an EPSG code or a pyproj CRS");
  }

  // With toGeographic, a and b are pixel x and y and the result is (lat, lon) or the crs pair;
  // without it, the reverse. The inputs become flat double arrays while the GIL is held, the
  // callback fills the outputs through raw pointers, and whatever went wrong is kept in locals and
  // raised once the GIL is back.
  py::tuple convert(py::object a, py::object b, bool toGeographic, bool polynomial,
                    const py::object& crsArgument = py::none()) const {
    // May call to_wkt() on a Python object, so it has to run before withFile lets the GIL go.
    const std::string crs = crsText(crsArgument);
    if (!crs.empty() && polynomial)
      throw py::value_error("crs= converts through the file's own georeference (its exact model, else its header's "
                            "fit), not with polynomial=True");
    py::object np = py::module_::import("numpy");
    // Broadcasting gives both inputs one shape: x of shape (3, 1) with y of shape (4,) makes two
    // (3, 4) arrays.
    py::tuple both = np.attr("broadcast_arrays")(np.attr("asarray")(a, "float64"), np.attr("asarray")(b, "float64"));
    using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
    // Broadcast views can repeat memory through zero strides. ensure() turns them into
    // C-contiguous arrays where needed, so that index i means the same point in p, q, r and s.
    Array in1 = Array::ensure(both[0]), in2 = Array::ensure(both[1]);
    std::vector<py::ssize_t> shape(in1.shape(), in1.shape() + in1.ndim());
    Array out1(shape), out2(shape);
    // Counts for the second input too, as both have the same shape after broadcasting.
    const py::ssize_t n = in1.size();
    const double *p = in1.data(), *q = in2.data();
    double *r = out1.mutable_data(), *s = out2.mutable_data();
    std::string badCrs;
    std::optional<std::string> warning;
    // The returned text is a refusal by the file; badCrs is a fault in the argument. They stay
    // apart because the first is raised as a Failure and the second as a ValueError.
    const std::optional<std::string> refusal = withFile([&]() -> std::optional<std::string> {
      const vl::ChartFile& file = open();
      if (!georeferenced_) return vl::notAChartText(path_);
      // The tool's own conversion: the same model, the same refusals (NaN here).
      if (auto none = vl::noGeoreference(file, path_, polynomial)) return none;
      if (crs.empty()) {
        if (polynomial) warning = vl::polynomialWarning(file, path_);
        vl::makeBatchConverter(file, toGeographic, polynomial)(static_cast<size_t>(n), p, q, r, s);
        return std::nullopt;
      }
      std::string why;
      const std::optional<vl::TargetCrs> target = vl::targetCrs(crs, why);
      if (!target) {
        badCrs = why;
        return std::nullopt;
      }
      // Through the exact model, else the header's fit: refused whole where neither reaches the CRS.
      if (GEO_XYToCrsArrays(file.tiff(), target->text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr) < 0)
        return path_ + ": crs=" + crs + ": " + vl::lastLibraryError("no conversion to it");
      vl::makeBatchConverter(file, toGeographic, *target)(static_cast<size_t>(n), p, q, r, s);
      return std::nullopt;
    });
    if (!badCrs.empty()) throw py::value_error("crs=" + crs + ": " + badCrs);
    if (refusal) throw Failure(ErrorKind::kNoGeoreference, *refusal, path_);
    // Issued only after the conversion succeeded. If the caller's warning filters turn it into an
    // error, that exception leaves here and the results are dropped.
    if (warning)
      py::module_::import("warnings").attr("warn")(*warning + "; without polynomial=True the exact model converts",
                                                   py::module_::import("builtins").attr("RuntimeWarning"), 2);
    // Scalar inputs give 0-dimensional arrays; indexing them with an empty tuple yields plain
    // numpy scalars, so numbers in give numbers out.
    if (shape.empty()) return py::make_tuple(out1[py::tuple()], out2[py::tuple()]);
    return py::make_tuple(out1, out2);
  }

  py::dict corners() const {
    const double w = width_, h = height_;
    const char* names[4] = {"upper_left", "lower_left", "lower_right", "upper_right"};
    // Corners lie on the outer edges of the image, so the far side is w and h, not w - 1 and h -
    // 1: an image 100 wide and 50 high has its lower right at (100, 50). The order matches names.
    const double xs[4] = {0, 0, w, w}, ys[4] = {0, h, h, 0};
    py::dict out;
    live();
    // A file without a georeference gives an empty dict here, where convert() would throw.
    if (!georeferenced_) return out;
    py::tuple ll = convert(py::cast(std::vector<double>(xs, xs + 4)), py::cast(std::vector<double>(ys, ys + 4)), true,
                           false);
    auto lat = ll[0].cast<py::array_t<double>>(), lon = ll[1].cast<py::array_t<double>>();
    for (int i = 0; i < 4; ++i) out[names[i]] = py::make_tuple(lat.at(i), lon.at(i));
    return out;
  }

  // The numpy type of the file's samples as read() hands them out.
  py::dtype dtype() const {
    live();
    // Goes by the reader's layout and not by bits_ and format_, because the reader is what fills
    // the array that read() allocates with this type.
    const vl::PixelLayout& l = reader().layout();
    // A layout with 0 bits means the reader has no form for this image, and its error text says
    // why.
    if (l.bits == 0) throw Failure(ErrorKind::kError, path_ + ": " + reader().error(), path_);
    const bool isInt = l.format == SAMPLEFORMAT_INT, isFloat = l.format == SAMPLEFORMAT_IEEEFP;
    switch (l.bits) {
      case 16: return py::dtype(isFloat ? "float16" : isInt ? "int16" : "uint16");
      case 32: return py::dtype(isFloat ? "float32" : isInt ? "int32" : "uint32");
      case 64: return py::dtype(isFloat ? "float64" : isInt ? "int64" : "uint64");
      case 8: return py::dtype(isInt ? "int8" : "uint8");
      default: return py::dtype("uint8");  // 1-, 2- and 4-bit samples, one to a byte
    }
  }

  // Checks and allocates with the GIL held, decodes into the array's memory inside withFile, then
  // applies the optional RGB step to the finished array. The order of samples and the result's
  // shape are settled before any pixel is decoded.
  py::array read(py::object indexes, py::object window, py::object outShape, py::object out, bool rgb) const {
    live();
    Window win = parseWindow(window);
    py::dtype type = dtype();
    // Samples: all (a 2-D result for one sample), one (1-based, as rasterio numbers bands: 2-D) or a list.
    std::vector<uint16_t> samples;
    // Decides between two and three dimensions. An integer index gives (rows, cols), while a list
    // of one, such as [2], gives (rows, cols, 1).
    bool flat = samples_ == 1;
    if (indexes.is_none()) {
      for (uint16_t k = 0; k < samples_; ++k) samples.push_back(k);
    } else {
      std::vector<int64_t> asked;
      if (py::isinstance<py::int_>(indexes)) {
        asked.push_back(indexes.cast<int64_t>());
        flat = true;
      } else {
        try {
          asked = indexes.cast<std::vector<int64_t>>();
        } catch (const py::cast_error&) {
          throw py::type_error("indexes is a sample number (1-based) or a sequence of them");
        }
        flat = false;
        if (asked.empty()) throw py::value_error("indexes names no sample");
      }
      // Order and repeats are kept: [3, 1, 1] becomes samples 2, 0, 0. The range is tested on the
      // 64-bit value, before the narrowing to uint16_t could hide a number that is too large.
      for (int64_t k : asked) {
        if (k < 1 || k > samples_)
          throw py::index_error("sample " + std::to_string(k) + " asked for; the image has " +
                                std::to_string(samples_) + " (numbered from 1)");
        samples.push_back(static_cast<uint16_t>(k - 1));
      }
    }
    uint32_t rows = win.r1 - win.r0, cols = win.c1 - win.c0;
    if (!outShape.is_none()) {
      std::vector<int64_t> shape;
      try {
        shape = outShape.cast<std::vector<int64_t>>();
      } catch (const py::cast_error&) {
        throw py::type_error("out_shape is (rows, cols) or (rows, cols, samples)");
      }
      // The length is tested first, so that shape[0] and shape[1] exist, and the upper bounds keep
      // the casts below from truncating. For a single flat sample (rows, cols, 1) is accepted as
      // well, but the result still has two dimensions.
      if (shape.size() < 2 || shape.size() > 3 || shape[0] < 1 || shape[1] < 1 || shape[0] > UINT32_MAX ||
          shape[1] > UINT32_MAX || (shape.size() == 3 && shape[2] != static_cast<int64_t>(samples.size())))
        throw py::value_error("out_shape is (rows, cols) or (rows, cols, " + std::to_string(samples.size()) +
                              ") with rows and cols of at least 1");
      rows = static_cast<uint32_t>(shape[0]);
      cols = static_cast<uint32_t>(shape[1]);
    }
    // Samples go last, interleaved by pixel, unlike rasterio, which puts bands first.
    std::vector<py::ssize_t> shape = {rows, cols};
    if (!flat) shape.push_back(static_cast<py::ssize_t>(samples.size()));
    py::array result;
    if (out.is_none()) {
      result = py::array(type, shape);
    } else {
      if (!py::isinstance<py::array>(out)) throw py::type_error("out is a numpy array");
      // This shares the caller's array and does not copy it, so the pixels land in out itself,
      // which is also what read() returns.
      result = out.cast<py::array>();
      // numpy keeps one dtype object per built-in type, so comparing identity is enough and an
      // array in foreign byte order is refused. The number of dimensions is compared before
      // std::equal, which would otherwise read past a shorter shape. The decoder writes through
      // one plain pointer, hence the demand for contiguous, writable memory.
      const bool fits = result.dtype().is(type) && result.ndim() == static_cast<py::ssize_t>(shape.size()) &&
                        std::equal(shape.begin(), shape.end(), result.shape()) &&
                        (result.flags() & py::array::c_style) && result.writeable();
      if (!fits) {
        std::string want;
        for (py::ssize_t d : shape) want += (want.empty() ? "" : ", ") + std::to_string(d);
        throw py::value_error("out must be a writable C-contiguous " + std::string(py::str(type)) + " array of shape (" +
                              want + ")");
      }
    }
    void* dest = result.mutable_data();
    // An out_shape equal to the window's own size takes the direct read.
    const bool resampled = rows != win.r1 - win.r0 || cols != win.c1 - win.c0;
    std::string error;
    withFile([&] {
      // Tested again under the lock, because another thread can close the chart after the live()
      // at the top.
      open();
      vl::PixelReader& r = reader();
      const vl::PixelWindow w{win.r0, win.r1, win.c0, win.c1};
      // A smaller output is read from the reduced-resolution image nearest above it, as GDAL reads.
      if (resampled) {
        vl::PixelWindow in;
        // On success in holds the same window in the reduced image's own pixels, so it goes with
        // level and w goes with the full image. A null level means falling back to the
        // full-resolution reader below.
        if (vl::PixelReader* level = levels_->readerFor(w, rows, cols, in)) {
          if (!level->readResampled(in, rows, cols, samples.data(), samples.size(), dest))
            error = vl::lastLibraryError(path_ + ": " + level->error());
          return;
        }
      }
      const bool ok = resampled ? r.readResampled(w, rows, cols, samples.data(), samples.size(), dest)
                                : r.read(w, samples.data(), samples.size(), dest);
      if (!ok) error = vl::lastLibraryError(path_ + ": " + r.error());
    });
    if (!error.empty()) throw Failure(ErrorKind::kError, error, path_);
    // Three samples that are not a palette image are returned as they are, and so indexes and out
    // are still allowed with rgb=True there. Only images that need converting reach the check
    // below.
    if (!rgb || (samples_ == 3 && photometric_ != PHOTOMETRIC_PALETTE)) return result;
    if (!indexes.is_none() || !out.is_none())
      throw py::value_error("rgb=True reads every sample into an array of its own: no indexes, no out");
    // Samples of up to 8 bits take one byte each in the array, so dest can be walked as one byte
    // per pixel.
    const auto* indices = static_cast<const uint8_t*>(dest);
    if (photometric_ == PHOTOMETRIC_PALETTE && bits_ <= 8) {
      py::array_t<uint8_t> colours({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols), py::ssize_t{3}});
      uint8_t* c = colours.mutable_data();
      const size_t entries = palette_.size() / 3;
      // The cast makes the product 64-bit on the usual platforms: 70000 x 70000 pixels is 4.9
      // billion, more than uint32_t holds.
      for (size_t i = 0; i < static_cast<size_t>(rows) * cols; ++i) {
        // A sample beyond the last map entry takes the colour of entry 0.
        const size_t index = indices[i] < entries ? indices[i] : 0;
        std::memcpy(c + 3 * i, palette_.data() + 3 * index, 3);
      }
      return colours;
    }
    if (samples_ == 1 && bits_ <= 8) {
      py::object np = py::module_::import("numpy");
      py::array grey = result;
      // Miniswhite counts from white to black, so values are turned round within their bit depth:
      // a 4-bit 3 becomes 15 - 3 = 12. The astype brings back uint8 whatever type numpy chose for
      // the result.
      if (photometric_ == PHOTOMETRIC_MINISWHITE) grey = np.attr("subtract")((1 << bits_) - 1, result).attr("astype")("uint8");
      // Stretches to the full 0 to 255 range. The factor is exact for 1, 2 and 4 bits, being 255,
      // 85 and 17, so a 4-bit 12 becomes 204 and 15 becomes 255.
      if (bits_ < 8) grey = np.attr("multiply")(grey, 255 / ((1 << bits_) - 1)).attr("astype")("uint8");
      // Adds a last axis of length 1 and repeats it three times, giving equal red, green and blue.
      return np.attr("repeat")(grey.attr("__getitem__")(py::make_tuple(py::ellipsis(), py::none())), 3, -1);
    }
    throw Failure(ErrorKind::kError, path_ + ": this image has no RGB form to convert to", path_);
  }

  size_t cachedBytes() const {
    // Counts the full image's reader only, not the blocks held for reduced-resolution images.
    return withFile([&] { return reader().cachedBytes(); });
  }

  // Model coordinates of pixel positions (GDAL's counting) through the exact model; None without one.
  py::object toModel(const std::vector<double>& xy) const {
    std::vector<double> model(xy.size());
    const int32_t done = withFile([&] {
      // xy is a flat run of x, y pairs, so the number of points is half its length, and model is
      // laid out the same way. A negative result stands for no usable model and becomes None.
      return GEO_XYToModelExact(open().tiff(), xy.size() / 2, xy.data(), model.data(), nullptr);
    });
    if (done < 0) return py::none();
    return py::cast(model);
  }

  // The text of an ASCII tag of the directory, None when it has none.
  py::object asciiTag(uint32_t number) const {
    std::optional<std::string> text = withFile([&]() -> std::optional<std::string> {
      TIFF* tif = open().tiff();
      const TIFFField* known = TIFFFieldWithTag(tif, number);
      // The type is checked first because TIFFGetField writes whatever the tag's type calls for; a
      // char pointer is right for an ASCII tag but not for a numeric one.
      if (!known || TIFFFieldDataType(known) != TIFF_ASCII) return std::nullopt;
      char* value = nullptr;
      if (!TIFFGetField(tif, number, &value) || !value) return std::nullopt;
      // The characters belong to libtiff and go with the handle, so they are copied while the lock
      // is still held.
      return std::string(value);
    });
    return text ? py::object(py::str(*text)) : py::object(py::none());
  }

  py::tuple extraSamples() const {
    std::vector<uint16_t> extra = withFile([&] {
      uint16_t count = 0, *types = nullptr;
      TIFF* tif = open().tiff();
      std::vector<uint16_t> out;
      // types points into libtiff's own memory, so the values are copied out before the lock is
      // let go.
      if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &types) && types) out.assign(types, types + count);
      return out;
    });
    return py::tuple(py::cast(extra));
  }

  // (rows, cols) of a strip or tile.
  py::tuple blockShape() const {
    const vl::PixelLayout& l = reader().layout();
    // Rows come first here, as in numpy shapes, whereas tileSize() gives width first.
    return py::make_tuple(l.blockHeight, l.blockWidth);
  }

  // (width, height) of every reduced-resolution image after the first directory, in file order.
  py::list overviewSizes() const {
    // Serves only as the check for a closed chart. The list is made from path_ and not from the
    // open handle, so the chart's mutex is not taken.
    open();
    std::vector<std::pair<uint32_t, uint32_t>> sizes = callLibrary([&] {
      std::vector<std::pair<uint32_t, uint32_t>> out;
      for (const vl::ReducedImage& image : vl::reducedImages(path_)) out.emplace_back(image.width, image.height);
      return out;
    });
    return py::cast(sizes);
  }

  uint16_t planar() const { return live(), planar_; }
  uint16_t photometricCode() const { return live(), photometric_; }

  // Works on a closed chart too, since it skips live() and the size fields keep their values from
  // the open.
  std::string repr() const {
    return "<tiff60vl.Chart '" + path_ + "' " + std::to_string(width_) + "x" + std::to_string(height_) +
           (closed() ? " closed>" : ">");
  }

 private:
  // Every member of a closed chart refuses alike, as Python's own files do.
  void live() const {
    if (!file_) throw py::value_error("I/O operation on a closed chart: " + path_);
  }
  // The reference points into file_ and ends with close().
  const vl::ChartFile& open() const {
    if (!file_) throw py::value_error("I/O operation on a closed chart: " + path_);
    return *file_;
  }
  // The open file, which must carry a chart header (its own, or one made from its GeoTIFF tags).
  const vl::ChartFile& chartFile() const {
    const vl::ChartFile& file = open();
    if (!chart_) throw Failure(ErrorKind::kNotAChart, vl::notAChartText(path_), path_);
    return file;
  }
  // Made at the open: it only reads the layout; blocks are decoded and kept as reads ask for them.
  vl::PixelReader& reader() const {
    open();
    return *reader_;
  }

  void readPalette(TIFF* tif) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // Returning early leaves palette_ empty, which palette() reports as None. On success r, g and
    // b point to arrays owned by libtiff with one entry for each possible sample value.
    if (bits_ > 8 || !TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) return;
    const size_t n = size_t{1} << bits_;
    // Colour maps hold 16-bit intensities; a few writers store 8-bit ones, which then never exceed 255.
    bool eightBit = true;
    // A single value above 255 in any channel marks the whole map as 16-bit.
    for (size_t i = 0; i < n; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    // Adding 32767, half the divisor, rounds to the nearest step: 65535 becomes 255, and 32768
    // becomes 8388607 / 65535 = 128. The largest sum, 16744192, fits easily in 32 bits.
    auto to8 = [eightBit](uint16_t v) { return static_cast<uint8_t>(eightBit ? v : (v * 255u + 32767u) / 65535u); };
    for (size_t i = 0; i < n; ++i) {
      palette_.push_back(to8(r[i]));
      palette_.push_back(to8(g[i]));
      palette_.push_back(to8(b[i]));
    }
  }

  Window parseWindow(py::object window) const {
    // No window means the whole image, with rows before columns as in Window.
    if (window.is_none()) return {0, height_, 0, width_};
    int64_t r0, r1, c0, c1;
    try {
      // Read as signed 64-bit numbers, so that negative or huge values reach the range check as
      // they are and do not wrap.
      auto w = window.cast<std::pair<std::pair<int64_t, int64_t>, std::pair<int64_t, int64_t>>>();
      r0 = w.first.first, r1 = w.first.second, c0 = w.second.first, c1 = w.second.second;
    } catch (const py::cast_error&) {
      throw py::value_error("window is ((row_start, row_stop), (col_start, col_stop))");
    }
    // Stops are exclusive and nothing is clipped: with 100 rows, (90, 100) is fine and (90, 101)
    // is refused. Negative positions do not count from the end as Python slices do.
    if (r0 < 0 || c0 < 0 || r1 > height_ || c1 > width_ || r0 >= r1 || c0 >= c1)
      throw py::value_error("window ((" + std::to_string(r0) + ", " + std::to_string(r1) + "), (" +
                            std::to_string(c0) + ", " + std::to_string(c1) + ")) is empty or outside the " +
                            std::to_string(height_) + " x " + std::to_string(width_) + " image");
    return {static_cast<uint32_t>(r0), static_cast<uint32_t>(r1), static_cast<uint32_t>(c0), static_cast<uint32_t>(c1)};
  }

  std::string path_;
  size_t cacheBytes_;
  // Declared before reader_ and levels_, so that without a close() the destructor, running in
  // reverse order, also drops those two before the file.
  std::optional<vl::ChartFile> file_;
  std::unique_ptr<vl::PixelReader> reader_;
  // std::optional passes constness on to its content, unlike the unique_ptr in reader_, so mutable
  // lets the const read() use it freely.
  mutable std::optional<vl::OverviewReaders> levels_;  // made at the open, after the full image's form is read
  uint32_t width_ = 0, height_ = 0, tileWidth_ = 0, tileHeight_ = 0;
  uint16_t bits_ = 1, samples_ = 1, format_ = 1, planar_ = 1, compression_ = 1, photometric_ = 1;
  bool tiled_ = false, georeferenced_ = false, chart_ = false;
  // Red, green and blue bytes in turn, three for each entry, already reduced to 8 bits.
  std::vector<uint8_t> palette_;
  // Mutable so that const methods can lock it through withFile.
  mutable std::mutex mutex_;
};

}  // namespace

// Binds the class for Python. Entering a with block yields the same object, and leaving it closes
// the chart and returns None, so an exception raised inside the block carries on. Both path and
// name give the path, and samples_per_pixel and count are the same number.
void initChart(py::module_& m) {
  py::class_<Chart>(m, "Chart", "An open chart file (tiff60vl.open); usable with `with`.")
      .def(py::init<const std::string&, size_t>(), py::arg("path"), py::arg("cache_bytes") = kDefaultCacheBytes)
      .def("close", &Chart::close)
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Chart& c, py::args) { c.close(); })
      .def("__repr__", &Chart::repr)
      .def_property_readonly("closed", &Chart::closed)
      .def_property_readonly("path", &Chart::path)
      .def_property_readonly("name", &Chart::path)
      .def_property_readonly("width", &Chart::width)
      .def_property_readonly("height", &Chart::height)
      .def_property_readonly("shape", [](const Chart& c) { return py::make_tuple(c.height(), c.width()); })
      .def_property_readonly("tile_size", &Chart::tileSize, "(width, height) of the tiles, None for strips")
      .def_property_readonly("bits_per_sample", &Chart::bits)
      .def_property_readonly("samples_per_pixel", &Chart::samples)
      .def_property_readonly("compression", &Chart::compression)
      .def_property_readonly("photometric", &Chart::photometric)
      .def_property_readonly("palette", &Chart::palette, "(N, 3) uint8 colour map of a palette image, else None")
      .def_property_readonly("header", &Chart::header, "The chart header's fields by name")
      .def_property_readonly("header_version", &Chart::headerVersion)
      .def_property_readonly("geokeys", &Chart::geokeys)
      .def_property_readonly("crs", &Chart::crs,
                             "'EPSG:n' (or the definition of a CRS without a code) when resolved, else None")
      .def_property_readonly("crs_wkt", [](const Chart& c) { return c.crsText(GEO_CRS_WKT); },
                             "WKT2 of the exact model's CRS, else None")
      .def_property_readonly("crs_name", [](const Chart& c) { return c.crsText(GEO_CRS_NAME); })
      .def_property_readonly("has_exact_model", &Chart::hasExactModel,
                             "Whether conversions go through the file's own GeoTIFF model and CRS")
      .def_property_readonly("polynomial_deviation", &Chart::polynomialDeviation,
                             "The worst distance in pixels between the chart header's polynomial and the file's\n"
                             "exact GeoTIFF model over a 17 x 17 grid of the image, None without an exact model")
      .def_property_readonly("corners", &Chart::corners, "(lat, lon) of the image's outer corners")
      .def_property_readonly("georeferenced", &Chart::georeferenced)
      .def(
          "xy_to_latlon",
          [](const Chart& c, py::object x, py::object y, bool polynomial, py::object crs) {
            // The fixed true selects pixel to coordinate; latlon_to_xy below calls the same
            // convert() with false, its first argument then being the latitude, or the easting for
            // a projected crs.
            return c.convert(x, y, true, polynomial, crs);
          },
          py::arg("x"), py::arg("y"), py::arg("polynomial") = false, py::arg("crs") = py::none(),
          "Pixel column and row to (lat, lon), element-wise over broadcast numpy arrays: through the\n"
          "file's exact GeoTIFF model when it has one, else (or with polynomial=True) the header's fit.\n"
          "Degrees east of Greenwich on the chart's own datum; with crs= (\"EPSG:4326\", WKT, a PROJ\n"
          "string, an EPSG code or a pyproj CRS) (lat, lon) of that CRS, or (easting, northing) of a\n"
          "projected one, converted through PROJ from the exact model (or from the header's fit on its datum)")
      .def(
          "latlon_to_xy",
          [](const Chart& c, py::object lat, py::object lon, bool polynomial, py::object crs) {
            return c.convert(lat, lon, false, polynomial, crs);
          },
          py::arg("lat"), py::arg("lon"), py::arg("polynomial") = false, py::arg("crs") = py::none(),
          "Latitude and longitude to pixel (x, y), element-wise over broadcast numpy arrays; with crs=\n"
          "the latitude/longitude (or easting/northing) of that CRS, as xy_to_latlon gives them")
      .def("read", &Chart::read, py::arg("indexes") = py::none(), py::arg("window") = py::none(),
           py::arg("out_shape") = py::none(), py::arg("out") = py::none(), py::arg("rgb") = false,
           "Pixels of window ((row_start, row_stop), (col_start, col_stop)), or of the whole image, as a\n"
           "(rows, cols) array for one sample and (rows, cols, samples) for several. indexes picks samples\n"
           "(1-based as rasterio's bands: an int gives (rows, cols), a list (rows, cols, n)); out_shape\n"
           "(rows, cols) resamples by nearest neighbour; out is an array to fill instead of a new one.")
      .def_property_readonly("dtype", &Chart::dtype, "The numpy type of the samples read() hands out")
      .def_property_readonly("count", &Chart::samples, "Samples per pixel (rasterio's band count)")
      .def_property_readonly("is_chart", &Chart::isChart,
                             "Whether the file carries a chart header (its own, or one made from its GeoTIFF tags)")
      .def_property_readonly("_cached_bytes", &Chart::cachedBytes)
      .def("_to_model", &Chart::toModel, py::arg("xy"))
      .def("_ascii_tag", &Chart::asciiTag, py::arg("tag"))
      .def_property_readonly("_extra_samples", &Chart::extraSamples)
      .def_property_readonly("_block_shape", &Chart::blockShape)
      .def_property_readonly("_overview_sizes", &Chart::overviewSizes)
      .def_property_readonly("_planar", &Chart::planar)
      .def_property_readonly("_photometric_code", &Chart::photometricCode);
}

}  // namespace vlpy
