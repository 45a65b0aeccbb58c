// The colour index table, its cache file and the two tile conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tifflayer/color_convert.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using ColorConvert = vltest::LayerTest;

// Checks the conversion of 24-bit pixels to palette indices against plain reimplementations. The
// function here fills the 32 x 32 x 32 table by trying all 256 entries for each cell, and the
// library's builder must give the same bytes. Such tables then feed the nearest-colour and the
// error-diffusing conversion, the latter compared with diffuse_by_the_rule. Other tests cover the
// cache file, named by a CRC of the palette. Random input comes from fixed seeds, so a failure
// repeats.
std::vector<uint8_t> brute_force_table(const std::vector<uint8_t>& pal) {
  std::vector<uint8_t> table(vl::kIndexTableSize);
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        int best = 0;
        long best_d = -1;
        for (int i = 0; i < 256; ++i) {
          // A cell stands for its lowest corner, not its centre: r = 8 means red 64, and the top
          // cell 31 means 248.
          const long dr = 8 * r - pal[3 * i], dg = 8 * g - pal[3 * i + 1], db = 8 * b - pal[3 * i + 2];
          const long d = dr * dr + dg * dg + db * db;
          // Strictly less keeps the first of equally near entries, so ties go to the lowest index;
          // -1 marks that no entry was measured yet.
          if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
          }
        }
        table[size_t(r * 1024 + g * 32 + b)] = uint8_t(best);
      }
  return table;
}

TEST_F(ColorConvert, IndexTableMatchesTheExhaustiveSearch) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> palettes{vltest::fixture_palette(), std::vector<uint8_t>(768, 0)};
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> p(768);
    for (auto& v : p) v = uint8_t(rng());
    palettes.push_back(p);
  }
  // Few levels and many repeats: ties everywhere, the lowest index must win.
  std::vector<uint8_t> coarse(768);
  for (auto& v : coarse) v = uint8_t((rng() % 5) * 64);
  palettes.push_back(coarse);
  for (size_t k = 0; k < palettes.size(); ++k) {
    SCOPED_TRACE(k);
    std::vector<uint8_t> table(vl::kIndexTableSize);
    vl::build_index_table(palettes[k].data(), table.data());
    EXPECT_EQ(table, brute_force_table(palettes[k]));
  }
}

TEST_F(ColorConvert, ExactPaletteColourGetsItsLowestIndex) {
  std::vector<uint8_t> pal(768, 255);
  // Entries 9 and 20 hold the same colour among white ones. Its channels are multiples of 8, so it
  // is exactly the colour of cell 8 * 1024 + 16 * 32 + 4 = 8708, at distance 0 from both entries.
  pal[3 * 9 + 0] = 64, pal[3 * 9 + 1] = 128, pal[3 * 9 + 2] = 32;
  pal[3 * 20 + 0] = 64, pal[3 * 20 + 1] = 128, pal[3 * 20 + 2] = 32;
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(pal.data(), table.data());
  const uint8_t px[3] = {64, 128, 32};
  uint8_t out = 0;
  vl::convert_nearest(px, &out, 1, table.data());
  EXPECT_EQ(out, 9);
}

TEST_F(ColorConvert, PalettesShareOneCachedTableAndRebuildIdentically) {
  vltest::ScratchFolder scratch;
  const auto pal = vltest::fixture_palette();
  const std::string folder = scratch.dir().string();
  std::vector<uint8_t> first(vl::kIndexTableSize), second(vl::kIndexTableSize);
  bool written = false;
  vl::load_or_build_index_table(pal.data(), folder, first.data(), &written);
  EXPECT_TRUE(written);
  const std::string path = vl::index_table_path(folder, vl::palette_crc(pal.data()));
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::path(path).filename().string().size(), 12u);  // 8 hex digits + ".HIX"
  vl::load_or_build_index_table(pal.data(), folder, second.data(), &written);
  // The flag is still true from the first call, so false here shows that the call resets it and
  // that no second file was written.
  EXPECT_FALSE(written);
  std::filesystem::remove(path);
  vl::load_or_build_index_table(pal.data(), folder, second.data(), &written);
  EXPECT_TRUE(written);
  EXPECT_EQ(first, second);
  // A folder that cannot be written to still gives the table, without a file.
  vl::load_or_build_index_table(pal.data(), folder + "/missing", second.data(), &written);
  EXPECT_FALSE(written);
  EXPECT_EQ(first, second);
  vl::load_or_build_index_table(pal.data(), "", second.data(), &written);
  EXPECT_FALSE(written);
  EXPECT_EQ(first, second);
}

TEST_F(ColorConvert, CrcIsTheReflectedTableCrcWithoutInversion) {
  // Over 1024 zero bytes the reflected CRC with start 0 and no final xor stays 0.
  std::vector<uint8_t> black(768, 0);
  EXPECT_EQ(vl::palette_crc(black.data()), 0u);
  std::vector<uint8_t> one(768, 0);
  one[2] = 1;        // blue of entry 0 is the first byte
  uint32_t crc = 1;  // one step of the table-driven reflected CRC from 0 on the byte 1
  for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  for (int i = 1; i < 1024; ++i)
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  EXPECT_EQ(vl::palette_crc(one.data()), crc);
}

// The diffusion as its rule reads, in place on the 24-bit buffer, pixel by pixel.
void diffuse_by_the_rule(std::vector<uint8_t>& px, std::vector<uint8_t>& out, uint32_t w, uint32_t h,
                         const uint8_t* table, const uint8_t* pal) {
  auto at = [&](uint32_t x, uint32_t y) { return &px[3 * (size_t(y) * w + x)]; };
  // Each addition is clamped at once, not after all shares are in, so the order in which shares
  // arrive changes the result: 250 + 20 - 20 gives 235, not 250.
  auto add = [](uint8_t& v, int d) { v = uint8_t(std::clamp(v + d, 0, 255)); };
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = at(x, y);
      const uint8_t idx = vl::nearest_index(table, p);
      out[size_t(y) * w + x] = idx;
      // The last column passes nothing on, not even downwards, so an image one pixel wide is
      // converted without diffusion.
      if (x + 1 == w) continue;
      for (int c = 0; c < 3; ++c) {
        // The error is measured from the pixel with the shares it has already received. Negative
        // errors round down in the shift: -5 gives -3 to the right and -2 to each of the two
        // pixels below.
        const int err = p[c] - pal[3 * idx + c];
        add(at(x + 1, y)[c], err >> 1);
        if (y + 1 < h) {
          add(at(x, y + 1)[c], err >> 2);
          add(at(x + 1, y + 1)[c], err >> 2);
        }
      }
    }
}

TEST_F(ColorConvert, DiffusionFollowsItsRuleExactly) {
  std::mt19937 rng(11);
  std::vector<uint8_t> pal(768);
  for (auto& v : pal) v = uint8_t(rng() % 4 * 85);
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(pal.data(), table.data());
  // The small sizes reach the borders of the rule: one column, where no error moves, one row,
  // where it moves only right, and two columns, where every pixel touches a side.
  for (auto [w, h] : {std::pair{1u, 1u}, {1u, 7u}, {7u, 1u}, {2u, 2u}, {2u, 5u}, {5u, 2u}, {3u, 4u}, {33u, 17u}}) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (auto& v : px) v = uint8_t(rng());
    std::vector<uint8_t> ref = px, fast = px, out_ref(size_t(w) * h), out_fast(size_t(w) * h);
    diffuse_by_the_rule(ref, out_ref, w, h, table.data(), pal.data());
    vl::convert_diffused(fast.data(), out_fast.data(), w, h, table.data(), pal.data());
    EXPECT_EQ(out_fast, out_ref) << w << "x" << h;
  }
}

TEST_F(ColorConvert, DiffusionCarriesTheErrorRightAndDown) {
  // Black and white only: a flat mid grey must come out as a mix of both, nearest colour all one index.
  std::vector<uint8_t> pal(768, 0);
  for (int i = 1; i < 256; ++i) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = 255;
  std::vector<uint8_t> table(vl::kIndexTableSize);
  vl::build_index_table(pal.data(), table.data());
  const uint32_t w = 16, h = 16;
  std::vector<uint8_t> grey(w * h * 3, 100), out(w * h), nearest(w * h);
  vl::convert_nearest(grey.data(), nearest.data(), w * h, table.data());
  vl::convert_diffused(grey.data(), out.data(), w, h, table.data(), pal.data());
  EXPECT_EQ(std::count(nearest.begin(), nearest.end(), 0), long(w * h));
  const long white = std::count_if(out.begin(), out.end(), [](uint8_t v) { return v != 0; });
  // With 255 for white, a mean of 100 needs about 100 of the 256 pixels white; the limits of 51
  // and 153 leave room for error lost at the borders and by rounding.
  EXPECT_GT(white, long(w * h / 5));
  EXPECT_LT(white, long(w * h * 3 / 5));
  // The first pixel takes its own index; its error reaches the right neighbour as error >> 1.
  std::vector<uint8_t> two = {100, 100, 100, 100, 100, 100};
  std::vector<uint8_t> two_out(2);
  vl::convert_diffused(two.data(), two_out.data(), 2, 1, table.data(), pal.data());
  // 100 is nearer to black, which leaves an error of 100; half of it lifts the second pixel to
  // 150, nearer to white.
  EXPECT_EQ(two_out[0], 0);
  EXPECT_NE(two_out[1], 0);
}

}  // namespace
