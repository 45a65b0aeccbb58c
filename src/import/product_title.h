// Recognition of an orthophoto product title ("USGS GeoTIFF DOQ 1:12000 ... of <quadrangle> Q-Quad").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

struct ProductTitle {
  std::string quadrangle;  // the words after "of", up to "Q-Quad" or the end
  int32_t scale = 0;       // the number after "1:", 0 when the title names none
};

/// True when the title names a USGS DOQ product: its first word is "USGS" and a later word is "DOQ"
/// (any case). The words "GeoTIFF", "Digital" and "Orthoimage" may stand anywhere and carry nothing.
bool recognizeProductTitle(std::string_view title, ProductTitle& out);

}  // namespace vl
