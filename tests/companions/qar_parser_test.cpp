// The QAR text header parser and the library's record operations: merging updates, index tables.
#include <gtest/gtest.h>

#include <string>

#include <tiff60vl/import.h>

#include "companions/qar/qar_library.h"
#include "companions/qar/qar_record.h"

namespace {

namespace lib = vl::qarlib;

const std::string kRasterBase = "qar-header format=1, level=raster, kind=base\n";
const std::string kRasterUpdate = "qar-header format=1, level=raster, kind=update\n";

// Members are initialised in declaration order, so rec must stay above status: the parse that
// yields status writes into rec, which has to be constructed by then.
struct Parsed {
  _QARHeaderRec rec;
  int32_t status;
  explicit Parsed(const std::string& text) : status(lib::vlQarLibParseText(&rec, text.data(), text.size(), "t")) {}
};

// A file that cannot be opened gives an empty string, not a failure. SamplesParse therefore checks
// for empty text first, while the merge fixture relies on the parse status alone.
std::string ReadSample(const char* name) {
  std::string path = std::string(TIFF60VL_TEST_DATA) + "/qar/" + name;
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string text;
  if (f == nullptr) return text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(QarParser, ReadsValuesOfEveryKind) {
  Parsed p(kRasterBase +
           "image name=N0014986.QRF, inset=\"1 Bay, \\\"North\\\"\", width=6400, height=4800, resolution=254\n"
           "  # comments and blank lines are skipped\n\n"
           "projection datum-code='NASC', projection-code=0x4D430000, ref-mode=Inverse, parameter-2=-1.5e1\r\n"
           "ref-point n=3, x=1, y=2, lat=41.5, lon=-70.25\n"
           "ref-point x=5, y=6, lat=1, lon=2\n"
           "colour palette=night, index=7, red=1, green=2, blue=3\n");
  ASSERT_EQ(p.status, 0);
  EXPECT_EQ(p.rec.image.inset, "1 Bay, \"North\"");
  EXPECT_EQ(p.rec.image.width, 6400);
  // A quoted code is packed with its first letter in the highest byte: N, A, S, C are 4E, 41, 53,
  // 43. The plain hexadecimal form on the same record goes through the same integer field type.
  EXPECT_EQ(static_cast<uint32_t>(p.rec.projection.datumCode), 0x4E415343u);
  EXPECT_EQ(static_cast<uint32_t>(p.rec.projection.projectionCode), 0x4D430000u);
  // Numbered keys count from 1, so parameter-2 lands in element 1, and -1.5e1 reads as -15.
  EXPECT_EQ(p.rec.projection.parameter[1], -15.0);
  ASSERT_EQ(p.rec.refPoints.size(), 4u);  // slot 3 given, the next line takes slot 4
  // Slots skipped over by an explicit n exist but are marked as not present, so code that walks
  // the list must test present before using an entry.
  EXPECT_EQ(p.rec.refPoints[1].present, 0);
  EXPECT_EQ(p.rec.refPoints[2].lat, 41.5);
  EXPECT_EQ(p.rec.refPoints[3].x, 5);
  // Palettes are stored by record type less 18. Colour index 7 is element 7 itself, unlike the
  // reference points, where slot 3 is element 2. Using at() makes a missing entry throw instead of
  // reading past the end.
  EXPECT_EQ(p.rec.palettes[QAR_RT_PaletteNight - 18].at(7).blue, 3);
  EXPECT_NE(p.rec.source, 0u);
}

TEST(QarParser, FailuresNameTheStatusAndLine) {
  struct Case {
    const char* what;
    std::string text;
    int32_t status;
    int32_t line;
  };
  // clang-format off
  const Case cases[] = {
      {"unknown token",            kRasterBase + "\nno-such-record value=1\n",                     -1, 3},
      {"unknown key",              kRasterBase + "image width=1, depth=2\n",                       -2, 2},
      {"key without value",        kRasterBase + "image width\n",                                   -2, 2},
      {"number with junk",         kRasterBase + "image width=12x\n",                               -3, 2},
      {"negative width",           kRasterBase + "image width=-1\n",                                -3, 2},
      {"32-bit overflow",          kRasterBase + "privileges value=4294967296\n",                   -3, 2},
      {"double not finite",        kRasterBase + "phase-shift value=inf\n",                         -3, 2},
      {"unclosed quote",           kRasterBase + "comment text=\"abc\n",                            -3, 2},
      {"duplicate key",            kRasterBase + "image width=1, width=2\n",                        -3, 2},
      {"text too long",            kRasterBase + "region name=ABCDEFGHIJKLMNOPQ\n",                 -3, 2},
      {"rows per block zero",      kRasterBase + "rows-per-block value=0\n",                        -3, 2},
      {"colour index zero",        kRasterBase + "colour palette=day, index=0, red=1\n",            -3, 2},
      {"colour without palette",   kRasterBase + "colour index=2, red=1\n",                         -4, 2},
      {"unknown palette",          kRasterBase + "colour palette=sepia, index=2\n",                 -3, 2},
      {"control character",        kRasterBase + std::string("comment text=a\x01" "b\n"),          -3, 2},
      {"slot beyond the limit",    kRasterBase + "ref-point n=70000, x=1\n",                        -3, 2},
      {"single section twice",     kRasterBase + "image width=1\nimage width=2\n",                 -4, 3},
      {"list slot twice",          kRasterBase + "inset n=2, name=a\ninset n=2, name=b\n",         -4, 3},
      {"record before the header", "image width=1\n" + kRasterBase,                                -4, 1},
      {"second header",            kRasterBase + kRasterBase,                                      -4, 2},
      {"no header at all",         "# nothing\n",                                                  -4, 1},
      {"part in a base file",      kRasterBase + "add inset name=x\n",                             -4, 2},
      {"bad level",                "qar-header format=1, level=tile, kind=base\n",                 -3, 1},
      {"unknown format",           "qar-header format=2, level=chart, kind=base\n",                -3, 1},
      {"line too long",            kRasterBase + "comment text=" + std::string(5000, 'a') + "\n",  -5, 2},
  };
  // clang-format on
  for (const Case& c : cases) {
    Parsed p(c.text);
    EXPECT_EQ(p.status, c.status) << c.what;
    // The status is both returned and kept in the record, and the two must agree, since later
    // callers may hold only the record.
    EXPECT_EQ(p.rec.status, c.status) << c.what;
    EXPECT_EQ(p.rec.statusLine, c.line) << c.what;
    EXPECT_EQ(p.rec.image.present, 0) << c.what << ": a failed parse leaves no partial record";
  }
}

TEST(QarParser, ListsShareOneBudget) {
  // Each line alone is within the slot limit; together they would make hundreds of megabytes.
  std::string text = kRasterBase;
  // A bare n=65536 is enough to claim that many slots, so six short lines ask for 393216 entries
  // between them.
  for (const char* token : {"area-change", "discrepancy", "notice", "agency-record", "panel", "notice-text"})
    text += std::string(token) + " n=65536\n";
  Parsed p(text);
  // Running out of the shared budget is -5, which tells it apart from the -3 given when one slot
  // number is itself too high, as with n=70000.
  EXPECT_EQ(p.status, -5);
  // Only the header line is ruled out as the place of failure; the line on which the budget runs
  // out depends on the entry sizes.
  EXPECT_GT(p.rec.statusLine, 1);
}

TEST(QarParser, SamplesParse) {
  for (const char* name : {"base_chart.qarh", "base_raster.qarh", "update_raster.qarh"}) {
    const std::string text = ReadSample(name);
    ASSERT_FALSE(text.empty()) << name;
    Parsed p(text);
    EXPECT_EQ(p.status, 0) << name << " line " << p.rec.statusLine;
  }
}

TEST(QarParser, FileEntryPointReportsOpenFailure) {
  // One record serves all three calls, so a successful parse must not be affected by the status
  // that earlier failures left in it.
  _QARHeaderRec rec;
  EXPECT_EQ(lib::vlQarLibParseFile(&rec, "/nonexistent/x.qarh"), -6);
  EXPECT_EQ(lib::vlQarLibParseFile(&rec, "/"), -6);  // a directory is no text header
  const std::string path = std::string(TIFF60VL_TEST_DATA) + "/qar/base_raster.qarh";
  EXPECT_EQ(lib::vlQarLibParseFile(&rec, path.c_str()), 0);
  EXPECT_EQ(rec.sourceName, path);
  // Closing clears source, which a successful parse had set to a non-zero value.
  EXPECT_EQ(lib::vlQarLibCloseBlock(&rec), 1);
  EXPECT_EQ(rec.source, 0u);
}

// A new fixture object is built for each test, so both samples are parsed afresh and a test may
// overwrite base_ without affecting the others.
class QarMerge : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the merge tests can take two good
  // records for granted.
  void SetUp() override {
    ASSERT_EQ(base_.status, 0);
    ASSERT_EQ(update_.status, 0);
  }
  Parsed base_{ReadSample("base_raster.qarh")};
  Parsed update_{ReadSample("update_raster.qarh")};
};

TEST_F(QarMerge, UpdateReplacesRevisesDeletesAndAdds) {
  // The block comes from the library and goes back through vlQarLibFreeBlock at the end; the merge
  // receives its address and fills it.
  _QARHeaderRec* block = lib::vlQarLibNewBlock(0);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(lib::vlQarLibMergeUpdate(lib::kMergeApplyUpdate, &block, &base_.rec, &update_.rec), 1);
  const _QARHeaderRec& m = *block;
  // Sections of the update's own replace the base's; the rest stays.
  EXPECT_EQ(m.editionInfo.edition, "12.1");
  EXPECT_EQ(m.changedBlockCount.value, 2);
  EXPECT_EQ(m.patchPolicy.value, 1);
  EXPECT_EQ(m.image.width, 6400);
  ASSERT_EQ(m.rectangles.size(), 2u);
  // revise: slot 5 replaced; delete: the night palette's index 1 emptied; add: appended or by index.
  EXPECT_EQ(m.refPoints.size(), 5u);
  // Slot 5 is element 4. The list still has five entries, so the revision overwrote the point
  // instead of appending one.
  EXPECT_EQ(m.refPoints[4].lat, 41.5001);
  EXPECT_EQ(m.palettes[QAR_RT_PaletteNight - 18][1].present, 0);
  EXPECT_EQ(m.palettes[QAR_RT_PaletteDefault - 18][4].red, 250);
  ASSERT_EQ(m.agencies.size(), 2u);
  EXPECT_EQ(m.agencies[1].lastCorrectionDate, "05/20/2004");
  // The result is a base again, with no update parts left over in sub.
  EXPECT_EQ(m.kind, vl::qar::Kind::kBase);
  for (const auto& part : m.sub) EXPECT_EQ(part, nullptr);
  // The inputs are left as they were.
  EXPECT_EQ(base_.rec.refPoints[4].lat, 41.5);
  lib::vlQarLibFreeBlock(block);
}

// Mode 0 ignores the update even though it is passed: the edition stays at 12.0, where the applied
// update gives 12.1.
TEST_F(QarMerge, WithoutTheMergeBitTheBlockGetsTheBase) {
  _QARHeaderRec* block = lib::vlQarLibNewBlock(0);
  ASSERT_EQ(lib::vlQarLibMergeUpdate(0, &block, &base_.rec, &update_.rec), 1);
  EXPECT_EQ(block->editionInfo.edition, "12.0");
  // A missing base makes the call return 0, with the reason left in the output block's status.
  EXPECT_EQ(lib::vlQarLibMergeUpdate(2, &block, nullptr, &update_.rec), 0);
  EXPECT_EQ(block->status, -10);
  lib::vlQarLibFreeBlock(block);
}

TEST_F(QarMerge, MergeIntoTheBaseItself) {
  // Output and base are the same record here, so the merge must not clear its output before it has
  // finished reading the base. The record belongs to the fixture and is not freed.
  _QARHeaderRec* block = &base_.rec;
  ASSERT_EQ(lib::vlQarLibMergeUpdate(2, &block, &base_.rec, &update_.rec), 1);
  EXPECT_EQ(base_.rec.editionInfo.edition, "12.1");
}

TEST_F(QarMerge, IndexTables) {
  uint32_t* table = nullptr;
  // Each table is allocated by the library for the caller, who must release it before reusing the
  // pointer for the next one.
  ASSERT_EQ(lib::vlQarLibMakeIndexTable(&base_.rec, 0, &table, lib::kRowBlockIndex, 3), 1);
  EXPECT_EQ(table[0], 4096u);
  EXPECT_EQ(table[2], 176128u);
  lib::vlQarLibFreeIndexTable(table);
  ASSERT_EQ(lib::vlQarLibMakeIndexTable(&update_.rec, 0, &table, lib::kChangedBlockIndex, 2), 1);
  EXPECT_EQ(table[1], 42u);
  lib::vlQarLibFreeIndexTable(table);

  struct Case {
    int32_t kind, count, status;
  };
  // A count the header cannot supply is -3, whether 4 or 1 << 30, while a zero count or an unknown
  // kind is -10.
  for (Case c : {Case{lib::kRowBlockIndex, 4, -3}, Case{lib::kRowBlockIndex, 0, -10}, Case{-5, 1, -10},
                 Case{lib::kRowBlockIndex, 1 << 30, -3}}) {
    table = nullptr;
    // The status is reset before each call so that a code left by the previous case cannot pass
    // for this one's.
    base_.rec.status = 0;
    EXPECT_EQ(lib::vlQarLibMakeIndexTable(&base_.rec, 0, &table, c.kind, c.count), 0) << c.count;
    EXPECT_EQ(base_.rec.status, c.status) << c.count;
    EXPECT_EQ(table, nullptr);
  }
}

}  // namespace
