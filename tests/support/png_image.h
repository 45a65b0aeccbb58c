// Reading a PNG the tool wrote, to check what it drew on its own pixels.
#pragma once

#include <png.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vltest {

// Decodes a whole PNG to 8-bit RGB through libpng's simplified API, then searches squares of it
// for pure magenta; a failed read leaves width and height 0, so every search answers false.
struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool magentaNear(double x, double y, int radius) const {
    for (int j = -radius; j <= radius; ++j)
      for (int i = -radius; i <= radius; ++i) {
        const int px = static_cast<int>(std::lround(x)) + i, py = static_cast<int>(std::lround(y)) + j;
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        // Three bytes a pixel, rows unpadded: in an image 100 wide, pixel (2, 1) starts at byte
        // 306.
        const uint8_t* p = &rgb[(static_cast<size_t>(py) * width + px) * 3];
        if (p[0] == 255 && p[1] == 0 && p[2] == 255) return true;
      }
    return false;
  }
};

inline Png readPng(const std::string& path) {
  Png out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  // Stride 0 asks for the packed rows magentaNear indexes; a failure drops the buffer already
  // sized.
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return Png{};
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}

}  // namespace vltest
