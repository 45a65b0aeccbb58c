// Recognition of an orthophoto product title.
#include "import/product_title.h"

#include <charconv>
#include <strings.h>
#include <vector>

namespace vl {
namespace {

// Decides from its words whether a title names a USGS DOQ product, and picks out scale and
// quadrangle. The title is split at blanks, line ends and commas, one pass over the words notes
// DOQ, the first usable "1:" number and the first "of", and the name is joined afterwards.
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || text[i] == ','))
      ++i;
    const size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n' || text[i] == ','))
      ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

bool recognizeProductTitle(std::string_view title, ProductTitle& out) {
  const std::vector<std::string_view> w = words(title);
  if (w.empty() || !sameWord(w[0], "USGS")) return false;
  bool doq = false;
  size_t of = w.size();
  out = ProductTitle{};
  for (size_t i = 1; i < w.size(); ++i) {
    if (sameWord(w[i], "DOQ")) doq = true;
    if (w[i].size() > 2 && w[i].substr(0, 2) == "1:" && out.scale == 0) {
      int32_t scale = 0;
      const char* first = w[i].data() + 2;
      const char* last = w[i].data() + w[i].size();
      if (std::from_chars(first, last, scale).ec == std::errc{} && scale > 0) out.scale = scale;
    }
    if (of == w.size() && sameWord(w[i], "of")) of = i;
  }
  if (!doq) return false;
  // Without an "of", the index starts beyond the last word and the name stays empty. "USGS DOQ
  // 1:12000 of Salt Lake Q-Quad" gives 12000 and "Salt Lake".
  for (size_t i = of + 1; i < w.size() && !sameWord(w[i], "Q-Quad"); ++i) {
    if (!out.quadrangle.empty()) out.quadrangle += ' ';
    out.quadrangle.append(w[i]);
  }
  return true;
}

}  // namespace vl
