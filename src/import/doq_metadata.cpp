// The USGS DOQ keyword header.
#include "import/doq_metadata.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "import/keyword_table.h"

namespace vl {
namespace {

// The words of a line: blank-separated, a double-quoted text counting as one word without its quotes.
bool splitWords(std::string_view line, std::vector<std::string_view>& words) {
  // The words are views into the line, so they stay valid only as long as the caller's bytes do.
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    // A quote counts only at the start of a word: ab"c d" splits into ab"c and d". An empty pair
    // of quotes yields an empty word.
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return true;
}

// from_chars takes no leading '+', so it is removed here. It does accept "inf" and "nan", which
// isfinite turns away, and the end-pointer test refuses trailing characters as in "12abc".
bool number(std::string_view w, double& out) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  return r.ec == std::errc{} && r.ptr == w.data() + w.size() && std::isfinite(out);
}

bool integer(std::string_view w, int32_t& out) {
  const auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  return r.ec == std::errc{} && r.ptr == w.data() + w.size();
}

// Degrees, minutes and seconds; the sign of the degrees (a "-0" included) holds for the whole angle.
bool angle(const std::vector<std::string_view>& w, double limit, double& out) {
  double d = 0, m = 0, s = 0;
  // w[0] is the keyword itself, so four words mean all three parts are present.
  if (w.size() != 4 || !number(w[1], d) || !number(w[2], m) || !number(w[3], s)) return false;
  if (m < 0 || m >= 60 || s < 0 || s >= 60) return false;
  const double magnitude = std::fabs(d) + m / 60.0 + s / 3600.0;
  // The sign is read from the text because -0 does not compare below zero: "-0 30 0" gives -0.5,
  // and "-75 7 30" gives -75.125. number() has already refused an empty w[1], so front() has a
  // character to read.
  out = w[1].front() == '-' ? -magnitude : magnitude;
  // The limit applies to the whole angle: 180 0 0 passes a limit of 180, 180 0 1 does not.
  return std::fabs(out) <= limit;
}

// The order is year, month, day. The lower bound on the year also keeps DoqDate::set() true for
// every accepted date.
bool date(const std::vector<std::string_view>& w, DoqDate& out) {
  return w.size() == 4 && integer(w[1], out.year) && integer(w[2], out.month) && integer(w[3], out.day) &&
         out.year >= 1000 && out.year <= 9999 && out.month >= 1 && out.month <= 12 && out.day >= 1 && out.day <= 31;
}

bool pair(const std::vector<std::string_view>& w, double& a, double& b) {
  return w.size() == 3 && number(w[1], a) && number(w[2], b);
}

bool text(const std::vector<std::string_view>& w, std::string& out) {
  if (w.size() < 2) return false;
  out.clear();
  // Words are joined with single spaces, so runs of blanks survive only inside quotes.
  for (size_t i = 1; i < w.size(); ++i) {
    if (i > 1) out += ' ';
    out.append(w[i]);
  }
  return out.size() <= 255;
}

}  // namespace

bool readDoqMetadata(const uint8_t* bytes, size_t size, DoqMetadata& out, std::string& reason) {
  // Clears values of an earlier call; after a failure out may still hold the fields read up to the
  // bad line.
  out = DoqMetadata{};
  // A null pointer becomes an empty view and ends in the missing BEGIN line error.
  const std::string_view all(reinterpret_cast<const char*>(bytes), bytes ? size : 0);
  std::vector<std::string_view> w;
  bool begun = false, ended = false;
  uint32_t seen = 0;  // bit per required keyword group
  size_t pos = 0;
  int32_t lineNo = 0;
  while (pos < all.size() && !ended) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines are skipped, so the number in a reason is the line's real
    // position.
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
    // Trailing NUL padding has been stripped above; only a NUL inside the line is refused.
    if (line.find('\0') != std::string_view::npos) {
      reason = "line " + std::to_string(lineNo) + " holds a NUL byte";
      return false;
    }
    if (!splitWords(line, w)) {
      reason = "line " + std::to_string(lineNo) + " has an unclosed quote";
      return false;
    }
    if (w.empty()) continue;
    const int32_t code = lookupKeyword(w[0]);
    if (!begun) {
      // Blank lines may come first, but the first line with words must be the BEGIN line.
      if (code != kKwBeginDOQ) {
        reason = "line " + std::to_string(lineNo) + " is not \"BEGIN_USGS_DOQ_HEADER\"";
        return false;
      }
      begun = true;
      continue;
    }
    bool ok = true;
    switch (code) {
      // Ends the loop, so whatever follows the END line in the buffer is never examined.
      case kKwEndDOQ: ended = true; break;
      case kKwFileName: ok = text(w, out.fileName); break;
      case kKwQuadrangleName: ok = text(w, out.quadrangle); break;
      case kKwQuadrant: ok = text(w, out.quadrant); break;
      case kKwWestLongitude: ok = angle(w, 180, out.west); seen |= 1; break;
      case kKwEastLongitude: ok = angle(w, 180, out.east); seen |= 2; break;
      case kKwNorthLatitude: ok = angle(w, 90, out.north); seen |= 4; break;
      case kKwSouthLatitude: ok = angle(w, 90, out.south); seen |= 8; break;
      case kKwProductionDate: ok = date(w, out.production); break;
      case kKwSourceImageDate: ok = date(w, out.sourceImage); break;
      case kKwBitsPerPixel: ok = w.size() == 2 && integer(w[1], out.bitsPerPixel); break;
      case kKwSamplesAndLines:
        ok = w.size() == 3 && integer(w[1], out.samples) && integer(w[2], out.lines) && out.samples > 0 &&
             out.lines > 0;
        seen |= 16;
        break;
      case kKwHorizontalDatum: ok = text(w, out.datum); break;
      case kKwHorizontalCoordinateSystem: ok = text(w, out.coordinateSystem); break;
      case kKwCoordinateZone: ok = w.size() == 2 && integer(w[1], out.zone) && out.zone >= 1 && out.zone <= 60; seen |= 32; break;
      case kKwHorizontalUnits: ok = text(w, out.units); break;
      case kKwHorizontalResolution: ok = w.size() == 2 && number(w[1], out.resolution) && out.resolution > 0; seen |= 64; break;
      case kKwXYOrigin: ok = pair(w, out.originX, out.originY); seen |= 128; break;
      case kKwNWQuadCornerXY: case kKwNEQuadCornerXY: case kKwSEQuadCornerXY: case kKwSWQuadCornerXY: {
        // The index relies on the four corner codes being consecutive in the order NW, NE, SE, SW.
        // SE has index 2 and sets bit 1024.
        auto& c = out.corners[static_cast<size_t>(code - kKwNWQuadCornerXY)];
        ok = pair(w, c[0], c[1]);
        seen |= 256u << (code - kKwNWQuadCornerXY);
        break;
      }
      case kKwAgency: ok = text(w, out.agency); break;
      case kKwProducer: ok = text(w, out.producer); break;
      default: break;  // other keywords of the standard, and those of later versions, carry nothing we use
    }
    if (!ok) {
      reason = "line " + std::to_string(lineNo) + ": the value of " + std::string(w[0]) + " is malformed";
      return false;
    }
  }
  if (!begun) {
    reason = "no \"BEGIN_USGS_DOQ_HEADER\" line";
    return false;
  }
  if (!ended) {
    reason = "no \"END_USGS_HEADER\" line";
    return false;
  }
  // Twelve bits: eight single keywords (1 to 128) and four corners (256 to 2048). A repeated
  // keyword sets its bit again and its last value stands.
  if (seen != 0xFFFu) {
    reason = "a required keyword is missing (the four bounds, SAMPLES_AND_LINES, COORDINATE_ZONE, "
             "HORIZONTAL_RESOLUTION, XY_ORIGIN and the four *_QUAD_CORNER_XY are needed)";
    return false;
  }
  // The coordinate system and the bits per pixel have no bit in seen; if absent they keep their
  // defaults, "" and 0, and fail in these two tests.
  if (out.coordinateSystem != "UTM") {
    reason = "coordinate system \"" + out.coordinateSystem + "\" is not UTM";
    return false;
  }
  if (out.bitsPerPixel != 8) {
    reason = "BITS_PER_PIXEL " + std::to_string(out.bitsPerPixel) + " is not 8";
    return false;
  }
  // Equal bounds are refused too, as is a west of 179 with an east of -179.
  if (!(out.west < out.east) || !(out.south < out.north)) {
    reason = "the bounds do not enclose an area";
    return false;
  }
  return true;
}

}  // namespace vl
