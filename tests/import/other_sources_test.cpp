// The keyword table and the photo, DOQ metadata and RML/PCX builders.
#include <tiff60vl/fileio.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/frame_settings.h"
#include "import/builders.h"
#include "import/keyword_table.h"
#include "import/rml_record.h"

namespace {

// Tests the header builders that take a photo description, DOQ metadata or an RML record, together
// with the keyword table. Inputs are sample files read whole into a string, short texts written
// out in the test, or records assembled by rmlRecord. They go in through SetupVelmoraHeader with a
// source structure, or straight to the byte-level builders in vl. A finished header is read back
// through the field getters and then freed; a refusal is a null header, and several cases also
// check the message left behind.
std::string data(const char* name) {
  return std::string(TIFF60VL_TEST_DATA) + "/" + name;
}

// Binary mode keeps carriage returns, so offsets and sizes are those of the file. A file that
// cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(HeaderKeywords, LookupByTokenLength) {
  struct Row {
    const char* token;
    int32_t code;
  };
  // Case is ignored and a trailing blank does no harm, as name and Name with a blank both give 2.
  // Otherwise the whole token has to match: Nam and LatLonX are unknown, and Mark must not be
  // taken for Marks.
  const Row rows[] = {{"name", 2},
                      {"Marks", 0},
                      {"Mark", 1},
                      {"LatLonX", -1},
                      {"latlon", 6},
                      {"POV", 8},
                      {"lmto", 25},
                      {"PPPT", 35},
                      {"", -1},
                      {"END_USGS_HEADER", 81},
                      {"Name ", 2},
                      {"Nam", -1},
                      {"BEGIN_USGS_DOQ_HEADER", 36}};
  for (const Row& r : rows)
    EXPECT_EQ(LookupHeaderKeyword(r.token, static_cast<int32_t>(std::strlen(r.token))), r.code) << r.token;
  // Looking up each entry by its own text exposes one that is hidden by another entry with the
  // same text and a different code.
  for (const vl::HeaderKeyword& k : vl::kHeaderKeywords) EXPECT_EQ(vl::lookupKeyword(k.text), k.code) << k.text;
}

TEST(HeaderKeywords, SearchInAMappedFile) {
  std::string text = "QUADRANT \"NW\"\nBITS_PER_PIXEL 8\nAGENCY \"USGS\"\n";
  CMappedFile file;
  ASSERT_EQ(file.MapSysMem(text.data(), text.size()), 1);
  ASSERT_TRUE(vl::findKeywordRecord(file, vl::kKwAgency));
  // A hit leaves the position at the start of the record. The two lines before AGENCY take 14 and
  // 17 bytes, so that is offset 31.
  EXPECT_EQ(file.GetCurFileOffset(), text.find("AGENCY"));
  EXPECT_FALSE(vl::findKeywordRecord(file, vl::kKwQuadrant));  // only from the current position on
  file.UpdateFileOffset(0);
  EXPECT_TRUE(vl::findKeywordRecord(file, vl::kKwQuadrant));
  EXPECT_EQ(file.GetCurFileOffset(), 0u);
}

TEST(PhotoBuilder, DescriptionSampleGivesAPhotoHeader) {
  CMappedFile description;
  std::string text = slurp(data("photo/sample_photo.oph.txt"));
  ASSERT_EQ(description.MapSysMem(text.data(), text.size()), 1);
  VLPhotoSource source{&description, "C:\\photos\\wilson.oph"};
  // The wrapper carries the source in through Aux and brings the size of the new header back in
  // Size.
  VLHeaderWrapper w{};
  w.Aux = &source;
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&w, SRC_OBLIQUE_PHOTO));
  ASSERT_NE(h, nullptr) << RetrieveTIFFErrorString(nullptr);
  EXPECT_EQ(h->V2.SrcFmt, 8u);
  EXPECT_GT(w.Size, 696u);
  // File name and extension match the path given beside the description, with its backslashes
  // taken as separators.
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileName), "wilson");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "oph");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_Vendor), "Velmora, Inc.");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "Point Wilson Light");
  ASSERT_EQ(h->V2.NumRefPoints, 3);
  const auto* marks = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  EXPECT_EQ(marks[1].X, 610.0);
  // Degrees and minutes become decimal degrees, with west negative: 48 degrees 8.5 minutes is
  // 48.141667, and 122 degrees 44.9 minutes west is -122.748333.
  EXPECT_NEAR(marks[1].Lat, 48.0 + 8.5 / 60.0, 1e-9);
  EXPECT_NEAR(marks[1].Lon, -(122.0 + 44.9 / 60.0), 1e-9);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_XCaption), "Lighthouse on the point, seen from the north-east");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_XPhotographer), "J. Smith");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_XPhotoYear), "1998");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_XColorCvtTableFile), "wilson.hix");
  // None of the expected values is -1, so a getter that leaves its argument alone shows up even
  // where its result is not tested.
  int32_t kind = -1, films = -1, types = -1;
  ASSERT_TRUE(GetIntegerVal(h, VLF_XKind, kind));
  GetIntegerVal(h, VLF_XFilmType, films);
  GetIntegerVal(h, VLF_XNumFeatureTypes, types);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(films, 2);
  EXPECT_EQ(types, 2);
  FreeVelmoraHeaderMem(h);
}

TEST(PhotoBuilder, CaptionDefaultAndRefusals) {
  struct Row {
    const char* text;
    bool builds;
  };
  // The first row is the least that builds here, one section and a name. Each other row breaks a
  // rule, and one bad line is enough to refuse the whole description.
  const Row rows[] = {
      {"[Photo]\r\nName=Pier\r\n", true},
      {"Name=Pier\r\n", false},                           // before any section
      {"[Photo]\r\nName=Pier\r\nColour=red\r\n", false},  // unknown key
      {"[Photo]\r\nName=Pier\r\nFeature=LMTO,XXXX\r\n", false},
      {"[Photo]\r\nName=Pier\r\nType=two\r\n", false},
      {"[Photo]\r\nDesc=no name\r\n", false},
      {"[Photo]\r\nName=Pier\r\n[Marks]\r\nMark=1,2,48N\r\n", false},
      {"[Photo]\r\nName=Pier\r\nMark=1,2,48N,122W\r\n", false},  // outside [Marks]
      {"[Photo\r\nName=Pier\r\n", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string text = r.text;
    // Cleared for each row, so a message found below belongs to this build and not to an earlier
    // one.
    Reset_TIFFErrorString();
    auto* h = static_cast<VelmoraPrivHeaders*>(vl::buildFromPhotoBytes(bytes(text), text.size(), "p.gph", 9, nullptr));
    EXPECT_EQ(h != nullptr, r.builds);
    if (h == nullptr) {
      EXPECT_NE(std::string(RetrieveTIFFErrorString(nullptr)).find("SetupVelmoraHeaderFromPhoto"), std::string::npos);
      continue;
    }
    // The row that builds gives no caption, so the default has to appear.
    EXPECT_STREQ(GetCharPtrVLField(h, VLF_XCaption), "no caption");
    EXPECT_EQ(h->V2.SrcFmt, 9u);
    FreeVelmoraHeaderMem(h);
  }
}

TEST(MetadataBuilder, DoqSampleGivesAGeoreferencedHeader) {
  TIFLib_UseBuiltinGeorefHooks();
  CMappedFile metadata;
  std::string text = slurp(data("doq/sample_doq.txt"));
  ASSERT_EQ(metadata.MapSysMem(text.data(), text.size()), 1);
  const std::string palette = data("doq/sample_palette.txt");
  VLMetadataSource source{&metadata, palette.c_str(), "/photos/sample_point.sph",
                          "USGS GeoTIFF DOQ 1:12000 Digital Orthoimage of SAMPLE POINT Q-Quad"};
  VLHeaderWrapper w{};
  w.Aux = &source;
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&w, SRC_AERIAL_PHOTO));
  ASSERT_NE(h, nullptr) << RetrieveTIFFErrorString(nullptr);
  EXPECT_EQ(h->V2.SrcFmt, 10u);
  EXPECT_EQ(h->V2.Width, 64);
  EXPECT_EQ(h->V2.ChartScale, 12000);
  EXPECT_EQ(h->V2.ActualColors, 256);
  EXPECT_EQ(h->V2.Projection, 101u);
  EXPECT_EQ(h->V2.UTMGrid, 26910u);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "SAMPLE POINT");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_InsetString), "NW");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_EditionDate), "4/15/1998");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ScanDate), "7/2/1996");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_AgencyName), "USGS");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileName), "sample_point");
  // The fit reproduces the quad corners.
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  ASSERT_EQ(h->V2.NumRefPoints, 4);
  for (int i = 0; i < 4; ++i) {
    // Only the pixel position goes in. GEO_XYToLatLon2 fills in latitude and longitude, which must
    // land within 0.00002 degrees of the corner, about two metres on the ground.
    RefPoint pt{0, 0, refs[i].Y, refs[i].X};
    GEO_XYToLatLon2(&pt, h);
    EXPECT_NEAR(pt.Lat, refs[i].Lat, 2e-5);
    EXPECT_NEAR(pt.Lon, refs[i].Lon, 2e-5);
  }
  // Pixel positions keep their fraction: 6.903 divided by 30 is 0.2301.
  EXPECT_NEAR(refs[0].X, (546846.903 - 546840.0) / 30.0, 1e-9);
  FreeVelmoraHeaderMem(h);
}

TEST(MetadataBuilder, MissingPaletteAndBadHeaders) {
  CMappedFile metadata;
  std::string text = slurp(data("doq/sample_doq.txt"));
  ASSERT_EQ(metadata.MapSysMem(text.data(), text.size()), 1);
  VLMetadataSource source{&metadata, "/nonexistent/palette.txt", "x.sph", nullptr};
  VLHeaderWrapper w{};
  w.Aux = &source;
  EXPECT_EQ(SetupVelmoraHeader(&w, SRC_AERIAL_PHOTO), nullptr);
  EXPECT_STREQ(RetrieveTIFFErrorString(nullptr), "SetupVelmoraHeaderFromMetaData: Can't open palette file! Aborting");
  // A palette path at an endless source is read no further than its cap, and the cap is said.
  source.PaletteFile = "/dev/zero";
  // No reset stands between the two calls, so the exact comparison also requires the second
  // message to replace the first.
  EXPECT_EQ(SetupVelmoraHeader(&w, SRC_AERIAL_PHOTO), nullptr);
  EXPECT_STREQ(RetrieveTIFFErrorString(nullptr),
               "SetupVelmoraHeaderFromMetaData: /dev/zero: more than 1048576 bytes, the most a palette file may hold");

  const std::string palette = "0 0 0\n255 255 255\n";
  // Each case spoils one thing in the good sample. Replacements are as long as what they replace,
  // so the rest of the text stays in place. The sample has to contain the replaced lines, because
  // replace throws when find has found nothing.
  const std::string cases[] = {
      text.substr(text.find('\n') + 1),              // no BEGIN line
      text.substr(0, text.find("END_USGS_HEADER")),  // no END line
      std::string(text).replace(text.find("BITS_PER_PIXEL 8"), 16, "BITS_PER_PIXEL 4"),
      std::string(text).replace(text.find("COORDINATE_ZONE 10"), 18, "COORDINATE_ZONE 99"),
      std::string(text).replace(text.find("WEST_LONGITUDE -122 22 30.000"), 29, "WEST_LONGITUDE -122 72 30.000"),
      std::string(text).replace(text.find("XY_ORIGIN"), 9, "XX_ORIGIN"),
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(vl::buildFromMetaDataBytes(bytes(c), c.size(), palette.data(), palette.size(), "x.sph", nullptr, nullptr),
              nullptr);
    EXPECT_NE(std::string(RetrieveTIFFErrorString(nullptr)).find("SetupVelmoraHeaderFromMetaData"), std::string::npos);
  }
  // The metadata is the good sample here, so the refusal comes from the palette: 256 is one more
  // than a byte holds.
  const std::string badPalette = "0 0 0\n256 0 0\n";
  EXPECT_EQ(vl::buildFromMetaDataBytes(bytes(text), text.size(), badPalette.data(), badPalette.size(), "x.sph", nullptr,
                                       nullptr),
            nullptr);
}

// An RML record as the chart file holds it.
std::vector<uint8_t> rmlRecord(const char* title, const char* number, int16_t boundaries, int16_t refs) {
  // The record starts out zeroed, so the texts copied in without their NUL still end in one.
  std::vector<uint8_t> r(vl::kRmlPoints + sizeof(RefPoint) * static_cast<size_t>(boundaries + refs), 0);
  std::memcpy(r.data() + vl::kRmlTitle, title, std::strlen(title));
  std::memcpy(r.data() + vl::kRmlChartNumber, number, std::strlen(number));
  const int32_t scale = 40000, width = 2000, height = 1500;
  const int16_t edition = 7, resolution = 254;
  std::memcpy(r.data() + vl::kRmlScale, &scale, 4);
  std::memcpy(r.data() + vl::kRmlWidth, &width, 4);
  std::memcpy(r.data() + vl::kRmlHeight, &height, 4);
  std::memcpy(r.data() + vl::kRmlEdition, &edition, 2);
  std::memcpy(r.data() + vl::kRmlResolution, &resolution, 2);
  std::memcpy(r.data() + vl::kRmlBoundaryCount, &boundaries, 2);
  std::memcpy(r.data() + vl::kRmlRefPointCount, &refs, 2);
  // Boundary points come first and reference points follow without a break in the numbering. With
  // four boundary points, the first reference point is number 4 and has latitude 44.
  for (int i = 0; i < boundaries + refs; ++i) {
    const RefPoint p{40.0 + i, -70.0 - i, 10.0 * i, 20.0 * i};
    std::memcpy(r.data() + vl::kRmlPoints + sizeof(RefPoint) * static_cast<size_t>(i), &p, sizeof p);
  }
  return r;
}

TEST(RmlBuilder, RecordGivesAHeaderAndFormat3IsRefused) {
  // One field holds chart number and inset: 13292 and B are split at the blanks, and B, the second
  // letter, gives inset number 2.
  const std::vector<uint8_t> record = rmlRecord("Approaches to Portland", "13292  B", 4, 3);
  VLRmlRequest request{record.data(), record.size(), "/charts/13292.rml", SRC_RML};
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&request, SRC_RML));
  ASSERT_NE(h, nullptr) << RetrieveTIFFErrorString(nullptr);
  EXPECT_EQ(h->V2.SrcFmt, 4u);
  EXPECT_EQ(h->V2.Width, 2000);
  EXPECT_EQ(h->V2.ChartScale, 40000);
  EXPECT_EQ(h->V2.EditionNum, 7);
  EXPECT_EQ(h->V2.InsetNum, 2);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "Approaches to Portland");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartNumber), "13292");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_InsetString), "B");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "rml");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_Vendor), "VELMORA Inc.");
  ASSERT_EQ(h->V2.NumNavBoundaries, 4);
  ASSERT_EQ(h->V2.NumRefPoints, 3);
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  EXPECT_EQ(refs[0].Lat, 44.0);
  FreeVelmoraHeaderMem(h);

  // The same record and path serve again, yet the extension is now hdr although the path ends in
  // rml: it follows the format.
  request.Format = SRC_PCX;
  h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&request, SRC_PCX));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "hdr");
  FreeVelmoraHeaderMem(h);

  // The record is unchanged, so the refusal rests on the format alone.
  request.Format = SRC_TRUCHART;
  EXPECT_EQ(SetupVelmoraHeader(&request, SRC_TRUCHART), nullptr);
}

TEST(RmlBuilder, ShortAndBadRecordsAreRefused) {
  std::vector<uint8_t> record = rmlRecord("T", "1", 2, 2);
  // One byte short of the 2 + 2 points that the counts promise, so the counts have to be weighed
  // against the size.
  VLRmlRequest request{record.data(), record.size() - 1, "x.rml", SRC_RML};
  EXPECT_EQ(SetupVelmoraHeader(&request, SRC_RML), nullptr);
  EXPECT_NE(std::string(RetrieveTIFFErrorString(nullptr)).find("no room for its 4 points"), std::string::npos);
  // Ten bytes are too few even for the numeric fields, which take 20.
  request.RecordSize = 10;
  EXPECT_EQ(SetupVelmoraHeader(&request, SRC_RML), nullptr);
  // The true size is put back, so the next refusal comes from the count: 2 + 1000 points are
  // claimed and 4 are there.
  request.RecordSize = record.size();
  const int16_t tooMany = 1000;
  std::memcpy(record.data() + vl::kRmlRefPointCount, &tooMany, 2);
  EXPECT_EQ(SetupVelmoraHeader(&request, SRC_RML), nullptr);
  EXPECT_EQ(SetupVelmoraHeader(nullptr, SRC_RML), nullptr);
}

}  // namespace
