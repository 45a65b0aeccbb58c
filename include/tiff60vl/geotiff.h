/* GeoKey sets, GeoKey directories and GeoTIFF reference points. */
#ifndef TIFF60VL_GEOTIFF_H
#define TIFF60VL_GEOTIFF_H

#include <tiff60vl/export.h>

#endif
