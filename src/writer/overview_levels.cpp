// The levels of reduced-resolution images a TIFF gets: new directories after its own, made level by level through
// the unit pipeline, in the file the caller names (the file itself while the writer has it unnamed, or a copy the
// overviews command puts in its place when whole).
#include <tiff60vl/apps.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <tiff60vl/frame.h>

#include "platform/work_pool.h"
#include "writer/overview_levels.h"
#include "writer/tile_pipeline.h"

namespace vl {
namespace {

// Decoded source blocks a worker keeps: the nine a tile of a level made at a ratio just under 2 may take of
// 256-pixel RGB tiles, with room to spare. Workers take the tiles of a level in turn, so more would rarely be
// used again: memory follows the workers, not the image.
constexpr size_t kSourceCache = 4u << 20;

struct HandleCloser {
  void operator()(TIFF* tif) const {
    if (tif != nullptr) TIFFClose(tif);
  }
};
using Handle = std::unique_ptr<TIFF, HandleCloser>;

// The full image's form, which every level repeats.
struct ImageForm {
  uint32_t width = 0, height = 0, tile_width = 0, tile_length = 0;
  uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
  uint16_t format = SAMPLEFORMAT_UINT, predictor = 1, planar = PLANARCONFIG_CONTIG;
  uint16_t subsampling_h = 2, subsampling_v = 2;
  std::vector<uint16_t> extra;
  std::vector<uint16_t> red, green, blue;  // the colour map, when there is one (palette and RGB charts)
  bool tiled = false;
  // The tiles of the levels: the image's own, or for an image in strips 128 x 128, as GDAL makes them.
  uint32_t level_tile_width = 0, level_tile_length = 0;
  bool palette() const { return photometric == PHOTOMETRIC_PALETTE; }
  bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
};

constexpr uint32_t kStripLevelTile = 128;

Handle open_read(const std::string& path, std::string* errors) {
  const OpenOptions options = private_handle_options(errors);
  if (!options) return nullptr;
  // Without mapping: the pages of a mapped file would count against the process as they are read.
  return Handle(TIFFOpenExt(path.c_str(), "rm", options.get()));
}

bool read_form(TIFF* tif, ImageForm& form) {
  form.tiled = TIFFIsTiled(tif) != 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &form.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &form.height);
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &form.tile_width);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &form.tile_length);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &form.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &form.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &form.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &form.compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &form.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &form.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &form.predictor);
  TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &form.subsampling_h, &form.subsampling_v);
  uint16_t count = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &extra) == 1 && extra != nullptr)
    form.extra.assign(extra, extra + count);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  // An RGB chart keeps its ColorMap too: the palette display modes convert the levels' pixels against it, and
  // refuse a directory without one.
  if (form.bits <= 16 && TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1 && r != nullptr && g != nullptr &&
      b != nullptr) {
    const size_t n = size_t{1} << form.bits;
    form.red.assign(r, r + n);
    form.green.assign(g, g + n);
    form.blue.assign(b, b + n);
  }
  form.level_tile_width = form.tiled ? form.tile_width : kStripLevelTile;
  form.level_tile_length = form.tiled ? form.tile_length : kStripLevelTile;
  return true;
}

// What the file cannot hold, before anything is written; empty when the build may go on.
std::string refusal(const ImageForm& form, const std::vector<uint32_t>& levels, Resampling resampling) {
  if (form.tiled && (form.tile_width == 0 || form.tile_length == 0)) return "the image's tiles have no size";
  if ((form.bits != 8 && form.bits != 16) || form.format != SAMPLEFORMAT_UINT)
    return "the image has samples of " + std::to_string(form.bits) +
           " bits; only unsigned samples of 8 or 16 bits are reduced";
  if (form.palette() && resampling == Resampling::Average)
    return "the image is a palette chart: the average of palette indices is another colour altogether; use "
           "--resampling nearest or mode";
  std::string problem;
  overviewLevelsFit(form.width, form.height, levels, problem);
  return problem;
}

uint32_t reduced(uint32_t size, uint32_t factor) { return static_cast<uint32_t>((uint64_t{size} + factor - 1) / factor); }

// 2, 4, 8, ... until the level fits in one tile (as gdaladdo chooses them).
std::vector<uint32_t> default_levels(const ImageForm& form) {
  std::vector<uint32_t> levels;
  for (uint32_t f = 2; f <= std::max(form.width, form.height) && f < (1u << 30); f *= 2) {
    levels.push_back(f);
    if (reduced(form.width, f) <= form.level_tile_width && reduced(form.height, f) <= form.level_tile_length) break;
  }
  return levels;
}

// The source pixels that make one output pixel along one axis, with their weights.
struct Taps {
  std::vector<uint32_t> first;  // per output pixel: its first entry in source/weight
  std::vector<uint32_t> source;
  std::vector<double> weight;
  uint32_t low = 0, high = 0;  // the source pixels [low, high) any output pixel uses
  bool whole = true;           // every weight is 1 (a whole factor): averages are sums of integers
};

// Output pixels [o0, o1) of a level of `out` pixels made from `in` pixels.
Taps make_taps(Resampling how, uint32_t in, uint32_t out, uint32_t o0, uint32_t o1) {
  Taps t;
  const double ratio = static_cast<double>(in) / out;
  t.low = in;
  for (uint32_t o = o0; o < o1; ++o) {
    t.first.push_back(static_cast<uint32_t>(t.source.size()));
    if (how == Resampling::Nearest) {
      // The rounding gdaladdo uses, so that the same pixels are picked.
      t.source.push_back(std::min(in - 1, static_cast<uint32_t>(0.5 + o * ratio)));
      t.weight.push_back(1.0);
    } else if (how == Resampling::Average) {
      const double a = o * ratio, b = std::min<double>(in, (o + 1) * ratio);
      const auto end = std::min<uint32_t>(in, static_cast<uint32_t>(std::ceil(b)));
      for (auto s = static_cast<uint32_t>(std::floor(a)); s < end; ++s) {
        const double w = std::min<double>(b, s + 1.0) - std::max<double>(a, s);
        if (w <= 1e-9) continue;
        t.source.push_back(s);
        t.weight.push_back(w);
      }
    } else {
      // Every source pixel the output pixel touches, as gdaladdo counts them.
      const auto a = std::min(in - 1, static_cast<uint32_t>(o * ratio));
      const auto b = std::clamp(static_cast<uint32_t>(std::ceil((o + 1) * ratio)), a + 1, in);
      for (uint32_t s = a; s < b; ++s) {
        t.source.push_back(s);
        t.weight.push_back(1.0);
      }
    }
  }
  t.first.push_back(static_cast<uint32_t>(t.source.size()));
  for (const uint32_t s : t.source) {
    t.low = std::min(t.low, s);
    t.high = std::max(t.high, s + 1);
  }
  if (t.source.empty()) t.low = t.high = 0;
  t.whole = std::all_of(t.weight.begin(), t.weight.end(), [](double w) { return w == 1.0; });
  return t;
}

// One level: its size, and where its pixels come from.
struct Level {
  uint32_t factor = 0, width = 0, height = 0;
  std::string source_path;
  tdir_t source_directory = 0;
  uint32_t source_width = 0, source_height = 0;
};

// A row of tiles of a level (of one plane), made once for every tile in it. A level made from strips reads a
// band of whole-width strips for each tile: the band is read and reduced once, by the first worker to ask for
// one of its tiles, and the others copy their tiles out of it.
class SharedRows {
 public:
  using Make = std::function<bool(std::vector<uint8_t>& row, std::string& error)>;

  // Copies tile `column` (tile_bytes_per_row bytes a row, `rows` rows) of row `key` into tile, making the row first
  // when no worker has; `across` is the number of tiles in the row, after which it is let go.
  bool tile(uint32_t key, uint32_t across, size_t offset, size_t tile_row_bytes, size_t row_stride, uint32_t rows,
            const Make& make, uint8_t* tile, size_t tile_stride, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto [at, fresh] = rows_.try_emplace(key);
    Row& row = at->second;
    if (fresh) {
      row.left = across;
      lock.unlock();
      std::vector<uint8_t> pixels;
      std::string why;
      bool ok = false;
      try {
        ok = make(pixels, why);
      } catch (const std::bad_alloc&) {
        why = "out of memory for a row of tiles";
      }
      lock.lock();
      row.pixels = std::move(pixels);
      row.error = ok ? std::string() : (why.empty() ? std::string("a row of tiles cannot be made") : why);
      row.ready = true;
      ready_.notify_all();
    } else {
      ready_.wait(lock, [&row] { return row.ready; });
    }
    const bool ok = row.error.empty();
    if (ok) {
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(tile + r * tile_stride, row.pixels.data() + r * row_stride + offset, tile_row_bytes);
    } else {
      error = row.error;
    }
    if (--row.left == 0) rows_.erase(at);
    return ok;
  }

  // One reader of the bands for every worker, used by one row's maker at a time: it decodes a band's whole strips
  // on the pool's threads, so rows made one after the other lose nothing, and its handles and band are had once.
  struct Band {
    std::mutex mutex;
    std::string errors;
    Handle tif;
    std::unique_ptr<PixelReader> reader;
    std::vector<uint8_t> region;
  };
  Band band;

 private:
  struct Row {
    bool ready = false;
    uint32_t left = 0;
    std::string error;
    std::vector<uint8_t> pixels;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<uint32_t, Row> rows_;
};

// Makes the tiles of one level from the image one level up, read through a handle of its own.
class LevelTiles : public UnitReader {
 public:
  LevelTiles(const ImageForm& form, const Level& level, Resampling how, SharedRows* shared, int32_t threads)
      : form_(form), level_(level), how_(how), shared_(shared), threads_(threads) {}

  bool open(std::string& error) { return open_source(tif_, errors_, pixels_, false, error); }

  bool read(uint32_t unit, std::vector<uint8_t>& pixels, std::string& error) override {
    const uint32_t tw = form_.level_tile_width, tl = form_.level_tile_length;
    const uint32_t across = (level_.width + tw - 1) / tw, down = (level_.height + tl - 1) / tl;
    // Separate planes: the tiles of the first sample, then those of the next, each of that sample alone.
    const uint16_t plane = form_.separate() ? static_cast<uint16_t>(unit / (across * down)) : 0;
    const uint32_t tile = form_.separate() ? unit % (across * down) : unit;
    const uint32_t x0 = tile % across * tw, y0 = tile / across * tl;
    const uint32_t x1 = std::min(level_.width, x0 + tw), y1 = std::min(level_.height, y0 + tl);
    const uint32_t spp = form_.separate() ? 1 : form_.samples;
    const size_t pixel_bytes = size_t{spp} * (form_.bits / 8u);
    std::fill(pixels.begin(), pixels.end(), uint8_t{0});
    if (shared_ != nullptr) {
      const auto make = [&](std::vector<uint8_t>& row, std::string& why) {
        row.assign(size_t{y1 - y0} * level_.width * pixel_bytes, 0);
        return reduce_row(y0, y1, plane, row.data(), why);
      };
      return shared_->tile(plane * down + tile / across, across, size_t{x0} * pixel_bytes,
                           size_t{x1 - x0} * pixel_bytes, size_t{level_.width} * pixel_bytes, y1 - y0, make,
                           pixels.data(), size_t{tw} * pixel_bytes, error);
    }
    return reduce(x0, x1, y0, y1, plane, pixels.data(), tw, error);
  }

 private:
  // Level pixels [x0, x1) x [y0, y1) (of sample `plane` alone for separate planes) into out, rows of `stride`
  // pixels.
  bool reduce(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint16_t plane, uint8_t* out, uint32_t stride,
              std::string& error) {
    const Taps tx = make_taps(how_, level_.source_width, level_.width, x0, x1);
    const Taps ty = make_taps(how_, level_.source_height, level_.height, y0, y1);
    const PixelWindow window{ty.low, ty.high, tx.low, tx.high};
    if (!read_region(*pixels_, window, plane, region_, error)) return false;
    resample_into(region_.data(), tx, ty, window, x1 - x0, y1 - y0, out, stride, counts_);
    return true;
  }

  // A whole row of the level, [0, width) x [y0, y1), into out (rows of the level's width): the band of source
  // rows is read once (its whole strips decoded on the pool's threads), and its tiles' pixels made side by side.
  bool reduce_row(uint32_t y0, uint32_t y1, uint16_t plane, uint8_t* out, std::string& error) {
    const Taps ty = make_taps(how_, level_.source_height, level_.height, y0, y1);
    const Taps tx = make_taps(how_, level_.source_width, level_.width, 0, level_.width);
    const PixelWindow window{ty.low, ty.high, tx.low, tx.high};
    SharedRows::Band& band = shared_->band;
    std::lock_guard<std::mutex> lock(band.mutex);
    if (!band.reader && !open_source(band.tif, band.errors, band.reader, true, error)) return false;
    if (!read_region(*band.reader, window, plane, band.region, error)) return false;
    const uint8_t* region = band.region.data();
    const uint32_t tw = form_.level_tile_width, across = (level_.width + tw - 1) / tw;
    const size_t pixel_bytes = size_t{form_.separate() ? 1u : form_.samples} * (form_.bits / 8u);
    runInParallel(across, threads_, [&](size_t k) {
      const auto x0 = static_cast<uint32_t>(k * tw), x1 = std::min(level_.width, x0 + tw);
      const Taps part = make_taps(how_, level_.source_width, level_.width, x0, x1);
      std::vector<std::pair<uint32_t, uint32_t>> counts;
      resample_into(region, part, ty, window, x1 - x0, y1 - y0, out + x0 * pixel_bytes, level_.width, counts);
    });
    return true;
  }

  // A handle and a reader of the image the level is made from; with `spread`, one that decodes whole blocks on the
  // pool's threads.
  bool open_source(Handle& tif, std::string& errors, std::unique_ptr<PixelReader>& reader, bool spread,
                   std::string& error) {
    tif = open_read(level_.source_path, &errors);
    if (!tif || TIFFSetDirectory(tif.get(), level_.source_directory) != 1) {
      error = errors.empty() ? level_.source_path + ": cannot be read again" : errors;
      return false;
    }
    uint16_t photometric = 0, compression = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    // JPEG's YCbCr is read as RGB and written back as YCbCr by the encoder, as the full image was.
    if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    reader = spread ? std::make_unique<PixelReader>(tif.get(), kSourceCache, level_.source_path.c_str(), threads_)
                    : std::make_unique<PixelReader>(tif.get(), kSourceCache);
    if (reader->layout().bits == 0 || reader->layout().width != level_.source_width ||
        reader->layout().height != level_.source_height) {
      error = level_.source_path + ": the image a level is made from cannot be read: " + reader->error();
      reader.reset();
      return false;
    }
    return true;
  }

  bool read_region(PixelReader& reader, const PixelWindow& window, uint16_t plane, std::vector<uint8_t>& region,
                   std::string& error) {
    const uint32_t spp = form_.separate() ? 1 : form_.samples;
    region.resize(size_t{window.rows()} * window.cols() * spp * (form_.bits / 8u));
    const bool read = form_.separate() ? reader.read(window, &plane, 1, region.data())
                                       : reader.read(window, nullptr, 0, region.data());
    if (!read) error = "cannot read the image a level is made from: " + reader.error();
    return read;
  }

  // Reads region only, so that parts of one row may be made on several threads, each with counts of its own.
  void resample_into(const uint8_t* region, const Taps& tx, const Taps& ty, const PixelWindow& window, uint32_t cols,
                     uint32_t rows, uint8_t* out, uint32_t stride,
                     std::vector<std::pair<uint32_t, uint32_t>>& counts) const {
    const uint32_t spp = form_.separate() ? 1 : form_.samples;
    if (form_.bits == 8) {
      resample<uint8_t>(region, tx, ty, window, spp, cols, rows, out, stride, counts);
    } else {
      resample<uint16_t>(region, tx, ty, window, spp, cols, rows, out, stride, counts);
    }
  }

  template <typename T>
  void resample(const uint8_t* region, const Taps& tx, const Taps& ty, const PixelWindow& window, uint32_t spp,
                uint32_t cols, uint32_t rows, uint8_t* tile, uint32_t stride,
                std::vector<std::pair<uint32_t, uint32_t>>& counts_) const {
    const auto* src = reinterpret_cast<const T*>(region);
    auto* out = reinterpret_cast<T*>(tile);
    const size_t src_row = size_t{window.cols()} * spp, out_row = size_t{stride} * spp;
    const auto at = [&](uint32_t sy, uint32_t sx, uint32_t c) {
      return src[(sy - window.row0) * src_row + size_t{sx - window.col0} * spp + c];
    };
    // Where every column is made of exactly two source columns, a level row made of two source rows takes them
    // whole, although the row's window may only graze one of them (the first and last rows of a level whose
    // source height is odd): gdaladdo averages such 2 x 2 blocks plainly, and weighs partial rows elsewhere.
    const bool two_across = level_.source_width == 2 * uint64_t{level_.width};
    const auto plain_row = [&](uint32_t r) {
      const uint32_t i0 = ty.first[r], i1 = ty.first[r + 1];
      if (two_across && i1 - i0 == 2) return true;
      for (uint32_t i = i0; i < i1; ++i)
        if (ty.weight[i] != 1.0) return false;
      return true;
    };
    // An alpha sample is the image's mask, as gdaladdo takes it: pixels of alpha 0 are left out of the average of
    // every sample, alpha included; a level pixel with none but them is 0.
    const bool alpha_masks = !form_.separate() && spp >= 2 && form_.extra.size() == 1 &&
                             (form_.extra[0] == EXTRASAMPLE_ASSOCALPHA || form_.extra[0] == EXTRASAMPLE_UNASSALPHA);
    if (how_ == Resampling::Average) {
      for (uint32_t r = 0; r < rows; ++r) {
        T* line = out + r * out_row;
        const uint32_t i0 = ty.first[r], i1 = ty.first[r + 1];
        const bool plain = plain_row(r);
        for (uint32_t k = 0; k < cols; ++k) {
          const uint32_t j0 = tx.first[k], j1 = tx.first[k + 1];
          for (uint32_t c = 0; c < spp; ++c) {
            if (plain && tx.whole) {
              // Weights of 1: floor(sum / n + 0.5) of integers is (2 sum + n) / 2n exactly (a sum / n never lies
              // within rounding of a half unless it is one), so these are the bytes the weighted sum gives.
              uint64_t n = 0, sum = 0;
              for (uint32_t i = i0; i < i1; ++i) {
                const T* row = src + (ty.source[i] - window.row0) * src_row;
                for (uint32_t j = j0; j < j1; ++j) {
                  const T* pixel = row + size_t{tx.source[j] - window.col0} * spp;
                  if (alpha_masks && pixel[spp - 1] == 0) continue;
                  sum += pixel[c];
                  ++n;
                }
              }
              line[k * spp + c] = n == 0 ? T{0} : static_cast<T>((2 * sum + n) / (2 * n));
              continue;
            }
            double sum = 0, total = 0;
            for (uint32_t i = i0; i < i1; ++i)
              for (uint32_t j = j0; j < j1; ++j) {
                if (alpha_masks && at(ty.source[i], tx.source[j], spp - 1) == 0) continue;
                const double w = (plain ? 1.0 : ty.weight[i]) * tx.weight[j];
                sum += w * at(ty.source[i], tx.source[j], c);
                total += w;
              }
            line[k * spp + c] = total == 0 ? T{0} : static_cast<T>(std::floor(sum / total + 0.5));
          }
        }
      }
      return;
    }
    for (uint32_t r = 0; r < rows; ++r) {
      T* line = out + r * out_row;
      for (uint32_t k = 0; k < cols; ++k) {
        for (uint32_t c = 0; c < spp; ++c) {
          if (how_ == Resampling::Nearest) {
            line[k * spp + c] = at(ty.source[ty.first[r]], tx.source[tx.first[k]], c);
          } else {
            // gdaladdo's rule: scanning row by row, a value takes over once it is seen more often than the
            // value before it, so of values seen equally often the one that got there first stays.
            counts_.clear();
            uint32_t best = 0, best_count = 0;
            for (uint32_t i = ty.first[r]; i < ty.first[r + 1]; ++i)
              for (uint32_t j = tx.first[k]; j < tx.first[k + 1]; ++j) {
                const uint32_t v = at(ty.source[i], tx.source[j], c);
                auto seen = std::find_if(counts_.begin(), counts_.end(), [v](const auto& e) { return e.first == v; });
                if (seen == counts_.end()) seen = counts_.insert(counts_.end(), {v, 0});
                if (++seen->second > best_count) {
                  best = v;
                  best_count = seen->second;
                }
              }
            line[k * spp + c] = static_cast<T>(best);
          }
        }
      }
    }
  }

  const ImageForm& form_;
  const Level& level_;
  Resampling how_;
  SharedRows* shared_;
  std::string errors_;
  Handle tif_;
  std::unique_ptr<PixelReader> pixels_;
  std::vector<uint8_t> region_;
  std::vector<std::pair<uint32_t, uint32_t>> counts_;  // value, times seen
  int32_t threads_;
};

// The tags of a level: those of the full image that say how its pixels are coded, at the level's size.
bool set_level_tags(TIFF* out, const ImageForm& form, const Level& level) {
  bool ok = TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE) == 1 &&
            TIFFSetField(out, TIFFTAG_IMAGEWIDTH, level.width) == 1 &&
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, level.height) == 1 &&
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, form.bits) == 1 &&
            TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, form.samples) == 1 &&
            TIFFSetField(out, TIFFTAG_PLANARCONFIG, form.planar) == 1 &&
            TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, form.format) == 1 &&
            TIFFSetField(out, TIFFTAG_TILEWIDTH, form.level_tile_width) == 1 &&
            TIFFSetField(out, TIFFTAG_TILELENGTH, form.level_tile_length) == 1 &&
            TIFFSetField(out, TIFFTAG_COMPRESSION, form.compression) == 1 &&
            TIFFSetField(out, TIFFTAG_PHOTOMETRIC, form.photometric) == 1;
  if (ok && form.predictor > 1) ok = TIFFSetField(out, TIFFTAG_PREDICTOR, form.predictor) == 1;
  if (ok && !form.extra.empty())
    ok = TIFFSetField(out, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(form.extra.size()), form.extra.data()) == 1;
  if (ok && !form.red.empty())
    ok = TIFFSetField(out, TIFFTAG_COLORMAP, form.red.data(), form.green.data(), form.blue.data()) == 1;
  if (ok && form.compression == COMPRESSION_JPEG && form.photometric == PHOTOMETRIC_YCBCR) {
    ok = TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, form.subsampling_h, form.subsampling_v) == 1 &&
         TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 1;
  }
  return ok;
}

std::string last_error_text() {
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  return text != nullptr && length > 0 ? std::string(text, length) : std::string();
}

int32_t build(const std::string& path, const OverviewOptions& options, OverviewReport& report, std::string& error,
              const OverviewTarget& target) {
  ImageForm form;
  tdir_t directories = 0;
  std::vector<tdir_t> old_levels;
  {
    std::string errors;
    const Handle tif = open_read(path, &errors);
    if (!tif) {
      error = errors.empty() ? path + ": cannot be opened as a TIFF file" : errors;
      return TIF_WRITE_FAILED;
    }
    read_form(tif.get(), form);
    directories = TIFFNumberOfDirectories(tif.get());
    for (tdir_t d = 1; d < directories; ++d) {
      uint32_t type = 0;
      if (TIFFSetDirectory(tif.get(), d) == 1 && TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &type) == 1 &&
          (type & FILETYPE_REDUCEDIMAGE) != 0)
        old_levels.push_back(d);
    }
  }
  Resampling how = options.resampling;
  if (how == Resampling::Default) how = form.palette() ? Resampling::Nearest : Resampling::Average;
  const std::vector<uint32_t> factors = options.levels.empty() ? default_levels(form) : options.levels;
  if (std::string why = refusal(form, factors, how);
      !why.empty()) {
    error = path + ": " + why;
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  if (factors.empty()) {
    error = path + ": the image is too small for a reduced-resolution image";
    return TIF_WRITE_BAD_ARGUMENTS;
  }

  std::string copy_path;
  if (const int32_t rc = target(copy_path, error); rc != TIF_WRITE_OK) return rc;
  std::string errors;
  if (!old_levels.empty()) {
    // Left out of the chain; their bytes stay as unused space.
    const OpenOptions open_options = private_handle_options(&errors);
    const Handle update(TIFFOpenExt(copy_path.c_str(), "r+", open_options.get()));
    if (!update) {
      error = errors.empty() ? path + ": cannot update the new file" : errors;
      return TIF_WRITE_FAILED;
    }
    for (auto d = old_levels.rbegin(); d != old_levels.rend(); ++d)
      if (TIFFUnlinkDirectory(update.get(), static_cast<tdir_t>(*d + 1)) != 1) {
        error = errors.empty() ? path + ": cannot leave out an earlier reduced-resolution image" : errors;
        return TIF_WRITE_FAILED;
      }
  }
  const tdir_t first_new = static_cast<tdir_t>(directories - old_levels.size());

  std::vector<Level> levels;
  uint64_t total_units = 0;
  for (size_t i = 0; i < factors.size(); ++i) {
    Level level;
    level.factor = factors[i];
    level.width = reduced(form.width, factors[i]);
    level.height = reduced(form.height, factors[i]);
    // Each level is made from the one before, except the nearest pixels of separate planes, and the levels of an
    // image one pixel wide (the level before is no narrower): gdaladdo makes those from the full image, so the
    // same pixels are made here.
    const bool from_full = i == 0 || (form.separate() && how == Resampling::Nearest) || levels.back().width <= level.width;
    level.source_path = from_full ? path : copy_path;
    level.source_directory = from_full ? 0 : static_cast<tdir_t>(first_new + i - 1);
    level.source_width = from_full ? form.width : levels.back().width;
    level.source_height = from_full ? form.height : levels.back().height;
    total_units += uint64_t{(level.width + form.level_tile_width - 1) / form.level_tile_width} *
                   ((level.height + form.level_tile_length - 1) / form.level_tile_length) *
                   (form.separate() ? form.samples : 1);
    levels.push_back(level);
  }

  const OpenOptions open_options = private_handle_options(&errors);
  Handle out(TIFFOpenExt(copy_path.c_str(), "a", open_options.get()));
  if (!out) {
    error = errors.empty() ? path + ": cannot add to the new file" : errors;
    return TIF_WRITE_FAILED;
  }
  const int32_t threads = options.threads > 0 ? options.threads : writer_threads();
  uint64_t done_units = 0;
  int32_t last_percent = -1;
  for (const Level& level : levels) {
    if (!set_level_tags(out.get(), form, level)) {
      error = errors.empty() ? path + ": cannot set the tags of a reduced-resolution image" : errors;
      return TIF_WRITE_FAILED;
    }
    UnitWrite job;
    job.out = out.get();
    job.tiled = true;
    job.units = TIFFNumberOfTiles(out.get());
    // A level made from the full image in strips reads bands of strips; one made from a level reads tiles.
    SharedRows shared;
    SharedRows* rows = !form.tiled && level.source_directory == 0 ? &shared : nullptr;
    job.make_reader = [&](bool, std::string& why) -> std::unique_ptr<UnitReader> {
      auto reader = std::make_unique<LevelTiles>(form, level, how, rows, threads);
      if (!reader->open(why)) return nullptr;
      return reader;
    };
    if (options.progress) {
      job.written = [&](uint32_t, uint8_t*) {
        ++done_units;
        const auto percent = static_cast<int32_t>(done_units * 100 / std::max<uint64_t>(total_units, 1));
        if (percent == last_percent) return false;
        last_percent = percent;
        return !options.progress(percent);
      };
    }
    const int32_t rc = write_units(job, threads);
    if (rc == TIF_WRITE_STOPPED) {
      error = path + ": stopped; the file is as it was";
      return rc;
    }
    if (rc != TIF_WRITE_OK) {
      const std::string text = !errors.empty() ? errors : last_error_text();
      error = path + ": a reduced-resolution image could not be written" + (text.empty() ? "" : ": " + text);
      return rc;
    }
    if (TIFFWriteDirectory(out.get()) != 1) {
      error = path + ": the directory of a reduced-resolution image could not be written" +
              (errors.empty() ? "" : ": " + errors);
      return TIF_WRITE_FAILED;
    }
    report.levels.push_back({level.factor, level.width, level.height});
  }
  out.reset();
  if (!errors.empty()) {
    error = path + ": " + errors;
    return TIF_WRITE_FAILED;
  }
  report.resampling = how;
  report.replaced = static_cast<uint32_t>(old_levels.size());
  return TIF_WRITE_OK;
}

}  // namespace

bool overviewLevelsFit(uint32_t width, uint32_t height, const std::vector<uint32_t>& levels, std::string& problem) {
  uint32_t previous = 1;
  for (const uint32_t f : levels) {
    if (f < 2) {
      problem = "level " + std::to_string(f) + " is not a reduction: every level is 2 or more";
    } else if (f <= previous) {
      problem = "levels must grow: " + std::to_string(f) + " comes after " + std::to_string(previous);
    } else if (f > width && f > height) {
      // A side that a level reaches 1 on stays 1 (a 1 x 997 image has a level 2 of 1 x 499, as gdaladdo makes it);
      // beyond both sides a level would only repeat the single pixel of the one before.
      problem = "level " + std::to_string(f) + " is larger than the image (" + std::to_string(width) + " x " +
                std::to_string(height) + " pixels)";
    }
    if (!problem.empty()) return false;
    previous = f;
  }
  return true;
}

std::vector<uint32_t> overviewFactors(const std::string& path) {
  std::vector<uint32_t> factors;
  std::string errors;
  uint32_t width = 0;
  {
    const Handle tif = open_read(path, &errors);
    if (!tif) return factors;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  }
  for (const ReducedImage& image : reducedImages(path))
    factors.push_back(static_cast<uint32_t>(std::lround(static_cast<double>(width) / image.width)));
  return factors;
}

int32_t addOverviewLevels(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                          std::string& error, const OverviewTarget& target) {
  report = OverviewReport{};
  return build(path, options, report, error, target);
}

int32_t appendOverviews(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                        std::string& error) {
  try {
    return addOverviewLevels(path, options, report, error, [&path](std::string& into, std::string&) {
      into = path;
      return TIF_WRITE_OK;
    });
  } catch (const std::bad_alloc&) {
    error = path + ": out of memory while making its reduced-resolution images";
    return TIF_WRITE_FAILED;
  }
}

}  // namespace vl
