// Fuzzes the whole QAR import: arbitrary text headers through both stages, with and without an update.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include "header_checks.h"

namespace {

// The input is up to four text headers separated by lines "----": chart, raster, chart update,
// raster update. A missing chart header is the sample chart below, so that raster headers alone reach
// the assembly stage.
constexpr std::string_view kChart =
    "qar-header format=1, level=chart, kind=base\n"
    "title name=Fuzz, number=14986\n"
    "edition text=12, release=1\n"
    "panel file=N0014986.QRF, kind=BASE\n";

_QARHeaderRec* Parse(std::string_view text) {
  _QARHeaderRec* r = QAR_NewRecord();
  if (r == nullptr) return nullptr;
  if (QAR_ParseHeaderText(r, text.data(), text.size()) != 0) {
    QAR_FreeRecord(r);
    return nullptr;
  }
  return r;
}

void CheckStored(VelmoraPrivHeaders* h, int32_t size) {
  if (h->V3.Version != 3 || h->V3.StaticHdSize != size || size < VL_HEADER3_SIZE) __builtin_trap();
  TrapUnlessStorable(h, static_cast<uint32_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    const size_t at = all.find("\n----\n");
    if (at == std::string_view::npos) break;
    parts.push_back(all.substr(0, at));
    all = all.substr(at + 6);
  }
  parts.push_back(all);
  if (parts.size() == 1) parts.insert(parts.begin(), kChart);
  _QARHeaderRec* records[4] = {};
  for (size_t i = 0; i < parts.size(); ++i) records[i] = Parse(parts[i]);
  if (records[1] != nullptr) {
    for (int32_t index = 0; index <= 1; ++index) {
      VLNvxRequest r{};
      r.Version = 3;
      r.Chart = records[0];
      r.Raster = records[1];
      r.ChartUpdate = records[2];
      r.RasterUpdate = records[3];
      r.FileName = "/charts/1498601.QRF";
      r.IndexFlag = index;
      auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX));
      if (h == nullptr) {
        if (GetQARParsingStatus() >= 0) __builtin_trap();
        continue;
      }
      CheckStored(h, r.Size);
      FreeVelmoraHeaderMem(h);
    }
  }
  for (_QARHeaderRec* r : records) QAR_FreeRecord(r);
  return 0;
}
