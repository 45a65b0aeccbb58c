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

std::mutex gMutex;
std::unique_ptr<std::vector<OldDatumShift>> gList;

constexpr std::size_t kMaxLine = 127;

bool ReadNumber(std::string_view text, double& value) {
  const std::string s(text);
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  return end != s.c_str();
}

std::vector<OldDatumShift> BuiltInList() {
  std::vector<OldDatumShift> list;
  for (std::string_view name : datum_tables::kOldDatumCharts) list.push_back({std::string(name), kNoShift, kNoShift});
  return list;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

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

  record.lat = record.lon = kNoShift;
  const auto latEnd = rest.find('/');
  if (latEnd == std::string_view::npos) return true;
  double v = 0.0;
  if (ReadNumber(rest.substr(0, latEnd), v)) record.lat = ConvertShiftVal(v, direction, units, 0);
  rest.remove_prefix(latEnd + 1);

  std::string_view lonText;
  if (const auto semi = rest.find(';'); semi != std::string_view::npos) {
    lonText = rest.substr(0, semi);
    if (lonText.empty()) return true;
  } else {
    const auto lastDigit = rest.find_last_of("0123456789");
    if (lastDigit == std::string_view::npos) return false;
    lonText = rest.substr(0, lastDigit + 1);
  }
  if (ReadNumber(lonText, v)) record.lon = ConvertShiftVal(v, direction, units, 0);
  return true;
}

const std::vector<OldDatumShift>* OldDatumShiftList() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gList) return gList.get();
  const char* folder = GetHelmDeckKey("Charts");
  if (folder == nullptr) return nullptr;
  std::string path(folder);
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += "NVXDatum.dat";
  gList = std::make_unique<std::vector<OldDatumShift>>(LoadList(path));
  return gList.get();
}

void releaseOldDatumNameList() {
  std::lock_guard<std::mutex> lock(gMutex);
  gList.reset();
}

}  // namespace vl
