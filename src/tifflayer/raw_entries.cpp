// Raw 12-byte directory entries: byte swapping, value sizes, typed conversion, storing and retrieving values.
#include <cmath>
#include <cstring>
#include <limits>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/raw_directory.h"
#include "tifflayer/raw_entries.h"

namespace vl {
namespace {

// Last failure code of store_typd_vals, kept per thread so that callers on different threads do
// not overwrite each other's.
thread_local int32_t g_store_error = 0;

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void put(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Rationals and plain bytes count as numbers here; text and undefined bytes have no numeric
// reading and are refused by convert_values.
bool is_numeric(int type) {
  return type >= 1 && type <= 12 && type != TIFF_ASCII && type != TIFF_UNDEFINED;
}

// One source value: an exact integer, or a real, or a fraction.
struct Value {
  // Stays true for a fraction as well, so code that reads a Value has to test fraction before
  // integral.
  bool integral = true;
  int64_t i = 0;
  double d = 0.0;
  int64_t num = 0;
  int64_t den = 1;
  bool fraction = false;
};

// Reads one value in host byte order. Integers go into 64 bits, which hold the full range of both
// signed and unsigned 32-bit types. Returns -3 for a fraction with a zero denominator, which keeps
// the divisions in to_int and to_real defined, and -4 for a type it does not read.
int read_value(const uint8_t* p, int type, Value& v) {
  switch (type) {
    case TIFF_BYTE:
      v.i = load<uint8_t>(p);
      return 0;
    case TIFF_SBYTE:
      v.i = load<int8_t>(p);
      return 0;
    case TIFF_SHORT:
      v.i = load<uint16_t>(p);
      return 0;
    case TIFF_SSHORT:
      v.i = load<int16_t>(p);
      return 0;
    case TIFF_LONG:
      v.i = load<uint32_t>(p);
      return 0;
    case TIFF_SLONG:
      v.i = load<int32_t>(p);
      return 0;
    case TIFF_FLOAT:
      v.integral = false;
      v.d = load<float>(p);
      return 0;
    case TIFF_DOUBLE:
      v.integral = false;
      v.d = load<double>(p);
      return 0;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
      v.fraction = true;
      v.num = type == TIFF_RATIONAL ? int64_t{load<uint32_t>(p)} : int64_t{load<int32_t>(p)};
      v.den = type == TIFF_RATIONAL ? int64_t{load<uint32_t>(p + 4)} : int64_t{load<int32_t>(p + 4)};
      return v.den == 0 ? -3 : 0;
    default:
      return -4;
  }
}

// Reals into integers saturate instead of being undefined.
template <typename T>
T real_to_int(double d) {
  // NaN fails both range comparisons below, so it needs its own answer. Other values are cut
  // toward zero or held at the limits: for a BYTE, 2.9 gives 2, 300.7 gives 255 and -5.0 gives 0.
  if (std::isnan(d)) return 0;
  if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(d);
}

// Unlike reals, integers and fractions do not saturate but keep their low bits: 300 into a BYTE
// gives 44. A fraction is divided in integers, so 7/2 gives 3.
template <typename T>
T to_int(const Value& v) {
  if (v.fraction) return static_cast<T>(v.num / v.den);
  if (!v.integral) return real_to_int<T>(v.d);
  return static_cast<T>(v.i);
}

double to_real(const Value& v) {
  if (v.fraction) return static_cast<double>(v.num) / static_cast<double>(v.den);
  return v.integral ? static_cast<double>(v.i) : v.d;
}

// A real as the nearest fraction with 32-bit terms (continued fractions).
void real_to_fraction(double x, bool is_signed, int64_t& num, int64_t& den) {
  const double lim = is_signed ? 2147483647.0 : 4294967295.0;
  // An unsigned fraction cannot hold a negative value, so that becomes 0/1, as NaN does.
  if (std::isnan(x) || (!is_signed && x < 0)) {
    num = 0;
    den = 1;
    return;
  }
  // Values at or beyond the limit, infinities included, are held at the limit over 1. This also
  // keeps the casts to int64_t below in range.
  if (std::fabs(x) >= lim) {
    num = x < 0 ? -static_cast<int64_t>(lim) : static_cast<int64_t>(lim);
    den = 1;
    return;
  }
  const bool neg = x < 0;
  double a = std::fabs(x);
  // h1/k1 is the current convergent and h0/k0 the one before it. For 2.5 the first step gives 2/1
  // with 0.5 left over; its inverse 2 gives (2*2+1)/(2*1+0), which is 5/2, and nothing remains.
  int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0;
  for (int step = 0; step < 40; ++step) {
    const double fl = std::floor(a);
    const int64_t ai = static_cast<int64_t>(fl);
    const int64_t h2 = ai * h1 + h0;
    const int64_t k2 = ai * k1 + k0;
    // A convergent with a term over the limit is dropped and the previous one stands.
    if (static_cast<double>(h2) > lim || static_cast<double>(k2) > lim) break;
    h0 = h1;
    h1 = h2;
    k0 = k1;
    k1 = k2;
    const double frac = a - fl;
    // Stopping at a tiny remainder also keeps the inverse below from dividing by zero.
    if (frac < 1e-12) break;
    a = 1.0 / frac;
  }
  if (k1 == 0) {
    h1 = 0;
    k1 = 1;
  }
  // The expansion ran on the absolute value; the sign goes back on the numerator, so the
  // denominator stays positive.
  num = neg ? -h1 : h1;
  den = k1;
}

// Writes in host byte order and fills the full width of the type, 8 bytes for a DOUBLE or either
// rational. Swapping for the file is left to the caller.
void write_value(uint8_t* p, int type, const Value& v) {
  switch (type) {
    case TIFF_BYTE:
      put(p, to_int<uint8_t>(v));
      break;
    case TIFF_SBYTE:
      put(p, to_int<int8_t>(v));
      break;
    case TIFF_SHORT:
      put(p, to_int<uint16_t>(v));
      break;
    case TIFF_SSHORT:
      put(p, to_int<int16_t>(v));
      break;
    case TIFF_LONG:
      put(p, to_int<uint32_t>(v));
      break;
    case TIFF_SLONG:
      put(p, to_int<int32_t>(v));
      break;
    case TIFF_FLOAT:
      put(p, static_cast<float>(to_real(v)));
      break;
    case TIFF_DOUBLE:
      put(p, to_real(v));
      break;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: {
      int64_t num = 0;
      int64_t den = 1;
      // A fraction keeps its terms unreduced, so 10/20 is not turned into 1/2. An integer goes
      // over the denominator 1 set above, so 7 becomes 7/1.
      if (v.fraction) {
        num = v.num;
        den = v.den;
      } else if (v.integral) {
        num = v.i;
      } else {
        real_to_fraction(v.d, type == TIFF_SRATIONAL, num, den);
      }
      if (type == TIFF_RATIONAL) {
        put(p, static_cast<uint32_t>(num));
        put(p + 4, static_cast<uint32_t>(den));
      } else {
        put(p, static_cast<int32_t>(num));
        put(p + 4, static_cast<int32_t>(den));
      }
      break;
    }
    default:
      break;
  }
}

// Gate for store_typd_vals: a tag refused here cannot be stored through it.
bool known_tag(uint32_t tag) {
  if (tag == 33432 || (tag >= 34016 && tag <= 34029)) return true;
  if (tag < 254 || tag > 532) return false;
  switch (tag) {
    case 260:
    case 261:
    case 267:
    case 268:
    case 275:
    case 276:
    case 294:
    case 295:
    case 298:
    case 299:
    case 321:
    case 326:
    case 327:
    case 328:
    case 329:
    case 331:
    case 337:
      return false;
    default:
      // The two gaps are cut out of the accepted span: 303 and 310 are refused, while 305 and 306
      // between them pass.
      return !(tag >= 302 && tag <= 304) && !(tag >= 307 && tag <= 314);
  }
}

// With indirect equal to 1 the array holds pointers to entries, none of which may be null; with
// any other value it holds the entries themselves.
const VLDirEntry& entry_at(const void* entries, uint32_t i, int indirect) {
  return indirect == 1 ? *static_cast<const VLDirEntry* const*>(entries)[i]
                       : static_cast<const VLDirEntry*>(entries)[i];
}

// Adds up the values that do not fit in their entry, in 64 bits so that large counts do not wrap.
// An ASCII value of 5 bytes adds 5 unpadded and 6 padded, since each value is rounded up to an
// even size; two SHORTs fit in the entry and add nothing. Null entries give zeros.
void sum_out_of_line(const void* entries, uint32_t number, int indirect, uint64_t& unpadded, uint64_t& padded,
                     uint32_t& count) {
  unpadded = padded = 0;
  count = 0;
  if (entries == nullptr) return;
  for (uint32_t i = 0; i < number; ++i) {
    const uint64_t size = value_size(entry_at(entries, i, indirect));
    if (size <= 4) continue;
    unpadded += size;
    padded += size + (size & 1u);
    ++count;
  }
}

uint32_t clamp32(uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

}  // namespace

// The product is taken in 64 bits, so a count near the 32-bit limit cannot wrap to a small size
// that passes as inline. A type of unknown width gives 0.
uint64_t value_size(const VLDirEntry& e) {
  return static_cast<uint64_t>(e.count) * type_width(e.type);
}

// Source and destination are both in host byte order, and the destination must have room for count
// values of dtype. Returns -4 for a type outside 1 to 12 and -2 for a non-numeric one. A zero
// denominator stops the loop with -3, leaving the values before it already written.
int convert_values(const uint8_t* src, uint8_t* dst, int stype, int dtype, uint32_t count) {
  if (stype < 1 || stype > 12 || dtype < 1 || dtype > 12) return -4;
  if (!is_numeric(stype) || !is_numeric(dtype)) return -2;
  const uint32_t sw = type_width(stype);
  const uint32_t dw = type_width(dtype);
  for (uint32_t i = 0; i < count; ++i) {
    Value v;
    if (const int rc = read_value(src + static_cast<size_t>(i) * sw, stype, v); rc != 0) return rc;
    write_value(dst + static_cast<size_t>(i) * dw, dtype, v);
  }
  return 0;
}

// Swaps in place and returns the position just past the last value, or null for an unknown type.
// Single-byte types have no order to turn, so their pointer just moves on.
void* swap_values(void* values, int type, uint32_t count) {
  auto* p = static_cast<uint8_t*>(values);
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return p + count;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return swap_word(values, count);
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
      return swap_lword(values, count);
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
      // A rational is two separate 4-byte terms; swapping it as one 8-byte value would exchange
      // numerator and denominator.
      return swap_lword(values, 2 * count);
    case TIFF_DOUBLE:
      return swap_double(values, count);
    default:
      return nullptr;
  }
}

void set_store_error(int32_t code) {
  g_store_error = code;
}

}  // namespace vl

extern "C" {

TIFF60VL_API void* swap_word(void* values, uint32_t count) {
  auto* p = static_cast<uint8_t*>(values);
  for (uint32_t i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
  return p;
}

TIFF60VL_API void* swap_lword(void* values, uint32_t count) {
  auto* p = static_cast<uint8_t*>(values);
  for (uint32_t i = 0; i < count; ++i, p += 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
  }
  return p;
}

TIFF60VL_API void* swap_double(void* values, uint32_t count) {
  auto* p = static_cast<uint8_t*>(values);
  for (uint32_t i = 0; i < count; ++i, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
  }
  return p;
}

TIFF60VL_API void* swap_generic(void* values, int type, uint32_t count) {
  return vl::swap_values(values, type, count);
}

// The order argument names the byte order the entries are in before the call, 0x4949 for
// little-endian. Returns the position just past the last entry.
TIFF60VL_API void* swap_entry(VLDirEntry* entries, uint32_t number, int order) {
  // The type decides how the value field turns; it is read in host order, before or after the swap.
  const bool entries_in_host_order = (order == 0x4949) == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  for (uint32_t i = 0; i < number; ++i) {
    VLDirEntry& e = entries[i];
    const uint16_t type_before = e.type;
    swap_word(&e.tag, 1);
    swap_word(&e.type, 1);
    const uint16_t type = entries_in_host_order ? type_before : e.type;
    // Taken before the field itself is swapped on the next line, as the size below needs the count
    // in host order.
    const uint32_t count = entries_in_host_order ? e.count : __builtin_bswap32(e.count);
    swap_lword(&e.count, 1);
    const uint64_t size = static_cast<uint64_t>(count) * vl::type_width(type);
    if (size <= 4 && vl::type_width(type) == 1) continue;
    // Two inline SHORTs are turned one by one, since a 4-byte swap would also make them change
    // places. Wider inline values and offsets are turned as one 4-byte word.
    if (size <= 4 && (type == TIFF_SHORT || type == TIFF_SSHORT))
      swap_word(&e.value, 2);
    else
      swap_lword(&e.value, 1);
  }
  return entries + number;
}

TIFF60VL_API uint32_t ifd_xdat_relsiz(const void* entries, uint32_t number, int indirect) {
  uint64_t unpadded = 0, padded = 0;
  uint32_t count = 0;
  vl::sum_out_of_line(entries, number, indirect, unpadded, padded, count);
  return vl::clamp32(unpadded);
}

TIFF60VL_API uint32_t ifd_xdat_padsiz(const void* entries, uint32_t number, int indirect, uint32_t* count) {
  uint64_t unpadded = 0, padded = 0;
  uint32_t n = 0;
  vl::sum_out_of_line(entries, number, indirect, unpadded, padded, n);
  if (count != nullptr) *count = n;
  return vl::clamp32(padded);
}

TIFF60VL_API uint32_t get_ifd_xdatsiz(const void* entries, uint32_t number, int indirect, uint32_t* count,
                                      uint32_t* unpadded_out) {
  uint64_t unpadded = 0, padded = 0;
  uint32_t n = 0;
  vl::sum_out_of_line(entries, number, indirect, unpadded, padded, n);
  if (count != nullptr) *count = n;
  if (unpadded_out != nullptr) *unpadded_out = vl::clamp32(unpadded);
  return vl::clamp32(padded);
}

// The 6 bytes are the entry count (2) and the offset of the next directory (4). Three entries, one
// with a 5-byte text, take 36 + 6 + 6 = 48 bytes.
TIFF60VL_API uint32_t get_ifd_siz(const void* entries, uint32_t number, int indirect, uint32_t* count) {
  uint64_t unpadded = 0, padded = 0;
  uint32_t n = 0;
  vl::sum_out_of_line(entries, number, indirect, unpadded, padded, n);
  if (count != nullptr) *count = n;
  return vl::clamp32(12ull * number + 6 + padded);
}

TIFF60VL_API int convert_typd_val(const void* source, void* destination, int source_type, int destination_type,
                                  uint32_t count) {
  if (source == nullptr || destination == nullptr) return -4;
  return vl::convert_values(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination), source_type,
                            destination_type, count);
}

// Fills the value field of an entry whose tag, type and count are already set. The value must fit
// inline: two SHORTs do, three give -5. An unknown type has size 0, passes that test and gets -4
// from the next one.
TIFF60VL_API int store_typd_vals(VLDirEntry* entry, const void* value, int value_type) {
  int rc = 0;
  if (entry == nullptr || value == nullptr)
    rc = -1;
  else if (!vl::known_tag(entry->tag))
    rc = -6;
  else if (vl::value_size(*entry) > 4)
    rc = -5;
  else if (entry->type < 1 || entry->type > 12)
    rc = -4;
  else if (entry->type == TIFF_ASCII || entry->type == TIFF_UNDEFINED)
    rc = -2;
  else if (!vl::is_numeric(value_type))
    rc = -1;
  else
    rc = convert_typd_val(value, &entry->value, value_type, entry->type, entry->count);
  // A success leaves the code of an earlier failure in place, so the return value is what tells
  // whether this call worked.
  if (rc < 0) vl::set_store_error(rc);
  return rc;
}

TIFF60VL_API int32_t get_store_typd_vals_error(void) {
  return vl::g_store_error;
}

// Returns 0 when the destination holds the converted values, and 1 when the value lies outside the
// entry and the destination got its offset instead, as one number of destination_type.
TIFF60VL_API int nRetrieveTagData(const VLDirEntry* entry, void* destination, int destination_type) {
  if (entry == nullptr || destination == nullptr) return -4;
  if (vl::value_size(*entry) > 4) {
    const int rc = convert_typd_val(&entry->value, destination, TIFF_LONG, destination_type, 1);
    return rc < 0 ? rc : 1;
  }
  const bool numeric = vl::is_numeric(entry->type);
  const int type = numeric ? int{entry->type} : int{TIFF_BYTE};
  // A value held in the entry is never more than its 4 bytes, whatever the count claims.
  uint32_t count = entry->count;
  // Text, undefined and unknown types are read as BYTEs, so the width here is not 0. An entry of
  // type 0 with count 100 has value size 0, reaches this line and is cut to 4 bytes.
  if (count > 4 / vl::type_width(type)) count = 4 / vl::type_width(type);
  return convert_typd_val(&entry->value, destination, type, destination_type, count);
}

}  // extern "C"
