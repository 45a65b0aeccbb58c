// The compiled core of the tiff60vl package.
#include "library.h"

PYBIND11_MODULE(_tiff60vl, m) {
  m.doc() = "Geo-referenced chart TIFF files: the compiled core of the tiff60vl package";
  vlpy::initLibrary(m);
  vlpy::initChart(m);
  vlpy::initSave(m);
}
