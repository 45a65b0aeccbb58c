// The known word nearest to a mistyped one, for "did you mean" hints.
#include <tiff60vl/apps.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {
namespace {

size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string> nearestWord(const std::string& word, const std::vector<std::string>& candidates) {
  std::optional<std::string> best;
  size_t bestDistance = 0;
  for (const std::string& name : candidates) {
    // A prefix ("inf" for "info") is as near as a single slip.
    const size_t d = name.rfind(word, 0) == 0 ? 1 : editDistance(word, name);
    if (!best || d < bestDistance) best = name, bestDistance = d;
  }
  if (best && bestDistance <= std::max<size_t>(2, word.size() / 3)) return best;
  return std::nullopt;
}

}  // namespace vl
