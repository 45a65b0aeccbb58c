// The CRS of a user-defined (or overridden) set of GeoKeys, as PROJJSON with EPSG method and parameter codes.
#pragma once

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiff.h>
#include <proj.h>

#include <optional>
#include <string>

namespace vl {

/// The PROJJSON of the CRS the GeoKeys define: the geographic CRS from the datum, ellipsoid, prime meridian
/// and angular unit keys (the EPSG one when the keys name it and change nothing of it), a projected CRS
/// from the coordinate transformation code and its parameter keys in the file's own units, at the keys'
/// full precision. `defn` is libgeotiff's normalised reading of the same keys (what EPSG codes in them
/// stand for). False with the key or parameter refused in `why`: a value out of any real range is refused
/// here, before PROJ sees it.
bool crsFromKeys(GTIF* gtif, const GTIFDefn& defn, PJ_CONTEXT* ctx, std::string& definition, std::string& why);

/// Whether an EPSG projected CRS named by the keys is changed by other keys beside it (its projection,
/// parameters, unit or geographic CRS), so that the CRS must be built from the keys.
bool keysOverrideProjectedCode(GTIF* gtif, const GTIFDefn& defn, PJ_CONTEXT* ctx);

/// A SHORT key's value; nothing when the key is absent or of another type.
std::optional<int> keyCode(GTIF* gtif, int key);

/// An ASCII key's text; empty when the key is absent or of another type.
std::string keyText(GTIF* gtif, int key);

}  // namespace vl
