/* Georeference records, polynomial transforms and fits, scale support, datums and datum shifts. */
#ifndef TIFF60VL_GEOREF_H
#define TIFF60VL_GEOREF_H

#include <tiff60vl/export.h>

#endif
