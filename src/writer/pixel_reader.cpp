// Pixel windows of any sample layout libtiff decodes, with a cache of the blocks windows share.
#include <tiff60vl/apps.h>
#include <tiff60vl/writer.h>

#include "platform/work_pool.h"
#include "writer/tile_pipeline.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>
#include <vector>

namespace vl {

namespace {

// T must be the exact type libtiff stores for the tag: the call is variadic, so a wider or
// narrower T would leave value partly filled or be written past its end. The fallback counts only
// for a tag that is absent and has no libtiff default.
template <class T>
T field(TIFF* tif, uint32_t tag, T fallback) {
  T value{};
  return TIFFGetFieldDefaulted(tif, tag, &value) ? value : fallback;
}

// The first error a layout cannot be read for, or null.
const char* unreadable(const PixelLayout& l) {
  // The size checks come first because the constructor clamps a strip's height to the image
  // height, so an image without rows would otherwise be reported as having blocks without a size.
  if (l.width == 0 || l.height == 0) return "the image has no pixels";
  if (l.samples == 0) return "the image has no samples";
  // SAMPLEFORMAT_VOID passes here and the constructor then turns it into unsigned integers; the
  // order matters, as this check must see the format the file gives.
  if (l.format != SAMPLEFORMAT_UINT && l.format != SAMPLEFORMAT_INT && l.format != SAMPLEFORMAT_IEEEFP &&
      l.format != SAMPLEFORMAT_VOID)
    return "complex samples are not read";
  const bool whole = l.bits == 8 || l.bits == 16 || l.bits == 32 || l.bits == 64;
  // An 8-bit float is refused here although 8 is a whole width. A 24-bit float also stops here,
  // while a 24-bit integer falls through to the next line.
  if (l.format == SAMPLEFORMAT_IEEEFP && !(l.bits == 16 || l.bits == 32 || l.bits == 64))
    return "floating-point samples of this width are not read";
  if (!whole && !(l.bits == 1 || l.bits == 2 || l.bits == 4)) return "samples of this width are not read";
  if (l.blockWidth == 0 || l.blockHeight == 0) return "the image's blocks have no size";
  return nullptr;
}

}  // namespace

// Everything behind a PixelReader. A request goes through check, is cut by piecesOf into one piece
// per block, and gather then has each block decoded and place copy its pixels to the output. Reads
// change the cache, scratch and the position of tif, so one reader serves one call at a time; the
// threads it starts itself work on handles of their own.
struct PixelReader::State {
  // Borrowed: the destructor closes only the workers' handles. The layout and block sizes are
  // taken once, so the handle must stay on the directory it had at construction.
  TIFF* tif = nullptr;
  // bits is set to 0 when the image cannot be read, and check refuses every request on that sign.
  PixelLayout layout;
  std::string error;
  // Upper limit for cached, in bytes. Scratch and the workers' buffers are not counted in it.
  size_t budget = 0;
  tmsize_t blockBytes = 0;  // one decoded block of one plane (or of all samples, interleaved)
  tmsize_t rowBytes = 0;    // one row of such a block

  // Least recently used at the back.
  struct Entry {
    uint32_t index;
    std::vector<uint8_t> bytes;
  };
  std::list<Entry> lru;
  // Finds a block's list entry by its tile or strip number, which already includes the plane. List
  // iterators stay valid while other entries move or go, so an entry must leave both containers
  // together.
  std::unordered_map<uint32_t, std::list<Entry>::iterator> byIndex;
  size_t cached = 0;
  // Receives blocks that are not cached. It is reused, so the next uncached block overwrites it.
  std::vector<uint8_t> scratch;

  // Decoding whole blocks side by side: the file's path, the threads to use and handles of the workers'
  // own on the same directory, opened at the first read that needs them.
  std::string path;
  int32_t threads = 1;
  std::deque<std::string> workerErrors;  // each handle's first error; a deque, so that each stays in place
  // workers[i] reports into workerErrors[i], so the two must grow and shrink together.
  std::vector<TIFF*> workers;
  // Once set, it is never cleared: a file that could not be opened a second time is not tried
  // again at each read.
  bool workersFailed = false;

  // Runs before the members are destroyed, so the error strings the handles were given still exist
  // while TIFFClose may report to them.
  ~State() {
    for (TIFF* h : workers) TIFFClose(h);
  }

  bool openWorkers(size_t wanted);

  // Returns false so that a caller can set the error and leave in one statement. A later
  // successful read does not clear the text.
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  uint32_t blockIndex(uint32_t x, uint32_t y, uint16_t plane) const {
    return layout.tiled ? TIFFComputeTile(tif, x, y, 0, plane) : TIFFComputeStrip(tif, y, plane);
  }

  // The decoded block that holds pixel (x, y) of plane, or null after a failure. keep says whether the
  // block is worth caching; the pointer is good until the next call.
  const uint8_t* block(uint32_t x, uint32_t y, uint16_t plane, bool keep) {
    const uint32_t index = blockIndex(x, y, plane);
    if (auto found = byIndex.find(index); found != byIndex.end()) {
      // Moves the entry to the front without copying its bytes or invalidating the iterator held
      // in byIndex.
      lru.splice(lru.begin(), lru, found->second);
      return found->second->bytes.data();
    }
    std::vector<uint8_t>* target = &scratch;
    std::vector<uint8_t> fresh;
    // A block larger than the whole budget goes to scratch, since emptying the cache would still
    // not make room for it. A budget of 0 therefore turns caching off.
    keep = keep && static_cast<size_t>(blockBytes) <= budget;
    try {
      if (keep) {
        fresh.resize(static_cast<size_t>(blockBytes));
        target = &fresh;
      } else if (scratch.size() < static_cast<size_t>(blockBytes)) {
        scratch.assign(static_cast<size_t>(blockBytes), 0);
      }
    } catch (const std::bad_alloc&) {
      fail("cannot allocate " + std::to_string(blockBytes) + " bytes for one decoded block");
      return nullptr;
    }
    // Decoding comes before any eviction, so a block that fails to decode costs the cache nothing.
    const tmsize_t got = layout.tiled ? TIFFReadEncodedTile(tif, index, target->data(), blockBytes)
                                      : TIFFReadEncodedStrip(tif, index, target->data(), blockBytes);
    if (got < 0) {
      fail("block " + std::to_string(index) + " of the image data cannot be decoded");
      return nullptr;
    }
    if (!keep) return scratch.data();
    // With a budget of 100 and blocks of 40 bytes, two blocks make 80; a third would make 120, so
    // the oldest goes and the total is 80 again. The loop always makes enough room because the
    // block alone fits the budget.
    while (!lru.empty() && cached + fresh.size() > budget) {
      cached -= lru.back().bytes.size();
      byIndex.erase(lru.back().index);
      lru.pop_back();
    }
    cached += fresh.size();
    lru.push_front(Entry{index, std::move(fresh)});
    byIndex[index] = lru.begin();
    return lru.front().bytes.data();
  }

  // Copies sample `plane`'s (separate planes) or samples' values of pixel column x of one decoded block
  // row into out, one after the other for each entry of want.
  void copyPixel(const uint8_t* row, uint32_t x, const uint16_t* want, size_t count, uint8_t* out) const {
    const size_t bytes = layout.sampleBytes();
    // Separate planes hold one sample per pixel in each block, so the sample's place within the
    // pixel is 0 there, whatever want says.
    const uint32_t perPixel = layout.separatePlanes ? 1 : layout.samples;
    for (size_t k = 0; k < count; ++k) {
      const uint32_t s = layout.separatePlanes ? 0 : want[k];
      if (layout.bits >= 8) {
        std::memcpy(out + k * bytes, row + (static_cast<size_t>(x) * perPixel + s) * bytes, bytes);
      } else {
        // Samples below 8 bits are packed from the high bit down, and each comes out in a byte of
        // its own, unscaled. With 2 bits, one sample per pixel and x = 5, bit is 10: byte 1 is
        // shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const size_t bit = (static_cast<size_t>(x) * perPixel + s) * layout.bits;
        out[k] = static_cast<uint8_t>((row[bit / 8] >> (8 - layout.bits - bit % 8)) & ((1u << layout.bits) - 1));
      }
    }
  }

  // One block's share of a request: output rows [i0, i1) and columns [j0, j1) come from the block at
  // (bx, by); whole when the request takes every pixel of it.
  struct Piece {
    uint32_t bx, by;
    size_t i0, i1, j0, j1;
    bool whole;
  };

  // Splits the request along block borders. With blocks 64 high, rows 100 to 200 give bands
  // starting at 64, 128 and 192. Both lists must be ascending and not empty, since front and back
  // are read and each band ends at the first row beyond it.
  std::vector<Piece> piecesOf(const std::vector<uint32_t>& srcRow, const std::vector<uint32_t>& srcCol) const {
    const uint32_t bw = layout.blockWidth, bh = layout.blockHeight;
    // Without gaps or repeats, the number of entries equals the span. A resampled request that
    // skips or repeats pixels fails this, so none of its pieces counts as whole.
    const bool dense = srcCol.size() == static_cast<size_t>(srcCol.back() - srcCol.front() + 1) &&
                       srcRow.size() == static_cast<size_t>(srcRow.back() - srcRow.front() + 1);
    std::vector<Piece> pieces;
    for (size_t i0 = 0, i1 = 0; i0 < srcRow.size(); i0 = i1) {
      const uint32_t by = srcRow[i0] / bh * bh;
      while (i1 < srcRow.size() && srcRow[i1] < by + bh) ++i1;
      for (size_t j0 = 0, j1 = 0; j0 < srcCol.size(); j0 = j1) {
        // A strip spans the full width, so all columns fall into one piece that starts at 0.
        const uint32_t bx = layout.tiled ? srcCol[j0] / bw * bw : 0;
        while (j1 < srcCol.size() && (!layout.tiled || srcCol[j1] < bx + bw)) ++j1;
        // Blocks at the right and bottom edges are measured by their part inside the image: at
        // height 100 with blocks of 64, the second one is whole with 36 rows.
        const uint32_t blockRows = std::min(bh, layout.height - by), blockCols = std::min(bw, layout.width - bx);
        pieces.push_back({bx, by, i0, i1, j0, j1, dense && i1 - i0 == blockRows && j1 - j0 == blockCols});
      }
    }
    return pieces;
  }

  // Copies what piece takes of one decoded block (of sample plane p, for separate planes) into dest.
  void place(const uint8_t* data, const Piece& piece, uint16_t p, const std::vector<uint32_t>& srcRow,
             const std::vector<uint32_t>& srcCol, const uint16_t* want, size_t count, uint8_t* dest) const {
    const size_t pixelOut = count * layout.sampleBytes();
    // Tested for this piece alone, so a run such as columns 10 to 19 (10 entries, span 10) can be
    // copied in one go.
    const bool dense = piece.j1 - piece.j0 == static_cast<size_t>(srcCol[piece.j1 - 1] - srcCol[piece.j0] + 1);
    const uint16_t zero = 0;
    for (size_t i = piece.i0; i < piece.i1; ++i) {
      const uint8_t* row = data + static_cast<size_t>(srcRow[i] - piece.by) * static_cast<size_t>(rowBytes);
      uint8_t* out = dest + i * srcCol.size() * pixelOut;
      if (layout.separatePlanes) {
        // The output is interleaved whatever the file's arrangement: plane p fills only its own
        // slot in every pixel, and the other planes' calls fill the rest.
        out += p * layout.sampleBytes();
        for (size_t j = piece.j0; j < piece.j1; ++j) copyPixel(row, srcCol[j] - piece.bx, &zero, 1, out + j * pixelOut);
      } else if (dense && layout.bits >= 8 && want == nullptr) {
        const size_t pixelIn = layout.samples * layout.sampleBytes();
        std::memcpy(out + piece.j0 * pixelOut, row + static_cast<size_t>(srcCol[piece.j0] - piece.bx) * pixelIn,
                    (piece.j1 - piece.j0) * pixelIn);
      } else {
        for (size_t j = piece.j0; j < piece.j1; ++j)
          copyPixel(row, srcCol[j] - piece.bx, wantOrAll(want), count, out + j * pixelOut);
      }
    }
  }

  // Fills dest, outRows x outCols pixels of count samples, from source rows srcRow[i] and columns srcCol[j]
  // (both ascending). Blocks every one of whose pixels the request takes are not cached; when there are
  // many, handles of their own decode them on the library's worker threads.
  bool gather(const std::vector<uint32_t>& srcRow, const std::vector<uint32_t>& srcCol, const uint16_t* want,
              size_t count, uint8_t* dest) {
    const std::vector<Piece> pieces = piecesOf(srcRow, srcCol);
    const uint16_t planes = layout.separatePlanes ? static_cast<uint16_t>(count) : 1;
    std::vector<std::pair<size_t, uint16_t>> parallel;  // (piece, plane number in want) for the workers
    // Worker handles are used from four whole blocks on, each plane counting as one: a single
    // whole tile with four separate planes is enough. Without a path there is nothing to open a
    // second time.
    const bool spread = !path.empty() && threads > 1 &&
                        std::count_if(pieces.begin(), pieces.end(), [](const Piece& q) { return q.whole; }) *
                                planes >= 4;
    for (size_t k = 0; k < pieces.size(); ++k) {
      for (uint16_t p = 0; p < planes; ++p) {
        const Piece& piece = pieces[k];
        const uint16_t plane = layout.separatePlanes ? want[p] : 0;
        // A whole block that is already cached is copied from there instead of being decoded again
        // by a worker.
        if (spread && piece.whole && !byIndex.count(blockIndex(piece.bx, piece.by, plane))) {
          parallel.emplace_back(k, p);
          continue;
        }
        // The pointer is used up by place before the next call to block, which may overwrite or
        // evict what it points to. Partly used blocks are kept because a neighbouring window is
        // likely to need the rest.
        const uint8_t* data = block(piece.bx, piece.by, plane, !piece.whole);
        if (!data) return false;
        place(data, piece, p, srcRow, srcCol, want, count, dest);
      }
    }
    if (parallel.empty()) return true;
    return decodeInParallel(parallel, pieces, srcRow, srcCol, want, count, dest);
  }

  bool decodeInParallel(const std::vector<std::pair<size_t, uint16_t>>& units, const std::vector<Piece>& pieces,
                        const std::vector<uint32_t>& srcRow, const std::vector<uint32_t>& srcCol,
                        const uint16_t* want, size_t count, uint8_t* dest);

  // The numbers 0 to samples - 1, for the places that need a real list when the caller gave none.
  std::vector<uint16_t> all;
  const uint16_t* wantOrAll(const uint16_t* want) const { return want ? want : all.data(); }

  // Checks a request before anything is decoded. Window ends are exclusive. With no sample list,
  // count is overwritten with the image's sample count, so what the caller passed does not matter.
  bool check(const PixelWindow& w, const uint16_t*& samples, size_t& count) {
    // The constructor's reason is left in error, so each later read reports why the image was
    // refused.
    if (layout.bits == 0) return false;
    if (w.row0 >= w.row1 || w.col0 >= w.col1 || w.row1 > layout.height || w.col1 > layout.width)
      return fail("window rows " + std::to_string(w.row0) + ".." + std::to_string(w.row1) + ", columns " +
                  std::to_string(w.col0) + ".." + std::to_string(w.col1) + " is empty or outside the " +
                  std::to_string(layout.height) + " x " + std::to_string(layout.width) + " image");
    if (!samples) {
      count = layout.samples;
    } else {
      if (count == 0) return fail("no samples asked for");
      for (size_t k = 0; k < count; ++k)
        if (samples[k] >= layout.samples)
          return fail("sample " + std::to_string(samples[k] + 1) + " asked for; the image has " +
                      std::to_string(layout.samples));
    }
    return true;
  }
};

namespace {

// The return values are compared as well, so a tag that only one file has counts as a difference.
// As with field, T must match the tag's type.
template <class T>
bool same(TIFF* a, TIFF* b, uint32_t tag) {
  T x{}, y{};
  return TIFFGetFieldDefaulted(a, tag, &x) == TIFFGetFieldDefaulted(b, tag, &y) && x == y;
}

}  // namespace

// Makes sure at least wanted handles exist, keeping those of earlier reads. On false the caller
// must not use workers and decodes on the reader's own handle instead.
bool PixelReader::State::openWorkers(size_t wanted) {
  if (workersFailed) return false;
  const tdir_t directory = TIFFCurrentDirectory(tif);
  uint16_t compression = COMPRESSION_NONE, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // The JPEG colour mode is a setting of the handle, not stored in the file, so a worker has to be
  // given it. The tag exists only with the JPEG codec, hence the test of the compression.
  int colourMode = JPEGCOLORMODE_RAW;
  if (compression == COMPRESSION_JPEG) TIFFGetField(tif, TIFFTAG_JPEGCOLORMODE, &colourMode);
  while (workers.size() < wanted) {
    // A worker's messages stay with its handle (the process-wide handlers belong to other code) and reach the
    // reader's error. Read, not mapped: mapped pages of every worker would count against the reading process.
    std::string& errors = workerErrors.emplace_back();
    const OpenOptions options = private_handle_options(&errors);
    TIFF* h = options ? TIFFOpenExt(path.c_str(), "rm", options.get()) : nullptr;
    // The worker must see the very directory the reader reads: a file replaced since is not read.
    const bool fits = h && TIFFSetDirectory(h, directory) && same<uint32_t>(h, tif, TIFFTAG_IMAGEWIDTH) &&
                      same<uint32_t>(h, tif, TIFFTAG_IMAGELENGTH) && same<uint16_t>(h, tif, TIFFTAG_BITSPERSAMPLE) &&
                      same<uint16_t>(h, tif, TIFFTAG_SAMPLESPERPIXEL) && same<uint16_t>(h, tif, TIFFTAG_COMPRESSION) &&
                      same<uint16_t>(h, tif, TIFFTAG_PLANARCONFIG) && TIFFIsTiled(h) == TIFFIsTiled(tif) &&
                      (colourMode != JPEGCOLORMODE_RGB || TIFFSetField(h, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB)) &&
                      (layout.tiled ? TIFFTileSize(h) : TIFFStripSize(h)) == blockBytes;
    if (!fits) {
      // The handle is closed before its error string is removed, because closing may still write a
      // message there.
      if (h) TIFFClose(h);
      workerErrors.pop_back();
      workersFailed = true;
      return false;
    }
    workers.push_back(h);
  }
  return true;
}

// Decodes whole blocks, each unit being one piece and one plane. Every unit fills output bytes of
// its own, so the workers write to dest without a lock. After a failure dest may be partly filled.
bool PixelReader::State::decodeInParallel(const std::vector<std::pair<size_t, uint16_t>>& units,
                                          const std::vector<Piece>& pieces, const std::vector<uint32_t>& srcRow,
                                          const std::vector<uint32_t>& srcCol, const uint16_t* want, size_t count,
                                          uint8_t* dest) {
  const size_t shares = std::min<size_t>(static_cast<size_t>(threads), units.size());
  // The fallback when the workers cannot be opened: the same units, one after the other, through
  // scratch.
  auto onThisHandle = [&] {
    for (const auto& [k, p] : units) {
      const uint8_t* data = block(pieces[k].bx, pieces[k].by, layout.separatePlanes ? want[p] : 0, false);
      if (!data) return false;
      place(data, pieces[k], p, srcRow, srcCol, want, count, dest);
    }
    return true;
  };
  if (!openWorkers(shares)) return onThisHandle();
  // Block numbers are worked out before the threads start, because blockIndex uses the reader's
  // handle, which the workers must not share.
  std::vector<uint32_t> index(units.size());
  for (size_t u = 0; u < units.size(); ++u)
    index[u] = blockIndex(pieces[units[u].first].bx, pieces[units[u].first].by,
                          layout.separatePlanes ? want[units[u].second] : 0);
  // Guards firstError alone; the failure reported is the first one to get the lock, not
  // necessarily the lowest block.
  std::mutex failure;
  std::string firstError;
  runInParallel(shares, static_cast<int32_t>(shares), [&](size_t share) {
    TIFF* h = workers[share];
    std::vector<uint8_t> buffer;
    try {
      buffer.resize(static_cast<size_t>(blockBytes));
    } catch (const std::bad_alloc&) {
      std::lock_guard<std::mutex> lock(failure);
      if (firstError.empty()) firstError = "cannot allocate " + std::to_string(blockBytes) + " bytes for one decoded block";
      return;
    }
    // Units are dealt out in turn: with 10 units and 4 shares, share 1 takes units 1, 5 and 9. A
    // share uses only its own handle, as a TIFF handle cannot decode on two threads at once.
    for (size_t u = share; u < units.size(); u += shares) {
      const tmsize_t got = layout.tiled ? TIFFReadEncodedTile(h, index[u], buffer.data(), blockBytes)
                                        : TIFFReadEncodedStrip(h, index[u], buffer.data(), blockBytes);
      if (got < 0) {
        std::lock_guard<std::mutex> lock(failure);
        if (firstError.empty())
          firstError = "block " + std::to_string(index[u]) + " of the image data cannot be decoded" +
                       (workerErrors[share].empty() ? "" : ": " + workerErrors[share]);
        // Ends this share only; the others finish their units, and the read fails afterwards.
        return;
      }
      place(buffer.data(), pieces[units[u].first], units[u].second, srcRow, srcCol, want, count, dest);
    }
  });
  if (!firstError.empty()) return fail(firstError);
  return true;
}

// Does not throw for an image it cannot read: the reason goes to error() and bits becomes 0. A
// null path keeps decoding on the calling thread, and a thread count of 0 or less takes the
// library's setting, at least 1.
PixelReader::PixelReader(TIFF* tif, size_t cacheBytes, const char* path, int32_t threads)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.tif = tif;
  s.budget = cacheBytes;
  if (path) s.path = path;
  s.threads = threads > 0 ? threads : std::max<int32_t>(1, TIF_GetWriterThreads());
  PixelLayout& l = s.layout;
  l.width = field<uint32_t>(tif, TIFFTAG_IMAGEWIDTH, 0);
  l.height = field<uint32_t>(tif, TIFFTAG_IMAGELENGTH, 0);
  l.samples = field<uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  l.bits = field<uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
  l.format = field<uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  // With one sample per pixel both arrangements hold the same bytes, so such a file is treated as
  // interleaved and can take the row copy in place.
  l.separatePlanes = l.samples > 1 && field<uint16_t>(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE;
  l.tiled = TIFFIsTiled(tif) != 0;
  if (l.tiled) {
    l.blockWidth = field<uint32_t>(tif, TIFFTAG_TILEWIDTH, 0);
    l.blockHeight = field<uint32_t>(tif, TIFFTAG_TILELENGTH, 0);
    s.blockBytes = TIFFTileSize(tif);
    s.rowBytes = TIFFTileRowSize(tif);
  } else {
    l.blockWidth = l.width;
    // libtiff's default of 2^32 - 1 rows means a single strip, so it is cut down to the image
    // height; a stored 0 is raised to 1 to keep the divisions by blockHeight defined.
    l.blockHeight = std::min(std::max<uint32_t>(1, field<uint32_t>(tif, TIFFTAG_ROWSPERSTRIP, l.height)), l.height);
    s.blockBytes = TIFFStripSize(tif);
    s.rowBytes = TIFFScanlineSize(tif);
  }
  if (l.format == SAMPLEFORMAT_VOID) l.format = SAMPLEFORMAT_UINT;
  const char* why = unreadable(l);
  if (!why && (s.blockBytes <= 0 || s.rowBytes <= 0)) why = "the image's blocks have no size";
  if (why) {
    s.error = why;
    l.bits = 0;
  }
  for (uint16_t k = 0; k < l.samples; ++k) s.all.push_back(k);
}

// Defined here because destroying state_ needs the complete State type.
PixelReader::~PixelReader() = default;

const PixelLayout& PixelReader::layout() const { return state_->layout; }
const std::string& PixelReader::error() const { return state_->error; }
size_t PixelReader::cachedBytes() const { return state_->cached; }

// Writes rows x cols pixels, interleaved, to dest, which must have room for count samples each.
// Separate planes always pass a real list, since gather looks up each plane in it.
bool PixelReader::read(const PixelWindow& window, const uint16_t* samples, size_t count, void* dest) {
  State& s = *state_;
  if (!s.check(window, samples, count)) return false;
  std::vector<uint32_t> rows(window.rows()), cols(window.cols());
  for (uint32_t i = 0; i < window.rows(); ++i) rows[i] = window.row0 + i;
  for (uint32_t j = 0; j < window.cols(); ++j) cols[j] = window.col0 + j;
  // Asking for every sample in order is the plain copy; the fast path knows it by a null list.
  bool inOrder = samples == nullptr || count == s.layout.samples;
  // For three samples, the list 0, 1, 2 becomes the plain copy, while 2, 1, 0 has as many entries
  // but goes sample by sample.
  for (size_t k = 0; samples && inOrder && k < count; ++k) inOrder = samples[k] == k;
  return s.gather(rows, cols, inOrder && !s.layout.separatePlanes ? nullptr : (samples ? samples : s.all.data()),
                  count, static_cast<uint8_t*>(dest));
}

// Picks the nearest source pixel for each output pixel and does not average. The list passed on is
// never null, so the pixels are copied one by one even at equal size.
bool PixelReader::readResampled(const PixelWindow& window, uint32_t outRows, uint32_t outCols,
                                const uint16_t* samples, size_t count, void* dest) {
  State& s = *state_;
  if (!s.check(window, samples, count)) return false;
  if (outRows == 0 || outCols == 0) return s.fail("the output has no pixels");
  // Takes the source pixel under the centre of each output pixel. Reducing 10 to 4 gives offsets
  // 1, 3, 6 and 8; enlarging 2 to 4 gives 0, 0, 1 and 1. The results never decrease, which
  // piecesOf relies on.
  auto centres = [](uint32_t first, uint32_t n, uint32_t out) {
    std::vector<uint32_t> at(out);
    for (uint32_t i = 0; i < out; ++i)
      at[i] = first + static_cast<uint32_t>((static_cast<uint64_t>(2 * i + 1) * n) / (2ull * out));
    return at;
  };
  return s.gather(centres(window.row0, window.rows(), outRows), centres(window.col0, window.cols(), outCols),
                  samples ? samples : s.all.data(), count, static_cast<uint8_t*>(dest));
}

}  // namespace vl
