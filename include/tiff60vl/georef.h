/* Georeference records, polynomial transforms and fits, scale support, datums and datum shifts. */
#ifndef TIFF60VL_GEOREF_H
#define TIFF60VL_GEOREF_H

#include <tiff60vl/export.h>

#include <stdint.h>

/* --- Scale, resolution and ground pixel size ----------------------------------------
 * Scales are natural-scale denominators (80000 means 1:80000), resolutions are pixels
 * per inch, ground pixel sizes metres per pixel. Each function returns 1, or 0 with
 * nothing stored when out is null or an input is out of range. */

TIFF60VL_EXTERN_C_BEGIN

/** \brief Pixels per metre of chart paper: resolution × 100 / (scale × 2.54).
 * Refused for a negative resolution or a scale below 1. */
TIFF60VL_API int32_t GEO_PixelsPerMeter(int32_t scale, int16_t resolution, float* out);

/** \brief Metres of ground per pixel: scale × 2.54 / (resolution × 100).
 * Refused for a negative scale or a resolution below 1. */
TIFF60VL_API int32_t GEO_MetersPerPixel(int32_t scale, int16_t resolution, float* out);

/** \brief Chart scale from the ground pixel size: resolution × 100 × metresPerPixel ×
 * 0.39370078, truncated. Refused for metresPerPixel not above 0, a resolution below 1,
 * or a result outside the 32-bit range. */
TIFF60VL_API int32_t GEO_GetChartScale(float metersPerPixel, int16_t resolution, int32_t* out);

/** \brief Chart scale through the image size: ground centimetres of pixels against the
 * chart inches they cover, truncated. Agrees with GEO_GetChartScale except for rounding
 * at whole numbers. Refused as GEO_GetChartScale, and for pixels below 1. */
TIFF60VL_API int32_t GEO_GetChartScale2(float metersPerPixel, int16_t resolution, int32_t pixels, int32_t* out);

TIFF60VL_EXTERN_C_END

#endif
