/* The memory-mapped file with record and field parsing. */
#ifndef TIFF60VL_FILEIO_H
#define TIFF60VL_FILEIO_H

#include <tiff60vl/export.h>

#endif
