// The fields of a chart header, each as the JSON value of its type.
#include <tiff60vl/apps_json.h>
#include <tiff60vl/tiff60vl.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>

namespace vl {
namespace {

// Turns a chart header into one line of JSON. headerJson walks the field table, asks the library
// for the type of each field and reads the value with the getter for that type. Texts then pass
// through latin1ToUtf8, character codes through fourCharacterCode and the arrays of points through
// points. Texts and point arrays are read by pointer, so inside first checks them against the
// header's size, which the caller has to give correctly. A field that yields no value stays in the
// output as null.
struct FieldName {
  // Passed to the type query and to the getters. The order of the rows is also the order of the
  // keys in the output, since ordered_json keeps insertion order.
  VLField field;
  // Written out because the word breaks follow no single rule: VLF_DIBbits becomes dib_bits, but
  // VLF_ProjParam1 becomes proj_param1. Keys must be unique, as a second row with the same key
  // would overwrite the value of the first.
  const char* key;
};

// Field numbers and their JSON names, in the order of the field numbers; the unplaced and reserved
// numbers hold nothing and are left out.
constexpr FieldName kFields[] = {
    {VLF_Version, "version"},
    {VLF_VersionMinor, "version_minor"},
    {VLF_SrcFmt, "src_fmt"},
    {VLF_Width, "width"},
    {VLF_Height, "height"},
    {VLF_TileWidth, "tile_width"},
    {VLF_TileHeight, "tile_height"},
    {VLF_ChartScale, "chart_scale"},
    {VLF_ResX, "res_x"},
    {VLF_ResY, "res_y"},
    {VLF_AreaResX, "area_res_x"},
    {VLF_AreaResY, "area_res_y"},
    {VLF_MaxColors, "max_colors"},
    {VLF_ActualColors, "actual_colors"},
    {VLF_Palette, "palette"},
    {VLF_PaletteDAY, "palette_day"},
    {VLF_PaletteDSK, "palette_dsk"},
    {VLF_PaletteNGT, "palette_ngt"},
    {VLF_PaletteNGR, "palette_ngr"},
    {VLF_PalettePRG, "palette_prg"},
    {VLF_PalettePRC, "palette_prc"},
    {VLF_PaletteGRY, "palette_gry"},
    {VLF_Compression, "compression"},
    {VLF_DepthUnit, "depth_unit"},
    {VLF_DepthUnitName, "depth_unit_name"},
    {VLF_AltUnit, "alt_unit"},
    {VLF_AltUnitName, "alt_unit_name"},
    {VLF_DepthContourRange, "depth_contour_range"},
    {VLF_AltContourRange, "alt_contour_range"},
    {VLF_ChartType, "chart_type"},
    {VLF_SubType, "sub_type"},
    {VLF_ChartDataLink, "chart_data_link"},
    {VLF_ImageFormat, "image_format"},
    {VLF_Datum, "datum"},
    {VLF_DatumName, "datum_name"},
    {VLF_DatumShortName, "datum_short_name"},
    {VLF_SoundingDatum, "sounding_datum"},
    {VLF_VerticalDatumCode, "vertical_datum_code"},
    {VLF_Projection, "projection"},
    {VLF_ProjectionName, "projection_name"},
    {VLF_EllipseCode, "ellipse_code"},
    {VLF_UTMGrid, "utm_grid"},
    {VLF_PrimaryParallel, "primary_parallel"},
    {VLF_SecondParallel, "second_parallel"},
    {VLF_MidLat, "mid_lat"},
    {VLF_CentralMeridian, "central_meridian"},
    {VLF_ProjParam1, "proj_param1"},
    {VLF_ProjParam2, "proj_param2"},
    {VLF_ProjParam3, "proj_param3"},
    {VLF_ProjParam4, "proj_param4"},
    {VLF_ProjParam5, "proj_param5"},
    {VLF_ProjParam6, "proj_param6"},
    {VLF_StatePlane, "state_plane"},
    {VLF_StatePlaneCode, "state_plane_code"},
    {VLF_MagVar, "mag_var"},
    {VLF_DeclByYear, "decl_by_year"},
    {VLF_YrEst, "yr_est"},
    {VLF_NumNavBoundaries, "num_nav_boundaries"},
    {VLF_NavBoundaries, "nav_boundaries"},
    {VLF_LatInterval, "lat_interval"},
    {VLF_LonInterval, "lon_interval"},
    {VLF_PhaseShift, "phase_shift"},
    {VLF_LatDatumShift, "lat_datum_shift"},
    {VLF_LonDatumShift, "lon_datum_shift"},
    {VLF_OriginShift, "origin_shift"},
    {VLF_OriginShiftX, "origin_shift_x"},
    {VLF_OriginShiftY, "origin_shift_y"},
    {VLF_ChartName, "chart_name"},
    {VLF_ChartNumber, "chart_number"},
    {VLF_InsetQARPName, "inset_qarp_name"},
    {VLF_InsetNum, "inset_num"},
    {VLF_InsetString, "inset_string"},
    {VLF_NumInsets, "num_insets"},
    {VLF_FileName, "file_name"},
    {VLF_FileExt, "file_ext"},
    {VLF_Edition, "edition"},
    {VLF_EditionDate, "edition_date"},
    {VLF_LastChangeDate, "last_change_date"},
    {VLF_ClearedDate, "cleared_date"},
    {VLF_BaseDate, "base_date"},
    {VLF_ExpirationDate, "expiration_date"},
    {VLF_ScanDate, "scan_date"},
    {VLF_EditionNum, "edition_num"},
    {VLF_BaseVersion, "base_version"},
    {VLF_BaseVersionMajor, "base_version_major"},
    {VLF_BaseVersionMinor, "base_version_minor"},
    {VLF_UpdateVersion, "update_version"},
    {VLF_UpdateVersionMajor, "update_version_major"},
    {VLF_UpdateVersionMinor, "update_version_minor"},
    {VLF_BaseHeader, "base_header"},
    {VLF_ReleaseVersionNum, "release_version_num"},
    {VLF_Agency, "agency"},
    {VLF_AgencyName, "agency_name"},
    {VLF_Vendor, "vendor"},
    {VLF_CGDistrict, "cg_district"},
    {VLF_CDRegion, "cd_region"},
    {VLF_ChartAngle, "chart_angle"},
    {VLF_TextAngle, "text_angle"},
    {VLF_SrcVersion, "src_version"},
    {VLF_RefMode, "ref_mode"},
    {VLF_SrcFileVersion, "src_file_version"},
    {VLF_SrcFileVersionMajor, "src_file_version_major"},
    {VLF_SrcFileVersionMinor, "src_file_version_minor"},
    {VLF_UpdateText, "update_text"},
    {VLF_PatchInstaller, "patch_installer"},
    {VLF_Manufacturer, "manufacturer"},
    {VLF_EncryptKey, "encrypt_key"},
    {VLF_Privileges, "privileges"},
    {VLF_AgencyMgr, "agency_mgr"},
    {VLF_AgencyCount, "agency_count"},
    {VLF_AgencyList, "agency_list"},
    {VLF_AREMgr, "are_mgr"},
    {VLF_ARECount, "are_count"},
    {VLF_AREList, "are_list"},
    {VLF_NOTMgr, "not_mgr"},
    {VLF_NOTCount, "not_count"},
    {VLF_NOTList, "not_list"},
    {VLF_SpareMgr, "spare_mgr"},
    {VLF_SpareCount, "spare_count"},
    {VLF_SpareList, "spare_list"},
    {VLF_NOTEMgr, "note_mgr"},
    {VLF_NOTECount, "note_count"},
    {VLF_NOTEList, "note_list"},
    {VLF_LINKMgr, "link_mgr"},
    {VLF_LINKCount, "link_count"},
    {VLF_LINKList, "link_list"},
    {VLF_PatchRectMgr, "patch_rect_mgr"},
    {VLF_PatchRectCount, "patch_rect_count"},
    {VLF_PatchRectList, "patch_rect_list"},
    {VLF_PhotoPart, "photo_part"},
    {VLF_PhotoRefPoints, "photo_ref_points"},
    {VLF_PatchPolicy, "patch_policy"},
    {VLF_PatchdTileMgr, "patchd_tile_mgr"},
    {VLF_PatchdTileCount, "patchd_tile_count"},
    {VLF_PatchdTileMap, "patchd_tile_map"},
    {VLF_PatchdTileArraySlots, "patchd_tile_array_slots"},
    {VLF_PatchdTileList, "patchd_tile_list"},
    {VLF_ChartInfoCacheMgr, "chart_info_cache_mgr"},
    {VLF_ChartInfoCacheCount, "chart_info_cache_count"},
    {VLF_ChartInfoCacheList, "chart_info_cache_list"},
    {VLF_DatumIndex, "datum_index"},
    {VLF_StaticHdSize, "static_hd_size"},
    {VLF_PatchdHdSize, "patchd_hd_size"},
    {VLF_PatchdHdOff, "patchd_hd_off"},
    {VLF_WhiteValIndex, "white_val_index"},
    {VLF_JPEGQuality, "jpeg_quality"},
    {VLF_DIBbits, "dib_bits"},
    {VLF_DIBBounding, "dib_bounding"},
    {VLF_DisplayVersion, "display_version"},
    {VLF_StripPatchTable, "strip_patch_table"},
    {VLF_GeoStruct, "geo_struct"},
    {VLF_NumRefPoints, "num_ref_points"},
    {VLF_NumResiduals, "num_residuals"},
    {VLF_RefPoints, "ref_points"},
    {VLF_Residuals, "residuals"},
    {VLF_ExtendedInfo, "extended_info"},
    {VLF_XKind, "x_kind"},
    {VLF_XSize, "x_size"},
    {VLF_XColorCvtTableFile, "x_color_cvt_table_file"},
    {VLF_XBlock1, "x_block1"},
    {VLF_XBlock2, "x_block2"},
    {VLF_XBlock3, "x_block3"},
    {VLF_XBlock4, "x_block4"},
    {VLF_XFeatureName, "x_feature_name"},
    {VLF_XPhotographer, "x_photographer"},
    {VLF_XCaption, "x_caption"},
    {VLF_XPhotoYear, "x_photo_year"},
    {VLF_XFilmType, "x_film_type"},
    {VLF_XNumFeatureTypes, "x_num_feature_types"},
    {VLF_XFeatureTypes, "x_feature_types"},
    {VLF_XPhotoLast, "x_photo_last"},
    {VLF_PaletteEntryCount, "palette_entry_count"},
};

// Four doubles of 8 bytes each. It has to equal the size of the array that points copies into,
// because it is also the stride: record 2 starts at byte 64.
constexpr size_t kPointSize = 32;  // a reference point: latitude, longitude, row, column as doubles

// A whole number this small is exact in both float and double, so comparing with != is reliable
// here.
constexpr double kUnsetReal = -32767.0;

using json = nlohmann::ordered_json;

// True if the given number of bytes from p lies within the size bytes from base. The order of the
// tests matters: p must not precede base before the offset is cast to unsigned, and the offset
// must not exceed size before it is subtracted. Comparing with the room left avoids a sum that
// could wrap. With size 100 and offset 90, 10 bytes pass and 11 fail; an empty range exactly at
// the end passes.
bool inside(const void* base, uint32_t size, const void* p, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(base);
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= b && static_cast<size_t>(q - b) <= size && bytes <= size - static_cast<size_t>(q - b);
}

// Builds an array of point objects from a block and the field that counts its records. A missing
// block, an unreadable or negative count, or an array that does not fit gives null, while a count
// of zero gives an empty array.
json points(VelmoraPrivHeaders* h, uint32_t size, VLField list, VLField countField) {
  int32_t count = 0;
  const unsigned char* p = GetBytePtrVLField(h, list);
  // A negative count has to be refused before the cast to size_t below, which would turn -1 into a
  // huge number.
  if (p == nullptr || !GetIntegerVal(h, countField, count) || count < 0) return nullptr;
  // The whole array is checked before the first read, so the result is all points or none: 3
  // points need 96 bytes.
  if (!inside(h, size, p, kPointSize * static_cast<size_t>(count))) return nullptr;
  json out = json::array();
  for (int32_t i = 0; i < count; ++i) {
    double v[4];
    // Copied because a byte pointer promises no alignment for double. The bytes are taken in the
    // machine's own order.
    std::memcpy(v, p + kPointSize * static_cast<size_t>(i), sizeof v);
    // Row is stored before column, so y comes from v[2] and x from v[3]. Each inner pair begins
    // with a string, which makes the library build an object and not an array.
    out.push_back({{"lat", v[0]}, {"lon", v[1]}, {"x", v[3]}, {"y", v[2]}});
  }
  return out;
}

}  // namespace

// Latin-1 byte values equal their Unicode code points, so no table is needed and two bytes are the
// most a character takes. The byte 0xE9 becomes 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Where char is signed, 0xE9 would be negative, pass the test below and be copied unconverted.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Here c is at least 0x80, so the shift gives 2 or 3 and the lead byte is 0xC2 or 0xC3.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Reads the code from its high byte down: 0x41424344 gives ABCD and 0x41420000 gives AB. An empty
// result means that the value is no code, and headerJson then writes the number.
std::string fourCharacterCode(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto c = static_cast<unsigned char>((code >> shift) & 0xFF);
    // Zero bytes are skipped wherever they stand, so 0x41004200 also gives AB.
    if (c == 0) continue;
    // One byte outside printable ASCII rejects the whole code; spaces are kept.
    if (c < 0x20 || c > 0x7E) return std::string();
    text += static_cast<char>(c);
  }
  // A code has its letters in the high bytes; a small number is a number.
  return (code >> 24) != 0 ? text : std::string();
}

// The size counts the bytes that may be read from h and bounds the text and point reads. A null
// header gives an empty object.
std::string headerJson(VelmoraPrivHeaders* h, uint32_t size) {
  if (h == nullptr) return "{}";
  json out = json::object();
  for (const FieldName& f : kFields) {
    const int type = GetVLHeaderFieldType(f.field, h);
    if (type < 0) continue;  // not a field of this header's version
    // Stays null when a getter fails. A null thus means a field without a value, while a missing
    // key means that the header's version lacks the field.
    json value = nullptr;
    int32_t i = 0;
    double d = 0.0;
    switch (type) {
      case VLFT_ASCII:
      case VLFT_TEXT_REF: {
        const char* t = GetCharPtrVLField(h, f.field);
        // The marker is recognised by its address, not by its characters. At least one byte must
        // lie inside the header, and strnlen then stops at the header's end if no terminator comes
        // first: with size 1000 and a text at offset 990, at most 10 bytes are read.
        if (t != nullptr && t != GetVLUndefinedFieldMarker() && inside(h, size, t, 1))
          value = latin1ToUtf8(std::string_view(
              t, strnlen(t, size - static_cast<size_t>(reinterpret_cast<const uint8_t*>(t) -
                                                       reinterpret_cast<const uint8_t*>(h)))));
        break;
      }
      case VLFT_CHAR_CODE:
        if (GetIntegerVal(h, f.field, i)) {
          // The unsigned cast keeps the shifts free of sign bits; the fallback below writes the
          // signed number.
          const std::string code = fourCharacterCode(static_cast<uint32_t>(i));
          value = code.empty() ? json(i) : json(code);
        }
        break;
      // These four types share one getter. A NaN or infinity that passes the test is written as
      // null by the library, since JSON has no such numbers.
      case VLFT_FLOAT:
      case VLFT_DOUBLE:
      case VLFT_RATIONAL:
      case VLFT_SRATIONAL:
        // -32767 is the header's mark of a real it does not hold.
        if (GetRealVal(h, f.field, d) && d != kUnsetReal) value = d;
        break;
      case VLFT_BLOCK_REF:
        // Only these three blocks are expanded, each with its own count field. Any other block is
        // written as true when its pointer is not null, and its content is not read.
        if (f.field == VLF_RefPoints)
          value = points(h, size, VLF_RefPoints, VLF_NumRefPoints);
        else if (f.field == VLF_Residuals)
          value = points(h, size, VLF_Residuals, VLF_NumResiduals);
        else if (f.field == VLF_NavBoundaries)
          value = points(h, size, VLF_NavBoundaries, VLF_NumNavBoundaries);
        else if (GetBytePtrVLField(h, f.field) != nullptr)
          value = true;
        break;
      // Every type not named above is read as an integer, including any type number this switch
      // does not know.
      default:
        if (GetIntegerVal(h, f.field, i)) value = i;
        break;
    }
    out[f.key] = std::move(value);
  }
  // Every text went through latin1ToUtf8: nothing is left for the handler to replace.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace vl
