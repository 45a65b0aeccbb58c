// Settings text: any bytes read safely, and an edit reads back as written and leaves every other value alone.
#include "platform/settings_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Input: section \x01 name \x01 value \x01 other section \x01 other name \x01 settings text.
std::string_view nextField(std::string_view& input) {
  std::size_t end = input.find('\x01');
  std::string_view field = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return field;
}

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view section = nextField(input);
  std::string_view name = nextField(input);
  std::string_view value = nextField(input);
  std::string_view otherSection = nextField(input);
  std::string_view otherName = nextField(input);
  std::string_view text = input;

  std::optional<std::string> otherBefore = vl::settingsLookup(text, otherSection, otherName);
  std::optional<std::string> edited = vl::settingsEdit(text, section, name, value);
  if (!edited) return 0;
  std::optional<std::string> readBack = vl::settingsLookup(*edited, section, name);
  if (!readBack || *readBack != value) std::abort();
  bool samePair = sameNoCase(vl::settingsSectionName(section), vl::settingsSectionName(otherSection)) &&
                  sameNoCase(name, otherName);
  if (!samePair && vl::settingsLookup(*edited, otherSection, otherName) != otherBefore) std::abort();
  return 0;
}
