// BMP files read into the packed bitmap the savers take: uncompressed 1, 4, 8 and 24-bit images, every part
// checked against the file's size, the file mapped in place where its bytes already are the packed block.
#include <tiff60vl/apps_save.h>

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vl {
namespace {

namespace bmp_detail {

uint32_t u32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Far more than any chart bitmap: a header claiming more is refused before anything is allocated.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;

}  // namespace bmp_detail

/// Where the parts of a BMP file lie, every one checked against the file's size.
struct BmpLayout {
  VLBitmapInfoHeader info{};  // as the packed bitmap carries it: bottom-up, 40 bytes
  uint64_t palette_at = 0;
  uint32_t colors = 0;
  uint64_t pixels_at = 0;
  uint64_t stride = 0;
  bool top_down = false;
  bool packed_in_place = false;  // the file from byte 14 on is the packed block itself
  uint64_t packed_size() const { return 40 + 4ull * colors + stride * static_cast<uint64_t>(info.biHeight); }
};

/// Reads the headers (the first `available` bytes of a file of file_size bytes); false with a message quoting
/// the offending value.
bool parseBmpLayout(const uint8_t* data, size_t available, uint64_t file_size, BmpLayout& layout,
                           std::string& error) {
  using namespace bmp_detail;
  if (available < 14 + 40 || file_size < available)
    return error = "a BMP file has at least 54 bytes, this one " + std::to_string(file_size), false;
  if (data[0] != 'B' || data[1] != 'M') return error = "not a BMP file (no \"BM\" signature)", false;
  const uint32_t pixel_offset = u32(data + 10);
  const uint8_t* info = data + 14;
  const uint32_t info_size = u32(info);
  if (info_size < 40 || info_size > available - 14)
    return error = "BMP info header of " + std::to_string(info_size) + " bytes (40 to " +
                   std::to_string(available - 14) + " expected)",
           false;
  const auto width = static_cast<int32_t>(u32(info + 4));
  const auto height = static_cast<int32_t>(u32(info + 8));
  const uint16_t planes = u16(info + 12), bits = u16(info + 14);
  const uint32_t compression = u32(info + 16);
  uint32_t colors = u32(info + 32);
  if (planes != 1) return error = "BMP with " + std::to_string(planes) + " planes (1 expected)", false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    return error = "BMP of " + std::to_string(bits) + " bits per pixel (1, 4, 8 or 24 supported)", false;
  if (compression != 0)
    return error = "compressed BMP (compression " + std::to_string(compression) + ", only 0 supported)", false;
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return error = "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " is not usable", false;
  const uint32_t max_colors = bits <= 8 ? 1u << bits : 0u;
  if (colors == 0) colors = max_colors;
  if (colors > max_colors)
    return error = "BMP palette of " + std::to_string(colors) + " entries for " + std::to_string(bits) + " bits", false;
  const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  if (stride * rows > kMaxPixelBytes)
    return error = "BMP of " + std::to_string(width) + " x " + std::to_string(rows) + " pixels is too large", false;
  const uint64_t palette_at = 14ull + info_size;
  if (palette_at + 4ull * colors > pixel_offset)
    return error = "BMP palette of " + std::to_string(colors) + " entries overlaps the pixels at offset " +
                   std::to_string(pixel_offset),
           false;
  if (palette_at + 4ull * colors > available)
    return error = "BMP palette of " + std::to_string(colors) + " entries lies beyond the file", false;
  if (pixel_offset > file_size || stride * rows > file_size - pixel_offset)
    return error = "BMP pixels at offset " + std::to_string(pixel_offset) + " need " + std::to_string(stride * rows) +
                   " bytes, the file has " + std::to_string(file_size),
           false;
  layout.info = VLBitmapInfoHeader{40, width, static_cast<int32_t>(rows), 1, bits, 0,
                                   static_cast<uint32_t>(stride * rows), 0, 0, colors, 0};
  layout.palette_at = palette_at;
  layout.colors = colors;
  layout.pixels_at = pixel_offset;
  layout.stride = stride;
  layout.top_down = height < 0;
  layout.packed_in_place = info_size == 40 && height > 0 && u32(info + 32) == colors && pixel_offset == palette_at + 4ull * colors;
  return true;
}

/// Lays out the header and palette of the packed bitmap; the pixel rows follow, still to be filled.
void startPacked(const BmpLayout& layout, const uint8_t* palette, PackedBitmap& out) {
  out.info = layout.info;
  out.bytes.assign(static_cast<size_t>(layout.packed_size()), 0);
  std::memcpy(out.bytes.data(), &out.info, sizeof out.info);
  std::memcpy(out.bytes.data() + 40, palette, 4ull * layout.colors);
}

/// Maps a file whose bytes are the packed block already, sparing a copy of every row; false when it cannot be
/// mapped (the caller then reads it).
bool mapPacked(int fd, uint64_t file_size, const BmpLayout& layout, PackedBitmap& out) {
  void* base = mmap(nullptr, static_cast<size_t>(file_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (base == MAP_FAILED) return false;
  madvise(base, static_cast<size_t>(file_size), MADV_SEQUENTIAL);
  const size_t length = static_cast<size_t>(file_size);
  out.info = layout.info;
  out.mapped = std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(base) + 14,
                                              [base, length](const uint8_t*) { munmap(base, length); });
  out.mapped_size = static_cast<size_t>(layout.packed_size());
  return true;
}

}  // namespace

/// Parses the bytes of a whole BMP file into a packed bitmap.
bool parseBmp(const uint8_t* data, size_t size, PackedBitmap& out, std::string& error) {
  BmpLayout layout;
  if (!parseBmpLayout(data, size, size, layout, error)) return false;
  startPacked(layout, data + layout.palette_at, out);
  uint8_t* dst = out.bytes.data() + 40 + 4ull * layout.colors;
  const uint8_t* src = data + layout.pixels_at;
  const uint64_t rows = static_cast<uint64_t>(layout.info.biHeight), stride = layout.stride;
  if (!layout.top_down) {
    std::memcpy(dst, src, stride * rows);
  } else {
    // A top-down file: the savers take rows bottom-up.
    for (uint64_t r = 0; r < rows; ++r) std::memcpy(dst + (rows - 1 - r) * stride, src + r * stride, stride);
  }
  return true;
}

/// Reads a BMP file straight into the packed bitmap: the headers first, then the rows into their place.
bool readBmpFile(const std::string& path, PackedBitmap& out, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return error = path + ": cannot be opened (" + std::strerror(errno) + ")", false;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return error = path + ": cannot be read", false;
  const long end = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  if (end < 0) return error = path + ": cannot be read", false;
  const auto size = static_cast<uint64_t>(end);
  // Headers and palette lie in the first 14 + 124 + 1024 bytes of any file the reader takes.
  std::vector<uint8_t> head(static_cast<size_t>(size < 4096 ? size : 4096));
  if (std::fread(head.data(), 1, head.size(), file.get()) != head.size()) return error = path + ": read error", false;
  BmpLayout layout;
  if (!parseBmpLayout(head.data(), head.size(), size, layout, error)) return error = path + ": " + error, false;
  if (layout.packed_in_place && mapPacked(fileno(file.get()), size, layout, out)) return true;
  try {
    startPacked(layout, head.data() + layout.palette_at, out);
  } catch (const std::bad_alloc&) {
    return error = path + ": cannot allocate the " + std::to_string(layout.packed_size()) + " bytes of its " +
                   std::to_string(layout.info.biWidth) + " x " + std::to_string(std::abs(layout.info.biHeight)) +
                   " pixels (" + std::strerror(ENOMEM) + ")",
           false;
  }
  uint8_t* dst = out.bytes.data() + 40 + 4ull * layout.colors;
  const uint64_t rows = static_cast<uint64_t>(layout.info.biHeight), stride = layout.stride;
  if (std::fseek(file.get(), static_cast<long>(layout.pixels_at), SEEK_SET) != 0)
    return error = path + ": cannot be read", false;
  if (!layout.top_down) {
    if (std::fread(dst, 1, stride * rows, file.get()) != stride * rows) return error = path + ": read error", false;
  } else {
    for (uint64_t r = 0; r < rows; ++r)
      if (std::fread(dst + (rows - 1 - r) * stride, 1, stride, file.get()) != stride)
        return error = path + ": read error", false;
  }
  return true;
}

}  // namespace vl
