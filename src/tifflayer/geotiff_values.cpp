// The GeoTIFF values of an open file's directory, gathered for the exact georeference.
#include "geotiff/exact_model.h"
#include "tifflayer/file_state.h"

namespace vl {

// Gathers pointers to a directory's GeoTIFF values, resolves them into a georeference model and
// keeps the outcome in the file's state. A query enters at exactModelOf, which on first use
// collects the values, resolves them and adds the image size. The values borrow the state's
// buffers rather than copy them, so they must not outlive a change to the directory record.
bool geotiffValuesOf(TIFF* file, GeoTIFFValues& values) {
  values = GeoTIFFValues{};
  TiffFileState* st = file_state(file);
  if (st == nullptr) return false;
  const TIFFChartDirExt& ext = st->ext;
  if (ext.GeoKeyDirectory != nullptr && ext.GeoKeyDirectoryLength >= 4) {
    values.keys = ext.GeoKeyDirectory;
    values.keyWords = ext.GeoKeyDirectoryLength;
  }
  // While the header is built, the record hides the two parameter tags from the builder; the CRS needs them.
  const bool hidden = st->hidden_doubles != nullptr || st->hidden_ascii != nullptr;
  // One hidden tag switches both pairs to the hidden fields, so a tag absent there reads as null
  // with count 0.
  values.doubles = hidden ? st->hidden_doubles : ext.GeoDoubleParams;
  values.doubleCount = hidden ? st->hidden_double_count : ext.NumGeoDoubleParams;
  values.ascii = hidden ? st->hidden_ascii : ext.GeoASCIIParams;
  values.asciiLength = hidden ? st->hidden_ascii_length : ext.GeoASCIIParamsLength;
  if (ext.TiePoints != nullptr && ext.NumTiePoints > 0) {
    values.tiePoints = ext.TiePoints;
    values.tieCount = ext.NumTiePoints;
  }
  if (ext.PixelScale[0] != 0.0 || ext.PixelScale[1] != 0.0) values.pixelScale = ext.PixelScale;
  if (st->has_read_transformation) values.transformation = st->read_transformation;
  return values.keys != nullptr;
}

bool resolveExactModelOf(TIFF* file, const GeoTIFFValues& values, ExactModel& model, std::string& why) {
  if (!resolveExactModel(values, model, why)) return false;
  // A missing size tag leaves its 0 in place, and that 0 reaches the model.
  uint32_t width = 0, length = 0;
  ::TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
  ::TIFFGetField(file, TIFFTAG_IMAGELENGTH, &length);
  setModelImage(model, width, length);
  return true;
}

const ExactModel* exactModelOf(TIFF* file, std::string& why) {
  TiffFileState* st = file_state(file);
  if (st == nullptr) {
    why = "the file was not opened by this library";
    return nullptr;
  }
  // Failure is remembered like success: later calls repeat the stored reason without resolving
  // again.
  if (!st->exact_resolved) {
    GeoTIFFValues values;
    auto model = std::make_shared<ExactModel>();
    if (!geotiffValuesOf(file, values)) {
      st->exact_why = "the file has no GeoKey directory";
    } else if (resolveExactModelOf(file, values, *model, st->exact_why)) {
      st->exact = std::move(model);
    }
    st->exact_resolved = true;
  }
  if (!st->exact) why = st->exact_why;
  // The state's shared pointer keeps ownership; callers get a borrowed pointer, or null with `why`
  // filled.
  return st->exact.get();
}

}  // namespace vl
