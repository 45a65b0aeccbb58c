// The chart header tag through a write and a read, and in-place patches of the written file's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "header/header_memory.h"
#include "header/test_headers.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

using ChartHeaderTag = vltest::LayerTest;

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a following TIFFOpen reads it. Old contents are replaced.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A text reference is a byte offset from the start of the header block, so the result points into
// that block and lasts no longer than it does.
const char* text_of(const VelmoraPrivHeaders* h, VLRef ref) {
  if (ref == VL_EMPTY_TEXT_REF) return "";
  return reinterpret_cast<const char*>(h) + ref;
}

// An 8 x 8 grey chart carrying a version-2 chart header; gives the header's stored size.
uint32_t write_chart(const std::string& path) {
  vltest::SampleOptions options;
  options.sentinels = false;
  const vltest::HeaderBuilder builder = vltest::sampleHeader(2, options);
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return 0;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
  // The header travels through the directory's extension, not through TIFFSetField: both the block
  // and its size have to be in place before the directory is written.
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  ext->Header.Header = builder.allocate();
  ext->Header.Size = builder.size();
  // No value is passed with the tag; setting it marks the header in the extension for writing.
  // Reading the tag back then gives the header's version, here 2.
  TIFFSetField(tif, TIFFTAG_VL_CHARTHEADER);
  uint16_t version = 0;
  EXPECT_TRUE(vl::TIFFGetField(tif, TIFFTAG_VL_CHARTHEADER, &version));
  EXPECT_EQ(version, 2);
  uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (uint32_t y = 0; y < 8; ++y) TIFFWriteScanline(tif, row, y, 0);
  const int ok = vl::TIFFWriteDirectory(tif);
  vl::TIFFClose(tif);
  // Zero stands for a failed open or directory write, so callers assert a size above zero before
  // they use the file. The handle is closed in either case once it was opened.
  return ok ? builder.size() : 0;
}

TEST_F(ChartHeaderTag, WrittenHeaderReadsBackAndShowsInTiffdump) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey8_chart_header_v2.tif");
  const uint32_t size = write_chart(file);
  ASSERT_GT(size, 696u);
  const std::string dump = vltest::run_command("tiffdump " + file);
  // The number in angle brackets' place is the entry's count: for BYTE it equals the stored
  // length, so this holds the file to exactly the builder's size, with no padding added.
  EXPECT_NE(dump.find("34968 (0x8898) BYTE (1) " + std::to_string(size) + "<"), std::string::npos) << dump;

  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  ASSERT_NE(ext->Header.Header, nullptr);
  EXPECT_EQ(ext->HeaderSource, VL_HDRSRC_CHART_TAG);
  const ImageHeader2& h = ext->Header.Header->V2;
  EXPECT_EQ(h.Version, 2);
  EXPECT_EQ(h.Width, 1200);
  // The sample's text contains the offset of its own field, so a reference taken from a different
  // field would not match.
  EXPECT_STREQ(text_of(ext->Header.Header, h.ChartName),
               ("outer text " + std::to_string(offsetof(ImageHeader2, ChartName))).c_str());
  uint16_t version = 0;
  EXPECT_FALSE(vl::TIFFGetField(tif, TIFFTAG_VL_CHARTHEADER, &version));  // a header read is not marked
  vl::TIFFClose(tif);
}

TEST_F(ChartHeaderTag, ReplacedHeaderIsWrittenWithItsOwnSize) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey8_chart_header_replaced.tif");
  TIFF* tif = vl::TIFFOpen(file.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  // A bare header with no room for texts goes in first, so the larger sample that replaces it
  // shows whether the recorded size follows the block.
  auto* first = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(VL_HEADER2_SIZE, 8));
  InitVLHeader(first, 2);
  ext->Header.Header = first;
  ext->Header.Size = VL_HEADER2_SIZE;
  vltest::SampleOptions options;
  options.sentinels = false;
  const vltest::HeaderBuilder bigger = vltest::sampleHeader(2, options);
  EXPECT_EQ(TIF_ReplaceVLHeader(ext, first, bigger.allocate()), 1);
  // A lower bound, not an equality: the recorded size has to cover the whole new header, or its
  // trailing texts would be cut off in the file.
  EXPECT_GE(ext->Header.Size, bigger.size());
  TIFFSetField(tif, TIFFTAG_VL_CHARTHEADER);
  uint8_t row[4] = {};
  TIFFWriteScanline(tif, row, 0, 0);
  ASSERT_EQ(vl::TIFFWriteDirectory(tif), 1);
  vl::TIFFClose(tif);
  tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  EXPECT_EQ(TIFFGetChartDirExt(tif)->Header.Header->V2.Width, 1200);
  vl::TIFFClose(tif);
}

TEST_F(ChartHeaderTag, ReplacementAlwaysTakesTheDirectorysPlace) {
  vltest::ScratchFolder scratch;
  TIFF* tif = vl::TIFFOpen(scratch.path("grey8_chart_header_stranger.tif").c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  const auto header = [] {
    auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(VL_HEADER2_SIZE, 8));
    InitVLHeader(h, 2);
    return h;
  };
  VelmoraPrivHeaders* held = header();
  // Three separate blocks tell the roles apart: the one the directory holds, the one named as old
  // in the call, and the new one. Naming the wrong old block must not keep the new one out.
  VelmoraPrivHeaders* stranger = header();  // not the directory's: stays the caller's
  VelmoraPrivHeaders* replacement = header();
  ext->Header.Header = held;
  ext->Header.Size = VL_HEADER2_SIZE;
  EXPECT_EQ(TIF_ReplaceVLHeader(ext, stranger, replacement), 1);
  EXPECT_EQ(ext->Header.Header, replacement);
  EXPECT_EQ(ext->Header.Size, VL_HEADER2_SIZE);
  // An extent of 0 means the address no longer names a live header block. From here on held may be
  // compared or looked up but not dereferenced, while stranger still has its full extent and must
  // be freed by the test.
  EXPECT_EQ(vl::headerBlockExtent(held), 0u) << "the header the directory held is released";
  EXPECT_EQ(vl::headerBlockExtent(stranger), size_t{VL_HEADER2_SIZE});
  EXPECT_EQ(stranger->V2.Version, 2);
  FreeVelmoraHeaderMem(stranger);
  // A null replacement empties the directory's place and releases the header it held, even though
  // the old header is given as null too.
  EXPECT_EQ(TIF_ReplaceVLHeader(ext, nullptr, nullptr), 1);
  EXPECT_EQ(ext->Header.Header, nullptr);
  EXPECT_EQ(vl::headerBlockExtent(replacement), 0u);
  vl::TIFFClose(tif);
}

TEST_F(ChartHeaderTag, UndefinedTypeStillGivesTheHeaderAndBadHeaderFailsTheOpen) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey8_chart_header_undefined.tif");
  ASSERT_GT(write_chart(file), 0u);
  std::vector<uint8_t> bytes = read_bytes(file);
  // Classic TIFF layout: bytes 4 to 7 hold the offset of the first directory, which starts with a
  // 2-byte entry count followed by 12-byte entries. The copies use the machine's byte order, so
  // file and machine must agree on it.
  uint32_t dir;
  std::memcpy(&dir, &bytes[4], 4);
  uint16_t n;
  std::memcpy(&n, &bytes[dir], 2);
  size_t header_at = 0;
  uint32_t count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    // Within an entry the tag is at 0, the type at 2, the count at 4 and the value or its offset
    // at 8. Entry 3, for example, starts at dir + 2 + 36. Tag 0x8898 appears as 0x98, 0x88 because
    // the low byte comes first.
    uint8_t* e = &bytes[dir + 2 + 12 * i];
    if (e[0] == 0x98 && e[1] == 0x88) {
      // BYTE and UNDEFINED both take one byte per element, so count and offset stay right when the
      // type alone changes.
      e[2] = TIFF_UNDEFINED;
      std::memcpy(&count, e + 4, 4);
      uint32_t off;
      std::memcpy(&off, e + 8, 4);
      header_at = off;
    }
  }
  ASSERT_NE(header_at, 0u);
  write_bytes(file, bytes);
  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  EXPECT_NE(TIFFGetChartDirExt(tif)->Header.Header, nullptr);
  vl::TIFFClose(tif);

  // A text reference beyond the stored header: the header, and with it the file, is refused.
  const VLRef beyond = count + 100;
  std::memcpy(&bytes[header_at + offsetof(ImageHeader2, ChartName)], &beyond, 4);
  write_bytes(file, bytes);
  EXPECT_EQ(vl::TIFFOpen(file.c_str(), "r"), nullptr);
  EXPECT_NE(last_error().find("VELMORA Header"), std::string::npos) << last_error();
  // Refusing the header must leave the file itself on disk.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ChartHeaderTag, PatchesChangeOneValueInPlace) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey8_chart_header_patched.tif");
  ASSERT_GT(write_chart(file), 0u);
  std::vector<uint8_t> bytes = read_bytes(file);

  // One field of the stored header, then a text that fits the old one's room.
  std::vector<uint8_t> record(VL_HEADER2_SIZE + 64, 0);
  // In a patch record a zero field means "leave as it is", so a record with Width alone set
  // changes nothing else in the stored header.
  const int32_t width = 2400;
  std::memcpy(&record[offsetof(ImageHeader2, Width)], &width, 4);
  VLTagPatch patch{TIFFTAG_VL_CHARTHEADER, 0, TIFF_BYTE, 1, record.data()};
  EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &patch, 0x4949), 0);
  // Clearing the record drops the width, so the next patch carries the name alone. The patch keeps
  // pointing at the same storage, which therefore must not be resized.
  std::fill(record.begin(), record.end(), 0);
  // The record is laid out like a header: fixed fields first, texts behind them. The first free
  // offset for a text is thus VL_HEADER2_SIZE, and the reference holds that offset.
  const VLRef text_at = VL_HEADER2_SIZE;
  std::memcpy(&record[offsetof(ImageHeader2, ChartName)], &text_at, 4);
  std::strcpy(reinterpret_cast<char*>(&record[VL_HEADER2_SIZE]), "Harbour");
  // This call passes 0x4D4D where the others pass 0x4949; it must succeed all the same, and the
  // name is read back at the end.
  EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &patch, 0x4D4D), 0);
  // A text longer than the room it would replace changes nothing.
  std::strcpy(reinterpret_cast<char*>(&record[VL_HEADER2_SIZE]), "A far longer chart name than before");
  // The new name has 35 characters and fits the record's 64 spare bytes with its terminator, so
  // the refusal comes from the room in the file. The copy proves that nothing was written before
  // the refusal.
  const std::vector<uint8_t> before = bytes;
  EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &patch, 0x4949), -7);
  EXPECT_EQ(bytes, before);

  // A directory entry's own value: ImageWidth as LONG from a SHORT.
  const uint16_t nine = 9;
  VLTagPatch entry_patch{TIFFTAG_IMAGEWIDTH, 0, TIFF_SHORT, 1, &nine};
  EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &entry_patch, 0x4949), 0);
  // Count check against the directory's first entry.
  VLTagPatch wrong_count{TIFFTAG_IMAGEWIDTH, 0, TIFF_SHORT, 2, &nine};
  EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &wrong_count, 0x4949), -1);
  // Bytes cut before the directory: refused, nothing changed.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 200);
  const std::vector<uint8_t> cut_before = cut;
  uint32_t dir;
  std::memcpy(&dir, &bytes[4], 4);
  // The cut leaves 200 bytes, so the check makes sense only when the directory starts beyond them;
  // with an earlier directory the patch could still find its entry.
  if (dir > 200) {
    EXPECT_EQ(PatchTifHdr(cut.data(), cut.size(), 0, &entry_patch, 0x4949), -7);
    EXPECT_EQ(cut, cut_before);
  }
  // Saved once after every patch, so the readers below see the accepted ones together and no trace
  // of the refused ones.
  write_bytes(file, bytes);

  // Only the directory is read from here on, not the pixels: the strip still holds 64 bytes, while
  // a width of 9 over 8 rows would need 72.
  EXPECT_NE(vltest::run_command("tiffinfo " + file + " 2>&1").find("Image Width: 9 Image Length: 8"),
            std::string::npos);
  TIFF* tif = vl::TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr) << last_error();
  const VelmoraPrivHeaders* h = TIFFGetChartDirExt(tif)->Header.Header;
  ASSERT_NE(h, nullptr);
  // The header's width and the directory's ImageWidth are separate values: one became 2400, the
  // other 9, and neither patch touched the other.
  EXPECT_EQ(h->V2.Width, 2400);
  EXPECT_STREQ(text_of(h, h->V2.ChartName), "Harbour");
  vl::TIFFClose(tif);
}

TEST_F(ChartHeaderTag, PatchResultsTellPatchedNothingAndCannotApart) {
  vltest::ScratchFolder scratch;
  const std::string file = scratch.path("grey8_chart_header_patch_results.tif");
  ASSERT_GT(write_chart(file), 0u);
  const std::vector<uint8_t> written = read_bytes(file);
  uint32_t dir;
  std::memcpy(&dir, &written[4], 4);
  uint16_t n;
  std::memcpy(&n, &written[dir], 2);
  uint32_t header_at = 0;
  for (uint16_t i = 0; i < n; ++i)
    if (written[dir + 2 + 12 * i] == 0x98 && written[dir + 3 + 12 * i] == 0x88)
      std::memcpy(&header_at, &written[dir + 2 + 12 * i + 8], 4);
  ASSERT_NE(header_at, 0u);

  // All fields zero: a valid record that asks for no change, which must be reported as nothing to
  // do rather than as done.
  std::vector<uint8_t> unset(VL_HEADER2_SIZE + 16, 0);
  std::vector<uint8_t> width(VL_HEADER2_SIZE + 16, 0);
  const int32_t w = 2400;
  std::memcpy(&width[offsetof(ImageHeader2, Width)], &w, 4);
  const uint16_t nine = 9;
  const struct {
    const char* what;
    VLTagPatch patch;
    int16_t stored_version;
    int result;
  } cases[] = {
      {"a header field", {TIFFTAG_VL_CHARTHEADER, 0, TIFF_BYTE, 1, width.data()}, 2, VL_PATCH_DONE},
      {"no field set", {TIFFTAG_VL_CHARTHEADER, 0, TIFF_BYTE, 1, unset.data()}, 2, VL_PATCH_NOTHING},
      {"no entry of the tag", {TIFFTAG_ARTIST, 0, TIFF_SHORT, 1, &nine}, 2, VL_PATCH_NOTHING},
      {"a version-3 header", {TIFFTAG_VL_CHARTHEADER, 0, TIFF_BYTE, 1, width.data()}, 3, VL_PATCH_CANNOT},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the written file, so one case's patch cannot affect
    // the next.
    std::vector<uint8_t> bytes = written;
    // The version is the first field of the stored header. Writing 2 leaves the file as it was;
    // writing 3 makes the same header claim a version the patch cannot handle.
    std::memcpy(&bytes[header_at], &c.stored_version, 2);
    // Taken after the version is planted, so that edit does not count as a change made by the
    // patch.
    const std::vector<uint8_t> before = bytes;
    EXPECT_EQ(PatchTifHdr(bytes.data(), bytes.size(), 0, &c.patch, 0x4949), c.result) << c.what;
    // Works in both directions: a patch reported as done must have changed bytes, and the other
    // results must have left them alone.
    EXPECT_EQ(bytes != before, c.result == VL_PATCH_DONE) << c.what;
  }
}

}  // namespace
