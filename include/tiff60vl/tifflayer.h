/* The TIFF layer: chart tags on libtiff, compression schemes, display colour conversion, raw directories. */
#ifndef TIFF60VL_TIFFLAYER_H
#define TIFF60VL_TIFFLAYER_H

#include <tiff60vl/export.h>
#include <tiff60vl/header.h>

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <tiffio.h>

/* The eight tags the layer adds to libtiff's tag set. */
#define TIFFTAG_VL_COPYRIGHT 33432
#define TIFFTAG_VL_MODELPIXELSCALE 33550
#define TIFFTAG_VL_MODELTIEPOINT 33922
#define TIFFTAG_VL_MODELTRANSFORMATION 34264
#define TIFFTAG_VL_GEOKEYDIRECTORY 34735
#define TIFFTAG_VL_GEODOUBLEPARAMS 34736
#define TIFFTAG_VL_GEOASCIIPARAMS 34737
#define TIFFTAG_VL_CHARTHEADER 34968

/** \brief Where the chart header of a directory comes from (values of the source-format numbers). */
enum {
  VL_HDRSRC_CHART_TAG = 2,  /**< the directory carries tag 34968 */
  VL_HDRSRC_GENERIC = 6,    /**< "Generic (NOT-Geo) TIFF" */
  VL_HDRSRC_GENERIC_GEO = 7 /**< "Generic GeoTIFF": ModelPixelScale or ModelTiePoint present */
};

/** \brief Kinds of a GeoTIFFRefPtSet. */
enum { VL_REFPTS_CHART = 2, VL_REFPTS_GEOTIFF = 3 };

/** \brief {kind, count, points, file}: reference or tie points handed with tag 33922 and to the GeoTIFF conversions.
 *  Kind 2: points is a RefPoint array and file names the open TIFF file whose record receives tie points.
 *  Kind 3: points is count x 6 doubles (I, J, K, X, Y, Z); the fourth member is the RefPoint array that
 *  receives converted points. */
typedef struct GeoTIFFRefPtSet {
  int32_t kind;
  int32_t count;
  void* points;
  void* file;
} GeoTIFFRefPtSet;

/** \brief The GeoTIFF attribute block every directory record carries: projection and datum codes, 10 parameters
 *  (-1.0 when not supplied). */
typedef struct GeoTIFFAttribBlock {
  int16_t projection;
  int16_t datum;
  double params[10];
} GeoTIFFAttribBlock;

/** \brief A GeoKey set (keys, double parameters, ASCII parameters), owned by the GeoTIFF family. */
typedef struct GeoTIFFDataDesc GeoTIFFDataDesc;

/** \brief Colour conversion information of a directory that converts 24-bit tiles to palette indices.
 *  Kind and size keep their stored meaning (kind 0 or 1, size 28); the three tables are owned by the
 *  directory record. */
typedef struct VLColorCvtInfo {
  int32_t kind;
  int32_t size;
  const char* table_name; /**< index-table name recorded for the directory (not owned) */
  uint8_t* index_table;   /**< 32 x 32 x 32 palette indices */
  uint8_t* palette;       /**< 256 x (R, G, B) */
  uint8_t* tile_buffer;   /**< one decoded 24-bit tile */
  void* reserved;
} VLColorCvtInfo;

/** \brief The directory as the file describes it, kept while callers see the converted form. */
typedef struct VLSavedDirectory {
  uint16_t samples_per_pixel;
  uint16_t photometric;
  uint16_t compression;
  uint16_t planar_config;
  uint32_t tile_width;
  uint32_t tile_length;
  int64_t tile_size;       /**< bytes of one decoded tile of the file's form */
  int64_t pixels_per_tile; /**< tile width x tile length */
} VLSavedDirectory;

/** \brief The chart extension of an open file's current directory. */
typedef struct TIFFChartDirExt {
  char* Copyright;            /**< owned copy of tag 33432, libtiff allocator */
  int32_t DisplayMode;        /**< display mode in force for this directory, -1 when none */
  VLColorCvtInfo* ColorCvt;   /**< conversion information, or none */
  VLSavedDirectory* SavedDir; /**< the file's own form while a converted view is shown, or none */
  int32_t HeaderSource;       /**< VL_HDRSRC_* */
  int32_t NumTiePoints;       /**< tie points held (count / 6 of the tag) */
  double* TiePoints;          /**< NumTiePoints x 6 doubles, owned */
  double PixelScale[3];
  double* GeoDoubleParams; /**< owned copy of tag 34736, or none */
  uint32_t NumGeoDoubleParams;
  char* GeoASCIIParams;           /**< owned copy of tag 34737 (NUL-terminated), or none */
  uint32_t GeoASCIIParamsLength;  /**< bytes of tag 34737 without the added NUL */
  uint16_t* GeoKeyDirectory;      /**< owned copy of tag 34735, or none */
  uint32_t GeoKeyDirectoryLength; /**< 16-bit words in the copy */
  GeoTIFFAttribBlock GeoAttribs;
  GeoTIFFDataDesc* GeoKeySet; /**< keys written with the three key tags; none on a directory read from a file */
  /** The chart header slot: Size = stored length, Header = the in-memory header (owned), Aux = the owning
   *  TIFF file, Input[0] = the key directory being imported (only during header synthesis), Input[1] = the
   *  GeoTIFFRefPtSet used for synthesis, the rest zero. */
  VLHeaderWrapper Header;
  double ModelTransformation[16];
} TIFFChartDirExt;

/** \brief Patch description handed to PatchTifHdr. */
typedef struct VLTagPatch {
  uint32_t tag;
  uint32_t unused;
  uint32_t type; /**< TIFF type of the value */
  uint32_t count;
  const void* value;
} VLTagPatch;

/** \brief A raw 12-byte TIFF directory entry. */
typedef struct VLDirEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
} VLDirEntry;

TIFF60VL_EXTERN_C_BEGIN

/** \brief The chart record of an open file's current directory, or none for a file not opened by this layer. */
TIFF60VL_API TIFFChartDirExt* TIFFGetChartDirExt(TIFF* file);

/** \brief Stores a variable-length tag value fetched from a directory entry; 1 success, 0 failure. */
TIFF60VL_API int TIFFSetVarField(TIFF* file, const VLDirEntry* entry, const void* values, ...);

/* Compression schemes, names and statistics. */
/** \brief Switches a scheme of the scheme table on; 1 when the code is in the table. */
TIFF60VL_API int EnableCompressionScheme(int code);
/** \brief Switches a scheme of the scheme table off; 1 when the code is in the table. */
TIFF60VL_API int DisableCompressionScheme(int code);
/** \brief 1 when the scheme is in the table and enabled. */
TIFF60VL_API int IsCompressionSchemeEnabled(int code);
/**
 * \brief Lets the calling thread's reads open files of any compression scheme, to describe them.
 *
 * With 1, a directory read on this thread accepts a scheme outside the scheme table (CCITT Group 3 and 4,
 * old-style JPEG, LogLuv, ...): its tags can be read, and its pixels decode where libtiff has the codec (else
 * every decode fails with libtiff's message). Disabled rows of the table stay refused. 0 goes back to the
 * table alone. Files opened for writing are not affected.
 * \return the thread's previous setting. */
TIFF60VL_API int VL_SetThreadAnySchemeReads(int on);
/** \brief Display name of a compression code. */
TIFF60VL_API const char* GetCompressionString(int code);
/** \brief Display name of a photometric interpretation. */
TIFF60VL_API const char* GetPhotoInterpString(int value);
/** \brief Appends the compression statistics of the file written so far; returns compressed / uncompressed. */
TIFF60VL_API float CalcTIFFCompStats(TIFF* file, char* text);
/** \brief Appends the statistics line for the two sizes; returns compressed / uncompressed. */
TIFF60VL_API float CalcCompStats(uint32_t uncompressed, uint32_t compressed, char* text);

/* Display colour conversion. */
/** \brief Sets the display mode (1, 2 palette, 3 TrueColor; 1000 sets the table name override). */
TIFF60VL_API int TIFF_SetTrueColorDisplayMode(int mode, const char* path);
/** \brief The display mode. */
TIFF60VL_API int TIFF_GetDisplayMode(void);
/**
 * \brief Sets the display mode the calling thread's directory reads use in place of the process-wide one.
 *
 * 1, 2 (palette, with the process-wide index-table folder and conversion mode) or 3 (TrueColor) from now on,
 * for this thread only; 0 goes back to the process-wide mode. A directory keeps the mode it was read in.
 * TIFF_GetDisplayMode and the re-encoders still see the process-wide mode.
 * \return the thread's mode it replaces (0 for none); -1 for another value, which changes nothing.
 */
TIFF60VL_API int VL_SetThreadDisplayMode(int mode);
/** \brief 1 for conversion modes 1 and 2. */
TIFF60VL_API int TColorCvtSupported(int mode);
/** \brief Sets the conversion mode (1 nearest colour, else error diffusion). */
TIFF60VL_API void SetColorCvtMode(int mode);
/** \brief The conversion mode. */
TIFF60VL_API int GetColorCvtMode(void);
/** \brief Releases the index-table folder; 1 when one was held. */
TIFF60VL_API int TIFF_ReleaseTmpResources(void);

/* Provisional directory and write offset. */
/** \brief Writes the current directory; with final 0 it stays in memory to be rewritten in place. */
TIFF60VL_API int TIFFWriteDirectory2(TIFF* file, int unused, int final_write);

/* Raw directory entries. */
/** \brief Reverses the bytes of count 16-bit values in place; the position after them. */
TIFF60VL_API void* swap_word(void* values, uint32_t count);
/** \brief Reverses the bytes of count 32-bit values in place; the position after them. */
TIFF60VL_API void* swap_lword(void* values, uint32_t count);
/** \brief Reverses the bytes of count doubles in place; the position after them. */
TIFF60VL_API void* swap_double(void* values, uint32_t count);
/** \brief Byte-swaps count values of a TIFF type; the position after them, null for an unknown type. */
TIFF60VL_API void* swap_generic(void* values, int type, uint32_t count);
/** \brief Swaps entries that are in byte order `order` ('II' 0x4949 or 'MM' 0x4D4D). */
TIFF60VL_API void* swap_entry(VLDirEntry* entries, uint32_t number, int order);
/** \brief Bytes of the values that do not fit in their entries (indirect 1: an array of entry pointers). */
TIFF60VL_API uint32_t ifd_xdat_relsiz(const void* entries, uint32_t number, int indirect);
/** \brief The same with each value padded to an even size; count := entries with such values. */
TIFF60VL_API uint32_t ifd_xdat_padsiz(const void* entries, uint32_t number, int indirect, uint32_t* count);
/** \brief Padded size as result, with the count and the unpadded size. */
TIFF60VL_API uint32_t get_ifd_xdatsiz(const void* entries, uint32_t number, int indirect, uint32_t* count,
                                      uint32_t* unpadded);
/** \brief 12 x number + 6, plus the padded value size when entries are given. */
TIFF60VL_API uint32_t get_ifd_siz(const void* entries, uint32_t number, int indirect, uint32_t* count);
/** \brief Converts count numeric values between TIFF types: 0, -4 type outside 1..12, -2 ASCII or UNDEFINED,
 *  -3 a rational with denominator 0. */
TIFF60VL_API int convert_typd_val(const void* source, void* destination, int source_type, int destination_type,
                                  uint32_t count);
/** \brief Stores a value in an entry's value field, converted to the entry's type: 0 or a negative code. */
TIFF60VL_API int store_typd_vals(VLDirEntry* entry, const void* value, int value_type);
/** \brief The most recent negative result of store_typd_vals. */
TIFF60VL_API int32_t get_store_typd_vals_error(void);
/** \brief An entry's value (or its offset, result 1) converted to destination_type. */
TIFF60VL_API int nRetrieveTagData(const VLDirEntry* entry, void* destination, int destination_type);

/** \brief Results of PatchTifHdr. A result of 0 or above changed the bytes as asked or found nothing to change;
 *  a negative result changed nothing. */
enum VLPatchResult {
  VL_PATCH_DONE = 0,            /**< the value (or the one chart header field set in the patch record) was written */
  VL_PATCH_NOTHING = 1,         /**< nothing to patch: no entry of the tag, or no field set in the patch record */
  VL_PATCH_EMPTY_TEXT = 2,      /**< an empty chart header text was pointed at zero bytes behind the fixed part */
  VL_PATCH_COUNT_MISMATCH = -1, /**< the patch's count differs from the count of the directory's first entry */
  VL_PATCH_OUTSIDE = -7,        /**< the directory, an entry, the value or a text lies outside the bytes given,
                                     or a new text does not fit the room of the old one */
  VL_PATCH_CANNOT = -8,         /**< the stored chart header cannot be patched in place: it is not a complete
                                     version-2 header (a version-3 header, for one), or an empty text has no two
                                     zero bytes to point at */
  VL_PATCH_REFUSED = -9         /**< TIF_CheckTagPatch: the change would alter how the pixels decode, or the value
                                     is not one the entry can hold as given */
};

/** \brief Patches one value of directory `dir_index` in the file bytes (size bytes) in place; a VLPatchResult,
 *  or the negative result of converting the value to the entry's type (-2, -3, -4). */
TIFF60VL_API int PatchTifHdr(uint8_t* bytes, size_t size, int dir_index, const VLTagPatch* patch, int order);

/** \brief Whether setting the single value of `tag` in directory `dir_index` of a classic TIFF file's bytes to
 *  `value` is a patch after which the image decodes as before and the entry holds the value as given:
 *  VL_PATCH_DONE, with the value as the entry's type holds it in `stored` (when not null); VL_PATCH_OUTSIDE when
 *  the bytes hold no such directory; else VL_PATCH_REFUSED. Refused are the tags that say how the pixels decode
 *  (compression, photometric, sample layout, bits, tiling and strips, predictor, JPEG tables, offsets and
 *  counts), an entry of text, bytes or more than one value, a value outside its type's range or that rounds to 0
 *  in it, a resolution that is not positive and a value TIFF does not define for an enumerated tag. `reason`
 *  (when not null) receives a sentence naming the tag, its type and why, cut to reason_size bytes with the NUL. */
TIFF60VL_API int TIF_CheckTagPatch(const uint8_t* bytes, size_t size, int dir_index, uint32_t tag, double value,
                                   double* stored, char* reason, size_t reason_size);

/** \brief Makes new_header the chart header of the directory and releases the header the directory held
 *  (old_header names it; an old_header that is not the directory's header is left to the caller). 1. */
TIFF60VL_API int TIF_ReplaceVLHeader(TIFFChartDirExt* dir, VelmoraPrivHeaders* old_header,
                                     VelmoraPrivHeaders* new_header);

/* The calls below that extend a libtiff call, under C names of their own (libtiff owns the plain names):
 * each is the vl:: call of the same name, for C and for callers through a foreign-function interface. */

/** \brief vl::TIFFOpen: opens a chart file ("r", "r+", "w", "a"; 'u' second or third: not mapped) and reads
 *  its first directory with the chart record; null on failure (last-error text, numbered open error). */
TIFF60VL_API TIFF* VL_TIFFOpen(const char* name, const char* mode);
/** \brief vl::TIFFFdOpen: VL_TIFFOpen on a descriptor (-1: opens name itself), closed with the file. */
TIFF60VL_API TIFF* VL_TIFFFdOpen(int handle, const char* name, const char* mode);
/** \brief vl::TIFFClientOpen: VL_TIFFOpen on the caller's I/O procedures (map and unmap may be null). */
TIFF60VL_API TIFF* VL_TIFFClientOpen(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                                     TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap);
/** \brief vl::TIFFClose: closes a file with its chart record; null, -1 and 0xCDCDCDCD are ignored. */
TIFF60VL_API void VL_TIFFClose(TIFF* file);
/** \brief vl::TIFFReadDirectory: the next directory, with its chart record. */
TIFF60VL_API int VL_TIFFReadDirectory(TIFF* file);
/** \brief vl::TIFFSetDirectory: directory index (from 0), with its chart record. */
TIFF60VL_API int VL_TIFFSetDirectory(TIFF* file, tdir_t index);
/** \brief vl::TIFFWriteDirectory: writes the directory with the chart header and GeoTIFF tags set. */
TIFF60VL_API int VL_TIFFWriteDirectory(TIFF* file);
/** \brief vl::TIFFGetField: libtiff's field get with the added tags and the converted view's fields. */
TIFF60VL_API int VL_TIFFGetField(TIFF* file, uint32_t tag, ...);
/** \brief vl::TIFFVGetField. */
TIFF60VL_API int VL_TIFFVGetField(TIFF* file, uint32_t tag, va_list ap);
/** \brief vl::TIFFReadTile: a directory shown converted gives one palette index per pixel. */
TIFF60VL_API tmsize_t VL_TIFFReadTile(TIFF* file, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus
/* The calls that extend a libtiff call of the same name; libtiff owns the C names. */
namespace vl {
/** \brief Opens a chart file ("r", "r+", "w", "a"; 'u' second or third: not mapped) and reads its first
 *  directory with the chart record; null on failure (last-error text, numbered open error). */
TIFF60VL_API TIFF* TIFFOpen(const char* name, const char* mode);
/** \brief TIFFOpen on a descriptor (-1: opens name itself); the descriptor is closed with the file. */
TIFF60VL_API TIFF* TIFFFdOpen(int handle, const char* name, const char* mode);
/** \brief TIFFOpen on the caller's I/O procedures (map and unmap may be null). */
TIFF60VL_API TIFF* TIFFClientOpen(const char* name, const char* mode, thandle_t client, TIFFReadWriteProc read,
                                  TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size,
                                  TIFFMapFileProc map, TIFFUnmapFileProc unmap);
/** \brief Closes a file with its chart record; null, -1 and 0xCDCDCDCD are ignored. */
TIFF60VL_API void TIFFClose(TIFF* file);
TIFF60VL_API int TIFFReadDirectory(TIFF* file);
TIFF60VL_API int TIFFSetDirectory(TIFF* file, tdir_t index);
TIFF60VL_API int TIFFWriteDirectory(TIFF* file);
/** \brief libtiff's field get, with the added tags from the chart record and, while a 24-bit directory is shown
 *  converted, 1 sample per pixel and photometric 3. */
TIFF60VL_API int TIFFGetField(TIFF* file, uint32_t tag, ...);
TIFF60VL_API int TIFFVGetField(TIFF* file, uint32_t tag, va_list ap);
TIFF60VL_API tmsize_t TIFFTileSize(TIFF* file);
/** \brief libtiff's tile read; a directory shown converted gives one palette index per pixel (the bytes placed). */
TIFF60VL_API tmsize_t TIFFReadTile(TIFF* file, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample);
TIFF60VL_API tmsize_t TIFFReadEncodedTile(TIFF* file, uint32_t tile, void* buffer, tmsize_t size);
/** \brief The next strip or tile data are written at offset; returns offset. */
TIFF60VL_API uint64_t TIFFSetWriteOffset(TIFF* file, uint64_t offset);
}  // namespace vl
#endif

#endif
