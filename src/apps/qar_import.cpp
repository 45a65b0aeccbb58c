// A chart header built from QAR text headers (and an update on top): each header checked for its place, the
// header in memory, in its stored form and as text, and what the user should hear of.
#include <tiff60vl/apps.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl {
namespace {

struct RecordFree {
  void operator()(_QARHeaderRec* r) const { QAR_FreeRecord(r); }
};
using Record = std::unique_ptr<_QARHeaderRec, RecordFree>;

// A parsed text header, or null with the reason in message.
Record parseFile(const std::string& path, std::string& message) {
  Record rec(QAR_NewRecord());
  if (!rec) {
    message = QAR_StatusText(-5);
    return nullptr;
  }
  const int32_t status = QAR_ParseHeaderFile(rec.get(), path.c_str());
  if (status != 0) {
    int32_t line = 0;
    QAR_GetRecordStatus(rec.get(), &line);
    message = path;
    if (line > 0) message.append(1, ':').append(std::to_string(line));
    message += ": ";
    message += QAR_StatusText(status);
    message.append(" (status ").append(std::to_string(status)).append(1, ')');
    // The status says only that the file could not be opened; the system says why.
    if (status == -6) {
      if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0)
        ::close(fd);
      else
        message += ": " + std::string(std::strerror(errno));
    }
    return nullptr;
  }
  return rec;
}

// Each argument takes a header of one level and kind; a header in the wrong place (the two base headers
// swapped, a base given as the update) would build a header of nonsense values.
bool rightPlace(const _QARHeaderRec* rec, const std::string& path, const char* role, int32_t level, int32_t kind,
                const QarImportOptions& o, std::string& message) {
  int32_t gotKind = 0;
  const int32_t gotLevel = QAR_GetRecordLevel(rec, &gotKind);
  if (gotLevel == level && gotKind == kind) return true;
  auto describe = [](int32_t l, int32_t k) {
    return std::string(l == 1 ? "chart" : "raster") + "-level " + (k == 2 ? "update" : "base") + " header";
  };
  message = std::string(role) + " " + path + " is a " + describe(gotLevel, gotKind) + "; " + role + " takes a " +
            describe(level, kind) + " (one whose first line says level=" + (level == 1 ? "chart" : "raster") +
            ", kind=" + (kind == 2 ? "update" : "base") + ")";
  if (gotLevel != level && gotKind == kind) message += ": were " + o.chartRole + " and " + o.rasterRole + " given the other way round?";
  return false;
}

// The four-character code of a datum as chart headers store it (high byte first, NULs dropped).
std::string fourCharacters(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = static_cast<char>((code >> shift) & 0xFF); c != '\0') text += c;
  return text;
}

}  // namespace

void QarHeaderFree::operator()(VelmoraPrivHeaders* h) const { FreeVelmoraHeaderMem(h); }

int32_t importQar(const QarImportOptions& o, QarImportResult& result, std::string& error) {
  // As a save: the header it builds is fitted and gets its corners through the georeference hooks.
  prepareLibrary();
  result = QarImportResult{};
  if (o.updateChart.empty() != o.updateRaster.empty()) {
    error = "the update's chart-level and raster-level headers go together";
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  Record chart = parseFile(o.chart, error);
  if (!chart) return TIF_WRITE_FAILED;
  Record raster = parseFile(o.raster, error);
  if (!raster) return TIF_WRITE_FAILED;
  if (!rightPlace(chart.get(), o.chart, o.chartRole.c_str(), 1, 1, o, error) ||
      !rightPlace(raster.get(), o.raster, o.rasterRole.c_str(), 2, 1, o, error))
    return TIF_WRITE_BAD_ARGUMENTS;
  Record chartUpdate, rasterUpdate;
  if (!o.updateChart.empty()) {
    chartUpdate = parseFile(o.updateChart, error);
    if (!chartUpdate) return TIF_WRITE_FAILED;
    rasterUpdate = parseFile(o.updateRaster, error);
    if (!rasterUpdate) return TIF_WRITE_FAILED;
    if (!rightPlace(chartUpdate.get(), o.updateChart, o.updateChartRole.c_str(), 1, 2, o, error) ||
        !rightPlace(rasterUpdate.get(), o.updateRaster, o.updateRasterRole.c_str(), 2, 2, o, error))
      return TIF_WRITE_BAD_ARGUMENTS;
  }

  VLNvxRequest request{};
  request.Version = 3;
  request.Chart = chart.get();
  request.ChartUpdate = chartUpdate.get();
  request.Raster = raster.get();
  request.RasterUpdate = rasterUpdate.get();
  request.FileName = o.raster.c_str();
  request.IndexFlag = o.index ? 1 : 0;
  result.header.reset(static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&request, SRC_NVX)));
  result.status = GetQARParsingStatus();
  result.message = GetQARStatusMsg();
  if (!result.header) {
    // The index tables are made from the row-block (and, with an update, changed-block) lines: a table
    // with fewer entries than the image has blocks, or a hole, is the corrupt value the status means.
    std::string context;
    if (result.status == -3 && o.index)
      context = ": the index tables (" + o.indexRole + ") could not be made from the row-block lines of " + o.raster +
                (o.updateRaster.empty() ? std::string() : " and the changed-block lines of " + o.updateRaster) +
                ": they list fewer blocks than the image has, or leave one out";
    error = "QAR import failed: " + result.message + " (status " + std::to_string(result.status) + ")" + context;
    return TIF_WRITE_FAILED;
  }
  result.size = static_cast<uint32_t>(request.Size);
  result.updated = result.header->V3.BaseHeader != 0;

  // A datum the datum library does not know leaves the header undetermined: the user hears of it.
  int32_t datum = 0;
  if (GetIntegerVal(result.header.get(), VLF_Datum, datum) && fourCharacters(static_cast<uint32_t>(datum)) == "UND") {
    CQarRecParse parse;
    uint32_t code = 0;
    int32_t length = 0;
    std::string given;
    if (parse.GetBinaryVal(raster.get(), QAR_RT_Projection, QAR_F_QarFile, code, 0) == 1 && code != 0)
      given = "datum-code '" + fourCharacters(code) + "'";
    else if (const char* text = parse.GetASCIIData(raster.get(), QAR_RT_Geometry, QAR_F_DatumText, length, 0))
      given = "datum \"" + std::string(text, static_cast<size_t>(length)) + "\"";
    result.warnings.push_back("the datum of " + o.raster + (given.empty() ? std::string() : " (" + given + ")") +
                              " is not one the datum library knows: the chart header's datum is UND (undetermined)");
  }

  const int32_t length = PrintVLHdrToBuffer(result.header.get(), o.dumpMode, nullptr, 0, nullptr, 0);
  result.dump.assign(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0)
    PrintVLHdrToBuffer(result.header.get(), o.dumpMode, nullptr, 0, result.dump.data(),
                       static_cast<uint32_t>(result.dump.size()));
  result.dump.resize(static_cast<size_t>(length > 0 ? length : 0));

  VLHeaderWrapper w{};
  w.Size = result.size;
  w.Header = result.header.get();
  std::unique_ptr<VelmoraPrivHeaders, QarHeaderFree> stored(ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0));
  if (!stored) {
    error = "the header could not be put into its stored form";
    return TIF_WRITE_FAILED;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(stored.get());
  result.stored.assign(bytes, bytes + w.Size);

  // An update asked for and not applied is a failure: what would be stored is not the chart asked for.
  if (chartUpdate && !result.updated) {
    error = "the update " + o.updateChart + " + " + o.updateRaster + " was not applied, the base chart is printed: " +
            result.message + " (status " + std::to_string(result.status) + ")" +
            (result.status == -7 ? std::string(": the update's applies-to-release, applies-to-version and the "
                                               "base-edition-date of its edition-info must name the release, edition "
                                               "and edition date of ") + o.chart + " + " + o.raster
                                 : std::string());
    return 1;
  }
  return 0;
}

}  // namespace vl
