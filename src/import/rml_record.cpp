// The raw header record of RML and PCX chart files.
#include "import/rml_record.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace vl {
namespace {

// Decodes a fixed-position binary record into typed fields, refusing it with a readable reason
// when something does not add up. The size is checked twice: against the fixed part before a field
// is read, and against the point counts before a point is read. Numbers are copied out bytewise,
// so the record may start at an unaligned address, and they take the byte order of the host.
template <typename T>
T load(const uint8_t* bytes, size_t pos) {
  T v;
  std::memcpy(&v, bytes + pos, sizeof v);
  return v;
}

// A fixed-width text field: up to its first NUL, trailing blanks dropped.
std::string fixedText(const uint8_t* bytes, size_t pos, size_t width) {
  const char* p = reinterpret_cast<const char*>(bytes + pos);
  size_t n = 0;
  while (n < width && p[n] != '\0') ++n;
  while (n > 0 && p[n - 1] == ' ') --n;
  return std::string(p, n);
}

// Longitudes up to 360 either way pass, which admits both the -180 to 180 and the 0 to 360
// convention. X and Y need only be finite.
bool finitePoint(const RefPoint& p) {
  return std::isfinite(p.Lat) && std::isfinite(p.Lon) && std::isfinite(p.X) && std::isfinite(p.Y) &&
         std::fabs(p.Lat) <= 90.0 && std::fabs(p.Lon) <= 360.0;
}

}  // namespace

// out is reset first and filled as reading proceeds, so after a false return it may hold part of a
// record and should not be used.
bool readRmlRecord(const uint8_t* bytes, size_t size, RmlRecord& out, std::string& reason) {
  out = RmlRecord{};
  if (bytes == nullptr || size < kRmlPoints) {
    reason = "record of " + std::to_string(size) + " bytes is shorter than its " + std::to_string(kRmlPoints) +
             "-byte fixed part";
    return false;
  }
  out.title = fixedText(bytes, kRmlTitle, kRmlTitleSize);
  const char* number = reinterpret_cast<const char*>(bytes + kRmlChartNumber);
  // Stops at the first character that is not a letter or digit, after 7 at the latest: "18A 3"
  // gives "18A".
  size_t n = 0;
  while (n < kRmlChartNumberSize - 1 && std::isalnum(static_cast<unsigned char>(number[n]))) ++n;
  out.chartNumber.assign(number, n);
  const auto inset = static_cast<unsigned char>(number[kRmlChartNumberSize - 1]);
  // A digit counts as itself and a letter by its place in the alphabet, so '3' gives 3 and 'b'
  // gives 2. '0' and other characters leave 0, meaning no inset.
  if (std::isdigit(inset)) out.insetNumber = inset - '0';
  else if (std::isalpha(inset)) out.insetNumber = std::toupper(inset) - 'A' + 1;
  // The text keeps the letter case of the record, unlike the number.
  if (out.insetNumber != 0) out.insetText.assign(1, static_cast<char>(inset));
  out.scale = load<int32_t>(bytes, kRmlScale);
  out.width = load<int32_t>(bytes, kRmlWidth);
  out.height = load<int32_t>(bytes, kRmlHeight);
  out.edition = load<int16_t>(bytes, kRmlEdition);
  out.resolution = load<int16_t>(bytes, kRmlResolution);
  const int16_t nb = load<int16_t>(bytes, kRmlBoundaryCount);
  const int16_t nr = load<int16_t>(bytes, kRmlRefPointCount);
  if (out.scale < 1 || out.width < 1 || out.height < 1) {
    reason = "scale " + std::to_string(out.scale) + ", width " + std::to_string(out.width) + " and height " +
             std::to_string(out.height) + " must all be above 0";
    return false;
  }
  // This must precede the size computation: a negative sum would become a huge size_t there.
  if (nb < 0 || nb > kRmlMaxPoints || nr < 0 || nr > kRmlMaxPoints) {
    reason = "point counts " + std::to_string(nb) + " and " + std::to_string(nr) + " must lie in 0 to " +
             std::to_string(kRmlMaxPoints);
    return false;
  }
  const size_t need = kRmlPoints + sizeof(RefPoint) * static_cast<size_t>(nb + nr);
  if (size < need) {
    reason = "record of " + std::to_string(size) + " bytes has no room for its " + std::to_string(nb + nr) +
             " points (" + std::to_string(need) + " bytes needed)";
    return false;
  }
  // Boundaries come first: with nb at 4 and nr at 3, points 0 to 3 are boundaries and 4 to 6
  // reference points. The sum is at most 128, so the index fits int16_t.
  for (int16_t i = 0; i < nb + nr; ++i) {
    const RefPoint p = load<RefPoint>(bytes, kRmlPoints + sizeof(RefPoint) * static_cast<size_t>(i));
    if (!finitePoint(p)) {
      reason = "point " + std::to_string(i) + " is not a position";
      return false;
    }
    (i < nb ? out.boundaries : out.refPoints).push_back(p);
  }
  // Bytes beyond the last point are ignored.
  return true;
}

}  // namespace vl
