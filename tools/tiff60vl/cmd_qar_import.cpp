// The qar-import command: builds a chart header from QAR text headers (and an update on top) and prints it.
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "apps_names.h"
#include "output_path.h"

namespace {

struct RecordFree {
  void operator()(_QARHeaderRec* r) const { QAR_FreeRecord(r); }
};
using Record = std::unique_ptr<_QARHeaderRec, RecordFree>;
struct HeaderFree {
  void operator()(void* h) const { FreeVelmoraHeaderMem(h); }
};

struct Options {
  std::string chart, raster, updateChart, updateRaster, output;
  bool index = false;
  int mode = 0;
};

// A parsed text header, or null with the reason in message.
Record ParseFile(const std::string& path, std::string& message) {
  Record rec(QAR_NewRecord());
  if (!rec) {
    message = QAR_StatusText(-5);
    return nullptr;
  }
  const int32_t status = QAR_ParseHeaderFile(rec.get(), path.c_str());
  if (status != 0) {
    int32_t line = 0;
    QAR_GetRecordStatus(rec.get(), &line);
    message = path + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + QAR_StatusText(status) +
              " (status " + std::to_string(status) + ")";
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
bool RightPlace(const _QARHeaderRec* rec, const std::string& path, const char* role, int32_t level, int32_t kind,
                std::string& message) {
  int32_t gotKind = 0;
  const int32_t gotLevel = QAR_GetRecordLevel(rec, &gotKind);
  if (gotLevel == level && gotKind == kind) return true;
  auto describe = [](int32_t l, int32_t k) {
    return std::string(l == 1 ? "chart" : "raster") + "-level " + (k == 2 ? "update" : "base") + " header";
  };
  message = std::string(role) + " " + path + " is a " + describe(gotLevel, gotKind) + "; " + role + " takes a " +
            describe(level, kind) + " (one whose first line says level=" + (level == 1 ? "chart" : "raster") +
            ", kind=" + (kind == 2 ? "update" : "base") + ")";
  if (gotLevel != level && gotKind == kind) message += ": were CHART and RASTER given the other way round?";
  return false;
}

// The four-character code of a datum as chart headers store it (high byte first, NULs dropped).
std::string FourCharacters(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (const char c = static_cast<char>((code >> shift) & 0xFF); c != '\0') text += c;
  return text;
}

void Run(const Options& o, vlcli::Context& ctx) {
  std::string message;
  if (!o.updateChart.empty() || !o.updateRaster.empty())
    if (o.updateChart.empty() || o.updateRaster.empty())
      return ctx.fail("--update-chart and --update-raster go together", vlcli::kExitUsage);
  if (!o.output.empty() && !vlcli::outputFolderWritable(o.output, message)) return ctx.fail(message);
  Record chart = ParseFile(o.chart, message);
  if (!chart) return ctx.fail(message);
  Record raster = ParseFile(o.raster, message);
  if (!raster) return ctx.fail(message);
  if (!RightPlace(chart.get(), o.chart, "CHART", 1, 1, message) ||
      !RightPlace(raster.get(), o.raster, "RASTER", 2, 1, message))
    return ctx.fail(message, vlcli::kExitUsage);
  Record chartUpdate, rasterUpdate;
  if (!o.updateChart.empty()) {
    chartUpdate = ParseFile(o.updateChart, message);
    if (!chartUpdate) return ctx.fail(message);
    rasterUpdate = ParseFile(o.updateRaster, message);
    if (!rasterUpdate) return ctx.fail(message);
    if (!RightPlace(chartUpdate.get(), o.updateChart, "--update-chart", 1, 2, message) ||
        !RightPlace(rasterUpdate.get(), o.updateRaster, "--update-raster", 2, 2, message))
      return ctx.fail(message, vlcli::kExitUsage);
  }

  VLNvxRequest request{};
  request.Version = 3;
  request.Chart = chart.get();
  request.ChartUpdate = chartUpdate.get();
  request.Raster = raster.get();
  request.RasterUpdate = rasterUpdate.get();
  request.FileName = o.raster.c_str();
  request.IndexFlag = o.index ? 1 : 0;
  std::unique_ptr<VelmoraPrivHeaders, HeaderFree> header(
      static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&request, SRC_NVX)));
  const int32_t status = GetQARParsingStatus();
  if (!header) {
    if (ctx.json) {
      ctx.out << nlohmann::ordered_json{{"status", status}, {"message", GetQARStatusMsg()}}.dump(2, ' ', false, vlcli::kNotUtf8) << '\n';
      ctx.exitCode = 1;
      return;
    }
    std::string context;
    // The index tables are made from the row-block (and, with an update, changed-block) lines: a table
    // with fewer entries than the image has blocks, or a hole, is the corrupt value the status means.
    if (status == -3 && o.index)
      context = ": the index tables (--index) could not be made from the row-block lines of " + o.raster +
                (o.updateRaster.empty() ? std::string() : " and the changed-block lines of " + o.updateRaster) +
                ": they list fewer blocks than the image has, or leave one out";
    return ctx.fail(std::string("QAR import failed: ") + GetQARStatusMsg() + " (status " + std::to_string(status) +
                    ")" + context);
  }

  // A datum the datum library does not know leaves the header undetermined: the user hears of it.
  std::vector<std::string> warnings;
  int32_t datum = 0;
  if (GetIntegerVal(header.get(), VLF_Datum, datum) && FourCharacters(static_cast<uint32_t>(datum)) == "UND") {
    CQarRecParse parse;
    uint32_t code = 0;
    int32_t length = 0;
    std::string given;
    if (parse.GetBinaryVal(raster.get(), QAR_RT_Projection, QAR_F_QarFile, code, 0) == 1 && code != 0)
      given = "datum-code '" + FourCharacters(code) + "'";
    else if (const char* text = parse.GetASCIIData(raster.get(), QAR_RT_Geometry, QAR_F_DatumText, length, 0))
      given = "datum \"" + std::string(text, static_cast<size_t>(length)) + "\"";
    warnings.push_back("the datum of " + o.raster + (given.empty() ? std::string() : " (" + given + ")") +
                       " is not one the datum library knows: the chart header's datum is UND (undetermined)");
  }

  // The header has no exact model beside it: its reference points are what its polynomial must follow.
  if (std::optional<std::string> off = vlcli::referenceWarning(header.get(), o.raster)) warnings.push_back(*off);

  const int32_t length = PrintVLHdrToBuffer(header.get(), o.mode, nullptr, 0, nullptr, 0);
  std::string dump(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) PrintVLHdrToBuffer(header.get(), o.mode, nullptr, 0, dump.data(), static_cast<uint32_t>(dump.size()));
  dump.resize(static_cast<size_t>(length > 0 ? length : 0));

  // An update asked for and not applied is a failure: what would be stored is not the chart asked for.
  const bool updateLeftOut = chartUpdate && header->V3.BaseHeader == 0;
  if (!o.output.empty() && !updateLeftOut) {
    VLHeaderWrapper w{};
    w.Size = static_cast<uint32_t>(request.Size);
    w.Header = header.get();
    std::unique_ptr<VelmoraPrivHeaders, HeaderFree> stored(ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0));
    if (!stored) return ctx.fail("the header could not be put into its stored form");
    if (!vlcli::writeAtomically(o.output, stored.get(), w.Size, message)) return ctx.fail(message);
  }

  if (ctx.json) {
    nlohmann::ordered_json out = {{"status", status},
                                  {"message", GetQARStatusMsg()},
                                  {"size", request.Size},
                                  {"updated", header->V3.BaseHeader != 0},
                                  {"fields", vlcli::headerFields(header.get(), static_cast<uint32_t>(request.Size))},
                                  {"dump", dump}};
    if (!o.output.empty()) out["output"] = o.output;
    out["warnings"] = warnings;
    ctx.out << out.dump(2, ' ', false, vlcli::kNotUtf8) << '\n';
    if (updateLeftOut) ctx.exitCode = vlcli::kExitFailed;
    return;
  }
  ctx.out << dump;
  for (const std::string& w : warnings) ctx.err << "tiff60vl: warning: " << w << "\n";
  // A header built in spite of a problem (an update refused, too few reference points) says why.
  if (updateLeftOut)
    return ctx.fail("the update " + o.updateChart + " + " + o.updateRaster + " was not applied, the base chart is printed: " +
                    GetQARStatusMsg() + " (status " + std::to_string(status) + ")" +
                    (status == -7 ? std::string(": the update's applies-to-release, applies-to-version and the "
                                                "base-edition-date of its edition-info must name the release, edition "
                                                "and edition date of ") + o.chart + " + " + o.raster
                                  : std::string()));
  else if (status != 0)
    ctx.err << "tiff60vl: " << GetQARStatusMsg() << " (status " << status << ")\n";
}

void Setup(CLI::App& app, vlcli::Context& ctx) {
  auto* cmd = app.add_subcommand("qar-import", "Build a chart header from QAR text headers and print it");
  cmd->footer("Example: tiff60vl qar-import chart.qarh raster.qarh -o chart.hdr");
  auto o = std::make_shared<Options>();
  cmd->add_option("CHART", o->chart, "chart-level QAR text header")->required();
  cmd->add_option("RASTER", o->raster, "raster-level QAR text header")->required();
  cmd->add_option("--update-chart", o->updateChart, "chart-level update header");
  cmd->add_option("--update-raster", o->updateRaster, "raster-level update header");
  cmd->add_flag("--index", o->index, "build the row-block or changed-block index and the update records");
  cmd->add_option("--mode", o->mode, "dump mode")->check(CLI::Range(0, 2));
  cmd->add_option("-o,--output", o->output, "write the stored form of the header to this file");
  cmd->callback([&ctx, o] { Run(*o, ctx); });
}

}  // namespace

TIFF60VL_CLI_COMMAND(qar_import, Setup);
