// The scheme switches: which compression codes a file of this layer may select.
#include <fcntl.h>

#include <atomic>
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/compression_tables.h"
#include "tifflayer/layer_errors.h"

namespace vl {
namespace {

// Every row starts enabled; each flag is one atomic word, read by every thread that opens a file.
struct EnabledRows {
  std::array<std::atomic<bool>, kSchemeTable.size()> rows;
  // Each flag is stored one by one because an array of atomics cannot be filled by copying.
  EnabledRows() {
    for (std::atomic<bool>& row : rows) row.store(true);
  }
  std::atomic<bool>& operator[](size_t i) { return rows[i]; }
};
EnabledRows g_enabled;
thread_local bool t_any_scheme_reads = false;
// Stays null for a row without a codec; init_row turns that into an error message.
std::array<TIFFInitMethod, kSchemeTable.size()> g_builtin_init{};

// Returns -1 for a code not in the table. Callers must test for that before the cast to size_t,
// which would turn it into a huge index.
int row_of(int code) {
  for (size_t i = 0; i < kSchemeTable.size(); ++i)
    if (kSchemeTable[i].code == code) return static_cast<int>(i);
  return -1;
}

// libtiff's own set-up of a table row, reached through the row's registered codec so that libtiff's
// "not implemented" stubs quote the table's name.
template <size_t Row>
int init_row(TIFF* tif, int scheme) {
  // A TIFFInitMethod receives no context pointer, so the row is baked into the function: each
  // table row gets an instance of its own.
  TIFFInitMethod init = g_builtin_init[Row];
  if (init == nullptr) {
    TIFFErrorExtR(tif, "TIFFSetCompressionScheme", "%s compression is not available (scheme %d)",
                  kSchemeTable[Row].name, scheme);
    return 0;
  }
  return init(tif, scheme);
}

template <size_t... Rows>
constexpr std::array<TIFFInitMethod, sizeof...(Rows)> make_inits(std::index_sequence<Rows...>) {
  // Expands in index order, so that element i serves kSchemeTable[i].
  return {&init_row<Rows>...};
}

}  // namespace

void register_scheme_codecs() {
  static std::once_flag once;
  // libtiff's codec list belongs to the process, and TIFFFindCODEC looks at registered codecs
  // before built-in ones. A second run would find init_row as the "built-in" method, and init_row
  // would then call itself without end.
  std::call_once(once, [] {
    constexpr auto inits = make_inits(std::make_index_sequence<kSchemeTable.size()>{});
    for (size_t i = 0; i < kSchemeTable.size(); ++i) {
      if (kSchemeTable[i].has_codec) {
        // The lookup must precede the registration below for the same reason.
        const TIFFCodec* builtin = TIFFFindCODEC(kSchemeTable[i].code);
        g_builtin_init[i] = builtin != nullptr ? builtin->init : nullptr;
      }
      // Rows without a codec are registered too, so that choosing one fails with the table's name
      // in the message.
      TIFFRegisterCODEC(kSchemeTable[i].code, kSchemeTable[i].name, inits[i]);
    }
  });
}

int scheme_selectable(TIFF* tif, int code) {
  const int row = row_of(code);
  const char* name = tif != nullptr ? TIFFFileName(tif) : "";
  const unsigned u = static_cast<unsigned>(code);
  // A handle open for reading never encodes: a code outside the table only names how its pixels are stored.
  if (row < 0 && t_any_scheme_reads && tif != nullptr && TIFFGetMode(tif) == O_RDONLY) return 1;
  if (row < 0) {
    TIFFErrorExtR(tif, "TIFFSetCompressionScheme", "Unknown data compression algorithm %u (0x%x):\n %s", u, u, name);
    return 0;
  }
  if (!g_enabled[static_cast<size_t>(row)]) {
    TIFFErrorExtR(tif, "TIFFSetCompressionScheme", "Disabled data compression algorithm %u (0x%x):\n %s", u, u, name);
    return 0;
  }
  return 1;
}

const char* compression_name(int code) {
  for (const CodeName& row : kCompressionNames)
    if (row.code == code) return row.name;
  return kUnknownCompression;
}

}  // namespace vl

using vl::kSchemeTable;

extern "C" {

TIFF60VL_API int EnableCompressionScheme(int code) {
  const int row = vl::row_of(code);
  if (row < 0) return 0;
  // The switch counts for the whole process and is consulted when a scheme is selected; a file
  // that already has its scheme is not revisited. Unknown codes return 0 and change nothing.
  vl::g_enabled[static_cast<size_t>(row)] = true;
  return 1;
}

TIFF60VL_API int DisableCompressionScheme(int code) {
  const int row = vl::row_of(code);
  if (row < 0) return 0;
  vl::g_enabled[static_cast<size_t>(row)] = false;
  return 1;
}

TIFF60VL_API int IsCompressionSchemeEnabled(int code) {
  const int row = vl::row_of(code);
  // An unknown code answers 0, just like a disabled one.
  return row >= 0 && vl::g_enabled[static_cast<size_t>(row)] ? 1 : 0;
}

TIFF60VL_API int VL_SetThreadAnySchemeReads(int on) {
  const bool previous = vl::t_any_scheme_reads;
  vl::t_any_scheme_reads = on != 0;
  return previous ? 1 : 0;
}

// Searches kCompressionStrings, a different table from the one behind compression_name; both fall
// back to the same text for unknown codes.
TIFF60VL_API const char* GetCompressionString(int code) {
  for (const vl::CodeName& row : vl::kCompressionStrings)
    if (row.code == code) return row.name;
  return vl::kUnknownCompression;
}

TIFF60VL_API const char* GetPhotoInterpString(int value) {
  for (const vl::CodeName& row : vl::kPhotometricNames)
    if (row.code == value) return row.name;
  return vl::kUnknownPhotometric;
}

}  // extern "C"
