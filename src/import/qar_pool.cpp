// The pool of reusable QAR record blocks and the exported entry points of the QAR records.
#include <tiff60vl/import.h>

#include <cstdint>
#include <utility>

#include "companions/qar/qar_library.h"
#include "companions/qar/qar_record.h"

namespace {

namespace lib = vl::qarlib;

// Lends record blocks to the import and takes them back, so that a cleared block can serve again
// without a new allocation. A caller asks with a cell code and must keep the code it gets back,
// because block and code together decide at clearing time whether the block returns to its cell or
// is freed. The bail-out and swap functions build on that same clearing step. The remaining entry
// points create, parse and query records through the library and do not touch the pool.
struct Cell {
  _QARHeaderRec* block = nullptr;
  // True while the block is idle in its cell; false once it has been handed out.
  bool reusable = false;
};

// Cells of the codes 1, 2, 4, 8, 16 (the temporary cell) and 32. Each thread has its own pool, so
// that imports on different threads never hand one block to both; a thread's cells are freed when
// it ends.
struct Pool {
  Cell cells[6];
  // A cell keeps its pointer while the block is lent out, so a pooled block must not be used after
  // its thread has ended.
  ~Pool() {
    for (Cell& cell : cells)
      if (cell.block != nullptr && cell.block != reinterpret_cast<_QARHeaderRec*>(~uintptr_t{0}))
        vl::qarlib::vlQarLibFreeBlock(cell.block);
  }
};
thread_local Pool gPool;

// Codes are single values, not a mask: 3 names no cell and gives null.
Cell* CellOf(int32_t code) {
  Cell* gCells = gPool.cells;
  switch (code) {
    case 1:
      return &gCells[0];
    case 2:
      return &gCells[1];
    case 4:
      return &gCells[2];
    case 8:
      return &gCells[3];
    case 16:
      return &gCells[4];
    case 32:
      return &gCells[5];
  }
  return nullptr;
}

// A pointer with all bits set counts as no block, just as null does.
_QARHeaderRec* const kAllBits = reinterpret_cast<_QARHeaderRec*>(~uintptr_t{0});

bool Valid(const _QARHeaderRec* block) {
  return block != nullptr && block != kAllBits;
}

}  // namespace

// The code goes in as a request and comes out as the truth: it stays when the cell's own block is
// returned and becomes QAR_POOL_NONE otherwise.
_QARHeaderRec* SDKN_Get_QAR_HeaderMem(int32_t& code) {
  Cell* cell = CellOf(code);
  if (cell == nullptr) {
    code = QAR_POOL_NONE;
    return nullptr;
  }
  if (cell->block == nullptr) {
    cell->block = lib::vlQarLibNewBlock(0);
    cell->reusable = cell->block != nullptr;
  }
  if (cell->block != nullptr && cell->reusable) {
    cell->reusable = false;
    return cell->block;
  }
  // The cell is busy or has no block, so the caller gets a separate one, and the changed code lets
  // clearing free it.
  code = QAR_POOL_NONE;
  return lib::vlQarLibNewBlock(0);
}

extern "C" {

// Returns 1 only when a source was open. Setting source to 0 makes a second close a harmless 0.
int32_t SDKN_QAR_Close(_QARHeaderRec* block) {
  if (!Valid(block) || block->source == 0 || block->source == 0xFFFFFFFFu) return 0;
  lib::vlQarLibCloseBlock(block);
  block->source = 0;
  return 1;
}

// Records that the caller now holds another block for this cell and returns 1 if that changed the
// cell. The former block is not freed here.
int32_t SDKN_CheckReassigned_QAR_HeaderMem(int32_t code, _QARHeaderRec* block) {
  Cell* cell = CellOf(code);
  if (cell == nullptr || cell->block == block) return 0;
  cell->block = block;
  return 1;
}

int32_t SDKN_Clear_QAR_HeaderMem(int32_t code, _QARHeaderRec* block) {
  Cell* cell = CellOf(code);
  if (cell == nullptr && code != QAR_POOL_NONE) return 0;
  if (!Valid(block)) return 1;
  SDKN_QAR_Close(block);
  // The pointer decides, not the code: a block that is not the cell's own is freed even when its
  // code names a cell.
  if (cell != nullptr && cell->block == block) {
    cell->reusable = true;
    lib::vlQarLibClearBlock(block);
  } else {
    lib::vlQarLibFreeBlock(block);
  }
  return 1;
}

// Frees the cell's block even if it is lent out; the next request for this code allocates a new
// one.
void SDKN_Release_QAR_HeaderMem(int32_t code) {
  Cell* cell = CellOf(code);
  if (cell == nullptr) return;
  cell->reusable = false;
  if (Valid(cell->block)) lib::vlQarLibFreeBlock(cell->block);
  cell->block = nullptr;
}

int32_t SDKN_Swap_QAR_TmpHeaderMem(int32_t code) {
  if (code != 1 && code != 2 && code != 4 && code != 8) return 0;
  Cell* cell = CellOf(code);
  Cell* temp = CellOf(QAR_POOL_TEMP);
  // Only the pointers change places, and the reusable flags stay with their cells. The block that
  // was in the named cell is then cleared as the temporary one.
  std::swap(cell->block, temp->block);
  return SDKN_Clear_QAR_HeaderMem(QAR_POOL_TEMP, temp->block);
}

int32_t SDKN_QAR_BailOut(_QARHeaderRec* block1, int32_t code1, _QARHeaderRec* block2, int32_t code2,
                         _QARHeaderRec* block3, int32_t code3, _QARHeaderRec* block4, int32_t code4) {
  const struct {
    _QARHeaderRec* block;
    int32_t code;
  } pairs[] = {{block1, code1}, {block2, code2}, {block3, code3}, {block4, code4}};
  for (const auto& p : pairs) {
    if (!Valid(p.block)) continue;
    // Closing first releases the source even when the clearing below refuses an unknown code.
    if (p.block->source != 0) SDKN_QAR_Close(p.block);
    SDKN_Clear_QAR_HeaderMem(p.code, p.block);
  }
  return 1;
}

_QARHeaderRec* QAR_NewRecord(void) {
  return lib::vlQarLibNewBlock(0);
}

// Meant for records from QAR_NewRecord: a pooled block freed here would leave its cell pointing at
// freed memory.
void QAR_FreeRecord(_QARHeaderRec* record) {
  if (Valid(record)) lib::vlQarLibFreeBlock(record);
}

int32_t QAR_ParseHeaderText(_QARHeaderRec* record, const char* text, size_t size) {
  return lib::vlQarLibParseText(record, text, size, nullptr);
}

int32_t QAR_ParseHeaderFile(_QARHeaderRec* record, const char* path) {
  return lib::vlQarLibParseFile(record, path);
}

int32_t QAR_GetRecordStatus(const _QARHeaderRec* record, int32_t* line) {
  if (line != nullptr) *line = record != nullptr ? record->statusLine : 0;
  return record != nullptr ? record->status : -10;
}

int32_t QAR_GetRecordLevel(const _QARHeaderRec* record, int32_t* kind) {
  if (kind != nullptr) *kind = record != nullptr ? static_cast<int32_t>(record->kind) : 0;
  return record != nullptr ? static_cast<int32_t>(record->level) : 0;
}

// The part stays owned by its parent record, so it must not be freed or used after the parent is
// gone.
_QARHeaderRec* QAR_GetUpdatePart(const _QARHeaderRec* record, int32_t part) {
  if (record == nullptr || part < 0 || part >= vl::qar::kSubParts) return nullptr;
  return record->sub[static_cast<std::size_t>(part)].get();
}

}  // extern "C"
