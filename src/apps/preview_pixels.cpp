// An image reduced to a small RGB picture: read from the nearest reduced-resolution image, in bands of blocks
// on the worker threads, each output pixel the mean of the source pixels that fall on it.
#include <tiff60vl/apps.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "platform/work_pool.h"
#include "writer/tile_pipeline.h"

namespace vl {
namespace {

// libtiff decodes a whole strip (or tile) to hand over any of its rows: an image whose one block decodes to
// more than this is not read at all.
constexpr uint64_t kDecodeBytes = uint64_t{512} << 20;
// The RGBA pixels one worker holds at once: a band of blocks' rows, as many blocks across as fit.
constexpr uint64_t kPiecePixels = uint64_t{1} << 20;
// Every worker's pieces together, when a band cannot be narrower than a whole (wide) strip.
constexpr uint64_t kAllPieceBytes = uint64_t{256} << 20;

struct HandleCloser {
  void operator()(TIFF* tif) const {
    if (tif != nullptr) TIFFClose(tif);
  }
};
using Handle = std::unique_ptr<TIFF, HandleCloser>;

// A handle on directory `directory` of path whose messages go to `errors` only.
Handle open_at(const std::string& path, tdir_t directory, std::string& errors) {
  const OpenOptions options = private_handle_options(&errors);
  if (!options) return nullptr;
  // Read, not mapped: the mapped pages of every worker would count against the process.
  Handle tif(TIFFOpenExt(path.c_str(), "rm", options.get()));
  if (tif && directory != 0 && TIFFSetDirectory(tif.get(), directory) != 1) tif.reset();
  return tif;
}

// One piece of the image as a worker reads it: rows [row0, row1) and columns [col0, col1).
struct Piece {
  uint32_t row0, row1, col0, col1;
};

// How the image is cut: bands of whole blocks' rows and, for tiles, runs of whole tiles across, so that each
// block is decoded once; runs short enough that every worker gets several.
std::vector<Piece> pieces_of(TIFF* tif, uint32_t width, uint32_t height, int32_t threads) {
  uint32_t block_rows = 0, block_cols = width;
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &block_rows);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &block_cols);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &block_rows);
  }
  block_rows = std::clamp<uint32_t>(block_rows, 1, height);
  block_cols = std::clamp<uint32_t>(block_cols, 1, width);
  uint64_t rows = block_rows, cols = block_cols;
  if (rows * cols > kPiecePixels) {
    // A block larger than a piece (a strip of many rows): bands of fewer rows, the block decoded for each.
    rows = std::max<uint64_t>(1, kPiecePixels / cols);
  } else if (TIFFIsTiled(tif)) {
    const uint64_t across = (width + cols - 1) / cols, down = (height + rows - 1) / rows;
    const uint64_t run = std::min(kPiecePixels / (rows * cols), across * down / (4 * static_cast<uint64_t>(threads)));
    cols = std::min<uint64_t>(width, std::max<uint64_t>(1, run) * cols);
  } else {
    // Strips: several in a band, so that a band is worth a worker's while.
    rows = std::min<uint64_t>(height, std::max<uint64_t>(1, kPiecePixels / (rows * cols)) * rows);
  }
  std::vector<Piece> pieces;
  for (uint64_t r = 0; r < height; r += rows)
    for (uint64_t c = 0; c < width; c += cols)
      pieces.push_back({static_cast<uint32_t>(r), static_cast<uint32_t>(std::min<uint64_t>(height, r + rows)),
                        static_cast<uint32_t>(c), static_cast<uint32_t>(std::min<uint64_t>(width, c + cols))});
  return pieces;
}

// Sums of R, G and B per output pixel. 32 bits hold them whenever an output pixel covers fewer than 2^24
// source pixels (always, from a reduced-resolution image); else 64.
template <class Sum>
class Reduction {
 public:
  Reduction(uint32_t width, uint32_t height, uint32_t cols, uint32_t rows)
      : width_(width), height_(height), cols_(cols), rows_(rows), sums_(size_t{cols} * rows * 3, 0) {}

  uint32_t out_col(uint32_t x) const { return std::min(cols_ - 1, static_cast<uint32_t>(uint64_t{x} * cols_ / width_)); }
  uint32_t out_row(uint32_t y) const { return std::min(rows_ - 1, static_cast<uint32_t>(uint64_t{y} * rows_ / height_)); }

  // Adds the RGBA pixels of piece (rows top to bottom) through a sum of its own, merged under the lock: the
  // output rows and columns at a piece's edges are shared with its neighbours.
  void add(const Piece& piece, const uint32_t* raster, std::vector<uint32_t>& column, std::vector<uint32_t>& local) {
    const uint32_t c0 = out_col(piece.col0), c1 = out_col(piece.col1 - 1) + 1;
    const uint32_t r0 = out_row(piece.row0), r1 = out_row(piece.row1 - 1) + 1;
    const uint32_t across = c1 - c0, n = piece.col1 - piece.col0;
    column.resize(n);
    for (uint32_t x = 0; x < n; ++x) column[x] = (out_col(piece.col0 + x) - c0) * 3;
    local.assign(size_t{across} * (r1 - r0) * 3, 0);
    // A piece holds at most kPiecePixels pixels, so its 32-bit sums cannot overflow.
    for (uint32_t y = piece.row0; y < piece.row1; ++y) {
      uint32_t* line = &local[size_t{out_row(y) - r0} * across * 3];
      const uint32_t* src = raster + size_t{y - piece.row0} * n;
      for (uint32_t x = 0; x < n; ++x) {
        uint32_t* at = line + column[x];
        at[0] += TIFFGetR(src[x]);
        at[1] += TIFFGetG(src[x]);
        at[2] += TIFFGetB(src[x]);
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t r = r0; r < r1; ++r) {
      Sum* out = &sums_[(size_t{r} * cols_ + c0) * 3];
      const uint32_t* in = &local[size_t{r - r0} * across * 3];
      for (size_t k = 0; k < size_t{across} * 3; ++k) out[k] += in[k];
    }
  }

  // The means, truncated, into rgb.
  void finish(std::vector<uint8_t>& rgb) const {
    std::vector<uint64_t> per_col(cols_, 0), per_row(rows_, 0);
    for (uint32_t x = 0; x < width_; ++x) ++per_col[out_col(x)];
    for (uint32_t y = 0; y < height_; ++y) ++per_row[out_row(y)];
    rgb.assign(size_t{cols_} * rows_ * 3, 255);
    for (uint32_t r = 0; r < rows_; ++r)
      for (uint32_t c = 0; c < cols_; ++c) {
        const uint64_t count = per_row[r] * per_col[c];
        if (count == 0) continue;
        const size_t at = (size_t{r} * cols_ + c) * 3;
        for (int k = 0; k < 3; ++k) rgb[at + k] = static_cast<uint8_t>(sums_[at + k] / count);
      }
  }

 private:
  uint32_t width_, height_, cols_, rows_;
  std::vector<Sum> sums_;
  std::mutex mutex_;
};

template <class Sum>
bool reduce(const std::string& path, tdir_t directory, TIFF* first, const std::string& first_errors, uint32_t width,
            uint32_t height,
            const PreviewOptions& options, PreviewReport& report, std::vector<uint8_t>& rgb, std::string& error) {
  int32_t threads = std::max<int32_t>(1, options.threads > 0 ? options.threads : writer_threads());
  const std::vector<Piece> pieces = pieces_of(first, width, height, threads);
  uint64_t piece_bytes = 0;
  for (const Piece& p : pieces)
    piece_bytes = std::max<uint64_t>(piece_bytes, uint64_t{p.row1 - p.row0} * (p.col1 - p.col0) * 4);
  threads = static_cast<int32_t>(std::clamp<uint64_t>(kAllPieceBytes / std::max<uint64_t>(piece_bytes, 1), 1,
                                                      static_cast<uint64_t>(threads)));
  threads = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(threads), pieces.size()));
  Reduction<Sum> reduction(width, height, report.cols, report.rows);

  std::atomic<size_t> next{0}, done{0};
  std::atomic<bool> stop{false};
  std::mutex failure;
  std::string first_error;
  const std::thread::id caller = std::this_thread::get_id();
  int32_t last_percent = -1;
  auto fail = [&](std::string why) {
    std::lock_guard<std::mutex> lock(failure);
    if (first_error.empty()) first_error = std::move(why);
    stop = true;
  };
  runInParallel(static_cast<size_t>(threads), threads, [&](size_t share) {
    try {
      // The first share reads through the caller's handle; the others open their own, and leave the pieces
      // to the rest when theirs does not show the same image (the file replaced meanwhile).
      std::string errors;
      Handle own;
      TIFF* tif = first;
      if (share != 0) {
        own = open_at(path, directory, errors);
        tif = own.get();
        uint32_t w = 0, h = 0;
        if (tif == nullptr || TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || w != width ||
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1 || h != height)
          return;
      }
      char message[1024] = "";
      TIFFRGBAImage img;
      if (!TIFFRGBAImageBegin(&img, tif, 0, message))
        return fail(std::string("the image cannot be shown: ") + message);
      img.req_orientation = ORIENTATION_TOPLEFT;
      std::vector<uint32_t> raster(static_cast<size_t>(piece_bytes / 4)), column, local;
      for (size_t k = next++; k < pieces.size() && !stop; k = next++) {
        const Piece& p = pieces[k];
        img.row_offset = static_cast<int>(p.row0);
        img.col_offset = static_cast<int>(p.col0);
        if (!TIFFRGBAImageGet(&img, raster.data(), p.col1 - p.col0, p.row1 - p.row0)) {
          const std::string& why = share == 0 ? first_errors : errors;
          // libtiff says "No space for ..." when it cannot allocate what a block decodes to.
          const bool memory = why.find("No space") != std::string::npos || why.find("memory") != std::string::npos;
          fail((memory ? "out of memory while decoding the image rows from " : "the image rows from ") +
               std::to_string(p.row0) + (memory ? "" : " cannot be decoded") + (why.empty() ? "" : ": " + why));
          break;
        }
        reduction.add(p, raster.data(), column, local);
        const size_t finished = ++done;
        if (options.progress && std::this_thread::get_id() == caller) {
          const auto percent = static_cast<int32_t>(finished * 100 / pieces.size());
          if (percent != last_percent && !options.progress(percent)) stop = true;
          last_percent = percent;
        }
      }
      TIFFRGBAImageEnd(&img);
    } catch (const std::bad_alloc&) {
      fail("out of memory while reading the image");
    }
  });
  if (!first_error.empty()) {
    error = first_error;
    return false;
  }
  if (stop) {
    error = "stopped";
    report.stopped = true;
    return false;
  }
  if (options.progress && last_percent != 100) options.progress(100);
  reduction.finish(rgb);
  return true;
}

}  // namespace

bool previewPixels(const std::string& path, uint32_t cols, uint32_t rows, const PreviewOptions& options,
                   std::vector<uint8_t>& rgb, PreviewReport& report, std::string& error) {
  report = PreviewReport{};
  rgb.clear();
  try {
    std::string errors, level_errors;
    const std::string* tif_errors = &errors;  // what the handle read below has said
    Handle tif = open_at(path, 0, errors);
    if (!tif) {
      error = errors.empty() ? path + ": cannot be opened as a TIFF file" : errors;
      return false;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
      error = "the image has no pixels";
      return false;
    }
    report.cols = std::clamp<uint32_t>(cols, 1, width);
    report.rows = std::clamp<uint32_t>(rows, 1, height);
    report.width = width;
    report.height = height;
    // The reduced-resolution image nearest above the output, when the file has one libtiff can show.
    if (const auto level = overviewFor(reducedImages(path), width, height, PixelWindow{0, height, 0, width},
                                       report.rows, report.cols)) {
      Handle reduced = open_at(path, level->directory, level_errors);
      char message[1024] = "";
      if (reduced && TIFFRGBAImageOK(reduced.get(), message)) {
        tif = std::move(reduced);
        tif_errors = &level_errors;
        report.directory = level->directory;
        report.width = level->width;
        report.height = level->height;
      }
    }
    // One block is decoded whole to hand over any of its rows.
    const uint64_t decoded = TIFFIsTiled(tif.get()) ? TIFFTileSize64(tif.get()) : TIFFStripSize64(tif.get());
    if (decoded == 0 || decoded > kDecodeBytes) {
      error = "the image cannot be shown: one " + std::string(TIFFIsTiled(tif.get()) ? "tile" : "strip") + " of its " +
              std::to_string(report.width) + " x " + std::to_string(report.height) + " pixels decodes to " +
              (decoded == 0 ? std::string("more bytes than can be counted") : std::to_string(decoded) + " bytes") +
              ", more than the " + std::to_string(kDecodeBytes >> 20) + " MB a preview reads at once";
      return false;
    }
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), message)) {
      error = std::string("the image cannot be shown: ") + message;
      return false;
    }
    // An output pixel covers at most ceil(width / cols) x ceil(height / rows) source pixels of 255 at most.
    const uint64_t most = (uint64_t{report.width} / report.cols + 1) * (uint64_t{report.height} / report.rows + 1);
    return most < (uint64_t{1} << 24)
               ? reduce<uint32_t>(path, report.directory, tif.get(), *tif_errors, report.width, report.height,
                                  options, report, rgb, error)
               : reduce<uint64_t>(path, report.directory, tif.get(), *tif_errors, report.width, report.height,
                                  options, report, rgb, error);
  } catch (const std::bad_alloc&) {
    error = "out of memory for a " + std::to_string(cols) + " x " + std::to_string(rows) + " preview";
    return false;
  }
}

}  // namespace vl
