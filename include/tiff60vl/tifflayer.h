/* The TIFF layer: chart tags on libtiff, compression schemes, display colour conversion, raw directories. */
#ifndef TIFF60VL_TIFFLAYER_H
#define TIFF60VL_TIFFLAYER_H

#include <tiff60vl/export.h>

#endif
