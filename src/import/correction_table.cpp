// The chart-correction table: corrected projection values of single charts, read from "KNQRM.dat".
#include <tiff60vl/georef.h>
#include <tiff60vl/import.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "import/qar_import.h"
#include "platform/capped_read.h"
#include "platform/platform.h"

namespace vl {
namespace {

// Holds corrected values per chart in one sorted, process-wide table and answers which projection
// mode a chart file should get for its header version. CorrectedProjectionMode loads the table on
// first use through LoadInstalled, which hands the file text to LoadCorrectionTable; that one
// keeps the lines ParseLine accepts and sorts them by chart. Chart names are upper-cased both in
// the entries and in the lookup, so a plain string comparison serves the sort and the binary
// search. ReleaseCorrectionResources empties the table and clears the loaded flag, so the next
// lookup reads the file again.
struct CorrectionEntry {
  int16_t major = 0, minor = 0, release = 0;
  int32_t type = 14;
  int32_t field = 0;
  std::string chart;  // upper case
  std::string value;
  int32_t mode = -1;  // 0 POLYNOMIAL, 1 INVERSE, -1 neither
};

// One table for the process, loaded on first use by whichever thread asks first; the lock is
// recursive because the first lookup loads the installed table through the caller's loader.
struct CorrectionTable {
  std::recursive_mutex lock;
  bool loaded = false;
  std::vector<CorrectionEntry> entries;  // sorted by chart
  std::string folder, path;
};

CorrectionTable& Table() {
  static CorrectionTable t;
  return t;
}

struct Code {
  const char* code;
  int32_t field;
};
// clang-format off
constexpr Code kCodes[] = {
    {"RM", 25}, {"GD", 17}, {"EC", 21}, {"VC", 22}, {"SC", 23}, {"PC", 18},
    {"P1", 11}, {"P2", 12}, {"P3", 13}, {"P4", 14}, {"GC", 24},
};
// clang-format on

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Digits only, so a sign or blank fails; five digits at most keep strtol far from overflow.
// "32767" passes, "32768" fails, and out is written only on success.
bool ParseNumber(std::string_view s, int16_t& out) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long v = std::strtol(std::string(s).c_str(), nullptr, 10);
  if (v > 32767) return false;
  out = static_cast<int16_t>(v);
  return true;
}

// The projection mode a value names: the value is compared with each name over its own length, so an
// abbreviation ("INV", "poly") names the mode it begins; an empty value names none.
int32_t ModeOfValue(std::string_view value) {
  if (value.empty()) return -1;
  const auto names = [&](std::string_view name) {
    if (value.size() > name.size()) return false;
    for (size_t i = 0; i < value.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(value[i])) != name[i]) return false;
    return true;
  };
  return names("POLYNOMIAL") ? 0 : names("INVERSE") ? 1 : -1;
}

bool IsSeparator(char c) {
  return c == ' ' || c == '\t';
}

// One data line: chart, release, major.minor.build, each followed by tabs, then the value field
// ZUD<code>, '=' or separators (spaces or tabs), the value, optionally ended by ';'.
bool ParseLine(std::string_view line, CorrectionEntry& e) {
  std::string_view parts[3];
  size_t i = 0;
  // A run of tabs counts as one separator, so a column cannot be left empty; spaces stay inside
  // the column.
  for (std::string_view& part : parts) {
    while (i < line.size() && line[i] == '\t') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != '\t') ++i;
    part = line.substr(start, i - start);
    if (part.empty()) return false;
  }
  while (i < line.size() && line[i] == '\t') ++i;
  std::string_view z = line.substr(i);
  e.chart = Upper(std::string(parts[0]));
  if (!ParseNumber(parts[1], e.release)) return false;
  const std::string_view v = parts[2];
  const size_t d1 = v.find('.'), d2 = d1 == std::string_view::npos ? d1 : v.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return false;
  // The build number must be well formed but is not kept, so it plays no part in the version
  // comparison.
  int16_t build = 0;
  if (!ParseNumber(v.substr(0, d1), e.major) || !ParseNumber(v.substr(d1 + 1, d2 - d1 - 1), e.minor) ||
      !ParseNumber(v.substr(d2 + 1), build))
    return false;
  // Six characters are the prefix, a two-letter code and at least one more. The prefix is
  // case-sensitive, the code is not: "ZUDrm=INV" is accepted.
  if (z.size() < 6 || z.substr(0, 3) != "ZUD") return false;
  const std::string code = Upper(std::string(z.substr(3, 2)));
  e.field = 0;
  for (const Code& c : kCodes)
    if (code == c.code) e.field = c.field;
  if (e.field == 0) return false;
  z = z.substr(5);
  // Between the code and the value: '=' or separators, or '=' with separators around it.
  while (!z.empty() && IsSeparator(z.front())) z.remove_prefix(1);
  if (!z.empty() && z.front() == '=') z.remove_prefix(1);
  while (!z.empty() && IsSeparator(z.front())) z.remove_prefix(1);
  // The value ends at the first ';', so it cannot contain one. An empty value still makes an
  // entry, with mode -1, which the lookup passes over.
  const size_t end = z.find(';');
  if (end != std::string_view::npos) z = z.substr(0, end);
  while (!z.empty() && IsSeparator(z.back())) z.remove_suffix(1);
  e.value = std::string(z);
  e.mode = ModeOfValue(e.value);
  return true;
}

// A table of a line a chart series; a path at an endless source is read no further than this.
constexpr size_t kCorrectionTableCap = 16u << 20;

void LoadInstalled() {
  CorrectionTable& t = Table();
  t.loaded = true;
  const char* folder = GetHelmDeckKey("Charts");
  if (folder == nullptr || *folder == 0) folder = GetHelmDeckKey("Viewer");
  if (folder == nullptr || *folder == 0) return;
  t.folder = folder;
  if (t.folder.back() != '/' && t.folder.back() != '\\') t.folder += '/';
  t.path = t.folder + "KNQRM.dat";
  std::string text;
  const CappedRead read = readFileCapped(t.path.c_str(), kCorrectionTableCap, text);
  if (read == CappedRead::TooLarge) {
    const std::string told = "The correction table " + t.path + " holds more than " +
                             std::to_string(kCorrectionTableCap) + " bytes, the most it may hold; it is not used.";
    showMessageBox(told.c_str(), kMessageBoxIconWarning);
  }
  if (read != CappedRead::Read) return;
  LoadCorrectionTable(text.data(), text.size());
}

std::string ChartNameOf(const char* path) {
  std::string_view p(path);
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string_view::npos) p = p.substr(slash + 1);
  // The name ends at the first dot, not the last: "charts/ab12.v2.tif" gives "AB12".
  const size_t dot = p.find('.');
  if (dot != std::string_view::npos) p = p.substr(0, dot);
  return Upper(std::string(p));
}

}  // namespace

int32_t LoadCorrectionTable(const char* text, size_t size) {
  CorrectionTable& t = Table();
  std::lock_guard guard(t.lock);
  t.entries.clear();
  // Marks a table supplied by the caller as loaded too, so that the next lookup does not replace
  // it with the installed one. Null text therefore leaves an empty table that stays in force.
  t.loaded = true;
  if (text == nullptr) return 0;
  std::string_view all(text, size);
  while (!all.empty()) {
    const size_t nl = all.find('\n');
    std::string_view line = all.substr(0, nl);
    all = nl == std::string_view::npos ? std::string_view() : all.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    CorrectionEntry e;
    // Malformed lines are dropped without stopping the load; the returned count covers the
    // accepted ones only.
    if (ParseLine(line, e)) t.entries.push_back(std::move(e));
  }
  // Stable, so entries of one chart keep their file order and the lookup takes the earliest line
  // that fits.
  std::stable_sort(t.entries.begin(), t.entries.end(),
                   [](const CorrectionEntry& a, const CorrectionEntry& b) { return a.chart < b.chart; });
  return static_cast<int32_t>(t.entries.size());
}

// Returns 0 for equal versions, 1 when the given version is newer, 2 when the header's is. Release
// is compared before minor: 5.2 release 1 against a header of 5.1 release 3 gives 2, since release
// decides before minor is reached.
int32_t CompareCorrectionVersion(int32_t major, int32_t minor, int32_t release, VelmoraPrivHeaders* header) {
  const ImageHeader3& h = header->V3;
  // Major and minor come from the same pair: the update version if its major is at least 1,
  // otherwise the base version.
  const int32_t hMajor = h.UpdateVersionMajor >= 1 ? h.UpdateVersionMajor : h.BaseVersionMajor;
  const int32_t hMinor = h.UpdateVersionMajor >= 1 ? h.UpdateVersionMinor : h.BaseVersionMinor;
  const int32_t hRelease = h.ReleaseVersionNum;
  const int32_t pairs[3][2] = {{major, hMajor}, {release, hRelease}, {minor, hMinor}};
  for (const auto& p : pairs)
    if (p[0] != p[1]) return p[0] > p[1] ? 1 : 2;
  return 0;
}

int32_t CorrectedProjectionMode(const char* fileName, VelmoraPrivHeaders* header) {
  CorrectionTable& t = Table();
  std::lock_guard guard(t.lock);
  if (!t.loaded) LoadInstalled();
  if (fileName == nullptr || header == nullptr || t.entries.empty()) return -1;
  const std::string name = ChartNameOf(fileName);
  const auto it = std::lower_bound(t.entries.begin(), t.entries.end(), name,
                                   [](const CorrectionEntry& e, const std::string& n) { return e.chart < n; });
  for (auto e = it; e != t.entries.end() && e->chart == name; ++e) {
    // 25 is the field of code "RM"; an entry whose value names no mode does not end the search.
    if (e->field != 25 || e->mode < 0) continue;
    // An entry applies to headers of its own version or an older one (results 0 and 1); a header
    // newer than the entry is left uncorrected by it.
    if (CompareCorrectionVersion(e->major, e->minor, e->release, header) <= 1) return e->mode;
  }
  return -1;
}

}  // namespace vl

extern "C" int32_t ReleaseCorrectionResources(void) {
  vl::CorrectionTable& t = vl::Table();
  std::lock_guard guard(t.lock);
  const auto n = static_cast<int32_t>(t.entries.size());
  t.entries.clear();
  // clear() alone keeps the capacity; this asks for the memory back as well.
  t.entries.shrink_to_fit();
  t.folder.clear();
  t.path.clear();
  t.loaded = false;
  return n;
}
