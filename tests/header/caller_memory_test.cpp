// Headers in memory of the caller's own: every operation either has all of the header or refuses, saying why.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = 2048;
constexpr size_t kName = 1100, kPoints = 1200, kBounds = 1300, kNewName = 1500, kTileMap = 1600;
constexpr const char* kChartName = "Harbour approaches";

// A Mercator chart whose boundary reaches polar latitudes, laid out in a block of the header allocator:
// the chart name, two reference points and two boundary points behind the fixed part.
VelmoraPrivHeaders* makeHeader(int version) {
  auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(kBlock, 8));
  InitVLHeader(h, version);
  auto* bytes = reinterpret_cast<unsigned char*>(h);
  std::strcpy(reinterpret_cast<char*>(bytes + kName), kChartName);
  EXPECT_EQ(SetCharPtrVLField(h, VLF_ChartName, reinterpret_cast<char*>(bytes + kName)), 1);
  const RefPoint points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 99, 99}};
  std::memcpy(bytes + kPoints, points, sizeof points);
  EXPECT_EQ(SetBytePtrVLField(h, VLF_RefPoints, bytes + kPoints), 1);
  const RefPoint bounds[] = {{71.0, -10.0, -1, -1}, {65.0, 10.0, -1, -1}};
  std::memcpy(bytes + kBounds, bounds, sizeof bounds);
  EXPECT_EQ(SetBytePtrVLField(h, VLF_NavBoundaries, bytes + kBounds), 1);
  if (version == 3) {
    h->V3.NumRefPoints = 2;
    h->V3.NumNavBoundaries = 2;
    h->V3.Projection = 0x4D430000;  // Mercator
    h->V3.ChartScale = 50000;
    h->V3.SrcFileVersion = 2;
    // Tiles of 50 pixels over 100 x 100: the first of them patched.
    EXPECT_EQ(SetLongVLField(h, VLF_Width, 100) & SetLongVLField(h, VLF_Height, 100), 1);
    EXPECT_EQ(SetLongVLField(h, VLF_TileWidth, 50) & SetLongVLField(h, VLF_TileHeight, 50), 1);
    const int16_t map[9] = {0, -1, -1, -1, -1, -1, -1, -1, -1};
    std::memcpy(bytes + kTileMap, map, sizeof map);
    EXPECT_EQ(SetBytePtrVLField(h, VLF_PatchdTileMap, bytes + kTileMap), 1);
    const PatchRectRecord rect{{0, 0, 49, 49}, 0, 0};
    std::memcpy(bytes + kTileMap + 32, &rect, sizeof rect);
    EXPECT_EQ(SetBytePtrVLField(h, VLF_PatchRectList, bytes + kTileMap + 32), 1);
    EXPECT_EQ(SetShortVLField(h, VLF_PatchRectCount, 1), 1);
  } else {
    h->V2.NumRefPoints = 2;
    h->V2.NumNavBoundaries = 2;
  }
  return h;
}

// The stored form of that header, as tag 34968 holds it.
std::vector<unsigned char> storedHeader(int version) {
  VelmoraPrivHeaders* h = makeHeader(version);
  VLHeaderWrapper w{static_cast<uint32_t>(kBlock), h, nullptr, {}, nullptr};
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0);
  EXPECT_NE(stored, nullptr);
  std::vector<unsigned char> bytes;
  if (stored != nullptr)
    bytes.assign(reinterpret_cast<unsigned char*>(stored), reinterpret_cast<unsigned char*>(stored) + w.Size);
  FreeVelmoraHeaderMem(stored);
  FreeVelmoraHeaderMem(h);
  // The stored size covers the empty text laid behind the data.
  if (version == 3 && !bytes.empty()) {
    const auto size = static_cast<int32_t>(bytes.size());
    std::memcpy(bytes.data() + offsetof(ImageHeader3, StaticHdSize), &size, sizeof size);
  }
  return bytes;
}

std::string lastError() {
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  return std::string(text, length);
}

bool holdsChart(VelmoraPrivHeaders* h) {
  const char* name = GetCharPtrVLField(h, VLF_ChartName);
  const auto* points = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  const int16_t count = h->VersionInfo.Version == 3 ? h->V3.NumRefPoints : h->V2.NumRefPoints;
  return name != nullptr && std::string(name) == kChartName && count == 2 && points != nullptr &&
         points[1].Lat == 42.9;
}

// What an operation gave: whether it answered success, and whether what it answered holds the whole header.
struct Outcome {
  bool success;
  bool complete;
};

struct Operation {
  const char* what;
  int version;  // 0: both
  std::function<Outcome(VelmoraPrivHeaders*, size_t)> run;
};

const Operation kOperations[] = {
    {"conversion to memory in place", 0,
     [](VelmoraPrivHeaders* h, size_t size) {
       VLHeaderWrapper w{static_cast<uint32_t>(size), h, nullptr, {}, nullptr};
       VelmoraPrivHeaders* r = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_MEMORY, 0);
       return Outcome{r != nullptr, r != nullptr && holdsChart(r)};
     }},
    {"version conversion", 0,
     [](VelmoraPrivHeaders* h, size_t) {
       VelmoraPrivHeaders* r = ConvertVLHeaderVersion(h, 0, 3, nullptr);
       const Outcome o{r != nullptr, r != nullptr && holdsChart(r)};
       FreeVelmoraHeaderMem(r);
       return o;
     }},
    {"text field", 0,
     [](VelmoraPrivHeaders* h, size_t) {
       const char* name = GetCharPtrVLField(h, VLF_ChartName);
       return Outcome{name != nullptr, name != nullptr && std::string(name) == kChartName};
     }},
    {"setting a text field", 0,
     [](VelmoraPrivHeaders* h, size_t) {
       char* text = reinterpret_cast<char*>(h) + kNewName;
       std::strcpy(text, "Outer harbour");
       const bool set = SetCharPtrVLField(h, VLF_ChartName, text) == 1;
       const char* name = GetCharPtrVLField(h, VLF_ChartName);
       return Outcome{set, name != nullptr && std::string(name) == "Outer harbour"};
     }},
    {"dump", 0,
     [](VelmoraPrivHeaders* h, size_t) {
       std::vector<char> text(200000);
       const int32_t n = PrintVLHdrToBuffer(h, 1, nullptr, 1, text.data(), static_cast<uint32_t>(text.size()));
       const std::string dump(text.data());
       return Outcome{n >= 0, dump.find(kChartName) != std::string::npos &&
                                  dump.find("(outside the header block)") == std::string::npos};
     }},
    {"patched tile", 3,
     [](VelmoraPrivHeaders* h, size_t) {
       const int patched = IsTileUpdated(1, 1, h);
       return Outcome{patched == 1, patched == 1};
     }},
    {"inverse projection for a polar boundary", 3,
     [](VelmoraPrivHeaders* h, size_t) {
       const int32_t r = ForceInverseProjection(h);
       return Outcome{r == 1, h->V3.RefMode == 1};
     }},
};

TEST(CallerMemoryHeader, EveryOperationHasTheWholeHeaderOrRefusesWithAReason) {
  for (int version : {2, 3}) {
    const std::vector<unsigned char> stored = storedHeader(version);
    ASSERT_GT(stored.size(), kNewName + 16);
    for (const Operation& op : kOperations) {
      if (op.version != 0 && op.version != version) continue;
      const std::string what = std::string(op.what) + ", version " + std::to_string(version);
      // In a block of the header allocator the operation works.
      auto* own = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(stored.size()), 8));
      std::memcpy(own, stored.data(), stored.size());
      Reset_TIFFErrorString();
      const Outcome inLibraryMemory = op.run(own, stored.size());
      EXPECT_TRUE(inLibraryMemory.success && inLibraryMemory.complete) << what << ": " << lastError();
      FreeVelmoraHeaderMem(own);

      // The stored header copied into a vector of the caller's: never success with parts missing.
      std::vector<unsigned char> copy = stored;
      Reset_TIFFErrorString();
      const Outcome inCallerMemory = op.run(reinterpret_cast<VelmoraPrivHeaders*>(copy.data()), copy.size());
      if (inCallerMemory.success) {
        EXPECT_TRUE(inCallerMemory.complete) << what << ": answered success with parts of the header missing";
      } else {
        EXPECT_NE(lastError().find("memory of the caller's own"), std::string::npos)
            << what << ": refused without saying why: " << lastError();
      }
    }
  }
}

// A block the caller made and laid out with InitVLHeader takes texts inside its fixed part only.
TEST(CallerMemoryHeader, InitialisedBlockOfTheCallersOwn) {
  std::vector<unsigned char> block(kBlock);
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(block.data());
  ASSERT_EQ(InitVLHeader(h, 3), 1);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "");  // the shared empty text
  char* behind = reinterpret_cast<char*>(block.data()) + kName;
  std::strcpy(behind, kChartName);
  Reset_TIFFErrorString();
  EXPECT_EQ(SetCharPtrVLField(h, VLF_ChartName, behind), 0);
  EXPECT_NE(lastError().find("SetCharPtrVLField: the header lies in memory of the caller's own"), std::string::npos)
      << lastError();
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ChartName), "");
  // Texts outside the header are refused as ever, without a word about caller memory.
  Reset_TIFFErrorString();
  EXPECT_EQ(SetCharPtrVLField(h, VLF_ChartName, kChartName), 0);
  EXPECT_EQ(lastError(), "");
}

}  // namespace
