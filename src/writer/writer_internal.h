// What the writer's pieces share: the write in progress, the process-wide writer settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

namespace vl {

// Source kinds of a write request.
enum SourceKind : int32_t {
  kSourceNone = 0,
  kSourceAppGeoref = 1,
  kSourceChartFile = 2,
  kSourceDescription = 3,
  kSourceRawTiles = 4
};

// What a description source brings to a write: the header built from it and what that needed open.
struct DescriptionState {
  VLDescriptionSource* source = nullptr;
  TIFF* image = nullptr;                // the source image, opened for reading
  VelmoraPrivHeaders* header = nullptr; // the chart header to attach
  uint32_t size = 0;
  bool owned = false;                   // freed with the state, when no descriptor file took it
  int32_t format = 8;
  std::vector<uint8_t> palette;         // the palette file's entries, R, G, B
  // Source image pixels per output pixel, across and down: ceil(source / output), 1 without an image.
  void scale_factors(const VLWriteRequest& request, uint32_t factors[2]) const;
  DescriptionState() = default;
  DescriptionState(const DescriptionState&) = delete;
  DescriptionState& operator=(const DescriptionState&) = delete;
  ~DescriptionState();
};

struct WriteJob {
  VLWriteRequest* request = nullptr;
  TIFF* out = nullptr;
  int32_t kind = kSourceNone;
  VLAppGeorefSource* app = nullptr;
  VLChartFileSource* chart = nullptr;
  std::shared_ptr<DescriptionState> description;
  int32_t format = 2;  // source format of the chart header
  const uint8_t* palette = nullptr;  // replaces the request's palette when set
  int32_t palette_layout = 0;
  bool palette_flag = false;
  bool tiled = false;
  int32_t jpeg_quality = 0;  // for the chart header; 0 leaves the source's
  // The open file whose tiles are copied or re-encoded, when the pixels are not in memory.
  TIFF* tile_source() const;
};

// The header SetupVelmoraHeader built, or null both for none and for its all-bits-set "malformed request".
inline VelmoraPrivHeaders* built_header(void* built) {
  return built == reinterpret_cast<void*>(~uintptr_t{0}) ? nullptr : static_cast<VelmoraPrivHeaders*>(built);
}

// The tiled layouts of the request's layout field.
inline bool tiled_layout(int32_t layout) { return layout == 1 || layout == 3 || layout == 5 || layout == 6; }

// Sets every tag of an output opened by the caller (WriteTIFHdr's steps after the open). False on failure;
// the output is then still open.
bool setup_output(WriteJob& job);
// The GeoTIFF georeference of kind 1 (step 9 of the header writer). False on failure.
bool write_app_georef(WriteJob& job);
// The same from a chart header's datum, projection and reference points (description sources), with the
// GeoTIFF values of the source image the header came from, when there is one.
bool write_header_georef(WriteJob& job, VelmoraPrivHeaders* header, TIFF* source_image);
// The chart kind a chart-file source is written as (and the palette it brings).
void choose_chart_file_format(WriteJob& job);
// The GeoTIFF values and chart header of a chart-file source, taken over as they stand.
bool take_over_chart_georef(WriteJob& job);
// Sets on the output every tag of the source's directory that a re-encode does not set or change itself (texts,
// resolution, GDAL's metadata and no-data value, tags libtiff does not know). False, with the tag in `failed`,
// when one cannot be set.
bool keep_source_tags(TIFF* out, TIFF* src, uint32_t& failed);
// The default palette of a chart header as 256 entries R, G, B, pad; false when the header has none, or one of
// black entries only.
bool chart_header_palette(VelmoraPrivHeaders* header, std::vector<uint8_t>& rgb_pad);

/// Whether the source's stored tiles are the output's as they stand: same codec and the same samples, bits and
/// planes per pixel, so that a tile can be copied without decoding it.
bool stored_tiles_fit(TIFF* src, TIFF* out);
// Makes the chart header of the output from a source's header: built from an attribute request, else
// a relocated copy; stamped with the chart kind, tiling, resolution and JPEG quality of this write.
// A non-empty extension replaces the header's file extension text. False (after the user was told) when
// there is no source header or no copy can be made.
bool attach_chart_header(WriteJob& job, const VLHeaderWrapper& source, const std::string& extension = {});

// Description sources: the output named for the chart kind written (before it is opened), the header
// built from the description, the palette file, and the header attached to the output. False on failure.
int32_t description_format(const VLDescriptionSource& source);
void name_description_output(VLWriteRequest& request);
bool build_description_header(WriteJob& job);
bool load_description_palette(WriteJob& job);
bool attach_description_header(WriteJob& job);

// Image writers: 0, or the recorded system error / -1 / -6463.
int32_t write_strips_from_memory(WriteJob& job);
int32_t write_tiles_from_memory(WriteJob& job);
// Tiles or strips of a source file, as stored (copied), decoded, converted to palette indices or assembled
// from blocks laid out otherwise.
int32_t write_from_source(WriteJob& job);

// The calling thread's file form and encoder settings (TIF_SetWriteOptions).
const VLWriteOptions& write_options();
// Whether any encoder setting is given: a re-encode then codes its tiles anew instead of copying them.
bool explicit_coding();
// What a re-encode cannot do with the pixels of the file's directory; empty when it can keep them.
std::string reencode_limitation(TIFF* tif);
// Whether the request's output is to be a BigTIFF.
bool wants_bigtiff(const VLWriteRequest& request);
// Sets the codec level and predictor the settings ask for on an output whose compression is set. False, with
// the last-error text saying why, when a setting does not suit the codec or the samples.
bool apply_encoder_settings(TIFF* out, const VLWriteRequest& request);

// The I/O callback, the rotation settings of TIF_Save, the export diagnostics record.
TIFFIOCallbackRoutine io_callback();
struct Rotation {
  bool on = false;
  double angle = 0.0;
};
Rotation& rotation_settings();

}  // namespace vl
