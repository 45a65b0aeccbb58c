// Helpers of the writer tests: packed bitmaps made in memory, scratch folders, tools run side by side.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <tiff60vl/writer.h>

#include "support/run_command.h"

namespace vltest::writer {

// A packed bottom-up bitmap of the given depth; pixel (x, y) from the top gets value (x + 2y) (per channel
// shifted for 24 bits), the palette a grey ramp.
inline std::vector<uint8_t> make_bitmap(int width, int height, int bits) {
  const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const uint32_t entries = bits <= 8 ? (1u << bits) : 0u;
  std::vector<uint8_t> b(40 + 4 * entries + stride * height, 0);
  VLBitmapInfoHeader h{40, width, height, 1, static_cast<uint16_t>(bits), 0, 0, 0, 0, entries, 0};
  std::memcpy(b.data(), &h, sizeof h);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t g = static_cast<uint8_t>(i * 255 / (entries - 1));
    b[40 + 4 * i] = g, b[41 + 4 * i] = g, b[42 + 4 * i] = g;
  }
  uint8_t* rows = b.data() + 40 + 4 * entries;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rows + stride * (height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t v = static_cast<uint8_t>(x + 2 * y);
      if (bits == 24) {
        row[3 * x] = v, row[3 * x + 1] = static_cast<uint8_t>(v + 1), row[3 * x + 2] = static_cast<uint8_t>(v + 2);
      } else if (bits == 8) {
        row[x] = v;
      } else if (bits == 4) {
        row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4));
      } else {
        row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8));
      }
    }
  }
  return b;
}

struct ScratchDir {
  std::filesystem::path path;
  // The process id keeps two runs of the suite (two build trees, say) out of each other's folders.
  explicit ScratchDir(const char* name)
      : path(std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string file(const char* name) const { return (path / name).string(); }
  size_t entries() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path)) ++n;
    return n;
  }
};

// A BMP file of a packed bitmap (as make_bitmap makes it): the 14-byte file header, then the block itself.
inline void write_bmp_file(const std::string& path, const std::vector<uint8_t>& packed) {
  VLBitmapInfoHeader info{};
  std::memcpy(&info, packed.data(), sizeof info);
  const uint32_t size = static_cast<uint32_t>(14 + packed.size()), offset = 14 + 40 + 4 * info.biClrUsed;
  uint8_t head[14] = {'B', 'M'};
  std::memcpy(head + 2, &size, 4);
  std::memcpy(head + 10, &offset, 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
}

// The whole file as bytes (empty when it cannot be read).
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string run(const std::string& command) { return vltest::runCommand(command); }

inline bool have(const char* tool) { return !run(std::string("command -v ") + tool).empty(); }

// A request to copy the open chart of `source` into `path` in 32 x 32 tiles at 300 dpi, 1:80,000, in degrees,
// `palette` in RGB-pad layout; the caller sets the image size, the samples and the compression.
inline VLWriteRequest chart_copy_request(const std::string& path, const uint8_t* palette, VLChartFileSource& source) {
  VLWriteRequest request{};
  request.path = path.c_str();
  request.palette = palette;
  request.paletteLayout = TIFFPaletteRGBPad;
  request.tileWidth = request.tileLength = 32;
  request.xResolution = request.yResolution = 300;
  request.chartScale = 80000;
  request.referenceUnit = 9102;
  request.repType = 2;
  request.layout = 3;
  request.source = &source;
  return request;
}

}  // namespace vltest::writer
