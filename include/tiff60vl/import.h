/* Chart header builders: the dispatcher, QAR records and import, other chart sources. */
#ifndef TIFF60VL_IMPORT_H
#define TIFF60VL_IMPORT_H

#include <tiff60vl/export.h>

#include <stdint.h>

TIFF60VL_EXTERN_C_BEGIN

/** \brief Releases the chart-correction table and what goes with it; returns 1. */
TIFF60VL_API int32_t ReleaseCorrectionResources(void);

TIFF60VL_EXTERN_C_END

#endif
