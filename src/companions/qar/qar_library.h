// QAR parsing library: reads QAR text headers into parsed records and derives tables from them.
//
// Operation to meaning, as the chart library's callers use them:
//   35 vlQarLibStartup       start the library (argument 0); result handed back by TIFLib_Init
//   33 vlQarLibVersion       four 32-bit version cells
//   4  vlQarLibNewBlock      a new, empty parsed-record block, or null
//   2  vlQarLibClearBlock    drop a block's contents, keep it for reuse
//   5  vlQarLibFreeBlock     free a block
//   17 vlQarLibCloseBlock    close the source a block still holds open
//   21 vlQarLibMergeUpdate   bring a base record up to date with an update record
//   8  vlQarLibMakeIndexTable  make an index table (kinds -4 and -12)
//   19 vlQarLibFreeIndexTable  free such a table
// Beside them, the operations that fill a block from a text header (the chart application
// calls them; the chart library itself only reads filled blocks).
#pragma once

#include <cstddef>
#include <cstdint>

struct _QARHeaderRec;

namespace vl::qarlib {

/// Merge mode bit: bring the base up to date. Without it the block gets a plain copy of the base.
inline constexpr int32_t kMergeApplyUpdate = 2;
/// Index table kinds.
inline constexpr int32_t kRowBlockIndex = -4;
inline constexpr int32_t kChangedBlockIndex = -12;
/// Largest index table handed out, in entries.
inline constexpr int32_t kMaxIndexEntries = 1 << 22;

int32_t vlQarLibStartup(int32_t flags);
int32_t vlQarLibVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build);
_QARHeaderRec* vlQarLibNewBlock(int32_t unused);
int32_t vlQarLibClearBlock(_QARHeaderRec* block);
int32_t vlQarLibFreeBlock(_QARHeaderRec* block);
int32_t vlQarLibCloseBlock(_QARHeaderRec* block);
int32_t vlQarLibMergeUpdate(int32_t mode, _QARHeaderRec** block, const _QARHeaderRec* base,
                            const _QARHeaderRec* update);
int32_t vlQarLibMakeIndexTable(_QARHeaderRec* record, int32_t unused, uint32_t** table, int32_t kind, int32_t count);
int32_t vlQarLibFreeIndexTable(uint32_t* table);

/// Fills an empty block from a text header in memory; the parsing status (0 or negative).
int32_t vlQarLibParseText(_QARHeaderRec* block, const char* text, std::size_t size, const char* sourceName);
/// Fills an empty block from a text header file; -6 when the file cannot be read.
int32_t vlQarLibParseFile(_QARHeaderRec* block, const char* path);

}  // namespace vl::qarlib
