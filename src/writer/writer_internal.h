// What the writer's pieces share: the write in progress, the process-wide writer settings.
#pragma once

#include <cstdint>

#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

namespace vl {

// Source kinds of a write request.
enum SourceKind : int32_t { kSourceNone = 0, kSourceAppGeoref = 1, kSourceChartFile = 2, kSourceRawTiles = 4 };

struct WriteJob {
  VLWriteRequest* request = nullptr;
  TIFF* out = nullptr;
  int32_t kind = kSourceNone;
  VLAppGeorefSource* app = nullptr;
  VLChartFileSource* chart = nullptr;
  int32_t format = 2;  // source format of the chart header
  bool palette_flag = false;
  bool tiled = false;
};

// The tiled layouts of the request's layout field.
inline bool tiled_layout(int32_t layout) { return layout == 1 || layout == 3 || layout == 5 || layout == 6; }

// Sets every tag of an output opened by the caller (WriteTIFHdr's steps after the open). False on failure;
// the output is then still open.
bool setup_output(WriteJob& job);
// The GeoTIFF georeference of kind 1 (step 9 of the header writer). False on failure.
bool write_app_georef(WriteJob& job);
// The GeoTIFF values and chart header of a chart-file source, taken over as they stand.
bool take_over_chart_georef(WriteJob& job);

// Image writers: 0, or the recorded system error / -1 / -6463.
int32_t write_strips_from_memory(WriteJob& job);
int32_t write_tiles_from_memory(WriteJob& job);
int32_t write_tiles_from_source(WriteJob& job);

// The I/O callback, the rotation settings of TIF_Save, the export diagnostics record.
TIFFIOCallbackRoutine io_callback();
struct Rotation {
  bool on = false;
  double angle = 0.0;
};
Rotation& rotation_settings();

}  // namespace vl
