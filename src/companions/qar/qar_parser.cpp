// Parser of QAR text headers: lines of a record token and comma-separated key=value fields.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "companions/qar/qar_record.h"

namespace vl::qar {
namespace {

// Parsing statuses, the values the chart library prints texts for.
constexpr int32_t kBadToken = -1;
// Given for a key no handler asked for, and for a name that is not followed by an equals sign.
constexpr int32_t kBadKey = -2;
constexpr int32_t kBadValue = -3;
// Covers more than line order: a repeated section or slot, a record before the header, a missing
// header, a part line in a base, and a colour or coefficients line without its selecting key.
constexpr int32_t kBadSequence = -4;
// Shared by the fixed parsing limits and by a failed allocation, which parseText turns into this
// status.
constexpr int32_t kTooLarge = -5;

// The key is a view into the caller's text, so a field must not outlive it. The value is a copy
// because escapes are removed while it is read.
struct Field {
  std::string_view key;
  std::string value;
  bool used = false;
};

// Capitals are not name characters and end a key early: "naMe=1" yields the key "na" followed by
// 'M' instead of '=', which SplitFields reports as kBadKey.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One line's fields and the first failure met while the record handler reads them.
class Line {
 public:
  // Holds references only, so the record, the fields and the byte counter must outlive the Line.
  // One is made per record line, while slotBytes carries on from line to line.
  Line(_QARHeaderRec& rec, std::vector<Field>& fields, std::size_t& slotBytes)
      : rec_(rec), fields_(fields), slotBytes_(slotBytes) {}

  _QARHeaderRec& rec() { return rec_; }
  int32_t status() const { return status_; }
  void fail(int32_t status) {
    // The first failure stays. Handlers go on reading after a failure, and the later ones it
    // causes, such as unread keys found by finish, must not hide the real reason.
    if (status_ == 0) status_ = status;
  }

  // The value of key, marked as read; null when the line does not carry it.
  const std::string* find(std::string_view key) {
    for (Field& f : fields_) {
      if (f.key == key) {
        // Marking happens on lookup, not on successful conversion, so a key with a bad value is
        // reported as kBadValue and not as an unknown key.
        f.used = true;
        return &f.value;
      }
    }
    return nullptr;
  }

  void text(std::string_view key, std::string& out, std::size_t maxLength = kMaxTextBytes) {
    const std::string* v = find(key);
    // An absent key is no failure: the member keeps its default. The other readers follow the same
    // rule, so a handler that needs a key has to test for it itself.
    if (v == nullptr) return;
    if (v->size() > maxLength) return fail(kBadValue);
    out = *v;
  }

  void integer(std::string_view key, int32_t& out, int64_t lo = std::numeric_limits<int32_t>::min(),
               int64_t hi = std::numeric_limits<int32_t>::max()) {
    const std::string* v = find(key);
    if (v == nullptr) return;
    int64_t n = 0;
    // The number is read in 64 bits and compared with the bounds before it is narrowed, so 40000
    // for a corner limited to 32767 is refused instead of wrapping. On failure out is untouched,
    // which the colour handlers rely on when they test for index 0.
    if (!ReadInteger(*v, n) || n < lo || n > hi) return fail(kBadValue);
    out = static_cast<int32_t>(n);
  }

  void unsignedWord(std::string_view key, uint32_t& out) {
    const std::string* v = find(key);
    if (v == nullptr) return;
    int64_t n = 0;
    if (!ReadInteger(*v, n) || n < 0 || n > std::numeric_limits<uint32_t>::max()) return fail(kBadValue);
    out = static_cast<uint32_t>(n);
  }

  // A 32-bit code: a number, or up to four characters in single quotes packed with the first
  // character in the most significant byte ('MC' is 0x4D430000).
  void code(std::string_view key, int32_t& out) {
    const std::string* v = find(key);
    if (v == nullptr) return;
    const std::string& s = *v;
    // Three to six characters including both quotes means one to four packed characters. Anything
    // else, such as '' or five characters in quotes, falls through to ReadInteger and fails there.
    if (s.size() >= 3 && s.front() == '\'' && s.back() == '\'' && s.size() <= 6) {
      uint32_t word = 0;
      for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E) return fail(kBadValue);
        // Position 1 is shifted by 24 bits, position 2 by 16, position 3 by 8 and position 4 by 0.
        // Shorter codes leave their low bytes zero.
        word |= uint32_t{c} << (8 * (4 - i));
      }
      out = static_cast<int32_t>(word);
      return;
    }
    int64_t n = 0;
    // Accepts the signed and the unsigned range, because a code is a bit pattern: -1 and
    // 4294967295 are stored as the same 32 bits.
    if (!ReadInteger(s, n) || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<uint32_t>::max())
      return fail(kBadValue);
    out = static_cast<int32_t>(static_cast<uint32_t>(n));
  }

  void real(std::string_view key, double& out) {
    const std::string* v = find(key);
    if (v == nullptr) return;
    double d = 0.0;
    const char* end = v->data() + v->size();
    auto [p, ec] = std::from_chars(v->data(), end, d, std::chars_format::general);
    // The whole value must be consumed, so "1.5m" fails. The finite test is needed because
    // from_chars also accepts "inf" and "nan".
    if (v->empty() || ec != std::errc() || p != end || !std::isfinite(d)) return fail(kBadValue);
    out = d;
  }

  // A single section of the record: a second line of the same kind is out of sequence.
  template <typename S>
  S& once(S& section) {
    if (section.present != 0) fail(kBadSequence);
    // Set as soon as the line is met, whichever keys follow, so a record line without fields still
    // makes its section present with default values.
    section.present = 1;
    return section;
  }

  // The list element a line fills: slot n (from 1) when given, else the next one.
  template <typename E>
  E& slot(std::vector<E>& list) {
    // After a failure the handler still needs something to write to. The scratch element takes
    // those writes and leaves the list alone; it is reset on each use and kept per thread so that
    // parallel parses do not share it.
    thread_local E scratch;
    // Without n the line goes behind the current end, not into the first gap: after a line with
    // n=5 in an empty list, the next one gets slot 6, and slots 1 to 4 stay absent until a line
    // names them.
    int64_t n = static_cast<int64_t>(list.size()) + 1;
    if (const std::string* v = find("n")) {
      if (!ReadInteger(*v, n) || n < 1 || n > static_cast<int64_t>(kMaxListSlots)) {
        fail(kBadValue);
        return scratch = E{};
      }
    }
    // Slot numbers in the text count from 1 and vector positions from 0. Colour indices skip this
    // step and go to slotAt directly.
    return slotAt(list, static_cast<std::size_t>(n - 1));
  }

  template <typename E>
  E& slotAt(std::vector<E>& list, std::size_t index) {
    thread_local E scratch;
    // Reached from slot when a line without n follows a full list; an explicit n beyond the limit
    // has already failed there as kBadValue.
    if (index >= kMaxListSlots) {
      fail(kTooLarge);
      return scratch = E{};
    }
    if (index >= list.size()) {
      // All lists of a header share one budget, so that many long lists cannot add up.
      const std::size_t growth = (index + 1 - list.size()) * sizeof(E);
      // Written as a subtraction so that the sum cannot overflow. slotBytes_ never exceeds
      // kMaxSlotBytes, since it grows only after this test, so the difference cannot wrap. Growth
      // counts the empty slots too: index 4 in a list of one element charges four elements.
      if (growth > kMaxSlotBytes - slotBytes_) {
        fail(kTooLarge);
        return scratch = E{};
      }
      slotBytes_ += growth;
      // May move the elements, so a reference from an earlier call on the same list is invalid
      // afterwards. Handlers take one slot per line and keep it only until the line is done.
      list.resize(index + 1);
    }
    // Gaps made by resize have presence 0 and can be filled later in any order, but a slot already
    // filled is not overwritten.
    if (list[index].present != 0) {
      fail(kBadSequence);
      return scratch = E{};
    }
    list[index].present = 1;
    return list[index];
  }

  // Keys left unread name no field of the record.
  void finish() {
    // Must run after the handler, since it judges by the marks find has left.
    for (const Field& f : fields_)
      if (!f.used) fail(kBadKey);
  }

 private:
  static bool ReadInteger(const std::string& s, int64_t& n) {
    std::string_view t = s;
    bool negative = false;
    // The sign comes off before the base is chosen, so "-0x10" gives -16. A second sign is
    // refused, because from_chars does not take one for an unsigned number.
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
      negative = t.front() == '-';
      t.remove_prefix(1);
    }
    int base = 10;
    // Needs at least one character after the prefix. A bare "0x" stays decimal, stops at the 'x'
    // and fails the test for a fully consumed value.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
    }
    if (t.empty() || t.size() > 18) return false;
    uint64_t u = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
    if (ec != std::errc() || p != t.data() + t.size()) return false;
    n = negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    return true;
  }

  _QARHeaderRec& rec_;
  std::vector<Field>& fields_;
  std::size_t& slotBytes_;
  int32_t status_ = 0;
};

using Handler = void (*)(Line&);

// The handlers are lambdas without captures, which convert to plain function pointers. All they
// work on reaches them through the Line.
struct Token {
  std::string_view name;
  Handler handler;
};

// Palette names in the order of record types 18 to 25.
constexpr std::string_view kPaletteNames[kPaletteCount] = {"grey",      "default", "day",          "dusk",
                                                           "night-red", "night",   "print-colour", "print-grey"};

// Key i belongs to element i of the coefficient array, so "c1" fills c[0] and "c12" fills c[11].
constexpr std::string_view kCoefficientKeys[12] = {"c1", "c2", "c3", "c4",  "c5",  "c6",
                                                   "c7", "c8", "c9", "c10", "c11", "c12"};

// once runs before the key is looked up, so a repeated section is reported as kBadSequence even
// when its text is also too long.
void TextSection(Line& l, Text& section, std::size_t maxLength = kMaxTextBytes) {
  l.text("text", l.once(section).text, maxLength);
}
void ValueSection(Line& l, Value& section, int64_t lo = std::numeric_limits<int32_t>::min()) {
  l.integer("value", l.once(section).value, lo);
}

// clang-format off
constexpr Token kTokens[] = {
    {"panel", [](Line& l) {
       auto& e = l.slot(l.rec().panels);
       l.text("name", e.name); l.text("file", e.file); l.text("kind", e.kind); l.text("remarks", e.remarks);
     }},
    {"update", [](Line& l) {
       auto& s = l.once(l.rec().update);
       l.text("kind", s.kind, 15); l.text("id", s.id, 15);
     }},
    {"image", [](Line& l) {
       auto& s = l.once(l.rec().image);
       l.text("name", s.name); l.text("inset", s.inset);
       l.integer("width", s.width, 0); l.integer("height", s.height, 0); l.integer("resolution", s.resolution, 0);
     }},
    {"comment", [](Line& l) { TextSection(l, l.rec().comment); }},
    {"title", [](Line& l) {
       auto& s = l.once(l.rec().title);
       l.text("name", s.name); l.text("number", s.number);
     }},
    {"producer", [](Line& l) { TextSection(l, l.rec().producer); }},
    {"source-version", [](Line& l) { l.real("value", l.once(l.rec().sourceVersion).value); }},
    {"chart-link", [](Line& l) {
       auto& s = l.once(l.rec().chartLink);
       l.text("linked", s.linked, 15); l.text("date", s.date, 31);
     }},
    {"restricted", [](Line& l) { l.once(l.rec().sealed); }},
    {"privileges", [](Line& l) { ValueSection(l, l.rec().privileges); }},
    {"boundary-point", [](Line& l) {
       auto& e = l.slot(l.rec().boundary);
       l.real("lat", e.lat); l.real("lon", e.lon);
     }},
    {"ref-point", [](Line& l) {
       auto& e = l.slot(l.rec().refPoints);
       l.integer("x", e.x); l.integer("y", e.y); l.real("lat", e.lat); l.real("lon", e.lon);
     }},
    {"residual", [](Line& l) {
       auto& e = l.slot(l.rec().residuals);
       l.real("lat", e.lat); l.real("lon", e.lon); l.real("y", e.y); l.real("x", e.x);
     }},
    {"geometry", [](Line& l) {
       auto& s = l.once(l.rec().geometry);
       l.integer("scale", s.scale, 0);
       l.text("state-plane", s.statePlane); l.text("depth-unit", s.depthUnit); l.text("datum", s.datum);
       l.text("projection", s.projection); l.text("sounding-unit", s.soundingUnit);
       l.real("metres-per-pixel-x", s.metresPerPixelX); l.real("metres-per-pixel-y", s.metresPerPixelY);
       l.real("text-angle", s.textAngle); l.real("chart-angle", s.chartAngle);
       l.real("projection-parameter", s.projectionParameter); l.real("grid-interval", s.gridInterval);
     }},
    {"projection", [](Line& l) {
       auto& s = l.once(l.rec().projection);
       l.code("datum-code", s.datumCode); l.code("projection-code", s.projectionCode);
       l.code("ellipse-code", s.ellipseCode); l.code("vertical-datum", s.verticalDatum);
       l.code("sounding-datum", s.soundingDatum); l.code("grid-code", s.gridCode);
       l.text("ref-mode", s.refMode, 31);
       // kValue and kName are read with the same index, so both must stay in step with the
       // parameter arrays.
       static constexpr std::string_view kValue[4] = {"parameter-1", "parameter-2", "parameter-3", "parameter-4"};
       static constexpr std::string_view kName[4] = {"parameter-1-name", "parameter-2-name", "parameter-3-name",
                                                      "parameter-4-name"};
       for (int i = 0; i < 4; ++i) { l.real(kValue[i], s.parameter[i]); l.text(kName[i], s.parameterName[i], 31); }
     }},
    {"edition", [](Line& l) {
       auto& s = l.once(l.rec().edition);
       l.text("date", s.date, 31); l.text("text", s.text, 31); l.integer("release", s.release);
     }},
    {"rows-per-block", [](Line& l) { ValueSection(l, l.rec().rowsPerBlock, 1); }},
    {"compression", [](Line& l) { ValueSection(l, l.rec().compression); }},
    {"colour", [](Line& l) {
       const std::string* name = l.find("palette");
       int which = -1;
       // The position of the name in kPaletteNames selects the list in palettes, so reordering the
       // names would send colours to another palette.
       for (int i = 0; name != nullptr && i < kPaletteCount; ++i) if (*name == kPaletteNames[i]) which = i;
       if (which < 0) return l.fail(name == nullptr ? kBadSequence : kBadValue);
       int32_t index = 0;
       l.integer("index", index, 1, kColourSlots - 1);
       // Index 0 here means the key was missing or out of range, since integer leaves the variable
       // alone in both cases. For an out-of-range index the failure is already recorded and this
       // one changes nothing.
       if (index == 0) return l.fail(kBadValue);
       // The colour index is the vector position itself. A first colour with index 5 makes the
       // palette six slots long, with 0 to 4 absent, so readers must test presence and not just
       // the size.
       auto& e = l.slotAt(l.rec().palettes[which], static_cast<std::size_t>(index));
       l.integer("red", e.red, 0, 255); l.integer("green", e.green, 0, 255); l.integer("blue", e.blue, 0, 255);
     }},
    {"datum-shift", [](Line& l) {
       auto& s = l.once(l.rec().datumShift);
       l.real("lat", s.lat); l.real("lon", s.lon); l.integer("withheld", s.withheld, 0, 1);
     }},
    {"phase-shift", [](Line& l) { l.real("value", l.once(l.rec().phaseShift).value); }},
    {"magnetic-variation", [](Line& l) {
       auto& s = l.once(l.rec().magneticVariation);
       l.real("variation", s.variation); l.real("annual-change", s.annualChange);
     }},
    {"changed-rectangle", [](Line& l) {
       auto& e = l.slot(l.rec().rectangles);
       // The minimum of 1 applies to a width or height that is given. One left out stays 0 without
       // a failure.
       l.integer("x", e.x, 0); l.integer("y", e.y, 0); l.integer("width", e.width, 1); l.integer("height", e.height, 1);
     }},
    {"vendor", [](Line& l) { TextSection(l, l.rec().vendor); }},
    {"copyright", [](Line& l) { TextSection(l, l.rec().copyright); }},
    {"distributor", [](Line& l) { TextSection(l, l.rec().distributor); }},
    {"licence", [](Line& l) { TextSection(l, l.rec().licence); }},
    {"raster-origin", [](Line& l) {
       auto& s = l.once(l.rec().rasterOrigin);
       l.integer("x", s.first); l.integer("y", s.second);
     }},
    {"source-chart", [](Line& l) { TextSection(l, l.rec().sourceChart); }},
    {"update-number", [](Line& l) { ValueSection(l, l.rec().updateNumber); }},
    {"applies-to-release", [](Line& l) { ValueSection(l, l.rec().appliesToRelease); }},
    {"applies-to-version", [](Line& l) {
       auto& s = l.once(l.rec().appliesToVersion);
       l.integer("major", s.major, 0, 32767); l.integer("minor", s.minor, 0, 32767);
     }},
    {"update-total", [](Line& l) { ValueSection(l, l.rec().updateTotal); }},
    {"last-change", [](Line& l) { l.text("date", l.once(l.rec().lastChange).text, 31); }},
    {"agency-record", [](Line& l) {
       auto& e = l.slot(l.rec().agencies);
       l.text("agency", e.agency); l.text("last-correction-date", e.lastCorrectionDate, 31);
       l.text("last-correction-notice", e.lastCorrectionNotice);
       l.text("clearance-date", e.clearanceDate, 31); l.text("clearance-notice", e.clearanceNotice);
       l.integer("district", e.district);
     }},
    {"area-change", [](Line& l) {
       auto& e = l.slot(l.rec().areaChanges);
       l.text("id", e.id); l.text("action", e.action); l.text("label", e.label); l.text("name", e.name);
       l.text("district", e.district); l.text("source-agency", e.sourceAgency); l.text("source-doc", e.sourceDoc);
       l.text("source-doc-number", e.sourceDocNumber); l.text("source-doc-date", e.sourceDocDate);
       l.text("date-added", e.dateAdded);
       l.text("extra-1", e.extra[0]); l.text("extra-2", e.extra[1]); l.text("extra-3", e.extra[2]);
       l.text("extra-4", e.extra[3]);
       l.real("lat", e.lat); l.real("lon", e.lon);
     }},
    {"notice-text", [](Line& l) {
       auto& e = l.slot(l.rec().noticeTexts);
       l.text("id", e.id); l.text("text", e.text);
     }},
    {"discrepancy", [](Line& l) {
       auto& e = l.slot(l.rec().discrepancies);
       l.text("chart", e.chart); l.text("district", e.district); l.text("source-type", e.sourceType);
       l.text("source-doc", e.sourceDoc); l.text("source-date", e.sourceDate); l.text("transaction", e.transaction);
       l.text("name", e.name); l.text("characteristics", e.characteristics); l.text("problem", e.problem);
       l.real("lat", e.lat); l.real("lon", e.lon);
     }},
    {"edition-info", [](Line& l) {
       auto& s = l.once(l.rec().editionInfo);
       l.text("edition", s.edition, 31); l.text("clearance-date", s.clearanceDate, 31);
       l.text("base-edition-date", s.baseEditionDate, 31);
     }},
    {"patch", [](Line& l) {
       auto& s = l.once(l.rec().patch);
       l.text("installer", s.installer); l.text("tool", s.tool); l.text("date", s.date);
     }},
    {"inset", [](Line& l) { l.text("name", l.slot(l.rec().insets).name, 31); }},
    {"coast-guard", [](Line& l) { l.integer("district", l.once(l.rec().coastGuardDistrict).value, -128, 127); }},
    {"agency", [](Line& l) { l.text("name", l.once(l.rec().agencyName).text); }},
    {"notice", [](Line& l) {
       auto& e = l.slot(l.rec().notices);
       // Without a kind the notice remains a note, the default of the element.
       if (const std::string* kind = l.find("kind")) {
         if (*kind == "note") e.kind = Notice::kNote;
         else if (*kind == "link") e.kind = Notice::kLink;
         else l.fail(kBadValue);
       }
       l.text("id", e.id, 31); l.text("qarp-name", e.qarpName, 255); l.text("qarp-file", e.qarpFile, 255);
       l.text("category", e.category, 255); l.text("description", e.description, 319);
       l.text("note-id", e.noteId, 31); l.text("note-qarp-name", e.noteQarpName, 255);
       static constexpr std::string_view kCorner[8] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
       for (int i = 0; i < 8; ++i) l.integer(kCorner[i], e.corners[i], -32768, 32767);
       l.integer("x", e.x, -32768, 32767); l.integer("y", e.y, -32768, 32767);
     }},
    {"patch-counts", [](Line& l) {
       auto& s = l.once(l.rec().patchCounts);
       l.integer("tiles", s.tiles); l.integer("rectangles", s.rectangles); l.integer("bytes", s.bytes);
     }},
    {"changed-block-count", [](Line& l) { ValueSection(l, l.rec().changedBlockCount, 0); }},
    {"patch-policy", [](Line& l) { ValueSection(l, l.rec().patchPolicy); }},
    {"update-text", [](Line& l) { TextSection(l, l.rec().updateText); }},
    {"region", [](Line& l) { l.text("name", l.slot(l.rec().regions).name, 15); }},
    {"origin-shift", [](Line& l) {
       auto& s = l.once(l.rec().originShift);
       l.integer("x", s.first); l.integer("y", s.second);
     }},
    {"encryption-key", [](Line& l) { ValueSection(l, l.rec().encryptKey); }},
    {"chart-id", [](Line& l) { TextSection(l, l.rec().chartId, 31); }},
    {"coefficients", [](Line& l) {
       // Four sections share this one token, so the block has to be chosen before once can test
       // it. Each block may appear once per record, in any order.
       const std::string* block = l.find("block");
       _QARHeaderRec& r = l.rec();
       Coefficients* c = nullptr;
       if (block == nullptr) return l.fail(kBadSequence);
       if (*block == "lat") c = &r.coefLat;
       else if (*block == "lon") c = &r.coefLon;
       else if (*block == "y") c = &r.coefY;
       else if (*block == "x") c = &r.coefX;
       else return l.fail(kBadValue);
       l.once(*c);
       l.integer("degree", c->degree, 0, 3);
       for (int i = 0; i < 12; ++i) l.real(kCoefficientKeys[i], c->c[i]);
     }},
    {"colour-use", [](Line& l) {
       int32_t index = 0;
       l.integer("index", index, 1, kColourSlots - 1);
       if (index == 0) return l.fail(kBadValue);
       // Colour index 0 is refused as in the palettes, and a second line for the same index fails
       // as kBadSequence.
       l.unsignedWord("pixels", l.slotAt(l.rec().colourUse, static_cast<std::size_t>(index)).pixels);
     }},
    {"row-block", [](Line& l) { l.unsignedWord("offset", l.slot(l.rec().rowBlocks).value); }},
    {"changed-block", [](Line& l) { l.unsignedWord("block", l.slot(l.rec().changedBlocks).value); }},
};
// clang-format on

const Token* FindToken(std::string_view name) {
  // Names are compared exactly and in full. An empty name, as left by a part word standing alone
  // on its line, matches nothing and becomes kBadToken.
  for (const Token& t : kTokens)
    if (t.name == name) return &t;
  return nullptr;
}

// Splits "key=value, key=value" into fields; false for a malformed field.
bool SplitFields(std::string_view rest, std::vector<Field>& fields, int32_t& status) {
  // The vector is reused from line to line; clearing it here keeps the fields of an earlier line
  // from being seen again.
  fields.clear();
  std::size_t i = 0;
  auto skipBlanks = [&] {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  };
  skipBlanks();
  // A record without fields is valid. After a comma, however, the loop demands another key, so a
  // trailing comma fails as kBadValue.
  if (i == rest.size()) return true;
  while (true) {
    skipBlanks();
    const std::size_t keyStart = i;
    while (i < rest.size() && IsNameChar(rest[i])) ++i;
    Field f;
    f.key = rest.substr(keyStart, i - keyStart);
    skipBlanks();
    if (f.key.empty() || i == rest.size() || rest[i] != '=') {
      status = f.key.empty() ? kBadValue : kBadKey;
      return false;
    }
    ++i;
    skipBlanks();
    if (i < rest.size() && rest[i] == '"') {
      ++i;
      bool closed = false;
      while (i < rest.size()) {
        char c = rest[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          // A backslash may stand only before a quote or another backslash. Any other use leaves
          // closed false and ends as kBadValue, the same as a missing end quote.
          if (i == rest.size() || (rest[i] != '"' && rest[i] != '\\')) break;
          c = rest[i++];
        }
        f.value.push_back(c);
      }
      if (!closed) {
        status = kBadValue;
        return false;
      }
      skipBlanks();
    } else {
      const std::size_t start = i;
      while (i < rest.size() && rest[i] != ',' && rest[i] != '"') ++i;
      // A quote must open the value. One found later, as in ab"c", is refused rather than taken as
      // text.
      if (i < rest.size() && rest[i] == '"') {
        status = kBadValue;
        return false;
      }
      // Blanks inside an unquoted value stay and those around it go: "name = North Bay , x=1"
      // gives "North Bay". An empty value is allowed here; the numeric readers refuse it.
      f.value = std::string(Trim(rest.substr(start, i - start)));
    }
    // Refusing a repeated key matters because find stops at the first match, and a second field
    // would otherwise be reported as an unknown key.
    for (const Field& other : fields) {
      if (other.key == f.key) {
        status = kBadValue;
        return false;
      }
    }
    fields.push_back(std::move(f));
    if (i == rest.size()) return true;
    if (rest[i] != ',') {
      status = kBadValue;
      return false;
    }
    ++i;
  }
}

int32_t ReadHeaderLine(_QARHeaderRec& rec, std::vector<Field>& fields) {
  // The header line fills no list, so the counter is only there to satisfy the constructor and the
  // shared budget is not charged.
  std::size_t noSlots = 0;
  Line l(rec, fields, noSlots);
  if (const std::string* v = l.find("level")) {
    if (*v == "chart")
      rec.level = Level::kChart;
    else if (*v == "raster")
      rec.level = Level::kRaster;
    else
      l.fail(kBadValue);
  }
  if (const std::string* v = l.find("kind")) {
    if (*v == "base")
      rec.kind = Kind::kBase;
    else if (*v == "update")
      rec.kind = Kind::kUpdate;
    else
      l.fail(kBadValue);
  }
  if (const std::string* v = l.find("format")) {
    // The format key is required and compared as text, so "01" or "+1" is refused as well.
    if (*v != "1") l.fail(kBadValue);
  } else {
    l.fail(kBadValue);
  }
  l.finish();
  // Both level and kind are required. The check for status 0 is not needed for the result, as fail
  // keeps the first reason anyway.
  if (l.status() == 0 && (rec.level == Level::kUnset || rec.kind == Kind::kUnset)) l.fail(kBadValue);
  return l.status();
}

int32_t ParseLine(_QARHeaderRec& rec, std::string_view line, bool& sawHeader, std::vector<Field>& fields,
                  std::size_t& slotBytes) {
  std::string_view rest = Trim(line);
  // The '#' marks a comment only as the first character after leading blanks. Further along the
  // line it is ordinary text.
  if (rest.empty() || rest.front() == '#') return 0;
  auto word = [&rest] {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t') ++n;
    std::string_view w = rest.substr(0, n);
    rest.remove_prefix(n);
    return w;
  };
  std::string_view token = word();
  _QARHeaderRec* target = &rec;
  int part = -1;
  if (token == "add")
    part = kAdd;
  else if (token == "delete")
    part = kDelete;
  else if (token == "revise")
    part = kRevise;
  if (part >= 0) {
    // This test relies on rec.kind, which the header line sets, so part lines cannot come before
    // the header or occur in a base.
    if (!sawHeader || rec.kind != Kind::kUpdate) return kBadSequence;
    rest = Trim(rest);
    token = word();
    // The part is made on its first use and shared by all later lines with the same word. It takes
    // the level of the update but counts as a base, and its sections follow the same once-only
    // rules separately from the main record.
    if (!rec.sub[part]) {
      rec.sub[part] = std::make_unique<_QARHeaderRec>();
      rec.sub[part]->level = rec.level;
      rec.sub[part]->kind = Kind::kBase;
    }
    target = rec.sub[part].get();
  }
  int32_t status = 0;
  if (token == "qar-header") {
    // A part has no header of its own, and a header may appear only once.
    if (sawHeader || part >= 0) return kBadSequence;
    if (!SplitFields(rest, fields, status)) return status;
    sawHeader = true;
    return ReadHeaderLine(rec, fields);
  }
  const Token* t = FindToken(token);
  // Tested before the header check, so an unknown word on the first line is reported as kBadToken
  // and not as a sequence error.
  if (t == nullptr) return kBadToken;
  if (!sawHeader) return kBadSequence;
  if (!SplitFields(rest, fields, status)) return status;
  // The handler writes to the part or to the main record without knowing which. The byte counter
  // is the same for both, so parts cannot widen the budget.
  Line l(*target, fields, slotBytes);
  t->handler(l);
  l.finish();
  return l.status();
}

}  // namespace

int32_t parseText(_QARHeaderRec& rec, const char* text, std::size_t size) {
  // Only the status is reset. Sections already present would make their lines fail as repeated, so
  // a record in use has to go through clearRecord first.
  rec.status = 0;
  rec.statusLine = 0;
  auto fail = [&rec](int32_t status, int32_t line) {
    rec.status = status;
    rec.statusLine = line;
    return status;
  };
  if (text == nullptr && size != 0) return fail(-10, 0);
  if (size > kMaxSourceBytes) return fail(kTooLarge, 0);
  std::string_view all(text == nullptr ? "" : text, size);
  bool sawHeader = false;
  std::vector<Field> fields;
  std::size_t slotBytes = 0;
  int32_t lineNumber = 0;
  try {
    while (!all.empty()) {
      ++lineNumber;
      std::size_t nl = all.find('\n');
      // For a last line without a newline nl is npos, and substr then takes all that remains.
      std::string_view line = all.substr(0, nl);
      all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Measured after the carriage return is removed, so both line endings allow the same length.
      if (line.size() > kMaxLineBytes) return fail(kTooLarge, lineNumber);
      for (char c : line) {
        // The cast keeps bytes from 0x80 up from counting as negative where char is signed. They
        // pass, while control characters other than tab are refused, including zero bytes.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return fail(kBadValue, lineNumber);
      }
      // Parsing stops at the first bad line. Sections filled by then, and possibly part of that
      // line, stay in the record, so its contents count only when the status is 0.
      if (int32_t status = ParseLine(rec, line, sawHeader, fields, slotBytes); status != 0)
        return fail(status, lineNumber);
    }
  } catch (const std::bad_alloc&) {
    return fail(kTooLarge, lineNumber);
  }
  // Text that is empty or holds nothing but blank lines and comments ends here, with the number of
  // the last line read, or 0 when there was none.
  if (!sawHeader) return fail(kBadSequence, lineNumber);
  return 0;
}

void clearRecord(_QARHeaderRec& rec) {
  // Assigning a fresh record also resets source and sourceName, so a new member with a default
  // value needs no extra line here.
  rec = _QARHeaderRec{};
}

void copySections(_QARHeaderRec& to, const _QARHeaderRec& from) {
  // Absent sections are copied too and replace what the target held. A section missing from
  // forEachSection would silently be left out of the copy.
  forEachSection(to, from, [](auto& a, const auto& b) { a = b; });
  to.level = from.level;
  to.kind = from.kind;
}

}  // namespace vl::qar
