/* Export macro and linkage helpers shared by every public header. */
#ifndef TIFF60VL_EXPORT_H
#define TIFF60VL_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define TIFF60VL_API __attribute__((visibility("default")))
#else
#define TIFF60VL_API
#endif

#ifdef __cplusplus
#define TIFF60VL_EXTERN_C_BEGIN extern "C" {
#define TIFF60VL_EXTERN_C_END }
#else
#define TIFF60VL_EXTERN_C_BEGIN
#define TIFF60VL_EXTERN_C_END
#endif

#endif
