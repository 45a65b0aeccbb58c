// GeoKey sets: template copies, key edits and the GeoKeyDirectory they are written as.
#include "geotiff/geokey_templates.h"
#include "geotiff/crs_to_keys.h"

#include <tiff60vl/geotiff.h>
#include <tiff60vl/header.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Holds the ASCII key values of one set back to back, in one string. No table of offsets is kept
// beside it: the functions below find a key's text by walking the pieces of the ASCII keys before
// it, so "WGS 84|Name|" gives offsets 0 and 7.
struct VLGeoTextStore {
  std::string text;  // pieces, each ended by '|'
};

namespace vl {
namespace {

constexpr uint16_t kTypeAscii = 2;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeDouble = 12;
// Lies outside the TIFF field types 1 to 12: a descriptor of this type stands for a whole key
// template, its Value being the template's number.
constexpr uint16_t kTypeTemplate = 62;
// A directory entry names one of these two tags when its value lies in that tag's array; 0 in the
// same place means the value is in the entry itself.
constexpr uint16_t kGeoDoubleParamsTag = 34736;
constexpr uint16_t kGeoAsciiParamsTag = 34737;

// Length of the '|'-ended piece that starts at offset; the rest of the store when no '|' follows.
size_t pieceLength(std::string_view store, size_t offset) {
  // An offset at or past the end counts as an empty piece, so callers may step past the last text
  // without a check of their own.
  if (offset >= store.size()) return 0;
  size_t bar = store.find('|', offset);
  return (bar == std::string_view::npos ? store.size() : bar) - offset;
}

// The view points into the store's string, so take it again after any change to the text.
std::string_view textOf(const GeoTIFFDataDesc* set) {
  return set && set->pText ? std::string_view(set->pText->text) : std::string_view();
}

}  // namespace

// Returns a copy the caller may edit and must release with FreeGeoTIFFDataDesc; null when n is no
// template number or memory runs out.
GeoTIFFDataDesc* copyGeoKeyTemplate(int32_t n) {
  if (n < 0 || n >= static_cast<int32_t>(kGeoKeyTemplates.size())) return nullptr;
  auto keys = kGeoKeyTemplates[static_cast<size_t>(n)];
  // Alignment 8: the head holds pointers; the key descriptions follow it in the same block.
  auto* set = static_cast<GeoTIFFDataDesc*>(AllocateVelmoraTmpMem(
      static_cast<int32_t>(sizeof(GeoTIFFDataDesc) + sizeof(GeoAttribDescriptor) * keys.size()), 8));
  if (!set) return nullptr;
  set->count = static_cast<uint16_t>(keys.size());
  // The entries sit directly behind the head in the same allocation, so they must not be freed on
  // their own.
  set->entries = reinterpret_cast<GeoAttribDescriptor*>(set + 1);
  std::memcpy(set->entries, keys.data(), sizeof(GeoAttribDescriptor) * keys.size());
  int32_t doubles = doubleCount(keys);
  if (doubles > 0) {
    set->pDoubles = static_cast<double*>(AllocateVelmoraTmpMem(doubles * static_cast<int32_t>(sizeof(double)), 8));
    if (!set->pDoubles) {
      FreeVelmoraHeaderMem(set);
      return nullptr;
    }
    set->doubleCapacity = static_cast<uint32_t>(doubles);
  }
  return set;
}

// Builds a complete set from keys in any order; null when a value cannot be expressed or memory
// runs out. Sorting comes first because doubles and texts are laid down in key order, which the
// other functions rely on to find them; the stable sort leaves keys with equal numbers in the
// order given.
GeoTIFFDataDesc* geoKeySetOf(std::vector<GeoKeyToWrite> keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const GeoKeyToWrite& a, const GeoKeyToWrite& b) { return a.key < b.key; });
  // An empty text would end the text store early, as the empty piece does for every reader.
  std::erase_if(keys, [](const GeoKeyToWrite& k) { return k.kind == GeoKeyToWrite::Ascii && k.text.empty(); });
  size_t doubles = 0;
  for (const GeoKeyToWrite& k : keys) {
    if (k.kind == GeoKeyToWrite::Double) doubles += k.doubles.size();
    // A '|' inside a text would split it into two pieces. The length limit leaves room for the
    // closing '|': 65534 characters give a Count of 65535, the most 16 bits hold.
    if (k.kind == GeoKeyToWrite::Ascii && (k.text.find('|') != std::string::npos || k.text.size() >= 65535)) return nullptr;
  }
  if (keys.size() > 65535 || doubles > 65535) return nullptr;
  auto* set = static_cast<GeoTIFFDataDesc*>(AllocateVelmoraTmpMem(
      static_cast<int32_t>(sizeof(GeoTIFFDataDesc) + sizeof(GeoAttribDescriptor) * keys.size()), 8));
  if (!set) return nullptr;
  // The zeroed pointers let FreeGeoTIFFDataDesc release a half-built set when a later allocation
  // fails.
  std::memset(set, 0, sizeof(GeoTIFFDataDesc) + sizeof(GeoAttribDescriptor) * keys.size());
  set->count = static_cast<uint16_t>(keys.size());
  set->entries = reinterpret_cast<GeoAttribDescriptor*>(set + 1);
  if (doubles > 0) {
    set->pDoubles = static_cast<double*>(AllocateVelmoraTmpMem(static_cast<int32_t>(doubles * sizeof(double)), 8));
    set->doubleCapacity = static_cast<uint32_t>(doubles);
  }
  set->pText = new (std::nothrow) VLGeoTextStore;
  if ((doubles > 0 && !set->pDoubles) || !set->pText) {
    FreeGeoTIFFDataDesc(set);
    return nullptr;
  }
  size_t doubleIndex = 0;
  // Each value goes to the end of what is stored so far. Texts "AB" and "CDE" make the store
  // "AB|CDE|", with Counts 3 and 4 and Values 0 and 3.
  for (size_t i = 0; i < keys.size(); ++i) {
    const GeoKeyToWrite& k = keys[i];
    GeoAttribDescriptor& e = set->entries[i];
    e.KeyID = k.key;
    e.Aux = kNoAux;
    switch (k.kind) {
      case GeoKeyToWrite::Short:
        // Replaces the whole entry, since a SHORT keeps its value in the descriptor and uses
        // neither array.
        e = shortKey(k.key, k.code);
        break;
      case GeoKeyToWrite::Double:
        e.Type = kTypeDouble;
        e.Count = static_cast<uint16_t>(k.doubles.size());
        e.Value = static_cast<uint16_t>(doubleIndex);
        std::copy(k.doubles.begin(), k.doubles.end(), set->pDoubles + doubleIndex);
        doubleIndex += k.doubles.size();
        break;
      case GeoKeyToWrite::Ascii:
        // The count takes in the '|' that ends the text.
        e.Type = kTypeAscii;
        e.Count = static_cast<uint16_t>(k.text.size() + 1);
        e.Value = static_cast<uint16_t>(set->pText->text.size());
        set->pText->text += k.text;
        set->pText->text.push_back('|');
        break;
    }
  }
  return set;
}

}  // namespace vl

extern "C" {

GeoTIFFDataDesc* GetDefaultGeoTIFFDataDesc(void) { return vl::copyGeoKeyTemplate(0); }

void FreeGeoTIFFDataDesc(GeoTIFFDataDesc* set) {
  if (!set) return;
  // The text store was made with new and the rest by the library's allocator, so each needs its
  // own release. The block that holds both pointers must go last.
  delete set->pText;
  FreeVelmoraHeaderMem(set->pDoubles);
  FreeVelmoraHeaderMem(set);
}

// Returns 0 on success, -1 for a request that cannot be met, -2 for ASCII and UNDEFINED values,
// and -4 for a type outside 1 to 12. A template descriptor yields a newly made set through out,
// which the caller then owns.
int32_t RetrieveValFromGeoTIFFDescriptor(const GeoAttribDescriptor* descriptor, void* out, int32_t outType) {
  if (!descriptor || !out) return -1;
  if (descriptor->Type == vl::kTypeTemplate || outType == vl::kTypeTemplate) {
    if (descriptor->Value > 6 || (outType != 4 && outType != 9)) return -1;
    GeoTIFFDataDesc* set = vl::copyGeoKeyTemplate(descriptor->Value);
    if (!set) return -1;
    *static_cast<GeoTIFFDataDesc**>(out) = set;
    return 0;
  }
  if (outType != vl::kTypeShort) return -1;
  // The value lives in the descriptor's own 16-bit field: only what fits in it converts.
  uint16_t* dst = static_cast<uint16_t*>(out);
  switch (descriptor->Type) {
    case 1:  // BYTE
    case 6:  // SBYTE
      if (descriptor->Count > 2) return -1;
      for (uint16_t i = 0; i < descriptor->Count; ++i) {
        // The low byte comes first: Value 0x0201 with Count 2 gives 1, then 2. Each byte fills a
        // 16-bit element of out, and a signed 0xFF widens to 65535.
        uint8_t byte = static_cast<uint8_t>(descriptor->Value >> (8 * i));
        dst[i] = descriptor->Type == 6 ? static_cast<uint16_t>(static_cast<int8_t>(byte)) : byte;
      }
      return 0;
    case 3:  // SHORT
    case 8:  // SSHORT
      if (descriptor->Count > 1) return -1;
      if (descriptor->Count == 1) dst[0] = descriptor->Value;
      return 0;
    case 2:  // ASCII
    case 7:  // UNDEFINED
      return -2;
    default:
      return descriptor->Type >= 1 && descriptor->Type <= 12 ? -1 : -4;
  }
}

// Returns 1 when the value was stored, else 0. The walk adds up the doubles and text pieces of the
// keys before the wanted one, which gives the place where its own value belongs.
int32_t SetValForGeoAttribDescriptor(uint16_t keyId, int32_t type, int32_t count, const void* values,
                                     GeoTIFFDataDesc* set) {
  if (type > 12 || !set || set->count == 0 || !set->entries) return 0;
  size_t doubleIndex = 0, textOffset = 0;
  for (uint16_t i = 0; i < set->count; ++i) {
    GeoAttribDescriptor& key = set->entries[i];
    if (key.KeyID == keyId) {
      switch (type) {
        case vl::kTypeAscii:
          if (count < 0 || (count > 0 && !values)) return 0;
          if (!set->pText) set->pText = new (std::nothrow) VLGeoTextStore;
          if (!set->pText) return 0;
          set->pText->text.append(static_cast<const char*>(values), static_cast<size_t>(count));
          set->pText->text.push_back('|');
          key.Value = static_cast<uint16_t>(textOffset);
          return 1;
        case vl::kTypeShort:
          if (count != 1 || !values) return 0;
          // Copied bytewise, so values need not be aligned for 16-bit access.
          std::memcpy(&key.Value, values, sizeof key.Value);
          return 1;
        case vl::kTypeDouble:
          // The array keeps the size it was allocated with, so a run of doubles that would pass
          // its end is refused before anything is written.
          if (!set->pDoubles || count < 0 || !values ||
              doubleIndex + static_cast<size_t>(count) > set->doubleCapacity)
            return 0;
          std::memcpy(set->pDoubles + doubleIndex, values, sizeof(double) * static_cast<size_t>(count));
          key.Value = static_cast<uint16_t>(doubleIndex);
          return 1;
        default:
          return 0;
      }
    }
    if (key.Type == vl::kTypeDouble) {
      doubleIndex += key.Count;
    } else if (key.Type == vl::kTypeAscii) {
      std::string_view text = vl::textOf(set);
      // With no text stored yet, the place after an ASCII key is unknown: the call fails for every
      // key behind it, whatever its type.
      if (text.empty()) return 0;
      textOffset += vl::pieceLength(text, textOffset) + 1;
    }
  }
  return 0;
}

// Returns 1 when a key was removed and 0 when none has this number; only the first match goes.
int32_t RemoveGeoAttribDescriptor(uint16_t keyId, GeoTIFFDataDesc* set) {
  if (!set || !set->entries) return 0;
  size_t doubleIndex = 0;
  for (uint16_t i = 0; i < set->count; ++i) {
    const GeoAttribDescriptor key = set->entries[i];
    if (key.KeyID != keyId) {
      if (key.Type == vl::kTypeDouble) doubleIndex += key.Count;
      continue;
    }
    // Doubles are stored in key order: the later keys' values move down with their keys, or a key set before
    // this removal would be written with its neighbour's value.
    if (key.Type == vl::kTypeDouble && set->pDoubles && doubleIndex < set->doubleCapacity) {
      // With three one-value keys and a capacity of 3, removing the second gives count 1 and rest
      // 1: slot 2 moves to slot 1, slot 2 becomes 0, and the third key's Value drops from 2 to 1.
      const size_t count = std::min<size_t>(key.Count, set->doubleCapacity - doubleIndex);
      const size_t rest = set->doubleCapacity - doubleIndex - count;
      std::memmove(set->pDoubles + doubleIndex, set->pDoubles + doubleIndex + count, sizeof(double) * rest);
      std::fill_n(set->pDoubles + doubleIndex + rest, count, 0.0);
      for (uint16_t j = i + 1u; j < set->count; ++j) {
        GeoAttribDescriptor& later = set->entries[j];
        // A Value still marked as to be filled is no index and stays as it is. The comparison with
        // count keeps the 16-bit subtraction from wrapping below zero.
        if (later.Type == vl::kTypeDouble && later.Value != vl::kValueToFill && later.Value >= count)
          later.Value = static_cast<uint16_t>(later.Value - count);
      }
    }
    std::memmove(set->entries + i, set->entries + i + 1, sizeof(GeoAttribDescriptor) * (set->count - i - 1u));
    --set->count;
    return 1;
  }
  return 0;
}

// Returns 1 when only linear units occur, 2 when only angular ones do, 100 for both and -1 for
// neither.
int32_t GetGeoAttribUnitFamily(const GeoTIFFDataDesc* set) {
  if (!set || !set->entries) return -1;
  bool linear = false, angular = false;
  for (uint16_t i = 0; i < set->count; ++i) {
    linear |= set->entries[i].Aux == vl::kLinear;
    angular |= set->entries[i].Aux == vl::kAngular;
  }
  if (linear && angular) return 100;
  if (linear) return 1;
  if (angular) return 2;
  return -1;
}

// Counts what the keys claim, not the array's capacity, so slots zeroed by a removal are left out.
int32_t GetNumDoubleParams(const GeoTIFFDataDesc* set) {
  if (!set || !set->entries) return 0;
  int32_t n = 0;
  for (uint16_t i = 0; i < set->count; ++i)
    if (set->entries[i].Type == vl::kTypeDouble) n += set->entries[i].Count;
  return n;
}

// Measures the text up to the first empty piece: "AB||C|" gives 3.
int32_t GetTotalASCIIParamLen(const GeoTIFFDataDesc* set) {
  std::string_view text = vl::textOf(set);
  size_t total = 0;
  while (total < text.size()) {
    size_t piece = vl::pieceLength(text, total);
    if (piece == 0) break;
    total += piece + 1;
  }
  // A last piece without its '|' was counted one too long: "AB|CD" adds up to 6 and is cut back to
  // 5.
  return static_cast<int32_t>(total < text.size() ? total : text.size());
}

// The pointer stays good only until the store's text changes or the set is freed.
const char* GetASCIIParamString(const GeoTIFFDataDesc* set) {
  return set && set->pText ? set->pText->text.c_str() : nullptr;
}

// Returns a malloc'd array the caller must release with free, or null when a key has a type other
// than SHORT, DOUBLE or ASCII.
uint16_t* GetGeoKeyDirFromAttribs(const GeoTIFFDataDesc* set) {
  if (!set || (set->count && !set->entries)) return nullptr;
  // Four 16-bit words for the header and four for each key: two keys take 24 bytes.
  auto* array = static_cast<uint16_t*>(std::malloc(8u * set->count + 8u));
  if (!array) return nullptr;
  array[0] = 1;
  array[1] = 1;
  array[2] = 2;
  array[3] = set->count;
  std::string_view text = vl::textOf(set);
  size_t doubleIndex = 0, textOffset = 0;
  uint16_t* entry = array + 4;
  for (uint16_t i = 0; i < set->count; ++i, entry += 4) {
    const GeoAttribDescriptor& key = set->entries[i];
    entry[0] = key.KeyID;
    entry[2] = key.Count;
    switch (key.Type) {
      case vl::kTypeShort:
        entry[1] = 0;
        entry[3] = key.Value;
        break;
      case vl::kTypeDouble:
        entry[1] = vl::kGeoDoubleParamsTag;
        // Offsets are counted afresh from the keys' order and Counts, not read from key.Value, so
        // a Value never filled in does not reach the directory for doubles or texts.
        entry[3] = static_cast<uint16_t>(doubleIndex);
        doubleIndex += key.Count;
        break;
      case vl::kTypeAscii:
        if (!set->pText) {
          std::free(array);
          return nullptr;
        }
        entry[1] = vl::kGeoAsciiParamsTag;
        entry[3] = static_cast<uint16_t>(textOffset);
        textOffset += vl::pieceLength(text, textOffset) + 1;
        break;
      default:
        std::free(array);
        return nullptr;
    }
  }
  return array;
}

}  // extern "C"
