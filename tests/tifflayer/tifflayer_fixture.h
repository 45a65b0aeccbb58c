// Small chart images written by the tests themselves, in a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <tiff60vl/frame.h>
#include <tiff60vl/tifflayer.h>

#include "support/run_command.h"

namespace vltest {

// Supplies a scratch folder per test, a test base that catches the layer's message boxes, and a
// writer of small images. LayerTest installs its own box routine before the test body and puts the
// former one back afterwards; the texts collect in boxes(). write_fixture uses libtiff directly,
// not the layer. Its pixels and palette come from fixture_pixel and fixture_palette, so a test can
// work out the same values and compare them with what the layer returns.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// Message boxes of the layer (the numbered open errors, table write failures) are caught, not shown or logged.
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is shared by all tests of the process, so texts from the test before have to go
    // first.
    boxes().clear();
    previous_ = SetMessageBoxRoutine(&LayerTest::catch_box);
  }
  void TearDown() override { SetMessageBoxRoutine(previous_); }
  // Static, because the box routine is a plain function pointer and has no fixture object to
  // reach.
  static std::vector<std::string>& boxes() {
    static std::vector<std::string> texts;
    return texts;
  }
  static std::string last_error() {
    uint32_t length = 0;
    const char* text = RetrieveTIFFErrorString(&length);
    return std::string(text, length);
  }

 private:
  // A null text is kept as an empty string, so the box still shows up in the list.
  static int32_t catch_box(const char* text, uint32_t) {
    boxes().emplace_back(text != nullptr ? text : "");
    return 1;
  }
  TIFFMessageBoxRoutine previous_ = nullptr;
};

struct FixtureImage {
  uint32_t width = 64;
  uint32_t height = 48;
  uint32_t tile = 16;  // 0: one strip
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t compression = COMPRESSION_NONE;
  bool colormap = true;
  bool geotiff = false;  // pixel scale, one tie point and a small key directory
};

inline ScratchFolder::ScratchFolder() {
  // This is null outside a running test, so a ScratchFolder cannot be created at namespace scope.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps parallel runs apart. Two ScratchFolder objects in one test would share
  // this path, and the second would wipe the first one's files.
  dir_ = std::filesystem::temp_directory_path() /
         ("tifflayer_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

inline ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error code form does not throw on a failed removal, which would end the program if it left
  // a destructor.
  std::filesystem::remove_all(dir_, ec);
}

// Gives 256 entries: a cube of 6 x 6 x 6 = 216 colours in steps of 51, then 40 greys from 8 to 39
// x 6 + 8 = 242.
inline std::vector<uint8_t> fixture_palette() {
  std::vector<uint8_t> rgb;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) rgb.insert(rgb.end(), {uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
  for (int i = 0; i < 40; ++i) rgb.insert(rgb.end(), 3, uint8_t(i * 6 + 8));
  return rgb;
}

// Values wrap at 256. In the default 64 x 48 image only the third channel does: (63 + 47) x 3 =
// 330 is stored as 74.
inline void fixture_pixel(uint32_t x, uint32_t y, uint8_t* rgb) {
  rgb[0] = uint8_t(x * 4);
  rgb[1] = uint8_t(y * 5);
  rgb[2] = uint8_t((x + y) * 3);
}

inline bool write_fixture(const std::string& path, const FixtureImage& s) {
  TIFF* tif = ::TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  // This tag and the next exist only once the JPEG codec is chosen, so the compression must be set
  // before them. The RGB color mode lets the code below pass RGB samples while the file stores
  // YCbCr.
  if (s.compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
  if (s.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (s.colormap) {
    const auto pal = fixture_palette();
    std::array<uint16_t, 256> r{}, g{}, b{};
    for (int i = 0; i < 256; ++i) {
      // TIFF color maps are 16 bits wide; 257 spreads a byte over the full range, so 255 becomes
      // 65535.
      r[i] = uint16_t(pal[3 * i] * 257);
      g[i] = uint16_t(pal[3 * i + 1] * 257);
      b[i] = uint16_t(pal[3 * i + 2] * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  if (s.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tile);
    std::vector<uint8_t> tile(size_t(s.tile) * s.tile * 3);
    for (uint32_t ty = 0; ty < s.height; ty += s.tile)
      for (uint32_t tx = 0; tx < s.width; tx += s.tile) {
        // Tiles are filled whole, even where they reach past the edge of an image whose size is
        // not a multiple of the tile.
        for (uint32_t y = 0; y < s.tile; ++y)
          for (uint32_t x = 0; x < s.tile; ++x) fixture_pixel(tx + x, ty + y, &tile[3 * (y * s.tile + x)]);
        if (TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) < 0) {
          ::TIFFClose(tif);
          return false;
        }
      }
  } else {
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.height);
    std::vector<uint8_t> row(size_t(s.width) * 3);
    for (uint32_t y = 0; y < s.height; ++y) {
      for (uint32_t x = 0; x < s.width; ++x) fixture_pixel(x, y, &row[3 * x]);
      if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
        ::TIFFClose(tif);
        return false;
      }
    }
  }
  // Written before the close, because TIFFClose returns nothing and a failure would go unseen.
  const bool ok = ::TIFFWriteDirectory(tif) != 0;
  ::TIFFClose(tif);
  return ok;
}

inline std::string run_command(const std::string& command) { return vltest::runCommand(command); }

}  // namespace vltest
