// The chart attributes object: an application's description of a chart it is about to write.
#include <tiff60vl/writer.h>

#include <string>

namespace {

// A null text is taken as the empty text rather than handed to std::string.
std::string textOf(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace

TIFFChartAttributes::TIFFChartAttributes() = default;

// Gives the thirteen members listed here one starting text, which the setters below can then
// replace one at a time; a null text leaves them all empty.
TIFFChartAttributes::TIFFChartAttributes(const char* text) {
  const std::string common = textOf(text);
  // The list holds addresses, because a list of strings would hold copies and the assignment would
  // not reach the object. A text member left out of it stays empty.
  for (std::string* member :
       {&editionDate, &expirationDate, &chartNumber, &scanDate, &chartTitle, &insetQARPName, &insetQARPNumber, &midLat,
        &statePlaneSys, &fileName, &stdParallel1, &stdParallel2, &centralMeridian}) {
    *member = common;
  }
}

TIFFChartAttributes::~TIFFChartAttributes() = default;

// Like the setters after it, this stores its own copy, so the caller may reuse or free the buffer
// afterwards. A second call replaces the earlier text, and null clears it.
void TIFFChartAttributes::SetEditionDate(const char* text) {
  editionDate = textOf(text);
}
void TIFFChartAttributes::SetExpirationDate(const char* text) {
  expirationDate = textOf(text);
}
void TIFFChartAttributes::SetChartNumber(const char* text) {
  chartNumber = textOf(text);
}
void TIFFChartAttributes::SetScanDate(const char* text) {
  scanDate = textOf(text);
}
void TIFFChartAttributes::SetChartTitle(const char* text) {
  chartTitle = textOf(text);
}
// Numeric values are kept as text too: "45.5" is stored as it stands, with no parsing or range
// check here.
void TIFFChartAttributes::SetMidLat(const char* text) {
  midLat = textOf(text);
}
void TIFFChartAttributes::SetInsetQARPName(const char* text) {
  insetQARPName = textOf(text);
}
void TIFFChartAttributes::SetInsetQARPNumber(const char* text) {
  insetQARPNumber = textOf(text);
}
void TIFFChartAttributes::SetStatePlaneSys(const char* text) {
  statePlaneSys = textOf(text);
}
void TIFFChartAttributes::SetFileName(const char* text) {
  fileName = textOf(text);
}
void TIFFChartAttributes::SetStdParallel1(const char* text) {
  stdParallel1 = textOf(text);
}
void TIFFChartAttributes::SetStdParallel2(const char* text) {
  stdParallel2 = textOf(text);
}
void TIFFChartAttributes::SetCentralMeridian(const char* text) {
  centralMeridian = textOf(text);
}
