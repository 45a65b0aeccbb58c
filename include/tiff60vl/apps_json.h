/* A chart header and a TIFF directory's entries as JSON text, as the tool's header, dir, info and preview
 * outputs and the Python module show them. JSON crosses this boundary as text (UTF-8), so that callers use
 * the JSON library they like. */
#ifndef TIFF60VL_APPS_JSON_H
#define TIFF60VL_APPS_JSON_H

#include <tiff60vl/export.h>
#include <tiff60vl/header.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

/// \brief Every field the header's version has, as one JSON object on one line, by its name (docs/cli.md,
/// "header"): numbers as numbers, texts as text, four-character codes as their text, reference points and
/// navigation boundaries as lists of points, other blocks true when present; a field without a value is null.
/// size is the header block's size in bytes: blocks that do not lie inside it read as null. "{}" for no header.
TIFF60VL_API std::string headerJson(VelmoraPrivHeaders* header, uint32_t size);

/// \brief Every field of the header that its version holds and that has a value, as one JSON object on one
/// line keyed by the field API's names (without the VLF_ prefix): numbers as numbers, texts as text. Blocks
/// (palettes, record lists, coefficient blocks) are left out. "{}" for no header.
TIFF60VL_API std::string headerFieldsJson(VelmoraPrivHeaders* header);

/// \brief A header text as UTF-8. Headers store texts in single-byte code pages: bytes above 127 are taken as
/// Latin-1 (each byte one character, nothing lost).
TIFF60VL_API std::string latin1ToUtf8(std::string_view text);

/// \brief A four-character code as chart headers store it, most significant byte first, NULs dropped; empty
/// when the value is not such a code (a small number).
TIFF60VL_API std::string fourCharacterCode(uint32_t code);

/// \brief The entries of directory index (counted from 0 along the chain) of a TIFF file's bytes, as a JSON
/// array on one line, in file order: {"tag", "name" (null for a tag without one), "type", "count", "values"
/// (numbers, the first 1024 of a long list, rationals as their quotient; ASCII as text; null when they lie
/// outside the bytes), "complete"}. Classic TIFF and BigTIFF, either byte order. For an index beyond the end
/// of the chain the last directory's; shown is the directory the array holds. "[]" when the bytes are not a
/// TIFF file or the directory cannot be read whole.
TIFF60VL_API std::string directoryEntriesJson(const uint8_t* bytes, size_t size, int index, int& shown);

/// \brief How many directories the chain of a TIFF file's bytes holds when it ends before directory index;
/// 0 when directory index is there, the bytes are not a TIFF file, or the chain breaks before it ends.
TIFF60VL_API int tiffDirectoriesBefore(const uint8_t* bytes, size_t size, int index);

}  // namespace vl

#endif
#endif
