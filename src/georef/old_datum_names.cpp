// The datum-shift list that the old-datum-shift filter builds on first use.
#include "georef/old_datum_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include <tiff60vl/georef.h>

#include "georef/datum.h"
#include "georef/datum_tables/old_datum_charts.h"

namespace vl {
namespace {

// Builds the list of old datum shifts once and hands out a pointer to the shared copy. The first
// request that finds a chart folder reads the shift file line by line through the parser, or takes
// the built-in chart names when the file cannot be opened. The mutex covers building, lookup and
// release, but not later reading through the returned pointer, so callers must be finished with
// the list before it is released.
std::mutex gMutex;
std::unique_ptr<std::vector<OldDatumShift>> gList;

// Longest piece fgets takes in one call; a longer line arrives in several pieces, each parsed as a
// line and counted against the line total.
constexpr std::size_t kMaxLine = 127;

// The decimal number a shift text begins with (blanks, a sign, digits, a fraction, an exponent), as the
// shift file writes them; a text that begins with no number reads as 0. Hexadecimal, "inf" and "nan" are
// not decimal numbers and read as 0 too.
double ReadDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // An exponent mark without digits is not part of the number: "5e+" goes back to the mark and
    // reads as 5.
    const size_t mark = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) i = mark;
  }
  // The copy gives strtod a terminated string that ends where the scan stopped, so it cannot read
  // on into forms the scan refused.
  return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

std::vector<OldDatumShift> BuiltInList() {
  std::vector<OldDatumShift> list;
  for (std::string_view name : datum_tables::kOldDatumCharts) list.push_back({std::string(name), kNoShift, kNoShift});
  return list;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The built-in names stand in only when opening fails. A file that opens but holds no valid line
// gives an empty list, which is kept like any other.
std::vector<OldDatumShift> LoadList(const std::string& path) {
  DateRec date{};
  DateRec second{};
  int32_t offset = 0;
  int32_t size = 0;
  int32_t lines = 0;
  std::FILE* raw = nullptr;
  if (TIF_GetDatumShiftFileAndDate(path.c_str(), &date, &second, offset, size, lines, &raw, 0, ';', '=') != 1 ||
      raw == nullptr) {
    return BuiltInList();
  }
  std::unique_ptr<std::FILE, FileCloser> file(raw);
  std::vector<OldDatumShift> list;
  char buffer[kMaxLine + 1];
  for (int32_t i = 0; i < lines && std::fgets(buffer, sizeof buffer, file.get()) != nullptr; ++i) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    OldDatumShift record;
    if (ParseOldDatumShiftLine(line, record)) list.push_back(std::move(record));
  }
  return list;
}

}  // namespace

// Takes "NLA01_1=(Norm/Sec)1.5/2.5;" apart from left to right: name, direction 0, units 0, then
// 1.5 as latitude and 2.5 as longitude, both passed through ConvertShiftVal. The record may be
// partly filled when false is returned, so use it only after true.
bool ParseOldDatumShiftLine(const std::string& line, OldDatumShift& record) {
  const std::string_view text(line);
  const auto eq = text.find('=');
  // A line without a name would apply to every chart: it is skipped like any malformed line.
  if (eq == std::string_view::npos || eq == 0 || eq + 1 >= text.size() || text[eq + 1] != '(') return false;
  record.name = std::string(text.substr(0, eq));
  std::string_view rest = text.substr(eq + 2);

  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view dirText = rest.substr(0, slash);
  int32_t direction = 0;
  if (dirText.size() == 4 && EqualNoCase(dirText, "Norm"))
    direction = 0;
  else if (dirText.size() == 3 && EqualNoCase(dirText, "Rev"))
    direction = 1;
  else
    return false;
  rest.remove_prefix(slash + 1);

  const auto close = rest.find(')');
  // Each unit word has three letters, so the bracket must stand at index 3; this also makes the
  // removal of four characters below valid.
  if (close != 3) return false;
  const std::string_view unitText = rest.substr(0, 3);
  int32_t units = 0;
  if (EqualNoCase(unitText, "Deg"))
    units = 2;
  else if (EqualNoCase(unitText, "Min"))
    units = 1;
  else if (EqualNoCase(unitText, "Sec"))
    units = 0;
  else
    return false;
  rest.remove_prefix(4);

  // Set before the early returns, so a line without a second slash still succeeds with both shifts
  // marked as not given.
  record.lat = record.lon = kNoShift;
  const auto latEnd = rest.find('/');
  if (latEnd == std::string_view::npos) return true;
  // Only an empty longitude before ';' means "none"; any other text is a number, 0 when it holds none.
  record.lat = ConvertShiftVal(ReadDecimal(rest.substr(0, latEnd)), direction, units, 0);
  rest.remove_prefix(latEnd + 1);

  std::string_view lonText;
  if (const auto semi = rest.find(';'); semi != std::string_view::npos) {
    lonText = rest.substr(0, semi);
    if (lonText.empty()) return true;
  } else {
    // Without a semicolon the longitude ends at the last digit, which drops trailing text: "2.5 x"
    // becomes "2.5".
    const auto lastDigit = rest.find_last_of("0123456789");
    if (lastDigit == std::string_view::npos) return false;
    lonText = rest.substr(0, lastDigit + 1);
  }
  record.lon = ConvertShiftVal(ReadDecimal(lonText), direction, units, 0);
  return true;
}

const std::vector<OldDatumShift>* OldDatumShiftList() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gList) return gList.get();
  const char* folder = GetHelmDeckKey("Charts");
  // Nothing is stored here, so a later call can still build the list once the folder is set.
  if (folder == nullptr) return nullptr;
  std::string path(folder);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += "NVXDatum.dat";
  gList = std::make_unique<std::vector<OldDatumShift>>(LoadList(path));
  return gList.get();
}

// Invalidates every pointer handed out earlier; the next request builds the list afresh and so
// rereads the file.
void releaseOldDatumNameList() {
  std::lock_guard<std::mutex> lock(gMutex);
  gList.reset();
}

}  // namespace vl
