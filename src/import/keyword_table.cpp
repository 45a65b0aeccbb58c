// The keywords shared by the photo description and DOQ metadata readers.
#include "import/keyword_table.h"

#include <tiff60vl/fileio.h>
#include <tiff60vl/import.h>

#include <strings.h>
#include <cstring>

namespace vl {

namespace {
// Being constexpr, this lets the keyword table be built from constants, so it is ready before any
// dynamic initialiser could look a word up.
constexpr int32_t len(const char* s) {
  return static_cast<int32_t>(std::char_traits<char>::length(s));
}
}  // namespace

// The length comes from the literal itself, trailing blank included: "Marks " counts 6 and "Mark"
// 4. The code has to equal both the row's position and its KeywordCode value in the header, since
// the readers refer to rows by those names.
#define VL_KEYWORD(text, code) \
  HeaderKeyword {              \
    text, len(text), code      \
  }
// clang-format off
const std::array<HeaderKeyword, 82> kHeaderKeywords = {{
  VL_KEYWORD("Marks ", 0), VL_KEYWORD("Mark", 1), VL_KEYWORD("Name ", 2), VL_KEYWORD("Type ", 3),
  VL_KEYWORD("Route", 4), VL_KEYWORD("Desc ", 5), VL_KEYWORD("LatLon ", 6), VL_KEYWORD("Feature", 7),
  VL_KEYWORD("POV", 8),
  VL_KEYWORD("IWIN", 9), VL_KEYWORD("IWCA", 10), VL_KEYWORD("IWOT", 11), VL_KEYWORD("NFIS", 12),
  VL_KEYWORD("NFCB", 13), VL_KEYWORD("NFBH", 14), VL_KEYWORD("NFOT", 15), VL_KEYWORD("CFBR", 16),
  VL_KEYWORD("CFBD", 17), VL_KEYWORD("CFPT", 18), VL_KEYWORD("CFOT", 19), VL_KEYWORD("LMCF", 20),
  VL_KEYWORD("LMWM", 21), VL_KEYWORD("LMCT", 22), VL_KEYWORD("LMTK", 23), VL_KEYWORD("LMSE", 24),
  VL_KEYWORD("LMTO", 25), VL_KEYWORD("LMMO", 26), VL_KEYWORD("LMOT", 27), VL_KEYWORD("NALH", 28),
  VL_KEYWORD("NABB", 29), VL_KEYWORD("NAOT", 30), VL_KEYWORD("SVMA", 31), VL_KEYWORD("SVRE", 32),
  VL_KEYWORD("SVLD", 33), VL_KEYWORD("SVOT", 34), VL_KEYWORD("PPPT", 35),
  VL_KEYWORD("BEGIN_USGS_DOQ_HEADER", 36), VL_KEYWORD("FILENAME", 37), VL_KEYWORD("QUADRANGLE_NAME", 38),
  VL_KEYWORD("QUADRANT", 39), VL_KEYWORD("WEST_LONGITUDE", 40), VL_KEYWORD("EAST_LONGITUDE", 41),
  VL_KEYWORD("NORTH_LATITUDE", 42), VL_KEYWORD("SOUTH_LATITUDE", 43), VL_KEYWORD("PRODUCTION_DATE", 44),
  VL_KEYWORD("RASTER_ORDER", 45), VL_KEYWORD("BAND_ORGANIZATION", 46), VL_KEYWORD("BAND_CONTENT", 47),
  VL_KEYWORD("BITS_PER_PIXEL", 48), VL_KEYWORD("SAMPLES_AND_LINES", 49), VL_KEYWORD("HORIZONTAL_DATUM", 50),
  VL_KEYWORD("HORIZONTAL_COORDINATE_SYSTEM", 51), VL_KEYWORD("COORDINATE_ZONE", 52),
  VL_KEYWORD("HORIZONTAL_UNITS", 53), VL_KEYWORD("HORIZONTAL_RESOLUTION", 54),
  VL_KEYWORD("SECONDARY_HORIZONTAL_DATUM", 55), VL_KEYWORD("XY_ORIGIN", 56),
  VL_KEYWORD("SECONDARY_XY_ORIGIN", 57), VL_KEYWORD("NATION", 58), VL_KEYWORD("STATE", 59),
  VL_KEYWORD("NW_QUAD_CORNER_XY", 60), VL_KEYWORD("NE_QUAD_CORNER_XY", 61), VL_KEYWORD("SE_QUAD_CORNER_XY", 62),
  VL_KEYWORD("SW_QUAD_CORNER_XY", 63), VL_KEYWORD("SECONDARY_NW_QUAD_XY", 64),
  VL_KEYWORD("SECONDARY_NE_QUAD_XY", 65), VL_KEYWORD("SECONDARY_SE_QUAD_XY", 66),
  VL_KEYWORD("SECONDARY_SW_QUAD_XY", 67), VL_KEYWORD("RMSE_XY", 68), VL_KEYWORD("IMAGE_SOURCE", 69),
  VL_KEYWORD("SOURCE_IMAGE_ID", 70), VL_KEYWORD("SOURCE_IMAGE_DATE", 71), VL_KEYWORD("SOURCE_DEM_DATE", 72),
  VL_KEYWORD("AGENCY", 73), VL_KEYWORD("PRODUCER", 74), VL_KEYWORD("PRODUCTION_SYSTEM", 75),
  VL_KEYWORD("COMPRESSION", 76), VL_KEYWORD("STANDARD_VERSION", 77), VL_KEYWORD("METADATA_DATE", 78),
  VL_KEYWORD("DATA_FILE_SIZE", 79), VL_KEYWORD("BYTE_COUNT", 80), VL_KEYWORD("END_USGS_HEADER", 81),
}};
// clang-format on
#undef VL_KEYWORD

// Scans the rows from the top and returns the first match. Whole words are compared without regard
// to case, not prefixes: "NATIONAL" finds nothing although "NATION" is a row.
int32_t lookupKeyword(std::string_view token) {
  const auto n = static_cast<int32_t>(token.size());
  if (n == 0) return -1;
  for (const HeaderKeyword& row : kHeaderKeywords) {
    const bool sameLength = row.length == n;
    // A token cut at a blank has lost the blank some rows end with. "Name" has 4 characters, the
    // row "Name " has 5 with a blank at index 4, so it matches and gives code 2. Testing the
    // length first keeps text[n] inside the literal.
    const bool withBlank = row.length == n + 1 && row.text[n] == ' ';
    if ((sameLength || withBlank) && strncasecmp(row.text, token.data(), token.size()) == 0) return row.code;
  }
  return -1;
}

// A failed search leaves the file offset alone. A successful one leaves it at the start of the
// line found, so a second call with the same code finds that line again until the caller moves
// past it.
bool findKeywordRecord(CMappedFile& file, int32_t code) {
  size_t size = 0;
  const uint8_t* bytes = file.GetMappedAddr(size);
  if (bytes == nullptr) return false;
  const char* delimiters = file.GetRecordDelimiters();
  const std::string_view stops = delimiters ? delimiters : "";
  uint32_t pos = file.GetCurFileOffset();
  while (pos < size) {
    const uint32_t lineStart = pos;
    uint32_t end = pos;
    // The keyword has to stand at the very start of the line: a leading blank gives an empty
    // token, which the lookup rejects. Stopping at '\r' lets a lone keyword match in files with
    // CRLF line ends.
    while (end < size && bytes[end] != ' ' && bytes[end] != '\t' && bytes[end] != '\r' && bytes[end] != '\n' &&
           stops.find(static_cast<char>(bytes[end])) == std::string_view::npos)
      ++end;
    const std::string_view token(reinterpret_cast<const char*>(bytes) + lineStart, end - lineStart);
    if (lookupKeyword(token) == code) {
      file.UpdateFileOffset(lineStart);
      return true;
    }
    while (end < size && bytes[end] != '\n') ++end;
    // Steps over the '\n'. After a last line without one, pos lands beyond size and the loop ends.
    pos = end + 1;
  }
  return false;
}

}  // namespace vl

extern "C" int32_t LookupHeaderKeyword(const char* token, int32_t length) {
  // A negative length must be stopped here, because the cast to size_t would turn it into a huge
  // one. The token needs no terminating zero.
  if (token == nullptr || length <= 0) return -1;
  return vl::lookupKeyword(std::string_view(token, static_cast<size_t>(length)));
}
