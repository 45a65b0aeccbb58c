/* The chart header record: layouts, field access, stored form, update records, dumps and tile geometry. */
#ifndef TIFF60VL_HEADER_H
#define TIFF60VL_HEADER_H

#include <tiff60vl/export.h>

#endif
