// GeoKeys that describe a CRS without an EPSG code of its own: user-defined projected and geographic keys.
#pragma once

#include <proj.h>

#include <cstdint>
#include <string>
#include <vector>

// Declared here without its header, which names GeoKeys as libgeotiff's headers do.
typedef struct GeoTIFFDataDesc GeoTIFFDataDesc;

namespace vl {

/// One GeoKey to write and its value: a SHORT code, DOUBLEs or a text. (Not the public GeoKeyValue, which
/// describes a key read back: one name for two types in one library would be two definitions of one class.)
struct GeoKeyToWrite {
  enum Kind : uint8_t { Short, Double, Ascii };
  uint16_t key = 0;
  Kind kind = Short;
  uint16_t code = 0;
  std::vector<double> doubles;
  std::string text;
};

/// The GeoKeys of a projected or two-dimensional geographic CRS (a bound CRS gives its datum shift to WGS 84
/// as GeogTOWGS84GeoKey): the parts PROJ names by an EPSG code by that code, the others user-defined
/// (32767) with their values, the projection by its coordinate transformation code and the parameter keys
/// the method table gives, lengths in the CRS's own unit and angles in degrees, at full precision. Read
/// from PROJ's objects, never from a text PROJ formats. False with the reason in `why` (a method without a
/// GeoTIFF coordinate transformation code, a parameter no GeoKey holds).
bool geoKeysFromCrs(PJ_CONTEXT* ctx, const PJ* crs, std::vector<GeoKeyToWrite>& keys, std::string& why);

/// The GeoKeys of an EPSG geographic CRS counted in another angular unit of EPSG's (a radian, a grad): its
/// datum by code and the CRS itself user-defined, since readers take the unit of the CRS's code over a unit
/// key beside it. False with the reason in `why` where PROJ knows either code not.
bool geographicKeysInUnit(PJ_CONTEXT* ctx, int geographicCode, int unitCode, std::vector<GeoKeyToWrite>& keys,
                          std::string& why);

/// Whether the reader takes these keys back (with its range checks): a save never writes keys its own reader
/// would refuse. False with the reader's reason in `why`.
bool keysReadBack(const std::vector<GeoKeyToWrite>& keys, std::string& why);

/// A GeoKey set holding exactly these keys, in ascending key order; null when memory runs out or a text
/// holds the '|' that ends a text in GeoAsciiParams. Release it with FreeGeoTIFFDataDesc.
GeoTIFFDataDesc* geoKeySetOf(std::vector<GeoKeyToWrite> keys);

}  // namespace vl
