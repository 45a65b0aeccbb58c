// A reader of uncompressed 1, 4, 8 and 24-bit BMP files into the packed bitmap the savers take.
#pragma once

#include <tiff60vl/writer.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {

/// Header, palette and bottom-up rows in one block, as TIFLib_Save reads it.
struct PackedBitmap {
  // parseBmp lays this out with the header at byte 0, the palette at byte 40 and the rows at 40 +
  // 4 * biClrUsed, whatever the header size or pixel offset of the source file.
  std::vector<uint8_t> bytes;
  // The same header that opens bytes, kept as a value for reading fields; a change to one must be
  // made to the other.
  VLBitmapInfoHeader info{};
};

namespace bmp_detail {

// Little-endian on any host. Each byte is widened before its shift, since a byte of 128 or more
// shifted by 24 would not fit a signed int.
inline uint32_t u32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
inline uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Far more than any chart bitmap: a header claiming more is refused before anything is allocated.
inline constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 31;

}  // namespace bmp_detail

/// Parses the bytes of a BMP file; false with a message quoting the offending value.
inline bool parseBmp(const uint8_t* data, size_t size, PackedBitmap& out, std::string& error) {
  using namespace bmp_detail;
  // Covers the fixed reads below, up to byte 49, and keeps size - 14 from wrapping.
  if (size < 14 + 40) return error = "a BMP file has at least 54 bytes, this one " + std::to_string(size), false;
  if (data[0] != 'B' || data[1] != 'M') return error = "not a BMP file (no \"BM\" signature)", false;
  const uint32_t pixel_offset = u32(data + 10);
  const uint8_t* info = data + 14;
  const uint32_t info_size = u32(info);
  if (info_size < 40 || info_size > size - 14)
    return error = "BMP info header of " + std::to_string(info_size) + " bytes (40 to " + std::to_string(size - 14) +
                   " expected)",
           false;
  const auto width = static_cast<int32_t>(u32(info + 4));
  // A negative height marks rows stored top-down.
  const auto height = static_cast<int32_t>(u32(info + 8));
  const uint16_t planes = u16(info + 12), bits = u16(info + 14);
  const uint32_t compression = u32(info + 16);
  uint32_t colors = u32(info + 32);
  if (planes != 1) return error = "BMP with " + std::to_string(planes) + " planes (1 expected)", false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
    return error = "BMP of " + std::to_string(bits) + " bits per pixel (1, 4, 8 or 24 supported)", false;
  if (compression != 0)
    return error = "compressed BMP (compression " + std::to_string(compression) + ", only 0 supported)", false;
  // INT32_MIN is refused because its row count, 2^31, would not fit the positive int32_t height
  // written below.
  if (width <= 0 || height == 0 || height == INT32_MIN)
    return error = "BMP size " + std::to_string(width) + " x " + std::to_string(height) + " is not usable", false;
  const uint32_t max_colors = bits <= 8 ? 1u << bits : 0u;
  // Zero stands for the full palette: 256 entries at 8 bits, none at 24.
  if (colors == 0) colors = max_colors;
  if (colors > max_colors)
    return error = "BMP palette of " + std::to_string(colors) + " entries for " + std::to_string(bits) + " bits", false;
  const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
  // Rows are padded to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // The product cannot wrap: a stride below 2^33 times fewer than 2^31 rows stays under 2^64.
  if (stride * rows > kMaxPixelBytes)
    return error = "BMP of " + std::to_string(width) + " x " + std::to_string(rows) + " pixels is too large", false;
  const uint64_t palette_at = 14ull + info_size;
  // 64-bit sums keep a huge info_size from wrapping. With a 40-byte header and 256 colors the
  // palette ends at 14 + 40 + 1024 = 1078, the lowest offset accepted.
  if (palette_at + 4ull * colors > pixel_offset)
    return error = "BMP palette of " + std::to_string(colors) + " entries overlaps the pixels at offset " +
                   std::to_string(pixel_offset),
           false;
  // The offset is compared first so that the subtraction cannot wrap. As the palette ends at or
  // before the pixels, this bounds the palette copy too.
  if (pixel_offset > size || stride * rows > size - pixel_offset)
    return error = "BMP pixels at offset " + std::to_string(pixel_offset) + " need " + std::to_string(stride * rows) +
                   " bytes, the file has " + std::to_string(size),
           false;

  // The height is stored positive, because the rows below end up bottom-up in either case.
  out.info = VLBitmapInfoHeader{40, width, static_cast<int32_t>(rows), 1, bits, 0,
                                static_cast<uint32_t>(stride * rows), 0, 0, colors, 0};
  // out is first touched here, so a refused file leaves it as it was.
  out.bytes.assign(40 + 4ull * colors + stride * rows, 0);
  std::memcpy(out.bytes.data(), &out.info, sizeof out.info);
  std::memcpy(out.bytes.data() + 40, data + palette_at, 4ull * colors);
  uint8_t* dst = out.bytes.data() + 40 + 4ull * colors;
  const uint8_t* src = data + pixel_offset;
  if (height > 0) {
    std::memcpy(dst, src, stride * rows);
  } else {
    // A top-down file: the savers take rows bottom-up.
    for (uint64_t r = 0; r < rows; ++r) std::memcpy(dst + (rows - 1 - r) * stride, src + r * stride, stride);
  }
  return true;
}

/// Reads and parses a BMP file.
inline bool readBmpFile(const std::string& path, PackedBitmap& out, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return error = path + ": cannot be opened", false;
  std::vector<uint8_t> data;
  uint8_t chunk[1 << 16];
  // The size only serves to reserve memory; an input that cannot seek is still read whole by the
  // loop.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) data.reserve(static_cast<size_t>(size));
    std::fseek(file.get(), 0, SEEK_SET);
  }
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) data.insert(data.end(), chunk, chunk + n);
  // fread gives 0 both at the end and on failure, so only ferror tells a cut-off read from a
  // complete one.
  if (std::ferror(file.get())) return error = path + ": read error", false;
  if (!parseBmp(data.data(), data.size(), out, error)) return error = path + ": " + error, false;
  return true;
}

}  // namespace vlcli
