/* The chart writer, bitmap savers, the chart attributes object and palette layouts. */
#ifndef TIFF60VL_WRITER_H
#define TIFF60VL_WRITER_H

#include <tiff60vl/export.h>

#endif
