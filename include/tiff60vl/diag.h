/* TIFF directory dumps and logs. */
#ifndef TIFF60VL_DIAG_H
#define TIFF60VL_DIAG_H

#include <tiff60vl/export.h>

#endif
