// The chart record of a directory: defaults, release, and the values of the added tags as they are set.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tifflayer/compression_tables.h"
#include "tifflayer/display_view.h"
#include "tifflayer/file_state.h"
#include "tifflayer/layer_errors.h"
#include "tifflayer/layer_memory.h"
#include "tifflayer/layer_seams.h"
#include "tifflayer/raw_directory.h"

#include <tiff60vl/geotiff.h>

namespace vl {
namespace {

// Copies size bytes into a new layer_alloc block; align is the block's alignment in bytes. The
// result is null when the allocation fails, so callers test it before they store the count that
// goes with it.
template <typename T>
T* copy_block(const void* values, size_t size, int align) {
  auto* block = static_cast<T*>(layer_alloc(size, align));
  if (block != nullptr && size != 0) std::memcpy(block, values, size);
  return block;
}

// Takes the pointer by reference and nulls it, because null is how the rest of this code
// recognises an empty slot: store_tie_points and set_var_field fill a slot only while it is null.
template <typename T>
void release(T*& block) {
  layer_free(block);
  block = nullptr;
}

// GeographicTypeGeoKey and the code for WGS 84 it is forced to when it leads a key directory being set.
constexpr uint16_t kGeographicTypeKey = 2048;
constexpr uint16_t kWgs84 = 4326;

// Changes the caller's own array in place. Word 3 of a key directory is its number of keys, and
// key i occupies the four words from 4 * i, its value last. Only the first three keys are looked
// at: with keys[3] = 5, n is 3 and words 4, 8 and 12 are compared; a match at word 8 puts 4326
// into word 11.
void force_wgs84_geographic_type(uint16_t* keys) {
  if (keys == nullptr) return;
  const unsigned n = keys[3] < 3 ? keys[3] : 3;
  for (unsigned i = 1; i <= n; ++i)
    if (keys[4 * i] == kGeographicTypeKey) keys[4 * i + 3] = kWgs84;
}

// Tie points just read: the first array read stays.
void store_tie_points(TIFFChartDirExt& ext, uint32_t count, const double* values) {
  // A second array is ignored rather than replacing the first, so a block already handed out
  // through the record stays valid.
  if (ext.TiePoints != nullptr) return;
  auto* tie = copy_block<double>(values, static_cast<size_t>(count) * 8, 8);
  if (tie == nullptr) return;
  ext.TiePoints = tie;
  // The file counts doubles, the record counts points of six doubles each: 12 values give 2 tie
  // points.
  ext.NumTiePoints = static_cast<int32_t>(count / 6);
}

// Turns the stored bytes into the header the record owns, with the file's size as a further input
// to the check. A header already present wins and counts as success. Both libtiff's field set and
// finish_directory_read come through here.
int store_chart_header(TiffFileState& st, uint32_t count, const uint8_t* bytes) {
  TIFFChartDirExt& ext = st.ext;
  if (ext.Header.Header != nullptr) return 1;
  void* header = chart_header_from_stored(bytes, count, file_size(st));
  if (header == nullptr) {
    TIFFErrorExtR(st.tif, "TIFFReadDirectory", "Stored chart header of %u bytes in \"VELMORA Header\" is not valid",
                  count);
    // Remembered in the state as well as returned, so that finish_directory_read still fails the
    // directory if the result of the field set is not acted on.
    st.header_refused = true;
    return 0;
  }
  // Starting from an empty wrapper also drops the Input pointers of an earlier use. The header
  // block now belongs to the record, and free_chart_dir_ext releases it.
  ext.Header = VLHeaderWrapper{};
  ext.Header.Size = count;
  ext.Header.Header = static_cast<VelmoraPrivHeaders*>(header);
  ext.Header.Aux = st.tif;
  return 1;
}

// Another tag extender of the process (a GeoTIFF library loaded beside us) may have defined a
// GeoTIFF tag before ours, with a count passed beside the values; libtiff then reads and writes the
// tag by that definition, so the count is taken and given whenever the definition in force has one.
bool passes_count(TIFF* tif, uint32_t tag) {
  const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
  return field != nullptr && TIFFFieldPassCount(field) != 0;
}

// parent_set takes a va_list, so this builds one from plain arguments. Nothing converts the
// arguments on the way: their types and order must be exactly what the tag's definition reads,
// which is why counts are passed as unsigned 32-bit values such as 3u.
int call_parent_set(TiffFileState& st, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  const int ok = st.parent_set(st.tif, tag, ap);
  va_end(ap);
  return ok;
}

// The record's values of the three tags whose values are complete when they are set, handed to libtiff.
void hand_pixel_scale(TiffFileState& st) {
  if (passes_count(st.tif, TIFFTAG_VL_MODELPIXELSCALE))
    call_parent_set(st, TIFFTAG_VL_MODELPIXELSCALE, 3u, st.ext.PixelScale);
  else
    call_parent_set(st, TIFFTAG_VL_MODELPIXELSCALE, st.ext.PixelScale);
}

void hand_transformation(TiffFileState& st) {
  if (passes_count(st.tif, TIFFTAG_VL_MODELTRANSFORMATION))
    call_parent_set(st, TIFFTAG_VL_MODELTRANSFORMATION, 16u, st.ext.ModelTransformation);
  else
    call_parent_set(st, TIFFTAG_VL_MODELTRANSFORMATION, st.ext.ModelTransformation);
}

// libtiff's count is in doubles, so 2 points are handed over as 12. With no points nothing is
// handed over, and libtiff keeps whatever it held for the tag.
void hand_tie_points(TiffFileState& st) {
  if (st.ext.TiePoints != nullptr && st.ext.NumTiePoints > 0)
    call_parent_set(st, TIFFTAG_VL_MODELTIEPOINT, static_cast<uint32_t>(st.ext.NumTiePoints) * 6u, st.ext.TiePoints);
}

// The stored form of the record's header as it is now (the layer's directory write stores it anew).
void hand_chart_header(TiffFileState& st) {
  // The stored form is a temporary block, released right after the call; this relies on libtiff
  // copying array values while the field is set. push_added_tags instead passes its block on to
  // its caller.
  if (st.ext.Header.Header == nullptr) return;
  uint32_t length = 0;
  void* stored = chart_header_to_stored(st.ext.Header, &length);
  if (stored != nullptr) call_parent_set(st, TIFFTAG_VL_CHARTHEADER, length, stored);
  release_chart_block(stored);
}

// Field set of an added tag by a caller: the value goes into the record, the tag is marked for writing. In a
// file open for update, a value complete in itself also goes to libtiff at once, as a plain field set does,
// so that libtiff's own rewrite of the directory (TIFFRewriteDirectory, its flush) writes it too.
int caller_set(TiffFileState& st, uint32_t tag, va_list ap) {
  TIFFChartDirExt& ext = st.ext;
  switch (tag) {
    case TIFFTAG_VL_MODELPIXELSCALE: {
      const double* scale = va_arg(ap, const double*);
      // A null pointer leaves the record's scale alone but still marks the tag, so a caller who
      // filled the record through TIFFGetChartDirExt can mark it for writing this way.
      if (scale != nullptr) std::memcpy(ext.PixelScale, scale, sizeof ext.PixelScale);
      st.marks |= kBitPixelScale;
      if (st.update) hand_pixel_scale(st);
      return 1;
    }
    case TIFFTAG_VL_MODELTIEPOINT: {
      // A caller passes one pointer to a point set here, not the count and array that libtiff
      // passes for the same tag in read_set.
      const auto* set = va_arg(ap, const GeoTIFFRefPtSet*);
      if (set != nullptr && set->kind == VL_REFPTS_GEOTIFF && set->count > 0 && set->points != nullptr) {
        // Each point is six doubles, 48 bytes. The copy is made before the old array is released,
        // so the points may come from the record itself, and a failed allocation keeps the old
        // points.
        auto* tie = copy_block<double>(set->points, static_cast<size_t>(set->count) * 48, 8);
        if (tie != nullptr) {
          release(ext.TiePoints);
          ext.TiePoints = tie;
          ext.NumTiePoints = set->count;
          if (st.update) hand_tie_points(st);
        }
      } else if (set != nullptr && set->kind == VL_REFPTS_CHART && set->file != nullptr) {
        // Chart points are converted into the record of the file named in the set, which need not
        // be st; the mark below is still put on st.
        TiffFileState* target = file_state(static_cast<TIFF*>(set->file));
        if (target != nullptr)
          chart_points_to_tie_points(target->ext, static_cast<const double*>(set->points), set->count);
      }
      st.marks |= kBitTiePoint;
      return 1;
    }
    case TIFFTAG_VL_MODELTRANSFORMATION: {
      const double* m = va_arg(ap, const double*);
      if (m != nullptr) std::memcpy(ext.ModelTransformation, m, sizeof ext.ModelTransformation);
      st.marks |= kBitTransformation;
      if (st.update) hand_transformation(st);
      return 1;
    }
    case TIFFTAG_VL_GEOKEYDIRECTORY:
      // The array is only adjusted, not stored. What gets written comes from the record's
      // GeoKeyDirectory or GeoKeySet when push_added_tags runs; the two parameter tags below
      // likewise only set a mark, and their values come from GeoKeySet.
      force_wgs84_geographic_type(va_arg(ap, uint16_t*));
      st.marks |= kBitKeyDirectory;
      return 1;
    case TIFFTAG_VL_GEODOUBLEPARAMS:
      st.marks |= kBitDoubleParams;
      return 1;
    case TIFFTAG_VL_GEOASCIIPARAMS:
      st.marks |= kBitAsciiParams;
      return 1;
    case TIFFTAG_VL_CHARTHEADER:
      // The argument is not read: the header must already be in the record, and it is the record's
      // header that is converted to its stored form.
      st.marks |= kBitChartHeader;
      if (st.update) hand_chart_header(st);
      return 1;
    default:
      return 0;
  }
}

// Field set by libtiff while it reads a directory: the values land in the record only.
int read_set(TiffFileState& st, uint32_t tag, va_list ap) {
  TIFFChartDirExt& ext = st.ext;
  switch (tag) {
    case TIFFTAG_VL_MODELPIXELSCALE: {
      // The chart tag outranks the GeoTIFF tags as the header's source whatever order the entries
      // arrive in, so a source already set to the chart tag is never lowered.
      if (ext.HeaderSource != VL_HDRSRC_CHART_TAG) ext.HeaderSource = VL_HDRSRC_GENERIC_GEO;
      // The count may be taken from the list only when the definition in force passes one;
      // otherwise this would consume the pointer that follows.
      const uint32_t count = passes_count(st.tif, tag) ? va_arg(ap, uint32_t) : 3;
      const double* scale = va_arg(ap, const double*);
      return set_var_field(st, tag, count, scale);
    }
    case TIFFTAG_VL_MODELTIEPOINT:
      if (ext.HeaderSource != VL_HDRSRC_CHART_TAG) ext.HeaderSource = VL_HDRSRC_GENERIC_GEO;
      // Tie points arrive as count and array like the tags below; only the note of the header's
      // source is extra.
      [[fallthrough]];
    case TIFFTAG_VL_GEOKEYDIRECTORY:
    case TIFFTAG_VL_GEODOUBLEPARAMS:
    case TIFFTAG_VL_CHARTHEADER: {
      if (tag == TIFFTAG_VL_CHARTHEADER) ext.HeaderSource = VL_HDRSRC_CHART_TAG;
      const uint32_t count = va_arg(ap, uint32_t);
      const void* values = va_arg(ap, const void*);
      return set_var_field(st, tag, count, values);
    }
    case TIFFTAG_VL_GEOASCIIPARAMS: {
      const char* text = va_arg(ap, const char*);
      // No count comes with this tag, so the length is measured, without the terminator. A null
      // text gives a null value, which set_var_field accepts and ignores.
      return set_var_field(st, tag, text != nullptr ? static_cast<uint32_t>(std::strlen(text)) : 0, text);
    }
    case TIFFTAG_VL_MODELTRANSFORMATION: {
      // Kept apart from the record's matrix, which is what a caller sets for writing.
      const double* m = va_arg(ap, const double*);
      if (m != nullptr && !st.has_read_transformation) {
        std::memcpy(st.read_transformation, m, sizeof st.read_transformation);
        st.has_read_transformation = true;
      }
      if (ext.HeaderSource != VL_HDRSRC_CHART_TAG) ext.HeaderSource = VL_HDRSRC_GENERIC_GEO;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

bool is_added_tag(uint32_t tag) {
  switch (tag) {
    case TIFFTAG_VL_MODELPIXELSCALE:
    case TIFFTAG_VL_MODELTIEPOINT:
    case TIFFTAG_VL_MODELTRANSFORMATION:
    case TIFFTAG_VL_GEOKEYDIRECTORY:
    case TIFFTAG_VL_GEODOUBLEPARAMS:
    case TIFFTAG_VL_GEOASCIIPARAMS:
    case TIFFTAG_VL_CHARTHEADER:
      return true;
    default:
      return false;
  }
}

// Stores one tag's values in the record, for read_set and for TIFFSetVarField alike. Values are
// copied, so the caller keeps its buffer. The pixel scale is overwritten on each call, while the
// arrays and the header keep their first value. No mark is set here, so a value stored this way is
// not thereby scheduled for writing.
int set_var_field(TiffFileState& st, uint32_t tag, uint32_t count, const void* values) {
  TIFFChartDirExt& ext = st.ext;
  switch (tag) {
    case TIFFTAG_VL_MODELPIXELSCALE:
      // At most three doubles fit: a count of 5 copies 24 bytes, and a count of 2 copies 16 and
      // leaves the third value as it was.
      if (values != nullptr) std::memcpy(ext.PixelScale, values, 8 * (count < 3 ? count : 3));
      return 1;
    case TIFFTAG_VL_MODELTIEPOINT:
      if (values != nullptr && count > 0) store_tie_points(ext, count, static_cast<const double*>(values));
      return 1;
    case TIFFTAG_VL_GEOKEYDIRECTORY:
      // count is in 16-bit words. Unlike the other arrays, an empty key directory is reported as a
      // failure.
      if (count == 0 || values == nullptr) return 0;
      if (ext.GeoKeyDirectory == nullptr) {
        ext.GeoKeyDirectory = copy_block<uint16_t>(values, static_cast<size_t>(count) * 2, 2);
        // The length is set only together with the block, so a failed allocation does not leave a
        // length that describes a null pointer.
        if (ext.GeoKeyDirectory != nullptr) ext.GeoKeyDirectoryLength = count;
      }
      return 1;
    case TIFFTAG_VL_GEODOUBLEPARAMS:
      if (values != nullptr && count > 0 && ext.GeoDoubleParams == nullptr) {
        ext.GeoDoubleParams = copy_block<double>(values, static_cast<size_t>(count) * 8, 8);
        if (ext.GeoDoubleParams != nullptr) ext.NumGeoDoubleParams = count;
      }
      return 1;
    case TIFFTAG_VL_GEOASCIIPARAMS:
      if (values != nullptr && ext.GeoASCIIParams == nullptr) {
        ext.GeoASCIIParams = static_cast<char*>(layer_alloc(static_cast<size_t>(count) + 1, 1));
        if (ext.GeoASCIIParams != nullptr) {
          std::memcpy(ext.GeoASCIIParams, values, count);
          ext.GeoASCIIParamsLength = count;
        }
      }
      return 1;
    case TIFFTAG_VL_CHARTHEADER:
      return store_chart_header(st, count, static_cast<const uint8_t*>(values));
    default:
      return ::TIFFSetField(st.tif, tag, values);
  }
}

// Resets the state for a new directory. Pointers are overwritten, not freed, so blocks the record
// owns must first go through free_chart_dir_ext. Clearing header_refused and
// has_read_transformation matters as much as the record: otherwise one directory's bad header
// would fail the next, and its matrix would keep the next one's from being stored.
void default_chart_dir_ext(TiffFileState& st) {
  st.ext = TIFFChartDirExt{};
  st.ext.HeaderSource = VL_HDRSRC_GENERIC;
  st.ext.DisplayMode = -1;
  st.ext.GeoAttribs.projection = -1;
  st.ext.GeoAttribs.datum = -1;
  for (double& p : st.ext.GeoAttribs.params) p = -1.0;
  st.ext.Header.Aux = st.tif;
  st.marks = 0;
  st.header_refused = false;
  st.synthesis_points = GeoTIFFRefPtSet{};
  st.has_read_transformation = false;
  st.hidden_doubles = nullptr;
  st.hidden_double_count = 0;
  st.hidden_ascii = nullptr;
  st.hidden_ascii_length = 0;
  st.exact_resolved = false;
  st.exact.reset();
  st.exact_why.clear();
}

void free_chart_dir_ext(TiffFileState& st) {
  TIFFChartDirExt& ext = st.ext;
  if (ext.Copyright != nullptr) _TIFFfree(ext.Copyright);
  ext.Copyright = nullptr;
  release_display_view(ext);
  release_chart_block(ext.Header.Header);
  ext.Header = VLHeaderWrapper{};
  release(ext.TiePoints);
  ext.NumTiePoints = 0;
  release(ext.GeoDoubleParams);
  release(ext.GeoASCIIParams);
  release(ext.GeoKeyDirectory);
  FreeGeoTIFFDataDesc(ext.GeoKeySet);
  ext.GeoKeySet = nullptr;
}

int layer_vsetfield(TIFF* tif, uint32_t tag, va_list ap) {
  TiffFileState* st = file_state(tif);
  if (st == nullptr || st->parent_set == nullptr) return 0;
  if (tag == TIFFTAG_COMPRESSION) {
    va_list probe;
    // Reading an argument uses it up, so the value is looked at through a copy and parent_set
    // still gets the list from its start.
    va_copy(probe, ap);
    const int code = va_arg(probe, int);
    va_end(probe);
    if (!scheme_selectable(tif, code)) return 0;
    return st->parent_set(tif, tag, ap);
  }
  // The text is kept twice: a copy in the record, which layer_vgetfield returns, and libtiff's
  // own, set by parent_set below.
  if (tag == TIFFTAG_VL_COPYRIGHT) {
    va_list probe;
    va_copy(probe, ap);
    const char* text = va_arg(probe, const char*);
    va_end(probe);
    if (st->ext.Copyright != nullptr) _TIFFfree(st->ext.Copyright);
    st->ext.Copyright = nullptr;
    if (text != nullptr) {
      const size_t n = std::strlen(text) + 1;
      st->ext.Copyright = static_cast<char*>(_TIFFmalloc(static_cast<tmsize_t>(n)));
      if (st->ext.Copyright != nullptr) std::memcpy(st->ext.Copyright, text, n);
    }
    st->marks |= kBitCopyright;
    return st->parent_set(tif, tag, ap);
  }
  if (is_added_tag(tag)) {
    // reading tells the two kinds of caller apart, and the choice matters beyond marking: for tie
    // points a caller passes a pointer to a point set while libtiff passes a count and an array,
    // so the wrong branch would misread the argument list.
    if (st->reading == 0) return caller_set(*st, tag, ap);
    if (!st->update) return read_set(*st, tag, ap);
    // A directory read for update keeps its values in libtiff's store too, as every other tag's are, so
    // that whichever call rewrites it writes them back; what a caller sets afterwards replaces them.
    va_list kept;
    // Copied before read_set, which uses up the original list.
    va_copy(kept, ap);
    const int ok = read_set(*st, tag, ap);
    // Only accepted values reach libtiff's store, so a refused chart header is not put there.
    if (ok) st->parent_set(tif, tag, kept);
    va_end(kept);
    return ok;
  }
  return st->parent_set(tif, tag, ap);
}

int layer_vgetfield(TIFF* tif, uint32_t tag, va_list ap) {
  TiffFileState* st = file_state(tif);
  if (st == nullptr || st->parent_get == nullptr) return 0;
  if (tag == TIFFTAG_VL_COPYRIGHT) {
    if (!(st->marks & kBitCopyright) || st->ext.Copyright == nullptr) return 0;
    *va_arg(ap, char**) = st->ext.Copyright;
    return 1;
  }
  if (tag == TIFFTAG_VL_CHARTHEADER) {
    if (!(st->marks & kBitChartHeader) || st->ext.Header.Header == nullptr) return 0;
    uint16_t version = 0;
    // A get of the chart header yields only its version, the first two bytes of the header, not
    // the header itself.
    std::memcpy(&version, st->ext.Header.Header, sizeof version);
    *va_arg(ap, uint16_t*) = version;
    return 1;
  }
  // These tags read as absent even when the record holds them; their values are reached through
  // TIFFGetChartDirExt.
  if (is_added_tag(tag)) return 0;
  return st->parent_get(tif, tag, ap);
}

// Completes the record once libtiff has stored a directory's tags: it settles where the header
// comes from, fetches or synthesizes it, and then sets up the display view. A result of 0 means
// the directory cannot be used.
int finish_directory_read(TiffFileState& st) {
  TIFFChartDirExt& ext = st.ext;
  if (st.header_refused) return 0;
  // The raw entries are scanned because the field sets alone do not show everything: an entry that
  // libtiff dropped never reached read_set.
  const RawDirectoryFacts facts = scan_current_directory(st);
  if (facts.has_chart_header) {
    ext.HeaderSource = VL_HDRSRC_CHART_TAG;
    // libtiff drops an entry of a type it cannot turn into bytes; the header is read from the entry itself.
    if (ext.Header.Header == nullptr) {
      std::vector<uint8_t> bytes;
      if (!fetch_entry_bytes(st, facts.chart_header_entry, bytes)) {
        TIFFErrorExtR(st.tif, "TIFFReadDirectory", "Error fetching data for field \"%s\"", "VELMORA Header");
        return 0;
      }
      if (!store_chart_header(st, static_cast<uint32_t>(bytes.size()), bytes.data())) return 0;
    }
  } else if (facts.has_geotiff_position && ext.HeaderSource != VL_HDRSRC_CHART_TAG) {
    ext.HeaderSource = VL_HDRSRC_GENERIC_GEO;
  }

  // A header is synthesized only for a file positioned by GeoTIFF tags that has a key directory
  // and no header of its own.
  if (ext.HeaderSource == VL_HDRSRC_GENERIC_GEO && ext.Header.Header == nullptr && ext.GeoKeyDirectory != nullptr) {
    if (ext.TiePoints != nullptr) {
      // The set borrows the record's tie point array. It lives in the state rather than on the
      // stack because Input[1] still points to it after this function returns.
      st.synthesis_points = GeoTIFFRefPtSet{VL_REFPTS_GEOTIFF, ext.NumTiePoints, ext.TiePoints, nullptr};
      ext.Header.Input[1] = &st.synthesis_points;
    }
    // The header is built at the key-directory entry, before the higher GeoTIFF tags are stored.
    double* doubles = ext.GeoDoubleParams;
    char* ascii = ext.GeoASCIIParams;
    const uint32_t n_doubles = ext.NumGeoDoubleParams;
    const uint32_t n_ascii = ext.GeoASCIIParamsLength;
    ext.GeoDoubleParams = nullptr;
    ext.GeoASCIIParams = nullptr;
    ext.NumGeoDoubleParams = 0;
    ext.GeoASCIIParamsLength = 0;
    // While the header is built the parameters are out of the record but remain reachable through
    // the state's hidden fields, which are emptied again straight afterwards.
    st.hidden_doubles = doubles;
    st.hidden_double_count = n_doubles;
    st.hidden_ascii = ascii;
    st.hidden_ascii_length = n_ascii;
    ext.Header.Aux = st.tif;
    ext.Header.Input[0] = ext.GeoKeyDirectory;
    void* header = synthesize_chart_header(ext.Header);
    ext.Header.Input[0] = nullptr;
    st.hidden_doubles = nullptr;
    st.hidden_double_count = 0;
    st.hidden_ascii = nullptr;
    st.hidden_ascii_length = 0;
    // The result is adopted only if the synthesis did not already leave a header in the wrapper.
    if (header != nullptr && ext.Header.Header == nullptr) ext.Header.Header = static_cast<VelmoraPrivHeaders*>(header);
    // Put back whether or not a header was made; the record owns these blocks, and
    // free_chart_dir_ext finds them only through these pointers.
    ext.GeoDoubleParams = doubles;
    ext.GeoASCIIParams = ascii;
    ext.NumGeoDoubleParams = n_doubles;
    ext.GeoASCIIParamsLength = n_ascii;
    // Only what the key count claims is kept, and never more than was read.
    if (ext.GeoKeyDirectoryLength >= 4) {
      // The four-word heading counts as one more key: 3 keys claim 4 * (3 + 1) = 16 words. With 20
      // words read the length becomes 16; with 12 read it stays 12. The test for 4 words above is
      // what allows word 3 to be read.
      const uint32_t claimed = 4u * (static_cast<uint32_t>(ext.GeoKeyDirectory[3]) + 1u);
      if (claimed < ext.GeoKeyDirectoryLength) ext.GeoKeyDirectoryLength = claimed;
    }
  }
  // Comes last, when the header and its source are settled, and its result becomes the result of
  // the whole read.
  return setup_display_view(st);
}

namespace {

// The key directory of a GeoKey set, in a buffer the directory record owns.
uint16_t* key_directory_of(const GeoTIFFDataDesc* set, uint32_t* words) {
  // The array comes from malloc and is freed with std::free below, while the record's arrays are
  // released with layer_free; hence the copy into a layer_alloc block. words is set only on
  // success.
  uint16_t* array = GetGeoKeyDirFromAttribs(set);
  if (array == nullptr) return nullptr;
  const uint32_t n = 4u * (static_cast<uint32_t>(array[3]) + 1u);
  auto* copy = static_cast<uint16_t*>(layer_alloc(n * sizeof(uint16_t), 2));
  if (copy != nullptr) {
    std::memcpy(copy, array, n * sizeof(uint16_t));
    *words = n;
  }
  std::free(array);
  return copy;
}

}  // namespace

// Hands the marked tags to libtiff for a directory write. A provisional push leaves out the
// transformation. If stored_header comes back non-null, the block is the caller's to release, even
// though the tag has been handed over.
int push_added_tags(TiffFileState& st, bool provisional, void** stored_header) {
  TIFFChartDirExt& ext = st.ext;
  *stored_header = nullptr;
  const uint8_t marks = st.marks;
  // These three checks come before anything is handed over, so failing them leaves libtiff's
  // values untouched. The later returns of 0 can come after some tags have already been handed
  // over.
  if ((marks & kBitKeyDirectory) && ext.GeoKeySet == nullptr && ext.GeoKeyDirectory == nullptr) return 0;
  // Both parameter tags are taken from the key set alone; this check is what lets the code below
  // use GeoKeySet without testing it again.
  if ((marks & (kBitDoubleParams | kBitAsciiParams)) && ext.GeoKeySet == nullptr) return 0;
  if ((marks & kBitChartHeader) && ext.Header.Header == nullptr) return 0;

  if (marks & kBitPixelScale) hand_pixel_scale(st);
  if (marks & kBitTiePoint) hand_tie_points(st);
  if ((marks & kBitTransformation) && !provisional) hand_transformation(st);
  if (marks & kBitKeyDirectory) {
    // A directory already in the record takes precedence over the key set. One built here stays in
    // the record, which then owns it, so a later push uses the same array.
    if (ext.GeoKeySet != nullptr && ext.GeoKeyDirectory == nullptr) {
      uint32_t words = 0;
      ext.GeoKeyDirectory = key_directory_of(ext.GeoKeySet, &words);
      if (ext.GeoKeyDirectory == nullptr) return 0;
      ext.GeoKeyDirectoryLength = words;
    }
    if (ext.GeoKeyDirectoryLength < 4) return 0;
    // The key count may claim more than the array holds: 5 keys claim 24 words, but with a length
    // of 16 only 16 are handed over.
    uint32_t words = 4u * (static_cast<uint32_t>(ext.GeoKeyDirectory[3]) + 1u);
    if (words > ext.GeoKeyDirectoryLength) words = ext.GeoKeyDirectoryLength;
    call_parent_set(st, TIFFTAG_VL_GEOKEYDIRECTORY, words, ext.GeoKeyDirectory);
  }
  if (marks & kBitDoubleParams) {
    const int32_t n = GetNumDoubleParams(ext.GeoKeySet);
    const double* d = ext.GeoKeySet->pDoubles;
    if (n <= 0 || d == nullptr) return 0;
    call_parent_set(st, TIFFTAG_VL_GEODOUBLEPARAMS, static_cast<uint32_t>(n), d);
  }
  if (marks & kBitAsciiParams) {
    const char* text = GetASCIIParamString(ext.GeoKeySet);
    if (GetTotalASCIIParamLen(ext.GeoKeySet) <= 0 || text == nullptr) return 0;
    call_parent_set(st, TIFFTAG_VL_GEOASCIIPARAMS, text);
  }
  if (marks & kBitChartHeader) {
    uint32_t length = 0;
    void* stored = chart_header_to_stored(ext.Header, &length);
    if (stored == nullptr) return 0;
    *stored_header = stored;
    call_parent_set(st, TIFFTAG_VL_CHARTHEADER, length, stored);
  }
  return 1;
}

}  // namespace vl

// Gives the live record, not a copy, so changes made through the pointer are what later writes
// use. The result is null for a null file or one that has no layer state.
extern "C" TIFF60VL_API TIFFChartDirExt* TIFFGetChartDirExt(TIFF* file) {
  vl::TiffFileState* st = file != nullptr ? vl::file_state(file) : nullptr;
  return st != nullptr ? &st->ext : nullptr;
}

// Sets a tag from a directory entry, whose count says how many values there are; the variable
// arguments are not read. The tag must be known to libtiff, and a file without layer state falls
// back to the ordinary field set.
extern "C" TIFF60VL_API int TIFFSetVarField(TIFF* file, const VLDirEntry* entry, const void* values, ...) {
  if (file == nullptr || entry == nullptr) return 0;
  if (TIFFFindField(file, entry->tag, TIFF_ANY) == nullptr) {
    TIFFErrorExtR(file, "TIFFSetField", "%s: Unknown tag %u", TIFFFileName(file), static_cast<unsigned>(entry->tag));
    return 0;
  }
  vl::TiffFileState* st = vl::file_state(file);
  if (st == nullptr) return ::TIFFSetField(file, entry->tag, values);
  return vl::set_var_field(*st, entry->tag, entry->count, values);
}
