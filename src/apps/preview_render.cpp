// A chart's preview: its picture with the georeference drawn on it, and the PNG of it.
#include "apps/preview_font.h"

#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/apps_preview.h>
#include <tiff60vl/chart_outline.h>
#include <tiff60vl/tiff60vl.h>

#include <nlohmann/json.hpp>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vl {
namespace {

struct Rgb {
  uint8_t r, g, b;
};

// Colours that scanned charts seldom hold, so that what is drawn stands out (and can be found again).
constexpr Rgb kGraticule{255, 0, 255};
constexpr Rgb kBoundary{0, 200, 255};
constexpr Rgb kMarker{255, 0, 0};
constexpr Rgb kResidual{0, 0, 255};
constexpr Rgb kLabelInk{0, 0, 0};
constexpr Rgb kLabelPaper{255, 255, 255};

class Canvas {
 public:
  Canvas(int width, int height) : w_(width), h_(height), pixels_(static_cast<size_t>(width) * height * 3, 255) {}
  int width() const { return w_; }
  int height() const { return h_; }
  uint8_t* data() { return pixels_.data(); }
  std::vector<uint8_t> take() { return std::move(pixels_); }

  void set(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    uint8_t* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 3];
    p[0] = c.r, p[1] = c.g, p[2] = c.b;
  }
  void line(double x0, double y0, double x1, double y1, Rgb c) {
    const double steps = std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    if (!(steps < 1e6)) return;  // a segment running off far beyond the canvas is not drawn
    for (int i = 0; i <= static_cast<int>(steps); ++i) {
      const double t = steps > 0 ? i / steps : 0.0;
      set(static_cast<int>(std::lround(x0 + (x1 - x0) * t)), static_cast<int>(std::lround(y0 + (y1 - y0) * t)), c);
    }
  }
  void ring(double cx, double cy, double r, Rgb c) {
    for (int i = 0; i < 32; ++i) {
      const double a0 = i * M_PI / 16, a1 = (i + 1) * M_PI / 16;
      line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), c);
    }
  }
  // Text on a paper box with its top-left corner at (x, y), kept inside the canvas.
  void text(int x, int y, const std::string& s) {
    const int tw = static_cast<int>(s.size()) * 6 + 1, th = 9;
    x = std::clamp(x, 0, std::max(0, w_ - tw));
    y = std::clamp(y, 0, std::max(0, h_ - th));
    for (int j = 0; j < th; ++j)
      for (int i = 0; i < tw; ++i) set(x + i, y + j, kLabelPaper);
    for (size_t k = 0; k < s.size(); ++k) {
      const Glyph* g = glyphOf(s[k]);
      if (g == nullptr) continue;
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (0x10 >> col)) set(x + 1 + static_cast<int>(k) * 6 + col, y + 1 + row, kLabelInk);
    }
  }

 private:
  int w_, h_;
  std::vector<uint8_t> pixels_;
};

// The canvas as a PNG in memory, in one pass. A preview is looked at once and thrown away: zlib's level 3 with
// the Up filter on every row takes a third of the time of libpng's defaults (level 6, filters chosen row by
// row) for files about a quarter larger.
bool encodeRgbPng(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>& out, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, [](png_structp p, png_const_charp text) {
    *static_cast<std::string*>(png_get_error_ptr(p)) = text;
    png_longjmp(p, 1);
  }, nullptr);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // Nothing with a destructor lives between here and the longjmp target.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    if (error.empty()) error = "out of memory";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  out.reserve(static_cast<size_t>(width) * height);
  png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t n) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
    bool grown = true;
    try {
      bytes->insert(bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
      grown = false;
    }
    if (!grown) png_error(p, "out of memory");
  }, [](png_structp) {});
  png_set_IHDR(png, info, width, height, 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodePreviewPng(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>& png,
                      std::string& error) {
  png.clear();
  error.clear();
  return encodeRgbPng(rgb, width, height, png, error);
}

bool renderPreview(const std::string& path, const PreviewRenderOptions& o, PreviewDrawing& out, std::string& error) {
  out = PreviewDrawing();
  auto file = openChart(path, error);
  if (!file) return false;
  TIFF* tif = file->tiff();
  uint32_t width = 0, height = 0;
  ::TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  ::TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0) return error = path + ": the image has no pixels", false;
  const double fit = std::min(1.0, static_cast<double>(std::max(1, o.size)) / std::max(width, height));
  const int cw = std::max(1, static_cast<int>(std::lround(width * fit)));
  const int ch = std::max(1, static_cast<int>(std::lround(height * fit)));
  const double sx = static_cast<double>(cw) / width, sy = static_cast<double>(ch) / height;
  // Pixel centres to pixel centres: source pixel (x, y) is drawn at ((x + 0.5) sx - 0.5, (y + 0.5) sy - 0.5).
  auto px = [&](double x) { return (x + 0.5) * sx - 0.5; };
  auto py = [&](double y) { return (y + 0.5) * sy - 0.5; };

  Canvas canvas(cw, ch);
  {
    // The picture itself is the library's: from the overview nearest above its size, on every core.
    PreviewOptions options;
    if (o.progress && uint64_t{width} * height > o.progressPixels) options.progress = o.progress;
    std::vector<uint8_t> rgb;
    PreviewReport report;
    if (!previewPixels(path, static_cast<uint32_t>(cw), static_cast<uint32_t>(ch), options, rgb, report, error))
      return error = path + ": " + error, false;
    std::copy(rgb.begin(), rgb.end(), canvas.data());
  }

  nlohmann::ordered_json summary = {{"file", path},                                 {"width", cw},
                                    {"height", ch},           {"scale", fit},      {"georeferenced", false},
                                    {"graticule", nullptr},   {"reference_points", 0},
                                    {"residual_exaggeration", nullptr}, {"navigation_boundary_points", 0}};
  if (convertible(*file)) {
    summary["georeferenced"] = true;
    const Converter toPixel = makeConverter(*file, false);
    VelmoraPrivHeaders* header = file->header();
    // A file placed by its exact model alone has no header points or boundary to draw.
    const nlohmann::ordered_json fields =
        header != nullptr ? nlohmann::ordered_json::parse(headerJson(header, file->record()->Header.Size))
                          : nlohmann::ordered_json::object();

    // The navigation boundary, through the georeference from its latitudes and longitudes.
    const auto& boundary = fields.value("nav_boundaries", nlohmann::ordered_json(nullptr));
    if (boundary.is_array() && boundary.size() >= 2) {
      std::vector<std::pair<double, double>> ring;
      for (const auto& p : boundary) {
        const Converted c = toPixel(p["lat"].get<double>(), p["lon"].get<double>());
        ring.emplace_back(c.ok ? c.a : p["x"].get<double>(), c.ok ? c.b : p["y"].get<double>());
      }
      for (size_t i = 0; i < ring.size(); ++i) {
        const auto& a = ring[i];
        const auto& b = ring[(i + 1) % ring.size()];
        canvas.line(px(a.first), py(a.second), px(b.first), py(b.second), kBoundary);
      }
      summary["navigation_boundary_points"] = boundary.size();
    }

    // Label boxes measured in the file's pixels, clear of the legend.
    GraticuleLabelLayout labelLayout{6.0 / sx, 1.0 / sx, 9.0 / sy, {}};

    // Reference points, each with the vector from where it is to where the georeference puts it,
    // lengthened so that the largest is a twentieth of the preview.
    const auto& points = fields.value("ref_points", nlohmann::ordered_json(nullptr));
    if (points.is_array() && !points.empty()) {
      struct Mark {
        double x, y, dx, dy;
      };
      std::vector<Mark> marks;
      double largest = 0;
      for (const auto& p : points) {
        Mark m{p["x"].get<double>(), p["y"].get<double>(), 0, 0};
        const Converted c = toPixel(p["lat"].get<double>(), p["lon"].get<double>());
        if (c.ok) m.dx = c.a - m.x, m.dy = c.b - m.y;
        largest = std::max(largest, std::hypot(m.dx * sx, m.dy * sy));
        marks.push_back(m);
      }
      const double exaggeration = largest > 0 ? std::clamp(0.05 * std::max(cw, ch) / largest, 1.0, 1000.0) : 1.0;
      for (const Mark& m : marks) {
        canvas.line(px(m.x), py(m.y), px(m.x + m.dx * exaggeration), py(m.y + m.dy * exaggeration), kResidual);
        canvas.ring(px(m.x), py(m.y), 3.5, kMarker);
      }
      summary["reference_points"] = marks.size();
      summary["residual_exaggeration"] = exaggeration;
      char legend[48];
      std::snprintf(legend, sizeof legend, "x%.0f", exaggeration);
      canvas.text(cw, ch, legend);  // bottom right: how much the residuals are lengthened
      const double legendWidth = std::strlen(legend) * 6.0 + 1, legendHeight = 9;
      labelLayout.keepClear.push_back({std::max(0.0, cw - legendWidth) / sx, std::max(0.0, ch - legendHeight) / sy,
                                       legendWidth / sx, legendHeight / sy});
    }

    // The graticule, traced through the same conversions.
    Graticule graticule;
    if (chartGraticule(width, height, makeBatchConverter(*file, true), makeBatchConverter(*file, false),
                           labelLayout, graticule)) {
      nlohmann::ordered_json meridians = nlohmann::ordered_json::array(), parallels = nlohmann::ordered_json::array();
      nlohmann::ordered_json labels = nlohmann::ordered_json::array();
      for (const GraticuleLine& line : graticule.lines) {
        for (const auto& piece : line.pieces)
          for (size_t k = 0; k + 1 < piece.size(); ++k)
            canvas.line(px(piece[k].x), py(piece[k].y), px(piece[k + 1].x), py(piece[k + 1].y), kGraticule);
        (line.meridian ? meridians : parallels).push_back(line.value);
      }
      for (const GraticuleLabel& label : graticule.labels) {
        const int x = static_cast<int>(std::lround(label.x * sx)), y = static_cast<int>(std::lround(label.y * sy));
        canvas.text(x, y, label.text);
        labels.push_back({{"text", label.text}, {"x", x}, {"y", y}, {"width", label.text.size() * 6 + 1}, {"height", 9}});
      }
      summary["graticule"] = {{"interval_degrees", graticule.parallelInterval},
                              {"meridian_interval_degrees", graticule.meridianInterval},
                              {"meridians", meridians},
                              {"parallels", parallels},
                              {"labels", labels}};
    }
  }


  out.width = static_cast<uint32_t>(cw);
  out.height = static_cast<uint32_t>(ch);
  out.rgb = canvas.take();
  out.summary = summary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return true;
}

}  // namespace vl
