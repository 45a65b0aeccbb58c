// QAR parsing library: blocks, parsing entry points, update merging and index tables.
#include "companions/qar/qar_library.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "companions/qar/qar_record.h"

namespace vl::qarlib {

namespace {

// Carries out the operations on QAR blocks: creating, parsing, merging an update into a base, and
// copying block lists into plain index tables. A block comes from vlQarLibNewBlock, is filled by a
// parse or a merge and goes back through vlQarLibFreeBlock; index tables are freed separately.
// Parse calls return 0 or a failure status, while merging and table making return 1 or 0 and leave
// the reason in the block's status.
constexpr int32_t kVersion[4] = {1, 0, 0, 1};
constexpr int32_t kStatusInvalid = -10;
constexpr int32_t kStatusCorrupt = -3;
constexpr int32_t kStatusNoMemory = -5;
constexpr int32_t kStatusOpen = -6;

// Relaxed order is enough, since only the number itself matters and no other data is published
// with it.
std::atomic<uint32_t> gNextSource{0};

// A number for every opened source, unique across threads; 0 and all bits set are never given.
uint32_t NextSource() {
  for (;;) {
    const uint32_t n = gNextSource.fetch_add(1, std::memory_order_relaxed) + 1;
    // The first number given is 1. When the counter wraps, all bits set and 0 are drawn and
    // dropped, and the loop goes on to 1.
    if (n != 0 && n != 0xFFFFFFFFu) return n;
  }
}

// Lets the merge steps choose at compile time between a list, handled slot by slot, and a single
// section with its own present mark.
template <typename T>
struct IsList : std::false_type {};
template <typename E>
struct IsList<std::vector<E>> : std::true_type {};

// Lists whose slot is a colour index: an added element takes its own slot, as a revision does.
template <typename E>
constexpr bool kKeyedBySlot = std::is_same_v<E, qar::Colour> || std::is_same_v<E, qar::ColourUse>;

template <typename E>
bool AnyPresent(const std::vector<E>& list) {
  for (const E& e : list)
    if (e.present != 0) return true;
  return false;
}

// The update's own sections stand for the whole section of the result.
struct ReplaceWhole {
  template <typename T>
  void operator()(T& result, const T& update) const {
    if constexpr (IsList<T>::value) {
      // A list with no present element counts as not given and leaves the base's list alone.
      // Otherwise the whole list is replaced: 2 slots in the update take the place of 5 in the
      // base.
      if (AnyPresent(update)) result = update;
    } else if (update.present != 0) {
      result = update;
    }
  }
};

// Only the present marks of the part count, not its contents. A deleted slot is emptied but not
// removed, so deleting slot 1 of 3 leaves slot 2 at its number for the revisions that follow.
struct DeletePart {
  template <typename T>
  void operator()(T& result, const T& part) const {
    if constexpr (IsList<T>::value) {
      for (std::size_t i = 0; i < part.size() && i < result.size(); ++i)
        if (part[i].present != 0) result[i] = {};
    } else if (part.present != 0) {
      result = {};
    }
  }
};

struct RevisePart {
  template <typename T>
  void operator()(T& result, const T& part) const {
    if constexpr (IsList<T>::value) {
      for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i].present == 0) continue;
        // Revising slot 4 of a 3-slot list grows it to 5 slots, with slot 3 left in its default
        // state.
        if (i >= result.size()) result.resize(i + 1);
        result[i] = part[i];
      }
    } else if (part.present != 0) {
      result = part;
    }
  }
};

struct AddPart {
  template <typename T>
  void operator()(T& result, const T& part) const {
    if constexpr (IsList<T>::value) {
      using E = typename T::value_type;
      if constexpr (kKeyedBySlot<E>) {
        RevisePart{}(result, part);
      } else {
        // Added elements go after the last slot, not into slots a deletion emptied. Once the list
        // holds kMaxListSlots, the rest are dropped without an error.
        for (const E& e : part)
          if (e.present != 0 && result.size() < qar::kMaxListSlots) result.push_back(e);
      }
    } else if (part.present != 0) {
      result = part;
    }
  }
};

}  // namespace

int32_t vlQarLibStartup(int32_t) {
  return 1;
}

int32_t vlQarLibVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build) {
  int32_t* cells[4] = {major, minor, release, build};
  for (int i = 0; i < 4; ++i)
    if (cells[i]) *cells[i] = kVersion[i];
  return 1;
}

// Returns null when memory runs out; the caller owns the block.
_QARHeaderRec* vlQarLibNewBlock(int32_t) {
  return new (std::nothrow) _QARHeaderRec();
}

int32_t vlQarLibClearBlock(_QARHeaderRec* block) {
  if (block == nullptr) return 0;
  qar::clearRecord(*block);
  return 1;
}

int32_t vlQarLibFreeBlock(_QARHeaderRec* block) {
  delete block;
  return 1;
}

int32_t vlQarLibCloseBlock(_QARHeaderRec* block) {
  if (block == nullptr) return 0;
  // The whole text is read when the block is filled, so closing only detaches the source.
  block->source = 0;
  // The parsed sections stay in the block and can still be used.
  block->sourceName.clear();
  return 1;
}

int32_t vlQarLibMergeUpdate(int32_t mode, _QARHeaderRec** block, const _QARHeaderRec* base,
                            const _QARHeaderRec* update) {
  if (block == nullptr || *block == nullptr) return 0;
  _QARHeaderRec& result = **block;
  if (base == nullptr) {
    result.status = kStatusInvalid;
    return 0;
  }
  try {
    // Built aside, so that the block is untouched when memory runs out, and so that the base
    // or the update may be the block itself.
    _QARHeaderRec merged;
    qar::copySections(merged, *base);
    if (update != nullptr && (mode & kMergeApplyUpdate) != 0) {
      // The order matters: a revision can refill a slot that was just deleted, and additions go
      // behind any slots the revisions created.
      qar::forEachSection(merged, *update, ReplaceWhole{});
      if (update->sub[qar::kDelete]) qar::forEachSection(merged, *update->sub[qar::kDelete], DeletePart{});
      if (update->sub[qar::kRevise]) qar::forEachSection(merged, *update->sub[qar::kRevise], RevisePart{});
      if (update->sub[qar::kAdd]) qar::forEachSection(merged, *update->sub[qar::kAdd], AddPart{});
    }
    merged.kind = qar::Kind::kBase;
    // The result keeps the source number and name of the block it is written to, not those of the
    // base.
    merged.source = result.source;
    merged.sourceName = std::move(result.sourceName);
    result = std::move(merged);
  } catch (const std::bad_alloc&) {
    result.status = kStatusNoMemory;
    return 0;
  }
  return 1;
}

int32_t vlQarLibMakeIndexTable(_QARHeaderRec* record, int32_t, uint32_t** table, int32_t kind, int32_t count) {
  if (record == nullptr) return 0;
  // Bad arguments give kStatusInvalid, while a count the record cannot meet gives kStatusCorrupt
  // below. *table is written only on success.
  if (table == nullptr || (kind != kRowBlockIndex && kind != kChangedBlockIndex) || count < 1) {
    record->status = kStatusInvalid;
    return 0;
  }
  const std::vector<qar::Word>& source = kind == kRowBlockIndex ? record->rowBlocks : record->changedBlocks;
  // Every entry asked for must be listed; a table with holes would send readers to block 0.
  if (count > kMaxIndexEntries || static_cast<std::size_t>(count) > source.size()) {
    record->status = kStatusCorrupt;
    return 0;
  }
  // All entries are checked before the table is allocated, so a hole found here leaves nothing to
  // free.
  for (int32_t i = 0; i < count; ++i) {
    if (source[static_cast<std::size_t>(i)].present == 0) {
      record->status = kStatusCorrupt;
      return 0;
    }
  }
  auto* entries = new (std::nothrow) uint32_t[static_cast<std::size_t>(count)];
  if (entries == nullptr) {
    record->status = kStatusNoMemory;
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) entries[i] = source[static_cast<std::size_t>(i)].value;
  *table = entries;
  return 1;
}

int32_t vlQarLibFreeIndexTable(uint32_t* table) {
  // Matches the new[] in vlQarLibMakeIndexTable; null is accepted.
  delete[] table;
  return 1;
}

int32_t vlQarLibParseText(_QARHeaderRec* block, const char* text, std::size_t size, const char* sourceName) {
  if (block == nullptr) return kStatusInvalid;
  try {
    qar::clearRecord(*block);
    const int32_t status = qar::parseText(*block, text, size);
    if (status != 0) {
      // Clearing the half-parsed record would lose the line as well, so it is saved first and put
      // back with the status.
      const int32_t line = block->statusLine;
      qar::clearRecord(*block);
      block->status = status;
      block->statusLine = line;
      return status;
    }
    // Only a block that parsed without error gets a source number.
    block->source = NextSource();
    if (sourceName != nullptr) block->sourceName = sourceName;
  } catch (const std::bad_alloc&) {
    qar::clearRecord(*block);
    block->status = kStatusNoMemory;
    return kStatusNoMemory;
  }
  return 0;
}

int32_t vlQarLibParseFile(_QARHeaderRec* block, const char* path) {
  if (block == nullptr || path == nullptr) return kStatusInvalid;
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Clears first, so that sections from an earlier parse do not remain beside a failure status.
  auto fail = [block](int32_t status) {
    qar::clearRecord(*block);
    block->status = status;
    return status;
  };
  std::unique_ptr<std::FILE, Closer> f(std::fopen(path, "rb"));
  struct stat st {};
  // The check is made on the open handle, so it concerns the very file that is read; directories
  // and devices are refused.
  if (!f || fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return fail(kStatusOpen);
  // The limit is tested before the buffer is sized; a file over it reports the same status as a
  // lack of memory.
  if (static_cast<uint64_t>(st.st_size) > qar::kMaxSourceBytes) return fail(-5);
  std::string text;
  try {
    text.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    return fail(kStatusNoMemory);
  }
  // Cuts the text to the bytes really read, in case the file shrank after its size was taken.
  text.resize(std::fread(text.data(), 1, text.size(), f.get()));
  if (std::ferror(f.get())) return fail(kStatusOpen);
  return vlQarLibParseText(block, text.data(), text.size(), path);
}

}  // namespace vl::qarlib
