// A C++ layer over the plain interface that owns what it opens and reports failures as exceptions or
// empty results. Header only: it calls nothing but the exported functions.
//
//   vl::ChartFile chart = vl::ChartFile::open("chart.tif");      // throws vl::ChartError
//   if (auto geo = chart.pixelToLatLon(120.5, 80.0)) use(geo->lat, geo->lon);
//
// A ChartFile, like the handle it owns, is used by one thread at a time; different files on different
// threads are safe. The error text an exception carries is the failing thread's own.
#ifndef TIFF60VL_CHART_HPP
#define TIFF60VL_CHART_HPP

#include <tiff60vl/tiff60vl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#if __cplusplus >= 202002L && __has_include(<span>)
#include <span>
#define TIFF60VL_HAVE_SPAN 1
#endif

namespace vl {

/// The calling thread's last-error text of the library (empty when there is none).
inline std::string lastErrorText() {
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  return text != nullptr ? std::string(text, length) : std::string();
}

/// A failure of the library: its error text (or a description where the library gave none), the path
/// of the file concerned (empty when none) and the thread's last system error at the failure.
class ChartError : public std::runtime_error {
 public:
  ChartError(const std::string& message, std::string path = {})
      : std::runtime_error(message), path_(std::move(path)), systemError_(GetStdLibError()) {}
  const std::string& path() const noexcept { return path_; }
  /// The last system error in the library's numbering (2 file not found, 5 access denied, ...).
  int32_t systemError() const noexcept { return systemError_; }

  /// The library's error text for a failure, or fallback when the library left none.
  static ChartError fromLibrary(const std::string& fallback, std::string path = {}) {
    std::string text = lastErrorText();
    return ChartError(text.empty() ? fallback : text, std::move(path));
  }

 private:
  std::string path_;
  int32_t systemError_;
};

/// Owners that free with the function that belongs to what they hold.
struct HeaderDeleter {
  void operator()(VelmoraPrivHeaders* header) const noexcept { FreeVelmoraHeaderMem(header); }
};
/// A chart header from the header allocator (the importers, conversions and copies make them).
using HeaderPtr = std::unique_ptr<VelmoraPrivHeaders, HeaderDeleter>;

struct GeoKeySetDeleter {
  void operator()(GeoTIFFDataDesc* set) const noexcept { FreeGeoTIFFDataDesc(set); }
};
/// A GeoKey set (GetDefaultGeoTIFFDataDesc and the GeoTIFF readers make them).
using GeoKeySetPtr = std::unique_ptr<GeoTIFFDataDesc, GeoKeySetDeleter>;

struct QarRecordDeleter {
  void operator()(_QARHeaderRec* record) const noexcept { QAR_FreeRecord(record); }
};
/// A parsed QAR text header (QAR_NewRecord).
using QarRecordPtr = std::unique_ptr<_QARHeaderRec, QarRecordDeleter>;

/// Takes ownership of a header the library returned; throws when it returned none.
inline HeaderPtr adoptHeader(void* header, const std::string& what) {
  if (header == nullptr) throw ChartError::fromLibrary(what + ": no chart header was made");
  return HeaderPtr(static_cast<VelmoraPrivHeaders*>(header));
}

struct LatLon {
  double lat = 0;
  double lon = 0;
};
struct Pixel {
  double x = 0;
  double y = 0;
};

/// True when the header carries a fit that the conversions can use.
inline bool isGeoreferenced(const VelmoraPrivHeaders* header) noexcept {
  return GEO_IsGeoreferenced(header) == 1;
}

/// Pixel (x, y) to latitude and longitude through the header's fit; nothing without a fit.
inline std::optional<LatLon> pixelToLatLon(const VelmoraPrivHeaders* header, double x, double y) noexcept {
  if (!isGeoreferenced(header)) return std::nullopt;
  RefPoint p{0, 0, y, x};
  if (GEO_XYToLatLon2(&p, header) != 1) return std::nullopt;
  return LatLon{p.Lat, p.Lon};
}

/// Latitude and longitude to pixel (x, y) through the header's fit; nothing without a fit.
inline std::optional<Pixel> latLonToPixel(const VelmoraPrivHeaders* header, double lat, double lon) noexcept {
  if (!isGeoreferenced(header)) return std::nullopt;
  RefPoint p{lat, lon, 0, 0};
  if (GEO_LatLonToXY2(&p, header) != 1) return std::nullopt;
  return Pixel{p.X, p.Y};
}

#ifdef TIFF60VL_HAVE_SPAN
/// Fills Lat and Lon of every point from its X and Y; throws when the header has no fit.
inline void pixelsToLatLon(const VelmoraPrivHeaders* header, std::span<RefPoint> points) {
  if (!isGeoreferenced(header)) throw ChartError("the chart header has no georeference to convert with");
  for (RefPoint& p : points) GEO_XYToLatLon2(&p, header);
}

/// Fills X and Y of every point from its Lat and Lon; throws when the header has no fit.
inline void latLonsToPixels(const VelmoraPrivHeaders* header, std::span<RefPoint> points) {
  if (!isGeoreferenced(header)) throw ChartError("the chart header has no georeference to convert with");
  for (RefPoint& p : points) GEO_LatLonToXY2(&p, header);
}
#endif

/// An open chart file: the TIFF handle of the library's TIFF layer with its chart record, closed by the
/// destructor. Movable, not copyable.
class ChartFile {
 public:
  /// Opens path ("r", "r+", "w", "a") with vl::TIFFOpen; throws ChartError with the library's error text.
  static ChartFile open(const std::string& path, const char* mode = "r") {
    TIFF* tif = vl::TIFFOpen(path.c_str(), mode);
    if (tif == nullptr) throw ChartError::fromLibrary(path + ": cannot be opened as a TIFF file", path);
    return ChartFile(tif, path);
  }

  /// Takes a handle opened with the library's TIFF layer (vl::TIFFOpen and its siblings).
  ChartFile(TIFF* tif, std::string path) noexcept : tif_(tif), path_(std::move(path)) {}
  ChartFile(ChartFile&& other) noexcept : tif_(std::exchange(other.tif_, nullptr)), path_(std::move(other.path_)) {}
  ChartFile& operator=(ChartFile&& other) noexcept {
    if (this != &other) {
      close();
      tif_ = std::exchange(other.tif_, nullptr);
      path_ = std::move(other.path_);
    }
    return *this;
  }
  ChartFile(const ChartFile&) = delete;
  ChartFile& operator=(const ChartFile&) = delete;
  ~ChartFile() { close(); }

  /// Closes now (a file open for writing writes its directory); the file is then empty.
  void close() noexcept {
    if (tif_ != nullptr) vl::TIFFClose(std::exchange(tif_, nullptr));
  }
  /// Hands the handle over to the caller, who closes it with vl::TIFFClose.
  TIFF* release() noexcept { return std::exchange(tif_, nullptr); }

  TIFF* tiff() const noexcept { return tif_; }
  const std::string& path() const noexcept { return path_; }
  explicit operator bool() const noexcept { return tif_ != nullptr; }

  /// The current directory's chart record (null only for a closed file).
  TIFFChartDirExt* record() const noexcept { return tif_ != nullptr ? TIFFGetChartDirExt(tif_) : nullptr; }
  /// The current directory's in-memory chart header, owned by the file; null when it has none.
  VelmoraPrivHeaders* header() const noexcept {
    TIFFChartDirExt* r = record();
    return r != nullptr ? static_cast<VelmoraPrivHeaders*>(r->Header.Header) : nullptr;
  }
  bool georeferenced() const noexcept { return isGeoreferenced(header()); }

  /// Moves to directory index (from 0) with its chart record; throws when there is none.
  void setDirectory(tdir_t index) {
    if (vl::TIFFSetDirectory(checked(), index) != 1)
      throw ChartError::fromLibrary(path_ + ": no directory " + std::to_string(index), path_);
  }
  /// Moves to the next directory; false when there is none.
  bool readDirectory() { return vl::TIFFReadDirectory(checked()) == 1; }

  /// True when the current directory has an exact GeoTIFF model (a CRS PROJ resolves and a raster-to-model
  /// transformation); lastErrorText() says why not.
  bool hasExactModel() const noexcept { return tif_ != nullptr && GEO_HasExactModel(tif_) == 1; }

#ifdef TIFF60VL_HAVE_SPAN
  /// Pixels (x[k], y[k]) to latitude/longitude through the exact model, all at once (large arrays on several
  /// threads). A point that cannot be converted gets NaN, and its GEO_EXACT_* code in status (which may be
  /// left empty). Returns the number of points converted; throws ChartError without an exact model or when
  /// the spans differ in size.
  size_t exactPixelsToLatLon(std::span<const double> x, std::span<const double> y, std::span<double> lat,
                             std::span<double> lon, std::span<int32_t> status = {}) const {
    return exactArrays(GEO_XYToLatLonExactArrays, x, y, lat, lon, status);
  }
  /// Latitudes/longitudes (lat[k], lon[k]) to pixels through the exact model; as exactPixelsToLatLon.
  size_t exactLatLonsToPixels(std::span<const double> lat, std::span<const double> lon, std::span<double> x,
                              std::span<double> y, std::span<int32_t> status = {}) const {
    return exactArrays(GEO_LatLonToXYExactArrays, lat, lon, x, y, status);
  }
#endif

  std::optional<LatLon> pixelToLatLon(double x, double y) const noexcept { return vl::pixelToLatLon(header(), x, y); }
  std::optional<Pixel> latLonToPixel(double lat, double lon) const noexcept {
    return vl::latLonToPixel(header(), lat, lon);
  }

 private:
  TIFF* checked() const {
    if (tif_ == nullptr) throw ChartError("the chart file is closed", path_);
    return tif_;
  }
#ifdef TIFF60VL_HAVE_SPAN
  using ArrayConversion = int64_t (*)(TIFF*, size_t, const double*, const double*, double*, double*, int32_t*);
  size_t exactArrays(ArrayConversion convert, std::span<const double> a, std::span<const double> b,
                     std::span<double> outA, std::span<double> outB, std::span<int32_t> status) const {
    const size_t n = a.size();
    if (b.size() != n || outA.size() != n || outB.size() != n || (!status.empty() && status.size() != n))
      throw ChartError("the coordinate arrays differ in size", path_);
    const int64_t done = convert(checked(), n, a.data(), b.data(), outA.data(), outB.data(),
                                 status.empty() ? nullptr : status.data());
    if (done < 0) throw ChartError::fromLibrary(path_ + ": no exact model", path_);
    return static_cast<size_t>(done);
  }
#endif

  TIFF* tif_ = nullptr;
  std::string path_;
};

}  // namespace vl

#endif
