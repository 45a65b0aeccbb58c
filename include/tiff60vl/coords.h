/* Latitude/longitude text, chart attribute tables and dates. */
#ifndef TIFF60VL_COORDS_H
#define TIFF60VL_COORDS_H

#include <tiff60vl/export.h>

#endif
