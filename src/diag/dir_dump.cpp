// The TIFF directory dump: a walk over the raw bytes of a file, one line per entry.
#include "diag/dir_dump.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiff60vl/coords.h>
#include <tiff60vl/tifflayer.h>

#include "diag/geokey_names.h"
#include "diag/tag_names.h"

namespace vl {
namespace {

using namespace diag;

// Turns one directory of a TIFF or BigTIFF file, held in memory, into readable text.
// dump_tiff_directory checks the header, follows the chain to the wanted directory and hands its
// readable entries one by one to append_entry, which chooses the layout by type and tag. FileBytes
// hides the byte order and the classic or BigTIFF sizes from the rest. Counts and offsets come
// from the file, so value ranges are checked before they are read, and what lies outside is
// reported in the text. append_to_buffer then serves callers that keep the text in a fixed
// character buffer.
constexpr const char* kEol = "\r\n";
// Long value lists stop here; the rest is counted, not printed.
constexpr uint32_t kMaxListItems = 256;

// The separate declaration carries the printf attribute, with which GCC and Clang check the
// arguments of each call against its format.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call adds at most 511 characters and cuts the rest. Text of unknown length, such as ASCII
// values from the file, is therefore added with += instead.
void appendf(std::string& out, const char* format, ...) {
  char piece[512];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, not what it stored: for 600 only
  // the 511 characters in the buffer are appended. A negative result means an error and adds
  // nothing.
  if (n > 0) out.append(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
}

template <size_t N>
const char* find_name(const ValueName (&rows)[N], uint32_t value) {
  for (const ValueName& row : rows)
    if (row.value == value) return row.name;
  return nullptr;
}

// The file's bytes in its own byte order; every read is checked against the size.
class FileBytes {
 public:
  // Keeps the pointer without copying, so the bytes must outlive this object. The bigtiff flag can
  // be left out while the version word that decides it is still being read.
  FileBytes(const uint8_t* bytes, size_t size, bool big, bool bigtiff = false)
      : p_(bytes), n_(size), big_(big), bigtiff_(bigtiff) {}

  // BigTIFF: 8-byte counts, offsets and value words, 20-byte entries.
  bool bigtiff() const { return bigtiff_; }
  uint32_t entry_size() const { return bigtiff_ ? 20 : 12; }
  uint32_t word_size() const { return bigtiff_ ? 8 : 4; }

  // Comparing with the space left avoids adding offset and length, a sum that could wrap around
  // for large file values. With 100 bytes, offset 96 and length 8 fail because only 4 are left.
  bool fits(uint64_t offset, uint64_t length) const { return offset <= n_ && length <= n_ - offset; }
  // Does no check of its own; callers must have tested the range with fits first.
  const uint8_t* at(uint64_t offset) const { return p_ + offset; }
  size_t size() const { return n_; }

  // Numbers are put together byte by byte, so neither the host's byte order nor the alignment of q
  // matters.
  uint16_t u16(const uint8_t* q) const {
    return big_ ? static_cast<uint16_t>(q[0] << 8 | q[1]) : static_cast<uint16_t>(q[1] << 8 | q[0]);
  }
  uint32_t u32(const uint8_t* q) const {
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return big_ ? (uint32_t{q[0]} << 24 | uint32_t{q[1]} << 16 | uint32_t{q[2]} << 8 | q[3])
                : (uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0]);
  }
  uint64_t u64(const uint8_t* q) const {
    const uint64_t a = u32(q), b = u32(q + 4);
    return big_ ? (a << 32 | b) : (b << 32 | a);
  }
  double f64(const uint8_t* q) const {
    const uint64_t bits = u64(q);
    double d;
    // Copying the bits reinterprets them as a double without breaking the aliasing rules that a
    // pointer cast would violate.
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  float f32(const uint8_t* q) const {
    const uint32_t bits = u32(q);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  bool big_;
  bool bigtiff_;
};

struct Entry {
  uint16_t tag;
  uint16_t type;
  // Number of values, not bytes; a BigTIFF count above 32 bits is held at 0xFFFFFFFF.
  uint32_t count;
  const uint8_t* inline_;  // the bytes of the value word as stored (four, eight in a BigTIFF)
  uint64_t at;             // the value word as a number in the file's order: where values that do not fit it
                           // lie, past 4 GiB in a BigTIFF
};

// A BigTIFF's 8-byte count as the dump keeps it: more entries or values than that lie outside any bytes it has.
uint32_t narrow(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Where an entry's values are, or null when they lie outside the bytes.
const uint8_t* entry_values(const FileBytes& file, const Entry& e, uint64_t total) {
  // Values that fit the value word are stored in it: two SHORTs take 4 bytes and are inline in a
  // classic file, three take 6 and are found through the offset. A count of zero also gives the
  // inline pointer, so a non-null result does not prove that there is a value.
  if (total <= file.word_size()) return e.inline_;
  return file.fits(e.at, total) ? file.at(e.at) : nullptr;
}

bool in_list(const uint16_t* rows, size_t n, uint16_t tag) {
  for (size_t i = 0; i < n; ++i)
    if (rows[i] == tag) return true;
  return false;
}

void append_tag_name(std::string& out, uint16_t tag, int print_mode) {
  const auto unknown = [&] {
    // In mode 2 append_entry has already printed the tag number at the start of the line, so it is
    // not repeated.
    if (print_mode == 2)
      out += "Unknown Tag;";
    else
      appendf(out, "Unknown Tag: 0x%x;", tag);
  };
  if (tag >= 254 && tag <= 532) {
    for (const TagName& row : kBaselineTagNames)
      if (row.tag == tag) {
        out += row.name;
        return;
      }
    // Within this range, only tags listed as unnamed get the form with the number; others missing
    // from the name table get the bare text.
    if (in_list(kUnnamedRangeTags, sizeof kUnnamedRangeTags / sizeof kUnnamedRangeTags[0], tag))
      unknown();
    else
      out += "Unknown Tag";
    return;
  }
  if (tag >= 34016 && tag <= 34029) {
    // Indexed directly by tag, so the table needs a name for each of the 14 tags from 34016 to
    // 34029, in order.
    out += kTiffItTagNames[tag - 34016];
    return;
  }
  for (const TagName& row : kPrivateTagNames)
    if (row.tag == tag) {
      out += row.name;
      return;
    }
  unknown();
}

// The index is used only to say which value of a list is not a number. Infinity fails the range
// test and is printed by the %g branch.
void append_double(std::string& out, double v, int index) {
  if (std::isnan(v)) {
    appendf(out, " %d) Bad value for dbl", index);
    return;
  }
  const double a = std::fabs(v);
  // Fixed decimals read best for chart values; tiny scales and huge magnitudes keep their digits with %g.
  if (a == 0.0 || (a >= 0.1 && a < 1e9))
    appendf(out, "%.6f", v);
  else
    appendf(out, "%.12g", v);
}

// One value of a numeric type at q.
void append_number(std::string& out, const FileBytes& f, int type, const uint8_t* q, int index) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED:
      appendf(out, "%u", q[0]);
      break;
    case TIFF_SBYTE:
      appendf(out, "%d", static_cast<int8_t>(q[0]));
      break;
    case TIFF_SHORT:
      appendf(out, "%u", f.u16(q));
      break;
    case TIFF_SSHORT:
      appendf(out, "%d", static_cast<int16_t>(f.u16(q)));
      break;
    case TIFF_LONG:
      appendf(out, "%u", f.u32(q));
      break;
    case TIFF_SLONG:
      appendf(out, "%d", static_cast<int32_t>(f.u32(q)));
      break;
    case TIFF_RATIONAL:
      // Both parts are printed and no division is done, so a zero denominator needs no special
      // case.
      appendf(out, "%lu / %lu", static_cast<unsigned long>(f.u32(q)), static_cast<unsigned long>(f.u32(q + 4)));
      break;
    case TIFF_SRATIONAL:
      appendf(out, "%ld / %ld", static_cast<long>(static_cast<int32_t>(f.u32(q))),
              static_cast<long>(static_cast<int32_t>(f.u32(q + 4))));
      break;
    case TIFF_FLOAT:
      append_double(out, f.f32(q), index);
      break;
    case TIFF_DOUBLE:
      append_double(out, f.f64(q), index);
      break;
    default:
      // Types without a case add nothing; ASCII is dealt with in append_entry before it gets here.
      break;
  }
}

// Returns null for tags whose values are not codes, so that no bracketed meaning is printed. For
// the tags below there is always a text, if only one saying that the code is unknown.
const char* interpretation(uint16_t tag, uint32_t value) {
  switch (tag) {
    case 259: {
      const char* s = find_name(diag::kCompressionNames, value);
      return s != nullptr ? s : "Unknown Compression Format";
    }
    case 262: {
      const char* s = GetPhotoInterpString(static_cast<int>(value));
      return s != nullptr && *s != '\0' ? s : "Unknown PhotometricInterpretation";
    }
    case 284: {
      const char* s = find_name(diag::kPlanarNames, value);
      return s != nullptr ? s : "Unknown PlanarConfiguration";
    }
    case 296: {
      const char* s = find_name(diag::kResolutionUnitNames, value);
      return s != nullptr ? s : "Unknown Resolution Unit";
    }
    case 317: {
      const char* s = find_name(diag::kPredictorNames, value);
      return s != nullptr ? s : "Unknown Predictor";
    }
    default:
      return nullptr;
  }
}

uint32_t first_unsigned(const FileBytes& f, int type, const uint8_t* q) {
  switch (type) {
    case TIFF_BYTE: return q[0];
    case TIFF_SHORT: return f.u16(q);
    case TIFF_LONG: return f.u32(q);
    // Other types have no unsigned code to look up; this value is beyond what a BYTE or SHORT can
    // hold.
    default: return 0xFFFFFFFFu;
  }
}

// The whole directory at offset, its entries checked to lie inside the bytes.
struct Directory {
  uint64_t offset = 0;
  uint32_t count = 0;         // entries in the file's count word
  uint32_t readable = 0;      // entries that lie inside the bytes
  // False when the link to the next directory could not be read, which differs from a link of 0,
  // the regular end of the chain.
  bool next_known = false;
  uint64_t next = 0;
};

// Fails only when the count word itself lies outside the bytes. A directory cut short still
// succeeds, with readable below count, so that its intact entries can be shown.
bool read_directory(const FileBytes& f, uint64_t offset, Directory& dir) {
  dir = Directory{};
  dir.offset = offset;
  const uint32_t count_size = f.bigtiff() ? 8 : 2;
  if (!f.fits(offset, count_size)) return false;
  dir.count = f.bigtiff() ? narrow(f.u64(f.at(offset))) : f.u16(f.at(offset));
  // Whole entries that fit after the count word: a classic directory at offset 50 of 100 bytes has
  // room for (100 - 50 - 2) / 12 = 4, so a count of 6 leaves 4 readable. The fits test above keeps
  // the subtraction from going below zero.
  const uint64_t room = (f.size() - offset - count_size) / f.entry_size();
  dir.readable = static_cast<uint32_t>(dir.count < room ? dir.count : room);
  const uint64_t next_at = offset + count_size + uint64_t{f.entry_size()} * dir.count;
  if (dir.readable == dir.count && f.fits(next_at, f.word_size())) {
    dir.next_known = true;
    dir.next = f.bigtiff() ? f.u64(f.at(next_at)) : f.u32(f.at(next_at));
  }
  return true;
}

// Needs i below dir.readable, as nothing is checked here. Entry 3 of a classic directory at offset
// 8 starts at 8 + 2 + 36 = 46.
Entry entry_at(const FileBytes& f, const Directory& dir, uint32_t i) {
  if (f.bigtiff()) {
    const uint8_t* q = f.at(dir.offset + 8 + 20ull * i);
    return Entry{f.u16(q), f.u16(q + 2), narrow(f.u64(q + 4)), q + 12, f.u64(q + 12)};
  }
  const uint8_t* q = f.at(dir.offset + 2 + 12ull * i);
  return Entry{f.u16(q), f.u16(q + 2), f.u32(q + 4), q + 8, f.u32(q + 8)};
}

// The values of a directory's entry with the given tag and type, or null.
const uint8_t* find_values(const FileBytes& f, const Directory& dir, uint16_t tag, uint16_t type, uint32_t& count) {
  for (uint32_t i = 0; i < dir.readable; ++i) {
    const Entry e = entry_at(f, dir, i);
    if (e.tag != tag || e.type != type) continue;
    count = e.count;
    // The type equals the caller's here, which must be one the width table covers. The result can
    // still be null with count already set, when the values lie outside the bytes.
    return entry_values(f, e, uint64_t{e.count} * diag::kTypeWidths[type - 1]);
  }
  return nullptr;
}

const char* utm_grid_name(uint32_t code) {
  for (int32_t i = 0;; ++i) {
    const GEOTIFF_ATTRIBUTE_ASSOCIATOR* row = GetUTMGridDataPtrFromIndex(i);
    // A null row marks the end of the table and is the only way out for a code that is not in it.
    if (row == nullptr) return nullptr;
    if (row->geoTIFF.Value == code) return row->name;
  }
}

void append_short_key_meaning(std::string& out, uint16_t key, uint32_t v) {
  using namespace diag;
  // Tested before the key is looked at, so it also applies to keys without a name table.
  if (v == kUserDefined) {
    out += " (UserDefinedVal)";
    return;
  }
  const char* name = nullptr;
  const char* missing = nullptr;
  switch (key) {
    case 1024: name = find_name(kModelTypeNames, v); missing = "UNKNOWN GeoModelType"; break;
    case 1025: name = find_name(kRasterTypeNames, v); missing = "Unknown val"; break;
    case 2048: name = find_name(kGeographicTypeNames, v); missing = "Unknown Datum"; break;
    case 2051: name = find_name(kPrimeMeridianNames, v); missing = "Unknown Prime Meridian"; break;
    case 2054:
    case 2060: name = find_name(kAngularUnitNames, v); missing = "Unknown AngleUnits"; break;
    case 2052:
    case 3076:
    case 4099: name = find_name(kLinearUnitNames, v); missing = "Unknown LinearUnits"; break;
    case 3075: name = find_name(kCoordTransNames, v); missing = "UNKNOWN Coord XForm Code"; break;
    case 3072: name = utm_grid_name(v); missing = "Unknown val"; break;
    default: return;
  }
  appendf(out, " (%s)", name != nullptr ? name : missing);
}

void append_key_directory(std::string& out, const FileBytes& f, const Directory& dir, const Entry& e,
                          const uint8_t* values) {
  using namespace diag;
  const uint32_t words = e.count;
  // The first four words are the directory's header; the lines below read them without further
  // checks.
  if (e.type != TIFF_SHORT || words < 4) {
    appendf(out, "%s key directory of %u values is too short to read", kEol, words);
    return;
  }
  const auto word = [&](uint32_t i) { return f.u16(values + 2ull * i); };
  const uint32_t keys = word(3);
  appendf(out, "%s KeyDirVersion: %d, KeyMaj/MinRev: %d/%d%s   NumKeyDirKeys: %d", kEol, word(0), word(1),
          word(2), kEol, static_cast<int>(keys));
  uint32_t n_doubles = 0, n_ascii = 0;
  // Keys refer to these two entries of the same directory for doubles and text. Either may be
  // absent, which matters only once a key points there.
  const uint8_t* doubles = find_values(f, dir, 34736, TIFF_DOUBLE, n_doubles);
  const uint8_t* ascii = find_values(f, dir, 34737, TIFF_ASCII, n_ascii);
  for (uint32_t k = 0; k < keys; ++k) {
    // Four header words come first, then four per key, so key 2 occupies words 12 to 15. The key
    // count is the file's claim and is tested against the real number of words on each turn.
    const uint32_t at = 4 + 4 * k;
    if (at + 4 > words) {
      appendf(out, "%s key %u of %u lies beyond the %u values of the directory", kEol, k + 1, keys, words);
      return;
    }
    const uint16_t id = word(at), loc = word(at + 1), cnt = word(at + 2), val = word(at + 3);
    const char* name = nullptr;
    for (const KeyName& row : kGeoKeyNames)
      if (row.key == id) name = row.name;
    if (name != nullptr)
      appendf(out, "%s %s:", kEol, name);
    else
      appendf(out, "%s UNKNOWN GeoKeyDirID (%u):", kEol, id);
    // Location 0 means that the fourth word is the value itself; otherwise it is a start index
    // into the values of the tag named by the location.
    if (loc == 0) {
      if (cnt != 1) {
        appendf(out, " ILLEGAL Count (%d) for TagLoc 0", cnt);
        continue;
      }
      appendf(out, " %u", val);
      append_short_key_meaning(out, id, val);
    } else if (loc == 34735) {
      // The index counts from the start of the whole key directory, header included.
      if (uint32_t{val} + cnt > words) {
        appendf(out, " values %u to %u lie beyond the %u values of the directory", val, val + cnt, words);
        continue;
      }
      for (uint32_t i = 0; i < cnt; ++i) appendf(out, " %u", word(val + i));
      if (cnt == 1) append_short_key_meaning(out, id, word(val));
    } else if (loc == 34736) {
      if (doubles == nullptr || uint32_t{val} + cnt > n_doubles) {
        appendf(out, " values %u to %u lie beyond the %u GeoDoubleParams", val, val + cnt, n_doubles);
        continue;
      }
      for (uint32_t i = 0; i < cnt; ++i) {
        out += ' ';
        append_double(out, f.f64(doubles + 8ull * (val + i)), static_cast<int>(i));
      }
    } else if (loc == 34737) {
      if (ascii == nullptr || uint32_t{val} + cnt > n_ascii) {
        appendf(out, " text %u to %u lies beyond the %u GeoAsciiParams", val, val + cnt, n_ascii);
        continue;
      }
      std::string text(reinterpret_cast<const char*>(ascii + val), cnt);
      // Text ends at the first zero byte if there is one; then one closing bar, the GeoTIFF
      // terminator, is dropped, so "NAD27|" prints as "NAD27".
      const size_t nul = text.find('\0');
      if (nul != std::string::npos) text.resize(nul);
      if (!text.empty() && text.back() == '|') text.pop_back();
      out += " \"" + text + "\"";
    } else {
      appendf(out, " ILLEGAL TagLoc (%d) for NonSHORT", loc);
    }
  }
}

void append_tie_points(std::string& out, const FileBytes& f, const Entry& e, const uint8_t* values) {
  // A tie point is six doubles, three for the raster and three for the model position. Other
  // counts cannot be divided into points, and another type would make the 48-byte steps below read
  // past the values.
  if (e.type != TIFF_DOUBLE || e.count % 6 != 0) {
    appendf(out, "Bad val for ModelTiePoint: Skipping %d%s", static_cast<int>(e.count), kEol);
    return;
  }
  const uint32_t n = e.count / 6;
  // The limit applies to points here, not to single doubles.
  const uint32_t shown = n < kMaxListItems ? n : kMaxListItems;
  for (uint32_t i = 0; i < shown; ++i) {
    const uint8_t* q = values + 48ull * i;
    appendf(out, "%s  %d) X = %f, Y = %f, Z = %f%s     Lon = %f, Lat = %f, Alt = %f", kEol, static_cast<int>(i),
            f.f64(q), f.f64(q + 8), f.f64(q + 16), kEol, f.f64(q + 24), f.f64(q + 32), f.f64(q + 40));
  }
  if (shown < n) appendf(out, "%s     ... %u more tie points", kEol, n - shown);
}

// Cases are tried from special to general: BigTIFF types, unknown types, values outside the file,
// the two GeoTIFF layouts, text, and last plain numbers. The order matters, since each later step
// relies on what the earlier ones have ruled out.
void append_entry(std::string& out, const FileBytes& f, const Directory& dir, const Entry& e, int print_mode) {
  out += kEol;
  if (print_mode == 2) appendf(out, "0x%x: ", e.tag);
  append_tag_name(out, e.tag, print_mode);
  // These types lie outside the 1 to 12 range of the name and width tables and so must be caught
  // before that test. In a classic file they fall through and are reported as unknown.
  if (f.bigtiff() && e.type >= TIFF_LONG8 && e.type <= TIFF_IFD8) {
    // BigTIFF's own 8-byte types: offsets and counts of strips and tiles, mostly.
    static const char* const names[] = {" (LONG8)", " (SLONG8)", " (IFD8)"};
    appendf(out, "%s: len = %u; val = ", names[e.type - TIFF_LONG8], e.count);
    const uint8_t* values = entry_values(f, e, uint64_t{e.count} * 8);
    if (values == nullptr) {
      appendf(out, "(%llu bytes at offset %llu lie outside the %zu bytes of the file)",
              static_cast<unsigned long long>(uint64_t{e.count} * 8), static_cast<unsigned long long>(e.at), f.size());
      return;
    }
    const uint32_t shown = e.count < kMaxListItems ? e.count : kMaxListItems;
    for (uint32_t i = 0; i < shown; ++i) {
      const uint64_t v = f.u64(values + 8ull * i);
      if (e.count > 1) appendf(out, "%s     %d) ", kEol, static_cast<int>(i));
      if (e.type == TIFF_SLONG8)
        appendf(out, "%lld", static_cast<long long>(v));
      else
        appendf(out, "%llu", static_cast<unsigned long long>(v));
    }
    if (shown < e.count) appendf(out, "%s     ... %u more values", kEol, e.count - shown);
    return;
  }
  // Guards the table lookups by type - 1 below. Without a known width the values can be neither
  // sized nor located, so only the raw word is shown.
  if (e.type < 1 || e.type > 12) {
    appendf(out, "%s%u): ", " (UNKNOWN DATA TYPE: ", e.type);
    appendf(out, "len = %u; ", e.count);
    if (e.count == 1)
      appendf(out, "rawval = %llu;%s    (unable to interpret val)", static_cast<unsigned long long>(e.at), kEol);
    else
      appendf(out, "tag val/offset = %llu;%s    (unable to locate or size vals)", static_cast<unsigned long long>(e.at), kEol);
    return;
  }
  out += diag::kTypeNames[e.type - 1];
  out += ": ";
  if (print_mode == 2)
    appendf(out, "len = %u; rawval = %llu; interpval = ", e.count, static_cast<unsigned long long>(e.at));
  else
    appendf(out, "len = %u; val = ", e.count);

  const uint32_t width = diag::kTypeWidths[e.type - 1];
  // The product needs 64 bits: 0x20000001 doubles would wrap to 8 bytes in 32 bits and pass the
  // range check.
  const uint64_t total = uint64_t{e.count} * width;
  const uint8_t* values = entry_values(f, e, total);
  if (values == nullptr) {
    appendf(out, "(%llu bytes at offset %llu lie outside the %zu bytes of the file)",
            static_cast<unsigned long long>(total), static_cast<unsigned long long>(e.at), f.size());
    return;
  }
  // Both special layouts read the values without checking the range again, so they must stay
  // behind the null test above.
  if (e.tag == 34735) return append_key_directory(out, f, dir, e, values);
  if (e.tag == 33922) return append_tie_points(out, f, e, values);
  if (e.type == TIFF_ASCII) {
    // Built with an explicit length because the file need not end the text with a zero byte. If
    // the entry holds several strings, only the first is shown.
    std::string text(reinterpret_cast<const char*>(values), e.count);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    out += text;
    return;
  }
  if (e.count == 1) {
    append_number(out, f, e.type, values, 0);
  } else {
    const uint32_t shown = e.count < kMaxListItems ? e.count : kMaxListItems;
    for (uint32_t i = 0; i < shown; ++i) {
      appendf(out, "%s     %d) ", kEol, static_cast<int>(i));
      append_number(out, f, e.type, values + uint64_t{i} * width, static_cast<int>(i));
    }
    if (shown < e.count) appendf(out, "%s     ... %u more values", kEol, e.count - shown);
  }
  // With a count of 0 the value word holds no value and must not be read as a code. For longer
  // lists only the first value is explained.
  if (e.count >= 1) {
    const char* meaning = interpretation(e.tag, first_unsigned(f, e.type, values));
    if (meaning != nullptr) appendf(out, " [%s]", meaning);
  }
}

}  // namespace

// Appends to out without clearing it. Returns -1 when the header is not that of a TIFF file and 0
// otherwise, even if the first directory lies outside the file; the text then tells what happened.
int dump_tiff_directory(const uint8_t* bytes, size_t size, int dir_index, int print_mode, std::string& out) {
  if (bytes == nullptr || size < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
    appendf(out, "%sNot a TIFF file: %zu bytes without a TIFF byte-order mark%s", kEol, bytes == nullptr ? 0 : size,
            kEol);
    return -1;
  }
  const bool big = bytes[0] == 'M';
  const uint16_t magic = FileBytes(bytes, size, big).u16(bytes + 2);
  // BigTIFF (43) keeps its 8-byte offset size at 4 and its first offset at 8.
  const bool bigtiff = magic == 43 && size >= 16 && FileBytes(bytes, size, big).u16(bytes + 4) == 8;
  if (magic != 42 && !bigtiff) {
    appendf(out, "%sNot a classic TIFF file: version %u (42 expected)%s", kEol, magic, kEol);
    return -1;
  }
  const FileBytes f(bytes, size, big, bigtiff);
  Directory dir;
  uint64_t offset = bigtiff ? f.u64(bytes + 8) : f.u32(bytes + 4);
  if (!read_directory(f, offset, dir)) {
    appendf(out, "%sFirst directory at offset %llu lies outside the %zu bytes of the file%s", kEol,
            static_cast<unsigned long long>(offset), size, kEol);
    return 0;
  }
  // A chain can loop; no file holds more directories than it has room for count words.
  const uint64_t max_steps = size / 2;
  // A dir_index of 0 or less selects the first directory and 1 the one after it. If the chain ends
  // early, the last directory reached is dumped: index 5 in a file of two shows the second.
  for (uint64_t step = 0; step < static_cast<uint64_t>(dir_index > 0 ? dir_index : 0) && step < max_steps; ++step) {
    // Read into a separate object because read_directory resets its output even when it fails; dir
    // then still holds the last good directory.
    Directory next;
    if (!dir.next_known || dir.next == 0 || !read_directory(f, dir.next, next)) break;
    dir = next;
  }
  if (dir_index == 1) {
    // Joined in a fixed order whatever the file's own, so the line shows 4949 for II and 4d4d for
    // MM.
    const uint16_t order = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    appendf(out, "%sByte ordr = %x: %s", kEol, order,
            big ? "foreign (MOTOROLA [big-endian])" : "native (INTEL [little-endian])");
  }
  for (uint32_t i = 0; i < dir.readable; ++i) append_entry(out, f, dir, entry_at(f, dir, i), print_mode);
  if (dir.readable < dir.count)
    appendf(out, "%s%u of %u entries lie outside the %zu bytes of the file", kEol, dir.count - dir.readable,
            dir.count, size);
  if (dir.next_known && dir.next != 0)
    appendf(out, "%s Another IFD at offset %lld%s", kEol,
            bigtiff ? static_cast<long long>(dir.next) : static_cast<long long>(static_cast<int>(dir.next)), kEol);
  else
    out += kEol;
  return 0;
}

// Adds text behind what the buffer already holds and returns the number of characters added,
// without the closing zero. Text that does not fit is cut, so a result below text.size() means a
// loss.
size_t append_to_buffer(char* buffer, size_t capacity, const std::string& text) {
  if (buffer == nullptr || capacity == 0) return 0;
  const size_t used = strnlen(buffer, capacity);
  // No terminator was found within the capacity, so the last byte is sacrificed to end the string
  // and nothing is added.
  if (used >= capacity) {
    buffer[capacity - 1] = '\0';
    return 0;
  }
  // One byte is kept for the terminator: with a capacity of 10 and 4 characters in use, 5 more
  // fit.
  const size_t room = capacity - used - 1;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer + used, text.data(), n);
  buffer[used + n] = '\0';
  return n;
}

}  // namespace vl
