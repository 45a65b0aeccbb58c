// Fuzz target: the CRS made of a file's GeoKeys (directory, doubles and text as a hostile file gives them)
// and the conversions through it.
#include "geotiff/exact_model.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Input: key word count and double count (two little-endian uint16), the key words, the doubles, then the
// ASCII parameters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint16_t counts[2];
  std::memcpy(counts, data, sizeof counts);
  data += 4;
  size -= 4;
  const size_t words = std::min<size_t>(counts[0], size / 2);
  std::vector<uint16_t> keys(words);
  if (words > 0) std::memcpy(keys.data(), data, words * 2);
  data += words * 2;
  size -= words * 2;
  const size_t doubleCount = std::min<size_t>(counts[1], size / 8);
  std::vector<double> doubles(doubleCount);
  if (doubleCount > 0) std::memcpy(doubles.data(), data, doubleCount * 8);
  data += doubleCount * 8;
  size -= doubleCount * 8;
  const std::string ascii(reinterpret_cast<const char*>(data), size);

  const double tie[6] = {0, 0, 0, 500000, 5000000, 0};
  const double scale[3] = {10, 10, 0};
  vl::GeoTIFFValues values;
  values.keys = keys.data();
  values.keyWords = keys.size();
  values.doubles = doubles.empty() ? nullptr : doubles.data();
  values.doubleCount = doubles.size();
  values.ascii = ascii.empty() ? nullptr : ascii.data();
  values.asciiLength = ascii.size();
  values.tiePoints = tie;
  values.tieCount = 1;
  values.pixelScale = scale;
  vl::ExactModel model;
  std::string why;
  if (!vl::resolveExactModel(values, model, why)) return 0;
  vl::setModelImage(model, 100, 100);
  double lat = 0, lon = 0, x = 0, y = 0;
  vl::pixelToGeographic(model, 50, 50, lat, lon);
  vl::geographicToPixel(model, lat, lon, x, y);
  const double in[4] = {0, 0, 100, 100};
  double out[4];
  int32_t status[2];
  vl::convertExactRange(model, vl::ExactDirection::PixelToGeographic, 2, {in, in + 1, 2}, {out, out + 1, 2}, status);
  vl::convertExactRange(model, vl::ExactDirection::PixelToGeographic, 2, {in, in + 1, 2}, {out, out + 1, 2}, status,
                        vl::ExactTarget{"EPSG:4326", true});
  return 0;
}
