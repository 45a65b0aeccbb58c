// Photo description files of oblique and ground photos.
#include "import/photo_description.h"

#include <tiff60vl/coords.h>

#include <charconv>
#include <cmath>
#include <string_view>

#include "import/keyword_table.h"

namespace vl {
namespace {

// Parses a photo description: "[Section]" lines, and under them records of the form
// key=value,value. The main loop cuts the bytes at CR LF, tracks whether it is inside [Marks], and
// lets splitRecord break a line into a keyword code, a first value and further values. A switch on
// that code then checks and stores the values, with position and pixel converting the numeric
// ones. The first error stops the reading, and the output may then be partly filled.
constexpr std::string_view kRecordDelimiters = ",]=";
constexpr size_t kMaxText = 255;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "key=value, value, ..." into a record; false for a line without a key or with too many values.
bool splitRecord(std::string_view line, PhotoRecord& r) {
  // The first delimiter has to be the '=', so "a,b=c" is refused even though it contains one.
  const size_t eq = line.find_first_of(kRecordDelimiters);
  if (eq == std::string_view::npos || line[eq] != '=') return false;
  r.code = lookupKeyword(trim(line.substr(0, eq)));
  r.name.clear();
  r.texts.clear();
  std::string_view rest = line.substr(eq + 1);
  bool first = true;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view value = trim(rest.substr(0, comma));
    // A second '=' or a ']' inside a value makes the whole line invalid, also in free text such as
    // a caption.
    if (value.size() > kMaxText || value.find_first_of("]=") != std::string_view::npos) return false;
    if (first) r.name.assign(value);
    else if (r.texts.size() == 5) return false;
    else r.texts.emplace_back(value);
    first = false;
    // Leaving only after the value is stored means a trailing comma yields one more, empty value:
    // "k=1," gives "1" and "".
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return true;
}

bool position(const std::string& lat, const std::string& lon, dLatLonPoint& out) {
  if (lat.size() < 2 || lon.size() < 2) return false;
  // Parsed into a local first, so out changes only when both coordinates are accepted.
  alignas(8) dLatLonPoint ll{};  // the parser binds its doubles by reference
  if (GetDegLLFromLLStrings2(lat.c_str(), lon.c_str(), &ll, 0) != 0 || !std::isfinite(ll.Lat) || !std::isfinite(ll.Lon))
    return false;
  out = ll;
  return true;
}

bool pixel(const std::string& text, double& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  // The end pointer check refuses trailing text such as "12px". The finite check is needed because
  // from_chars also accepts "inf" and "nan".
  return r.ec == std::errc{} && r.ptr == text.data() + text.size() && std::isfinite(out) && out >= 0 && out < 1e7;
}

}  // namespace

bool readPhotoDescription(const uint8_t* bytes, size_t size, PhotoDescription& out, std::string& reason) {
  out = PhotoDescription{};
  const std::string_view all(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  bool inMarks = false, inSection = false, haveName = false;
  PhotoRecord r;
  size_t pos = 0;
  int32_t lineNo = 0;
  const auto fail = [&](const std::string& why) {
    reason = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (pos < all.size()) {
    size_t end = all.find("\r\n", pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = trim(all.substr(pos, end - pos));
    // For a last line without CR LF this lands beyond the end, which ends the loop.
    pos = end + 2;
    ++lineNo;
    if (line.empty()) continue;
    // The length 3 is given because the literal starts with a NUL, at which a plain C string would
    // end. A file with bare LF line ends arrives here as one long line and is refused.
    if (line.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
      return fail("a control character inside the line (lines end with CR LF)");
    if (line.front() == '[') {
      const size_t close = line.find(']');
      if (close == std::string_view::npos || close + 1 != line.size()) return fail("a section name needs its ']'");
      inMarks = lookupKeyword(line.substr(1, close - 1)) == kKwMarks;
      inSection = true;
      continue;
    }
    if (!inSection) return fail("a record before the first section");
    if (!splitRecord(line, r)) return fail("not a record of the form key=value[,value...] (at most six values)");
    // One comparison covers both mistakes: a foreign record inside [Marks] and a Mark record
    // outside it.
    if (inMarks != (r.code == kKwMark)) return fail(inMarks ? "only Mark records belong to [Marks]" : "a Mark record outside [Marks]");
    switch (r.code) {
      case kKwName:
        out.featureName = r.name;
        haveName = true;
        break;
      case kKwType: {
        const auto res = std::from_chars(r.name.data(), r.name.data() + r.name.size(), out.filmType);
        if (res.ec != std::errc{} || res.ptr != r.name.data() + r.name.size() || !r.texts.empty())
          return fail("Type takes one whole number");
        break;
      }
      case kKwRoute: out.route = r.name; break;
      case kKwDesc:
        // A caption is free text: its commas are its own.
        out.caption = r.name;
        // splitRecord has trimmed the parts, so "a,b ,c" comes back as "a, b, c".
        for (const std::string& t : r.texts) out.caption += ", " + t;
        break;
      case kKwPOV:
        out.photographer = r.name;
        out.year = r.texts.empty() ? std::string() : r.texts[0];
        break;
      case kKwLatLon:
        if (r.texts.size() != 1 || !position(r.name, r.texts[0], out.position)) return fail("LatLon takes a latitude and a longitude");
        out.hasPosition = true;
        break;
      case kKwFeature: {
        std::vector<std::string> codes{r.name};
        codes.insert(codes.end(), r.texts.begin(), r.texts.end());
        for (const std::string& c : codes) {
          const int32_t code = lookupKeyword(c);
          if (code < kKwFirstFeatureType || code > kKwLastFeatureType) return fail("\"" + c + "\" is not a feature type code");
          // Feature records add up over several lines, so the limit applies to the whole file.
          if (out.featureTypes.size() == kMaxFeatureTypes) return fail("more than 64 feature types");
          out.featureTypes.push_back(code);
        }
        break;
      }
      case kKwMark: {
        RefPoint p{};
        alignas(8) dLatLonPoint ll{};  // the parser binds its doubles by reference
        // The count is tested first, because the later conditions index texts 0 to 2.
        if (r.texts.size() != 3 || !pixel(r.name, p.X) || !pixel(r.texts[0], p.Y) || !position(r.texts[1], r.texts[2], ll))
          return fail("Mark takes x, y, latitude, longitude");
        if (out.marks.size() == kMaxPhotoMarks) return fail("more than 256 marks");
        p.Lat = ll.Lat;
        p.Lon = ll.Lon;
        out.marks.push_back(p);
        break;
      }
      default: return fail("unknown key");
    }
  }
  // An empty "Name=" still counts as a Name record; only a missing one fails.
  if (!haveName) {
    reason = "no Name record";
    return false;
  }
  if (out.caption.empty()) out.caption = "no caption";
  return true;
}

}  // namespace vl
