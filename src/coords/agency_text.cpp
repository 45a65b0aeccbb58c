// The agency code named by a source agency text of a chart's own files.
#include <string_view>

#include <tiff60vl/coords.h>

namespace vl {
namespace {

struct AgencyName {
  std::string_view name;
  int32_t value;
};

// Tried in this order; a text names the first agency whose name it begins.
// clang-format off
constexpr AgencyName kAgencyNames[] = {
    {"USA-NOAA/NOS", 2},
    {"USA-NOAA", 2},
    {"NOAA", 2},
    {"USA-DMA", 3},
    {"DMA", 3},
    {"NIMA", 4},
    {"CHS", 5},
    {"BAC", 6},
    {"RNZN", 7},
    {"RAN", 8},
    {"USGS", 16},
    {"IMRAY", 9},
    {"WLP", 10},
    {"LOLTD", 11},
    {"WSIL", 12},
    {"FNMCO", 13},
    {"HDRTN", 14},
    {"NP", 15},
    {"NAUTISCHE VEROFFENTLICHUNG", 17},
    {"ROYAL NETHERLANDS NAVY", 18},
};
// clang-format on
static_assert(std::size(kAgencyNames) == 20);

// A distributor that writes out its full company name; its charts count as code 5.
constexpr AgencyName kCanadianDistributor{"Nautical Data International Inc", 5};
constexpr int32_t kOther = 1;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

}  // namespace
}  // namespace vl

int32_t GetAgencyValFromText(const char* text) {
  if (text == nullptr) return vl::kOther;
  std::string_view t(text);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return vl::kOther;
  for (const auto& agency : vl::kAgencyNames) {
    if (vl::StartsWithNoCase(agency.name, t)) return agency.value;
  }
  if (vl::StartsWithNoCase(t, vl::kCanadianDistributor.name)) return vl::kCanadianDistributor.value;
  return vl::kOther;
}
