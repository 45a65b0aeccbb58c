// Version-2 headers of aerial photos described by a USGS DOQ keyword header.
#include <tiff60vl/coords.h>
#include <tiff60vl/fileio.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/error_state.h"
#include "import/builders.h"
#include "import/doq_metadata.h"
#include "import/header_layout.h"
#include "import/palette_file.h"
#include "import/product_title.h"
#include "platform/capped_read.h"

namespace vl {
namespace {

constexpr const char* kModule = "SetupVelmoraHeaderFromMetaData";
constexpr int32_t kProjectionUTM = 101;

// The projected coordinate system code of a UTM zone on the DOQ's datum; 0 for a datum without one.
int32_t utmGridCode(const std::string& datum, int32_t zone) {
  // The zone is simply added to the base: zone 10 gives 26910 on NAD83, 26710 on NAD27 and 32610
  // on WGS84, the EPSG codes of the northern zones. The datum must be spelled exactly so, capitals
  // included.
  if (datum == "NAD83") return 26900 + zone;
  if (datum == "NAD27") return 26700 + zone;
  if (datum == "WGS84") return 32600 + zone;
  return 0;
}

// An unset date becomes an empty text. Parts are not zero-padded, as in 7/4/1998, and three ints
// of up to 11 characters with two slashes and the terminator need 36 bytes, which the buffer
// holds.
std::string dateText(const DoqDate& d) {
  if (!d.set()) return {};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%d/%d/%d", d.month, d.day, d.year);
  return buffer;
}

// A palette file is 256 lines of three numbers; a path at an endless source is read no further than this.
constexpr std::size_t kPaletteFileCap = 1u << 20;


}  // namespace

// Metadata, palette and title are read and the texts gathered before the block is allocated,
// because its size depends on them. Failures give null, except an overflowed layout, which gives
// the all-bits-set value, so a caller has to tell the two apart. The request may be null; it only
// receives the size.
void* buildFromMetaDataBytes(const uint8_t* bytes, size_t size, const char* paletteText, size_t paletteSize,
                             const char* imageFileName, const char* productTitle, VLHeaderWrapper* request) {
  DoqMetadata doq;
  std::string reason;
  if (!readDoqMetadata(bytes, size, doq, reason)) {
    // The reason is passed as an argument rather than as the format, so a percent sign in it is
    // not interpreted.
    setLastErrorText(kModule, "%s", reason.c_str());
    return nullptr;
  }
  std::array<uint8_t, 1024> palette{};
  // A negative result means failure; otherwise it is the number of colours, which later becomes
  // both the palette's count and ActualColors.
  const int32_t colours = readPaletteText(paletteText, paletteSize, palette, reason);
  if (colours < 0) {
    setLastErrorText(kModule, "palette file: %s", reason.c_str());
    return nullptr;
  }
  ProductTitle title;
  const bool recognised = productTitle != nullptr && recognizeProductTitle(productTitle, title);

  HeaderStringSet texts;
  // Only a null pointer falls back to the name in the metadata; an empty image file name is used
  // as it is.
  std::string path = imageFileName ? imageFileName : doq.fileName;
  std::string name, extension;
  ParseFileName(path, name, extension);
  const PaddedText fileName(name.c_str(), 80, 1);
  if (fileName.text == nullptr) return nullptr;
  // A quadrangle from a recognised product title takes precedence over the one in the metadata,
  // and serves as both chart name and inset name below.
  const std::string quadrangle = recognised && !title.quadrangle.empty() ? title.quadrangle : doq.quadrangle;
  const std::string edition = dateText(doq.production), scan = dateText(doq.sourceImage);
  const int32_t datum = GetVLDatumFromDatumText(doq.datum.c_str());
  const char* datumName = datum != 0 ? GetDisplayNameForDatumVal(datum) : nullptr;
  texts.ClearAll();
  texts.SetChars(VLS_FileName, fileName.text, fileName.size);
  texts.Set(VLS_FileExt, extension);
  texts.Set(VLS_ChartName, quadrangle);
  texts.Set(VLS_ChartNumber, name);
  texts.Set(VLS_InsetQARPName, quadrangle);
  texts.Set(VLS_InsetString, doq.quadrant);
  texts.Set(VLS_EditionDate, edition);
  texts.Set(VLS_ExpirationDate, "N/A");
  texts.Set(VLS_ScanDate, scan);
  texts.Set(VLS_AgencyName, doq.agency);
  texts.Set(VLS_Vendor, doq.producer);
  // Where the datum has no code or its code no display name, the header shows the metadata's own
  // wording.
  if (datumName != nullptr)
    texts.Set(VLS_DatumName, datumName);
  else
    texts.Set(VLS_DatumName, doq.datum);
  texts.Set(VLS_ProjectionName, GetDisplayNameForProjectionVal(kProjectionUTM));

  // The 12 points are 4 reference points, 4 residuals and 4 boundary corners. Placing more points
  // below means raising this number, or the layout overflows.
  HeaderLayout2 layout(kFixedAndPalette2 + texts.TotalSize() + 12 * sizeof(RefPoint) + kAlignmentSlack);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();
  h.SrcFmt = SRC_AERIAL_PHOTO;
  h.Width = doq.samples;
  h.Height = doq.lines;
  h.AreaResX = h.AreaResY = static_cast<float>(doq.resolution);
  // Without a scale from the title, the pixel size in metres times 10000 stands in: 1.0 gives
  // 10000 and 2.5 gives 25000.
  const double scale = recognised && title.scale > 0 ? title.scale : std::trunc(doq.resolution * 10000.0);
  // The range is tested on the double because converting an out-of-range value to int32_t is
  // undefined. Anything outside it, NaN included, becomes 0.
  h.ChartScale = scale >= 1.0 && scale <= 2147483647.0 ? static_cast<int32_t>(scale) : 0;
  h.MaxColors = 256;
  h.ActualColors = static_cast<int16_t>(colours);
  h.Datum = static_cast<uint32_t>(datum);
  h.Projection = kProjectionUTM;
  h.UTMGrid = static_cast<uint32_t>(utmGridCode(doq.datum, doq.zone));
  h.Agency = static_cast<uint32_t>(GetAgencyValFromText(doq.agency.c_str()));
  h.ChartDataLink = 1;
  h.ImageFormat = 1;
  layout.align(8);
  layout.placePalette(palette.data(), static_cast<int16_t>(colours));
  layout.placeTexts(texts);

  // The quad corners tie the image to the bounds: pixel positions from the corner coordinates, taken
  // from the centre of the first pixel (XY_ORIGIN) in pixels of the stated resolution.
  const std::array<std::array<double, 2>, 4> latLon = {
      {{doq.north, doq.west}, {doq.north, doq.east}, {doq.south, doq.east}, {doq.south, doq.west}}};
  std::array<RefPoint, 4> refs{};
  // The order of latLon must match that of doq.corners: north-west, north-east, south-east,
  // south-west. Y is subtracted the other way round because northings grow upwards and image lines
  // downwards. With resolution 2, a corner 100 east and 50 south of the origin lands at X 50, Y
  // 25.
  for (size_t i = 0; i < 4; ++i) {
    refs[i].Lat = latLon[i][0];
    refs[i].Lon = latLon[i][1];
    refs[i].X = (doq.corners[i][0] - doq.originX) / doq.resolution;
    refs[i].Y = (doq.originY - doq.corners[i][1]) / doq.resolution;
  }
  // The texts can end at any byte, and the points hold doubles, so the end is aligned again.
  layout.align(8);
  RefPoint* refPoints = layout.placePoints(VLF_RefPoints, refs.data(), refs.size());
  RefPoint* residuals = layout.placePoints(VLF_Residuals, nullptr, refs.size());
  RefPoint* bounds = layout.placePoints(VLF_NavBoundaries, nullptr, 4);
  // This check has to precede the fit and the corner loop, which write through the pointers just
  // obtained.
  if (layout.overflowed()) return malformedRequest();
  h.NumRefPoints = h.NumResiduals = 4;
  h.NumNavBoundaries = 4;
  // The fit needs the reference points in place and must run before the corner loop, which reads
  // GeoStruct. The two zero phase words are repeated there; both calls have to use the same phase.
  TIFFTransformCoefficients(4, refPoints, residuals, &h.GeoStruct, 0, 0, 1, 2, 2, h.ChartScale);
  // Corners are the centres of the outermost pixels, so 6000 samples end at 5999. They run down
  // the left side first, unlike the quad corners above, and RefPoint takes Y before X.
  const double w = doq.samples - 1.0, l = doq.lines - 1.0;
  const std::array<std::array<double, 2>, 4> corners = {{{0.0, 0.0}, {0.0, l}, {w, l}, {w, 0.0}}};
  for (size_t i = 0; i < 4; ++i) {
    bounds[i] = RefPoint{0.0, 0.0, corners[i][1], corners[i][0]};
    TIFFXYToLatLon(&bounds[i], &h.GeoStruct, 0, 0);
  }
  // The size reported is the part laid out, not the larger block allocated. A failed build leaves
  // the request's size untouched.
  if (request != nullptr) request->Size = static_cast<uint32_t>(layout.used());
  return layout.release();
}

void* buildFromMetaData(VLHeaderWrapper* request) {
  const auto* source = request ? static_cast<const VLMetadataSource*>(request->Aux) : nullptr;
  if (source == nullptr || source->Metadata == nullptr) return nullptr;
  std::string paletteText;
  // The palette is read before the metadata is touched, so a missing or oversized palette file
  // ends the build with its own message.
  switch (readFileCapped(source->PaletteFile, kPaletteFileCap, paletteText)) {
    case CappedRead::Read:
      break;
    case CappedRead::TooLarge:
      setLastErrorText(kModule, "%s: more than %zu bytes, the most a palette file may hold", source->PaletteFile,
                       kPaletteFileCap);
      return nullptr;
    case CappedRead::Failed:
      setLastErrorText(kModule, "%s", "Can't open palette file! Aborting");
      return nullptr;
  }
  size_t size = 0;
  const uint8_t* bytes = source->Metadata->GetMappedAddr(size);
  return buildFromMetaDataBytes(bytes, size, paletteText.data(), paletteText.size(), source->ImageFileName,
                                source->ProductTitle, request);
}

}  // namespace vl
