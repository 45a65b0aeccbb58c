// tiff60vl.save and tiff60vl.qar: numpy images written straight from their buffers, QAR text headers read,
// through the library's save and QAR entry points.
#include "library.h"

#include <tiff60vl/apps.h>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

namespace vlpy {
namespace {

// The layout of a numpy image as the library takes it, read in place: (rows, columns) or (rows, columns,
// samples), samples and pixels side by side in memory, rows any positive or negative distance apart.
vl::PixelBuffer bufferOf(const py::array& array) {
  const py::dtype dtype = array.dtype();
  const char kind = dtype.kind();
  const auto itemsize = static_cast<size_t>(dtype.itemsize());
  // Comes before the shape is read, since shape(1) needs a second axis.
  if (array.ndim() != 2 && array.ndim() != 3)
    throw py::value_error("an image is (rows, columns) or (rows, columns, samples), not " +
                          std::to_string(array.ndim()) + " dimensions");
  // These are numpy's kind letters; bool ('b') and complex ('c') arrays are among those refused.
  if (kind != 'u' && kind != 'i' && kind != 'f')
    throw py::type_error("pixels are unsigned or signed integers or floating point, not " +
                         py::str(py::object(dtype)).cast<std::string>());
  // A float16 array has kind 'f' too, with an item size of 2, and is stopped here.
  if (kind == 'f' && itemsize != 4 && itemsize != 8)
    throw py::type_error("floating-point pixels are float32 or float64, not " +
                         py::str(py::object(dtype)).cast<std::string>() + " (give astype(np.float32))");
  vl::PixelBuffer p;
  p.height = static_cast<uint32_t>(array.shape(0));
  p.width = static_cast<uint32_t>(array.shape(1));
  p.samples = static_cast<uint16_t>(array.ndim() == 3 ? array.shape(2) : 1);
  p.bits = static_cast<uint16_t>(8 * itemsize);
  p.format = kind == 'f' ? SAMPLEFORMAT_IEEEFP : kind == 'i' ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT;
  // Tests the array's own shape, not the narrowed fields above: 65537 samples would have become 1
  // in uint16_t and passed.
  if (array.shape(0) > 0x7FFFFFFF || array.shape(1) > 0x7FFFFFFF || (array.ndim() == 3 && array.shape(2) > 4))
    throw py::value_error("an image of " + py::str(array.attr("shape")).cast<std::string>() +
                          " pixels: rows and columns up to 2147483647, 1 to 4 samples");
  // Address of row 0, as a byte pointer because numpy counts strides in bytes.
  const auto* data = static_cast<const uint8_t*>(array.data());
  const ptrdiff_t rowStride = array.strides(0);
  // Rows in reverse order in memory: the lowest row's address, read bottom-up.
  if (rowStride < 0 && p.height > 0) {
    // For image[::-1] with 100 rows and a stride of -300, row 0 is the highest in memory; adding
    // -300 * 99 = -29700 bytes gives the lowest address, from which the rows run upwards.
    data += rowStride * static_cast<ptrdiff_t>(p.height - 1);
    p.topDown = false;
  }
  // Borrowed, not copied: the array must outlive the PixelBuffer.
  p.data = data;
  p.rowStride = rowStride < 0 ? -rowStride : rowStride;
  // The last row counts only its pixel bytes, because padding after it may lie outside the array's
  // memory. With 100 rows 320 bytes apart and rowBytes() of 300, the size is 320 * 99 + 300 =
  // 31980.
  p.size = p.height == 0 ? 0 : static_cast<size_t>(p.rowStride) * (p.height - 1) + p.rowBytes();
  // With a single row there is no next one to step to, and numpy gives the stride of such an axis
  // no meaning. The size above does not depend on it, as it is multiplied by 0.
  if (p.height == 1) p.rowStride = 0;
  return p;
}

// None gives an empty vector, which is how a missing palette is passed on.
std::vector<uint8_t> bytesOf(const py::object& value) {
  if (value.is_none()) return {};
  const std::string bytes = value.cast<py::bytes>();
  return {bytes.begin(), bytes.end()};
}

// Turns the Python arguments into the library's options. An unknown compression name raises
// ValueError, and without a tile the struct's own tile defaults stay. Whether the options suit the
// pixels is decided later, by checkImageSaveOptions in _save.
vl::ImageSaveOptions optionsOf(const std::string& compression, std::optional<std::pair<int32_t, int32_t>> tile,
                               int32_t resolution, const py::object& palette, std::optional<double> rotate,
                               std::optional<double> nodata) {
  vl::ImageSaveOptions o;
  std::string error;
  if (!vl::saveCompressionCode(compression, o.compression, error)) throw py::value_error(error);
  if (tile) o.tileWidth = tile->first, o.tileHeight = tile->second;
  o.resolution = resolution;
  o.rotation = rotate;
  o.palette = bytesOf(palette);
  o.nodata = nodata;
  return o;
}

// The keys are what Python callers see. Needs the GIL, so _save calls it after callLibrary has
// returned.
py::dict reportOf(const vl::SaveReport& r) {
  py::dict d;
  d["width"] = r.width;
  d["height"] = r.height;
  d["samples"] = r.samples;
  d["bits"] = r.bits;
  d["chart_header"] = r.chartHeader;
  d["warnings"] = r.warnings;
  return d;
}

// The layout of the write in force on this thread while it lives: "plain" or "cog", overviews none, "auto" or
// decimation factors.
class ScopedLayout {
 public:
  // Each check that throws before TIF_SetWriteLayout leaves the thread's layout as it was; the
  // destructor does not run for an object whose constructor threw.
  ScopedLayout(const std::string& layout, const std::optional<std::string>& overviews) {
    VLWriteLayout l{};
    if (layout == "cog") {
      l.layout = VL_LAYOUT_COG;
    } else if (layout != "plain") {
      throw py::value_error("layout is \"plain\" or \"cog\", not \"" + layout + "\"");
    }
    bool automatic = false;
    std::string error;
    if (overviews && !vl::parseOverviewLevels(*overviews, automatic, levels_, error)) throw py::value_error(error);
    if (overviews) l.overviews = automatic ? VL_OVERVIEWS_AUTO : VL_OVERVIEWS_LEVELS;
    // The layout points into levels_, a member, so the factors stay valid until the destructor has
    // cleared the layout.
    if (l.overviews == VL_OVERVIEWS_LEVELS) {
      l.levelCount = static_cast<int32_t>(levels_.size());
      l.levels = levels_.data();
    }
    if (TIF_SetWriteLayout(&l) != TIF_WRITE_OK) {
      // Read straight after the failed call, before another library call can replace the text. The
      // string is built from pointer and length, and a null pointer gives an empty one.
      uint32_t length = 0;
      const char* text = RetrieveTIFFErrorString(&length);
      throw py::value_error("overviews: " + (text != nullptr ? std::string(text, length) : std::string()));
    }
  }
  // Clears the layout instead of restoring an earlier one, so two of these must not be nested on
  // one thread.
  ~ScopedLayout() { TIF_SetWriteLayout(nullptr); }
  // A copy would clear the layout a second time, possibly while the original still needs it.
  ScopedLayout(const ScopedLayout&) = delete;
  ScopedLayout& operator=(const ScopedLayout&) = delete;

 private:
  std::vector<uint32_t> levels_;
};

}  // namespace

void initSave(py::module_& m) {
  m.def(
      "_save",
      [](const py::array& array, const std::string& path, std::optional<std::string> description,
         std::optional<std::string> crs, std::optional<std::vector<double>> transform, int32_t scale,
         const std::string& compression, std::optional<std::pair<int32_t, int32_t>> tile, int32_t resolution,
         const py::object& palette, std::optional<double> rotate, std::optional<double> nodata,
         const std::string& layout, std::optional<std::string> overviews, const py::object& progress) {
        // Refers to the array's own memory, which the array argument keeps alive for the whole
        // call.
        const vl::PixelBuffer pixels = bufferOf(array);
        vl::ImageSaveOptions options = optionsOf(compression, tile, resolution, palette, rotate, nodata);
        // Progress reaches Python with the GIL taken again; Ctrl-C or an exception of the callable stops the
        // save, which leaves no file, and is raised once the library has returned.
        std::optional<py::error_already_set> raised;
        // Holds progress and raised by reference; both outlive the saveBuffer call that uses the
        // callback.
        options.progress = [&progress, &raised](int32_t percent) {
          py::gil_scoped_acquire gil;
          try {
            // Runs pending signal handlers. A nonzero result means one of them set a Python
            // exception, such as KeyboardInterrupt, which error_already_set then takes over.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            // Only the object False stops the save; None or 0 lets it go on, so a callable that
            // returns nothing works. Stopping this way leaves raised empty, and the outcome then
            // rests on the result of saveBuffer.
            if (!progress.is_none() && progress(percent).is(py::bool_(false))) return false;
          } catch (py::error_already_set& e) {
            // Kept for later so that the exception does not unwind through the library's frames.
            raised.emplace(std::move(e));
            return false;
          }
          return true;
        };
        std::string error;
        // Runs before the georeference is parsed and before saveBuffer is called, so unsuitable
        // options raise ValueError without a write being started.
        if (!vl::checkImageSaveOptions(options, pixels.samples, pixels.bits, pixels.format, error))
          throw py::value_error(error);
        vl::GeoDescription g;
        // A description takes precedence: crs, transform and scale are then not looked at. A bad
        // description raises WriteError with the path, while a bad placement raises ValueError.
        if (description) {
          if (!vl::parseGeoDescription(*description, g, error))
            throw Failure(ErrorKind::kWrite, "georef: " + error, path);
        } else if (!vl::placementDescription(crs.value_or(""), transform.value_or(std::vector<double>{}), scale,
                                             resolution, g, error)) {
          throw py::value_error(error);
        }
        vl::SaveReport report;
        // The layout is the calling thread's, and the library runs on this thread with the GIL released.
        const ScopedLayout scoped(layout, overviews);
        const int32_t rc = callLibrary([&] { return vl::saveBuffer(path, pixels, g, options, report, error); });
        // Tested before rc, so that the caller gets the exception of its own callable or Ctrl-C
        // and not a WriteError about the stopped save.
        if (raised) throw std::move(*raised);
        if (rc != 0) throw Failure(ErrorKind::kWrite, error, path);
        return reportOf(report);
      },
      py::arg("array"), py::arg("path"), py::arg("description"), py::arg("crs"), py::arg("transform"),
      py::arg("scale"), py::arg("compression"), py::arg("tile"), py::arg("resolution"), py::arg("palette"),
      py::arg("rotate"), py::arg("nodata"), py::arg("layout") = "plain", py::arg("overviews") = py::none(),
      py::arg("progress") = py::none(),
      "Writes array from its own buffer with a georeference description (JSON text) or a crs and transform\n"
      "[a, b, c, d, e, f]; the layout written, as a dict.");

  m.def(
      "_qar_describe",
      [](const std::string& path) {
        // A status that reports a bad header is not turned into an exception here; it goes back
        // with the line and message for the Python side to judge.
        const vl::QarDescription d = callLibrary([&] { return vl::describeQarHeader(path); });
        return py::make_tuple(d.status, d.line, d.message, d.json);
      },
      py::arg("path"), "(status, line, message, JSON text) of the records of a QAR text header.");

  m.def(
      "_qar_import",
      [](const std::string& chart, const std::string& raster, const std::string& updateChart,
         const std::string& updateRaster, bool index) {
        vl::QarImportOptions o;
        o.chart = chart, o.raster = raster, o.updateChart = updateChart, o.updateRaster = updateRaster;
        o.index = index;
        // Messages name the headers by the module's own arguments.
        o.chartRole = "chart", o.rasterRole = "raster", o.updateChartRole = "update_chart";
        o.updateRasterRole = "update_raster", o.indexRole = "index=True";
        vl::QarImportResult result;
        std::string error;
        // The result code is returned, not thrown, so the error text, status, stored bytes and
        // warnings reach Python after a failed import as well.
        const int32_t rc = callLibrary([&] { return vl::importQar(o, result, error); });
        py::list warnings;
        for (const std::string& w : result.warnings) warnings.append(w);
        // The stored header is passed as bytes with an explicit length, which keeps zero bytes
        // inside it; left to pybind11's own conversion, the vector would become a list of
        // integers.
        return py::make_tuple(rc, error, result.status,
                              py::bytes(reinterpret_cast<const char*>(result.stored.data()), result.stored.size()),
                              warnings);
      },
      py::arg("chart"), py::arg("raster"), py::arg("update_chart"), py::arg("update_raster"), py::arg("index"),
      "(result, error text, parsing status, stored header bytes, warnings) of a QAR import.");
}

}  // namespace vlpy
