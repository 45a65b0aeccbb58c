// The cloud-optimised layout: a finished TIFF's directories moved before its image data (TIFF 6.0 section 2,
// BigTIFF's 8-byte form), the blocks ordered so that a reader fetches the smallest overview first.
#include "writer/cog_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vl {
namespace {

constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324, kTileByteCounts = 325;
// Bounds that no file of ours comes near, so that a damaged chain or count cannot make us loop or allocate
// without end.
constexpr size_t kMaxDirectories = 4096;
constexpr uint64_t kMaxEntries = 4096;
constexpr uint64_t kMaxValueBytes = 1ull << 30;

// Bytes of one value of each TIFF field type; 0 for a type this layout does not know.
uint32_t type_size(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;          // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                          // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;        // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;  // RATIONAL, SRATIONAL, DOUBLE, LONG8, SLONG8, IFD8
    default: return 0;
  }
}

// Tags whose values are offsets into the file besides the block offsets: moving the data would leave them
// pointing at other bytes.
bool points_into_file(uint16_t tag, uint16_t type) {
  if (type == 13 || type == 18) return true;
  switch (tag) {
    case 288: case 289:      // FreeOffsets, FreeByteCounts
    case 330:                // SubIFDs
    case 513: case 514:      // old-style JPEG interchange format and its length
    case 519: case 520: case 521:  // old-style JPEG tables
    case 34665: case 34853: case 40965:  // EXIF, GPS and interoperability directories
      return true;
    default: return false;
  }
}

struct Entry {
  uint16_t tag = 0, type = 0;
  uint64_t count = 0;
  std::vector<uint8_t> value;  // count values in the file's byte order
};

struct Directory {
  uint64_t offset = 0;
  std::vector<Entry> entries;
  std::vector<uint64_t> block_offsets, block_counts;
  size_t offsets_entry = 0, counts_entry = 0;
  std::vector<uint64_t> new_offsets;
};

class Source {
 public:
  Source(int fd, uint64_t size) : fd_(fd), size_(size) {}

  bool read(uint64_t at, size_t n, void* into, std::string& error, const char* what) const {
    if (at > size_ || n > size_ - at) {
      error = std::string(what) + " at byte " + std::to_string(at) + " (" + std::to_string(n) +
              " bytes) lies past the end of the file (" + std::to_string(size_) + " bytes)";
      return false;
    }
    auto* p = static_cast<uint8_t*>(into);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = std::string("cannot read ") + what + ": " + (got == 0 ? "the file is shorter" : std::strerror(errno));
        return false;
      }
      p += got;
      at += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  uint64_t size() const { return size_; }

 private:
  int fd_;
  uint64_t size_;
};

// Integers in the file's byte order, whatever the machine's: values are kept as the file's bytes.
struct Order {
  bool big_endian = false;
  uint64_t get(const uint8_t* p, uint32_t bytes) const {
    uint64_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | p[big_endian ? i : bytes - 1 - i];
    return v;
  }
  void put(uint8_t* p, uint64_t v, uint32_t bytes) const {
    for (uint32_t i = 0; i < bytes; ++i) p[big_endian ? bytes - 1 - i : i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// The file's layout parameters: classic TIFF or BigTIFF.
struct Form {
  bool big = false;
  uint32_t word() const { return big ? 8 : 4; }          // an offset, an inline value
  uint32_t count_bytes() const { return big ? 8 : 2; }   // a directory's entry count
  uint32_t entry_bytes() const { return big ? 20 : 12; }
  uint32_t header_bytes() const { return big ? 16 : 8; }
  uint64_t directory_bytes(size_t entries) const { return count_bytes() + entries * entry_bytes() + word(); }
};

// budget: the bytes of values and blocks the file may still claim. In a well-formed file every value and block
// has bytes of its own, so all of them together fit in the file; more means entries share bytes, and the
// new file could grow without bound.
bool read_directory(const Source& src, const Order& order, const Form& form, uint64_t at, Directory& dir,
                    uint64_t& next, uint64_t& budget, std::string& error) {
  dir.offset = at;
  uint8_t head[8];
  if (!src.read(at, form.count_bytes(), head, error, "a directory")) return false;
  const uint64_t count = order.get(head, form.count_bytes());
  if (count == 0 || count > kMaxEntries) {
    error = "the directory at byte " + std::to_string(at) + " has " + std::to_string(count) +
            " entries (1 to " + std::to_string(kMaxEntries) + " are taken)";
    return false;
  }
  std::vector<uint8_t> raw(count * form.entry_bytes() + form.word());
  if (!src.read(at + form.count_bytes(), raw.size(), raw.data(), error, "a directory's entries")) return false;
  next = order.get(raw.data() + count * form.entry_bytes(), form.word());
  uint64_t value_bytes = 0;
  bool has_offsets = false, has_counts = false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = raw.data() + i * form.entry_bytes();
    Entry entry;
    entry.tag = static_cast<uint16_t>(order.get(e, 2));
    entry.type = static_cast<uint16_t>(order.get(e + 2, 2));
    entry.count = order.get(e + 4, form.big ? 8 : 4);
    const uint8_t* field = e + (form.big ? 12 : 8);
    const uint32_t size = type_size(entry.type);
    const std::string name = "tag " + std::to_string(entry.tag) + " of the directory at byte " + std::to_string(at);
    if (size == 0) {
      error = name + " has the unknown field type " + std::to_string(entry.type);
      return false;
    }
    if (points_into_file(entry.tag, entry.type)) {
      error = name + " points at other data of the file, which this layout would move";
      return false;
    }
    if (entry.count > kMaxValueBytes / size || (value_bytes += entry.count * size) > kMaxValueBytes) {
      error = name + " holds " + std::to_string(entry.count) + " values, more than a directory may hold here";
      return false;
    }
    const uint64_t bytes = entry.count * size;
    if (bytes > form.word() && bytes > budget) {
      error = name + ": its values and those before it claim more bytes than the file holds";
      return false;
    }
    if (bytes > form.word()) budget -= bytes;
    entry.value.resize(bytes);
    if (bytes == 0) {
      // A count of 0: nothing to keep.
    } else if (bytes <= form.word()) {
      std::memcpy(entry.value.data(), field, bytes);
    } else if (!src.read(order.get(field, form.word()), bytes, entry.value.data(), error, "a tag's values")) {
      error = name + ": " + error;
      return false;
    }
    if (i > 0 && entry.tag <= dir.entries.back().tag) {
      error = name + " is out of order (after tag " + std::to_string(dir.entries.back().tag) + ")";
      return false;
    }
    const bool offsets = entry.tag == kTileOffsets || entry.tag == kStripOffsets;
    const bool counts = entry.tag == kTileByteCounts || entry.tag == kStripByteCounts;
    if (offsets || counts) {
      if (entry.type != 3 && entry.type != 4 && entry.type != 16) {
        error = name + " holds block offsets or sizes of field type " + std::to_string(entry.type);
        return false;
      }
      if ((offsets && has_offsets) || (counts && has_counts)) {
        error = "the directory at byte " + std::to_string(at) + " has both strips and tiles";
        return false;
      }
      std::vector<uint64_t>& values = offsets ? dir.block_offsets : dir.block_counts;
      for (uint64_t k = 0; k < entry.count; ++k) values.push_back(order.get(entry.value.data() + k * size, size));
      (offsets ? dir.offsets_entry : dir.counts_entry) = dir.entries.size();
      (offsets ? has_offsets : has_counts) = true;
    }
    dir.entries.push_back(std::move(entry));
  }
  if (!has_offsets || !has_counts || dir.block_offsets.size() != dir.block_counts.size()) {
    error = "the directory at byte " + std::to_string(at) + " has " + std::to_string(dir.block_offsets.size()) +
            " block offsets and " + std::to_string(dir.block_counts.size()) + " block sizes";
    return false;
  }
  for (size_t k = 0; k < dir.block_offsets.size(); ++k) {
    const uint64_t offset = dir.block_offsets[k], bytes = dir.block_counts[k];
    if (offset == 0 || bytes == 0) continue;
    if (offset > src.size() || bytes > src.size() - offset) {
      error = "block " + std::to_string(k) + " of the directory at byte " + std::to_string(at) + " (" +
              std::to_string(bytes) + " bytes at byte " + std::to_string(offset) + ") lies past the end of the file";
      return false;
    }
    if (bytes > budget) {
      error = "block " + std::to_string(k) + " of the directory at byte " + std::to_string(at) +
              ": the blocks claim more bytes than the file holds (some share their bytes)";
      return false;
    }
    budget -= bytes;
  }
  return true;
}

uint64_t even(uint64_t at) { return at + (at & 1); }

bool write_at(int fd, const uint8_t* p, size_t n, uint64_t at, std::string& error) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      error = std::string("cannot write the new layout: ") + std::strerror(errno);
      return false;
    }
    p += put;
    at += static_cast<uint64_t>(put);
    n -= static_cast<size_t>(put);
  }
  return true;
}

// Copies n bytes from `from` at `in` to `to` at `out`, in the kernel where it can.
bool copy_range(int from, uint64_t in, int to, uint64_t out, uint64_t n, std::string& error) {
  auto in_off = static_cast<off_t>(in), out_off = static_cast<off_t>(out);
  while (n > 0) {
    const ssize_t done = ::copy_file_range(from, &in_off, to, &out_off, static_cast<size_t>(std::min<uint64_t>(n, 1u << 30)), 0);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      error = std::string("cannot copy the image data: ") + std::strerror(errno);
      return false;
    }
    n -= static_cast<uint64_t>(done);
  }
  // Between file systems that cannot copy for us.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(n, 4u << 20)));
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, buffer.size()));
    const ssize_t got = ::pread(from, buffer.data(), chunk, in_off);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = std::string("cannot read the image data: ") + (got == 0 ? "the file is shorter" : std::strerror(errno));
      return false;
    }
    if (!write_at(to, buffer.data(), static_cast<size_t>(got), static_cast<uint64_t>(out_off), error)) return false;
    in_off += got;
    out_off += got;
    n -= static_cast<uint64_t>(got);
  }
  return true;
}

}  // namespace

bool write_cloud_optimized(int in, int out, std::string& error) {
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    error = std::string("cannot read the finished file: ") + std::strerror(errno);
    return false;
  }
  const Source src(in, static_cast<uint64_t>(st.st_size));
  uint8_t header[16] = {};
  if (!src.read(0, 8, header, error, "the file header")) return false;
  if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) {
    error = "not a TIFF file (no byte order mark)";
    return false;
  }
  Order order;
  order.big_endian = header[0] == 'M';
  const uint64_t magic = order.get(header + 2, 2);
  Form form;
  form.big = magic == 43;
  if (magic != 42 && magic != 43) {
    error = "not a TIFF file (version " + std::to_string(magic) + ")";
    return false;
  }
  uint64_t next = 0;
  if (form.big) {
    if (!src.read(0, 16, header, error, "the file header")) return false;
    if (order.get(header + 4, 2) != 8 || order.get(header + 6, 2) != 0) {
      error = "a BigTIFF header with offsets of " + std::to_string(order.get(header + 4, 2)) + " bytes";
      return false;
    }
    next = order.get(header + 8, 8);
  } else {
    next = order.get(header + 4, 4);
  }

  std::vector<Directory> dirs;
  std::set<uint64_t> seen;
  uint64_t budget = src.size();
  while (next != 0) {
    if (dirs.size() == kMaxDirectories || !seen.insert(next).second) {
      error = dirs.size() == kMaxDirectories ? "more than " + std::to_string(kMaxDirectories) + " directories"
                                             : "the directories form a loop at byte " + std::to_string(next);
      return false;
    }
    Directory dir;
    uint64_t after = 0;
    if (!read_directory(src, order, form, next, dir, after, budget, error)) return false;
    dirs.push_back(std::move(dir));
    next = after;
  }
  if (dirs.empty()) {
    error = "the file has no directory";
    return false;
  }

  // Where everything goes: the directories and their values, then the blocks.
  const uint32_t word = form.word();
  const uint16_t offset_type = form.big ? 16 : 4;
  std::vector<uint64_t> ifd_at(dirs.size());
  std::vector<std::vector<uint64_t>> value_at(dirs.size());
  uint64_t at = form.header_bytes();
  for (size_t d = 0; d < dirs.size(); ++d) {
    Directory& dir = dirs[d];
    // The block offsets are written as wide as the form allows: their values change.
    Entry& offsets = dir.entries[dir.offsets_entry];
    offsets.type = offset_type;
    offsets.value.assign(offsets.count * word, 0);
    ifd_at[d] = at = even(at);
    at += form.directory_bytes(dir.entries.size());
    for (const Entry& e : dir.entries) {
      if (e.value.size() <= word) {
        value_at[d].push_back(0);
        continue;
      }
      at = even(at);
      value_at[d].push_back(at);
      at += e.value.size();
    }
  }
  at = even(at);
  const uint64_t data_start = at;
  for (size_t d = dirs.size(); d-- > 0;) {
    Directory& dir = dirs[d];
    dir.new_offsets.assign(dir.block_offsets.size(), 0);
    for (size_t k = 0; k < dir.block_offsets.size(); ++k) {
      if (dir.block_offsets[k] == 0 || dir.block_counts[k] == 0) continue;
      dir.new_offsets[k] = at;
      at += dir.block_counts[k];
    }
  }
  if (!form.big && at > 0xFFFFFFFFull) {
    error = "the file passes 4 GiB in the new layout; write it as a BigTIFF";
    return false;
  }

  // The directories and their values, in one buffer.
  std::vector<uint8_t> head(static_cast<size_t>(data_start), 0);
  std::memcpy(head.data(), header, form.header_bytes());
  order.put(head.data() + (form.big ? 8 : 4), ifd_at[0], word);
  for (size_t d = 0; d < dirs.size(); ++d) {
    Directory& dir = dirs[d];
    Entry& offsets = dir.entries[dir.offsets_entry];
    for (size_t k = 0; k < dir.new_offsets.size(); ++k) order.put(offsets.value.data() + k * word, dir.new_offsets[k], word);
    uint8_t* p = head.data() + ifd_at[d];
    order.put(p, dir.entries.size(), form.count_bytes());
    p += form.count_bytes();
    for (size_t i = 0; i < dir.entries.size(); ++i, p += form.entry_bytes()) {
      const Entry& e = dir.entries[i];
      order.put(p, e.tag, 2);
      order.put(p + 2, e.type, 2);
      order.put(p + 4, e.count, form.big ? 8 : 4);
      uint8_t* field = p + (form.big ? 12 : 8);
      if (e.value.empty()) {
        // A count of 0 leaves the field zero.
      } else if (e.value.size() <= word) {
        std::memcpy(field, e.value.data(), e.value.size());
      } else {
        order.put(field, value_at[d][i], word);
        std::memcpy(head.data() + value_at[d][i], e.value.data(), e.value.size());
      }
    }
    order.put(p, d + 1 < dirs.size() ? ifd_at[d + 1] : 0, word);
  }
  if (!write_at(out, head.data(), head.size(), 0, error)) return false;

  // The blocks, in runs that lie side by side in the source too (usually each directory's whole data).
  uint64_t run_in = 0, run_out = 0, run_bytes = 0;
  for (size_t d = dirs.size(); d-- > 0;) {
    const Directory& dir = dirs[d];
    for (size_t k = 0; k < dir.block_offsets.size(); ++k) {
      if (dir.new_offsets[k] == 0) continue;
      if (run_bytes > 0 && run_in + run_bytes == dir.block_offsets[k]) {
        run_bytes += dir.block_counts[k];
        continue;
      }
      if (run_bytes > 0 && !copy_range(in, run_in, out, run_out, run_bytes, error)) return false;
      run_in = dir.block_offsets[k];
      run_out = dir.new_offsets[k];
      run_bytes = dir.block_counts[k];
    }
  }
  if (run_bytes > 0 && !copy_range(in, run_in, out, run_out, run_bytes, error)) return false;
  return true;
}

}  // namespace vl
