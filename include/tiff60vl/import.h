/* Chart header builders: the dispatcher, QAR records and import, other chart sources. */
#ifndef TIFF60VL_IMPORT_H
#define TIFF60VL_IMPORT_H

#include <tiff60vl/export.h>

#endif
