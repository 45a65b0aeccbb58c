// Fuzzes the QAR text header parser and walks every accessor, the merge and the index tables over the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tiff60vl/import.h>

#include "companions/qar/qar_library.h"
#include "companions/qar/qar_record.h"

namespace {

// Every accessor over every type and field. The index selects an element of a list and nothing else, so
// the indices around a list's ends are asked for only where the type has elements; elsewhere index 0 stands
// for them all. (Asking five indices of every type made the walk, and so each input, five times dearer.)
void Walk(CQarRecParse& parse, const _QARHeaderRec* rec) {
  for (int32_t type = 0; type <= 63; ++type) {
    const auto t = static_cast<QARRecType>(type);
    int32_t last = -1;
    const int32_t count = parse.GetRecordCount(rec, t, last);
    if (count < 0 || last < -1) __builtin_trap();
    (void)parse.GetRecordBytes(rec, t);
    (void)parse.IsTypeInUpdateParts(rec, t);
    const int32_t listIndices[] = {-1, 0, 1, last, last + 1};
    const std::span<const int32_t> indices = count > 0 ? std::span<const int32_t>(listIndices)
                                                       : std::span<const int32_t>(listIndices + 1, 1);
    for (int32_t field = 0; field <= 49; ++field) {
      const auto f = static_cast<QARFieldType>(field);
      for (int32_t index : indices) {
        int32_t length = -1;
        if (const char* text = parse.GetASCIIData(rec, t, f, length, index)) {
          if (std::strlen(text) != static_cast<size_t>(length)) __builtin_trap();
        } else if (length != 0) {
          __builtin_trap();
        }
        uint32_t v = 0;
        (void)parse.GetBinaryVal(rec, t, f, v, index);
        double d = 0.0;
        (void)parse.GetRealVal(rec, t, f, d, index);
      }
    }
  }
  const int32_t highest = parse.GetHighestColourIndex(rec);
  if (highest < 0 || highest > 256) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  _QARHeaderRec* rec = vl::qarlib::vlQarLibNewBlock(0);
  if (rec == nullptr) return 0;
  const int32_t status = QAR_ParseHeaderText(rec, reinterpret_cast<const char*>(data), size);
  int32_t line = 0;
  if (QAR_GetRecordStatus(rec, &line) != status || QAR_StatusText(status) == nullptr) __builtin_trap();
  if (status > 0 || (status != 0 && line < 0)) __builtin_trap();
  CQarRecParse parse;
  Walk(parse, rec);
  // Absent update parts answer nothing: only the parts there are walked.
  for (int32_t part = 0; part < 3; ++part)
    if (const _QARHeaderRec* sub = QAR_GetUpdatePart(rec, part)) Walk(parse, sub);

  // The record as its own base and update, and its index tables.
  _QARHeaderRec* merged = vl::qarlib::vlQarLibNewBlock(0);
  if (merged != nullptr) {
    vl::qarlib::vlQarLibMergeUpdate(2, &merged, rec, rec);
    Walk(parse, merged);
    vl::qarlib::vlQarLibFreeBlock(merged);
  }
  for (int32_t kind : {vl::qarlib::kRowBlockIndex, vl::qarlib::kChangedBlockIndex}) {
    for (int32_t count : {1, 3, 1 << 20}) {
      uint32_t* table = nullptr;
      if (vl::qarlib::vlQarLibMakeIndexTable(rec, 0, &table, kind, count) == 1) {
        volatile uint32_t sink = table[count - 1];
        (void)sink;
        vl::qarlib::vlQarLibFreeIndexTable(table);
      }
    }
  }
  vl::qarlib::vlQarLibFreeBlock(rec);
  return 0;
}
