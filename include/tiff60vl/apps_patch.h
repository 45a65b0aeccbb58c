/* Single values of a written TIFF file changed in place, all of them or none, each checked first against
 * its entry and the values TIFF defines, so that the image decodes as before. */
#ifndef TIFF60VL_APPS_PATCH_H
#define TIFF60VL_APPS_PATCH_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

/// \brief One value to change: a tag of the directory and its new value.
struct TagValuePatch {
  uint16_t tag = 0;
  double value = 0;
  std::string text;  ///< how the caller names the change in messages ("Orientation=1"); the tag number when empty
};

/// \brief One value as the file now holds it.
struct PatchedValue {
  uint16_t tag = 0;
  uint16_t type = 0;             ///< the entry's TIFF type
  const char* typeName = "";     ///< "SHORT", "RATIONAL", ...
  bool real = false;             ///< a rational, float or double: value may differ from the digits given
  double value = 0;              ///< as stored (a rational or a float rounds)
};

/// \brief Changes single values of directory index (counted from 0) of the TIFF file at path in place, all of
/// them or none: each is first checked against its entry's presence, type and count and the values TIFF 6.0
/// defines (a tag that says how the pixels decode is refused), then all go into a copy of the file's bytes,
/// and only the changed range is written back and synced. True with the values as stored in `patched`, in
/// the order given; false with `error` ("PATH: reason") and the file as it was, byte for byte, when any is
/// refused or the file cannot be read.
TIFF60VL_API bool patchTiffValues(const std::string& path, int index, const std::vector<TagValuePatch>& patches,
                                  std::vector<PatchedValue>& patched, std::string& error);

}  // namespace vl

#endif
#endif
