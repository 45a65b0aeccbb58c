// The colour index table and the two tile conversions.
#include "tifflayer/color_convert.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <array>
#include <cerrno>
#include <cstdio>

#include "tifflayer/layer_errors.h"
#include "platform/atomic_file.h"

namespace vl {
namespace {

constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

constexpr int kClampOffset = 256;
constexpr std::array<uint8_t, 768> make_clamp_table() {
  std::array<uint8_t, 768> t{};
  for (int i = 0; i < 768; ++i) {
    const int v = i - kClampOffset;
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  return t;
}
constexpr std::array<uint8_t, 768> kClampTable = make_clamp_table();

struct Line {
  int64_t slope;      // -16 B
  int64_t intercept;  // (8r - R)^2 + (8g - G)^2 + B^2
  int index;
};

// Whether line b can be dropped between a and c: it is strictly above their envelope everywhere. Lines that
// only touch the envelope at a vertex stay, so that a tie there can still go to the lowest index.
bool redundant(const Line& a, const Line& b, const Line& c) {
  // x(a,c) < x(a,b) with x(p,q) = (q.c - p.c) / (p.m - q.m) and slopes strictly decreasing.
  return (c.intercept - a.intercept) * (a.slope - b.slope) < (b.intercept - a.intercept) * (a.slope - c.slope);
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

uint32_t palette_crc(const uint8_t* rgb) {
  uint32_t crc = 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t entry[4] = {rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    for (uint8_t byte : entry) crc = kCrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
  }
  return crc;
}

// For fixed (r, g) the distance to entry i at blue level b is a line in b: c_i - 16 B_i b + 64 b^2. The nearest
// entries over b = 0..31 are the lower envelope of 256 lines, walked once per (r, g) instead of 32 x 256 tries.
void build_index_table(const uint8_t* rgb, uint8_t* table) {
  std::array<int, 256> by_blue{};
  for (int i = 0; i < 256; ++i) by_blue[static_cast<size_t>(i)] = i;
  std::stable_sort(by_blue.begin(), by_blue.end(), [&](int a, int b) { return rgb[3 * a + 2] < rgb[3 * b + 2]; });

  std::array<Line, 256> lines{};
  std::array<Line, 256> hull{};
  for (int r = 0; r < 32; ++r) {
    for (int g = 0; g < 32; ++g) {
      // Lines by decreasing slope (increasing blue); of equal slopes only the lowest line, lowest index, stays.
      size_t n = 0;
      for (int i : by_blue) {
        const int dr = 8 * r - rgb[3 * i];
        const int dg = 8 * g - rgb[3 * i + 1];
        const int bl = rgb[3 * i + 2];
        const Line line{-16 * bl, static_cast<int64_t>(dr * dr + dg * dg + bl * bl), i};
        if (n > 0 && lines[n - 1].slope == line.slope) {
          Line& prev = lines[n - 1];
          if (line.intercept < prev.intercept || (line.intercept == prev.intercept && line.index < prev.index))
            prev = line;
          continue;
        }
        lines[n++] = line;
      }
      size_t h = 0;
      for (size_t k = 0; k < n; ++k) {
        while (h >= 2 && redundant(hull[h - 2], hull[h - 1], lines[k])) --h;
        hull[h++] = lines[k];
      }
      size_t p = 0;
      uint8_t* cell = table + (r << 10) + (g << 5);
      for (int64_t b = 0; b < 32; ++b) {
        auto value = [&](size_t k) { return hull[k].intercept + hull[k].slope * b; };
        while (p + 1 < h && value(p + 1) < value(p)) ++p;
        const int64_t best = value(p);
        int index = hull[p].index;
        for (size_t q = p + 1; q < h && value(q) == best; ++q) index = std::min(index, hull[q].index);
        cell[b] = static_cast<uint8_t>(index);
      }
    }
  }
}

std::string index_table_path(const std::string& folder, uint32_t crc) {
  char name[16];
  std::snprintf(name, sizeof name, "%08X.HIX", crc);
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name;
}

namespace {
std::atomic<IndexTableSource> g_index_table_source{nullptr};
}  // namespace

void set_index_table_source(IndexTableSource source) {
  g_index_table_source.store(source);
}

void load_or_build_index_table(const uint8_t* rgb, const std::string& folder, uint8_t* table, bool* written) {
  if (written != nullptr) *written = false;
  if (const IndexTableSource source = g_index_table_source.load()) {
    source(rgb, table);
    return;
  }
  if (folder.empty()) {  // no folder to keep tables in: the table is only built
    build_index_table(rgb, table);
    return;
  }
  const std::string path = index_table_path(folder, palette_crc(rgb));
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    size_t got = 0;
    while (got < kIndexTableSize) {
      const ssize_t n = ::read(in, table + got, kIndexTableSize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ::close(in);
    if (got == kIndexTableSize) return;
  }
  build_index_table(rgb, table);
  // Made complete before it takes its name, so that a reader never meets half a table and a process that
  // is stopped meanwhile leaves nothing behind.
  AtomicFile out;
  if (!out.create(path)) return;  // a folder we cannot write to: the table is simply not kept
  if (!write_all(out.fd(), table, kIndexTableSize) || !out.commit()) {
    layer_message_box("Error writing palette index tables");
    return;
  }
  if (written != nullptr) *written = true;
}

void convert_nearest(const uint8_t* rgb, uint8_t* out, size_t pixels, const uint8_t* table) {
  for (size_t i = 0; i < pixels; ++i, rgb += 3) out[i] = nearest_index(table, rgb);
}

// The diffusion is sequential: every addition clamps on its own, and a pixel receives from the
// pixel above-left, then from the pixel above, then from its left neighbour. The current pixel and the pixel
// below it travel in registers, so each byte is loaded and stored once per row.
void convert_diffused(uint8_t* rgb, uint8_t* out, uint32_t width, uint32_t height, const uint8_t* table,
                      const uint8_t* palette) {
  if (width == 0 || height == 0) return;
  const size_t stride = static_cast<size_t>(width) * 3;
  // A pixel plus half an error lies in -128..382: one table load clamps it, fewer instructions than compares.
  const uint8_t* clamp_at = kClampTable.data() + kClampOffset;
  auto clamp = [clamp_at](int v) { return static_cast<int>(clamp_at[v]); };
  auto index_of = [table](int r, int g, int b) { return table[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)]; };
  for (uint32_t y = 0; y + 1 < height; ++y) {
    const uint8_t* row = rgb + y * stride;
    uint8_t* below = rgb + (y + 1) * stride;
    uint8_t* dst = out + static_cast<size_t>(y) * width;
    int cr = row[0], cg = row[1], cb = row[2];
    int br = below[0], bg = below[1], bb = below[2];
    for (uint32_t x = 0; x + 1 < width; ++x) {
      const uint8_t idx = index_of(cr, cg, cb);
      dst[x] = idx;
      const uint8_t* pal = palette + 3 * idx;
      const int er = cr - pal[0], eg = cg - pal[1], eb = cb - pal[2];
      const uint8_t* next = row + 3 * (x + 1);
      cr = clamp(next[0] + (er >> 1));
      cg = clamp(next[1] + (eg >> 1));
      cb = clamp(next[2] + (eb >> 1));
      uint8_t* b0 = below + 3 * x;
      b0[0] = static_cast<uint8_t>(clamp(br + (er >> 2)));
      b0[1] = static_cast<uint8_t>(clamp(bg + (eg >> 2)));
      b0[2] = static_cast<uint8_t>(clamp(bb + (eb >> 2)));
      br = clamp(b0[3] + (er >> 2));
      bg = clamp(b0[4] + (eg >> 2));
      bb = clamp(b0[5] + (eb >> 2));
    }
    dst[width - 1] = index_of(cr, cg, cb);
    uint8_t* b1 = below + 3 * (width - 1);
    b1[0] = static_cast<uint8_t>(br);
    b1[1] = static_cast<uint8_t>(bg);
    b1[2] = static_cast<uint8_t>(bb);
  }
  // The last row passes its error to the right only.
  const uint8_t* row = rgb + static_cast<size_t>(height - 1) * stride;
  uint8_t* dst = out + static_cast<size_t>(height - 1) * width;
  int cr = row[0], cg = row[1], cb = row[2];
  for (uint32_t x = 0; x + 1 < width; ++x) {
    const uint8_t idx = index_of(cr, cg, cb);
    dst[x] = idx;
    const uint8_t* pal = palette + 3 * idx;
    const uint8_t* next = row + 3 * (x + 1);
    cr = clamp(next[0] + ((cr - pal[0]) >> 1));
    cg = clamp(next[1] + ((cg - pal[1]) >> 1));
    cb = clamp(next[2] + ((cb - pal[2]) >> 1));
  }
  dst[width - 1] = index_of(cr, cg, cb);
}

}  // namespace vl
