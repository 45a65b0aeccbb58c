// Reading and preparing GeoKeyDirectory arrays (GeoTIFF 1.0, section 2.4).
#include <tiff60vl/geotiff.h>

#include <algorithm>
#include <cstring>

namespace {

// The directory is a flat array of 16-bit words: a four-word header whose last word is the key
// count, then four words per key (id, tag location, count, value). A directory of 3 keys therefore
// takes 4 + 3 * 4 = 16 words.
constexpr size_t kHeaderWords = 4;
constexpr size_t kEntryWords = 4;

// Key lookup over the entries that the array really holds: the first entry with the
// key, and only when its value sits in the entry itself (TIFFTagLocation 0).
const uint16_t* findShortKey(const uint16_t* keys, size_t nKeys, uint16_t keyId) {
  for (size_t i = 0; i < nKeys; ++i) {
    const uint16_t* entry = keys + i * kEntryWords;
    if (entry[0] == keyId) return entry[1] == 0 ? entry : nullptr;
  }
  return nullptr;
}

struct CsRange {
  int32_t first, last;
};

// Projected systems the library does not take over: state plane and national grids.
// clang-format off
constexpr CsRange kForeignProjectedCs[] = {
  {26729, 26798}, {26801, 26803}, {26929, 26998}, {27038, 28992}, {29118, 29185},
  {29220, 31495}, {32001, 32060}, {32100, 32161}, {32401, 32560},
};

// Both ends are inclusive. The zone is the code minus zoneBase, negated for the south: 32633 gives
// 33 and 32733 gives -33.
struct UtmRange {
  int32_t first, last, geographicType, zoneBase;
  bool south;
};
constexpr UtmRange kUtmCs[] = {
  {26703, 26722, 4267, 26700, false},  // NAD27 UTM north
  {26903, 26923, 4269, 26900, false},  // NAD83 UTM north
  {32201, 32260, 4322, 32200, false},  // WGS 72 UTM north
  {32301, 32360, 4322, 32300, true},   // WGS 72 UTM south
  {32601, 32660, 4326, 32600, false},  // WGS 84 UTM north
  {32701, 32760, 4326, 32700, true},   // WGS 84 UTM south
};
// clang-format on

int32_t parse(GeoKeyDirInfo* summary, const uint16_t* array, size_t nWords) {
  // Results: 0 for a directory that is accepted, 1 for a missing summary or required key, 2 for an
  // unknown value, 3 for a known but unsupported one. An early return leaves the fields filled so
  // far, so a caller can still see which value stopped the parse.
  if (!summary) return 1;
  *summary = GeoKeyDirInfo{};
  // Fields the parse never reaches keep -1.
  summary->reserved1 = summary->utmZone = -1;
  summary->modelType = summary->rasterType = summary->linearUnits = -1;
  summary->reserved2 = summary->geographicType = summary->projectedCSType = summary->reserved3 = -1;
  summary->primeMeridian = 8901;
  // An absent or too short array counts as an empty directory: the result is 0, with no keys and
  // modelType still -1.
  if (!array || nWords < kHeaderWords) {
    summary->KeyDirectoryVersion = 1;
    summary->KeyRevision = 1;
    summary->MinorRevision = 2;
    summary->NumberOfKeys = 0;
    return 0;
  }
  summary->KeyDirectoryVersion = array[0];
  summary->KeyRevision = array[1];
  summary->MinorRevision = array[2];
  // A file may claim more keys than its tag holds: only the entries present are read.
  size_t nKeys = std::min<size_t>(array[3], (nWords - kHeaderWords) / kEntryWords);
  // This is the clamped count, not the claimed one: a header claiming 10 keys in 20 words yields
  // (20 - 4) / 4 = 4.
  summary->NumberOfKeys = static_cast<int32_t>(nKeys);
  // Points into the caller's array without copying, so that array must outlive the summary.
  summary->keys = array + kHeaderWords;

  const uint16_t* model = findShortKey(summary->keys, nKeys, GTModelTypeGeoKey);
  if (!model) return 1;
  summary->modelType = model[3];
  if (model[3] == 3) return 3;
  if (model[3] != 1 && model[3] != 2) return 2;

  const uint16_t* raster = findShortKey(summary->keys, nKeys, GTRasterTypeGeoKey);
  if (!raster) return 1;
  summary->rasterType = raster[3];
  if (raster[3] == 2) return 3;
  if (raster[3] != 1) return 2;

  const uint16_t* pcs = findShortKey(summary->keys, nKeys, ProjectedCSTypeGeoKey);
  // A geographic model ends here with geographicType still -1; its own key is not read.
  if (summary->modelType == 2 || !pcs) return 0;
  summary->projectedCSType = pcs[3];
  int32_t geographic = -1, zone = -1;
  // Either failure of the decoder, 2 or 3, is reported as 3; projectedCSType already holds the
  // rejected code.
  if (DecodeProjectedCSType(pcs[3], &geographic, &zone) != 0) return 3;
  summary->geographicType = geographic;
  if (zone == -1) return 0;
  summary->utmZone = zone;
  const uint16_t* units = findShortKey(summary->keys, nKeys, ProjLinearUnitsGeoKey);
  summary->linearUnits = units ? units[3] : 9001;
  return 0;
}

}  // namespace

extern "C" {

// The array must have room for 16 words. The 65535 is a placeholder that SetGeoKeyDirDatum
// replaces.
uint16_t* SetupGeoTIFFKeyDirectory(uint16_t* array) {
  if (!array) return array;
  // clang-format off
  const uint16_t fixed[16] = {
    1, 1, 2, 3,
    GTModelTypeGeoKey, 0, 1, 2,          // geographic
    GTRasterTypeGeoKey, 0, 1, 1,         // pixel is area
    GeographicTypeGeoKey, 0, 1, 65535,
  };
  // clang-format on
  std::memcpy(array, fixed, sizeof fixed);
  return array;
}

int32_t SetGeoKeyDirDatum(uint16_t* array) {
  if (!array) return -1;
  // Three entries are what SetupGeoTIFFKeyDirectory writes, so the search stays within those 16
  // words whatever the header claims.
  size_t nKeys = std::min<size_t>(array[3], 3);
  for (size_t i = 0; i < nKeys; ++i) {
    uint16_t* entry = array + kHeaderWords + i * kEntryWords;
    if (entry[0] == GeographicTypeGeoKey) {
      entry[3] = 4326;
      return 1;
    }
  }
  return -1;
}

void SetupGeoTIFFAttributes(GeoTIFFAttribBlock* block, int32_t projection, int32_t datum, int32_t n,
                            const double* parameters) {
  if (!block) return;
  block->projection = static_cast<int16_t>(projection);
  block->datum = static_cast<int16_t>(datum);
  // A negative n copies nothing and an n of 12 copies 10; slots without a parameter get -1.0.
  int32_t given = parameters ? std::clamp(n, 0, 10) : 0;
  for (int32_t i = 0; i < 10; ++i) block->params[i] = i < given ? parameters[i] : -1.0;
}

int32_t ParseGeoKeyDirectory(GeoKeyDirInfo* summary, const uint16_t* array) {
  // The length comes from the header's own count, so the array must really hold that many entries;
  // ParseGeoKeyDirectorySized takes the true length instead.
  size_t nWords = array ? kHeaderWords + size_t{array[3]} * kEntryWords : 0;
  return parse(summary, array, nWords);
}

int32_t ParseGeoKeyDirectorySized(GeoKeyDirInfo* summary, const uint16_t* array, size_t nWords) {
  return parse(summary, array, nWords);
}

int32_t DecodeProjectedCSType(int32_t code, int32_t* geographicType, int32_t* zone) {
  int32_t geographic = -1, utmZone = -1, result = 0;
  if (code < 20137 || code > 32760) {
    result = 2;
  } else if (code <= 26692) {
    result = 3;
  } else {
    for (const UtmRange& r : kUtmCs)
      if (code >= r.first && code <= r.last) {
        geographic = r.geographicType;
        utmZone = r.south ? -(code - r.zoneBase) : code - r.zoneBase;
      }
    // A code in neither table, such as 29000, keeps result 0 with both outputs at -1, while 31000
    // falls in a foreign range and gives 3.
    if (geographic == -1)
      for (const CsRange& r : kForeignProjectedCs)
        if (code >= r.first && code <= r.last) result = 3;
  }
  // Outputs are written on failure too, and either pointer may be null.
  if (geographicType) *geographicType = geographic;
  if (zone) *zone = utmZone;
  return result;
}

}  // extern "C"
