// Many threads at once, each on files of its own: opening, reading converted tiles, converting pixels and
// files, writing charts, importing QAR charts and failing, with every thread reading its own failures.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "tifflayer/tifflayer_fixture.h"
#include "writer/writer_support.h"

namespace {

constexpr int kThreads = 16;

std::atomic<int> g_boxes{0};
int32_t count_box(const char*, uint32_t) {
  ++g_boxes;
  return 1;
}

std::string lastError() {
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  return std::string(text, length);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TiffCloser {
  void operator()(TIFF* tif) const { vl::TIFFClose(tif); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

// What one pass over the shared inputs and a thread's own outputs gives; the threads must all agree
// with the pass the main thread makes alone.
struct Outcome {
  std::vector<uint8_t> tiles;  // every tile of the colour chart in its converted (8-bit) view
  double lat = 0, lon = 0;     // one pixel of a GeoTIFF chart
  std::string converted;       // the re-encoded chart's bytes
  int32_t qarWidth = 0;        // the imported QAR chart's width
};

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    previousBox_ = SetMessageBoxRoutine(count_box);
    TIFLib_UseBuiltinGeorefHooks();
    // Colour index tables go to this run's folder, so that the threads build the first one together.
    previousMode_ = TIFF_GetDisplayMode();
    TIFF_SetTrueColorDisplayMode(2, dir_.file("").c_str());
    vltest::FixtureImage colour;
    colour.width = 96, colour.height = 64, colour.tile = 16;
    ASSERT_TRUE(vltest::write_fixture(colourChart(), colour));
    qarChart_ = slurp(std::string(TIFF60VL_TEST_DATA) + "/qar/base_chart.qarh");
    qarRaster_ = slurp(std::string(TIFF60VL_TEST_DATA) + "/qar/import_raster.qarh");
    bitmap_ = vltest::writer::make_bitmap(100, 70, 8);
  }
  void TearDown() override {
    SetMessageBoxRoutine(previousBox_);
    TIFF_SetTrueColorDisplayMode(previousMode_, nullptr);
  }

  std::string colourChart() const { return dir_.file("colour.tif"); }
  std::string own(const std::string& name, int who) const { return dir_.file((name + std::to_string(who)).c_str()); }

  // One thread's work; failures are reported through gtest, which is safe from any thread.
  Outcome work(int who) {
    Outcome out;
    // Start-up reached by many threads at once brings the companion libraries up once.
    EXPECT_EQ(TIFLib_Init(0), 1);
    {
      Tiff tif(vl::TIFFOpen(colourChart().c_str(), "r"));
      EXPECT_TRUE(tif) << lastError();
      if (!tif) return out;
      const tmsize_t size = ::TIFFTileSize(tif.get());
      std::vector<uint8_t> tile(static_cast<size_t>(size));
      for (uint32_t y = 0; y < 64; y += 16)
        for (uint32_t x = 0; x < 96; x += 16) {
          const tmsize_t got = vl::TIFFReadTile(tif.get(), tile.data(), x, y, 0, 0);
          EXPECT_GT(got, 0) << lastError();
          if (got > 0) out.tiles.insert(out.tiles.end(), tile.begin(), tile.begin() + got);
        }
    }
    const std::string chart = own("chart", who) + ".tif";
    const TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {43.0, -69.9, 0, 100}, {42.93, -70.0, 70, 0},
                                     {42.93, -69.9, 70, 100}};
    EXPECT_EQ(TIF_Save_Tiled(chart.c_str(), bitmap_.data(), bitmap_.size(), -1, 8, 0, nullptr, 4, 0, points, 80000,
                             5, 300, 32, 32, 9102, 1),
              0)
        << lastError();
    // A pixel of a chart converted through the header the layer gives its first directory.
    const auto pixel = [](const std::string& path, RefPoint& p) {
      Tiff tif(vl::TIFFOpen(path.c_str(), "r"));
      EXPECT_TRUE(tif) << lastError();
      const TIFFChartDirExt* ext = tif ? TIFFGetChartDirExt(tif.get()) : nullptr;
      const auto* header = ext ? static_cast<const VelmoraPrivHeaders*>(ext->Header.Header) : nullptr;
      EXPECT_EQ(GEO_IsGeoreferenced(header), 1) << path;
      EXPECT_EQ(GEO_XYToLatLon2(&p, header), 1) << path;
    };
    // The saved chart's own georeference: an interior pixel where its four corner points put it.
    RefPoint own_pixel{0, 0, 35, 50};
    pixel(chart, own_pixel);
    EXPECT_NEAR(own_pixel.Lat, 42.965, 1e-9);
    EXPECT_NEAR(own_pixel.Lon, -69.95, 1e-9);
    RefPoint p{0, 0, 35, 50};
    pixel(std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif", p);
    out.lat = p.Lat, out.lon = p.Lon;
    const std::string converted = own("converted", who) + ".tif";
    EXPECT_EQ(TIF_SaveCvtJPEG(chart.c_str(), converted.c_str(), 5, nullptr), 0) << lastError();
    out.converted = slurp(converted);

    // A failed open names this thread's file and this thread's system error, whatever the others do.
    const std::string missing = own("missing", who) + ".tif";
    EXPECT_EQ(vl::TIFFOpen(missing.c_str(), "r"), nullptr);
    EXPECT_EQ(lastError(), "TIFFOpen: " + missing + ": Cannot open");
    EXPECT_EQ(GetStdLibError(), 2);
    EXPECT_EQ(TIF_TranslateSystemError(), -1003);

    // A QAR import on odd threads, a refused request on even ones: each reads its own status.
    std::unique_ptr<_QARHeaderRec, void (*)(_QARHeaderRec*)> chartRec(QAR_NewRecord(), QAR_FreeRecord),
        rasterRec(QAR_NewRecord(), QAR_FreeRecord);
    EXPECT_EQ(QAR_ParseHeaderText(chartRec.get(), qarChart_.data(), qarChart_.size()), 0);
    EXPECT_EQ(QAR_ParseHeaderText(rasterRec.get(), qarRaster_.data(), qarRaster_.size()), 0);
    VLNvxRequest r{};
    r.Version = 3;
    r.Chart = chartRec.get();
    r.Raster = who % 2 ? rasterRec.get() : nullptr;
    r.FileName = "/charts/14986_1.QRF";
    r.IndexFlag = 1;
    auto* header = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX));
    EXPECT_EQ(GetQARParsingStatus(), who % 2 ? 0 : -10);
    if (header != nullptr) out.qarWidth = header->V3.Width;
    FreeVelmoraHeaderMem(header);
    return out;
  }

  vltest::writer::ScratchDir dir_{"tiff60vl_threads"};
  std::string qarChart_, qarRaster_;
  std::vector<uint8_t> bitmap_;
  TIFFMessageBoxRoutine previousBox_ = nullptr;
  int previousMode_ = 2;
};

TEST_F(Threads, SixteenThreadsOnFilesOfTheirOwnAgreeWithOneThreadAlone) {
  std::vector<Outcome> outcomes(kThreads);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int who = 0; who < kThreads; ++who)
      threads.emplace_back([&, who] {
        start.arrive_and_wait();
        for (int round = 0; round < 5; ++round) outcomes[static_cast<size_t>(who)] = work(who);
      });
  }
  const Outcome alone = work(kThreads + 1);  // odd: it imports
  ASSERT_FALSE(alone.tiles.empty());
  ASSERT_FALSE(alone.converted.empty());
  for (int who = 0; who < kThreads; ++who) {
    const Outcome& o = outcomes[static_cast<size_t>(who)];
    EXPECT_EQ(o.tiles, alone.tiles) << who;
    EXPECT_EQ(o.lat, alone.lat) << who;
    EXPECT_EQ(o.lon, alone.lon) << who;
    EXPECT_EQ(o.converted.size(), alone.converted.size()) << who;
    EXPECT_EQ(o.qarWidth, who % 2 ? alone.qarWidth : 0) << who;
  }
  // The index table of the colour chart's palette was made once, whole, with no temporary left.
  size_t tables = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".HIX."), std::string::npos) << name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".HIX") {
      ++tables;
      EXPECT_EQ(std::filesystem::file_size(e.path()), 32768u);
    }
  }
  EXPECT_EQ(tables, 1u);
}

// Failure state set on one thread is not seen on another.
TEST_F(Threads, FailureStateBelongsToTheThreadThatFailed) {
  const std::string missing = dir_.file("gone.tif");
  ASSERT_EQ(vl::TIFFOpen(missing.c_str(), "r"), nullptr);
  VLNvxRequest refused{};
  refused.Version = 3;
  ASSERT_EQ(SetupVelmoraHeader(&refused, SRC_NVX), nullptr);
  ASSERT_EQ(GetQARParsingStatus(), -10);
  std::thread([] {
    EXPECT_EQ(lastError(), "");
    EXPECT_EQ(GetStdLibError(), 0);
    EXPECT_EQ(GetQARParsingStatus(), 0);
  }).join();
  EXPECT_EQ(lastError(), "TIFFOpen: " + missing + ": Cannot open");
  EXPECT_EQ(GetStdLibError(), 2);
}

}  // namespace
