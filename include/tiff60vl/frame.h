/* Library lifecycle, settings, hooks, status codes, error texts, logging and the debug output channel. */
#ifndef TIFF60VL_FRAME_H
#define TIFF60VL_FRAME_H

#include <tiff60vl/export.h>

#include <stdint.h>

/** \brief Static version record handed out by Get_Rastelle_Version_Info (148 bytes). */
typedef struct RastelleVersionInfo {
  uint32_t size;
  uint32_t major;
  uint32_t minor;
  uint32_t release;
  uint32_t build;
  char name[128];
} RastelleVersionInfo;

TIFF60VL_EXTERN_C_BEGIN

/** \brief The fixed product text "Rastelle:2.0". */
TIFF60VL_API const char* Get_Rastelle_Version_String(void);
/** \brief Product text with its dependency lines; one static buffer, refilled on each call. */
TIFF60VL_API const char* Get_Rastelle_FullVersion_String(void);
/** \brief The static version record, refilled on each call. */
TIFF60VL_API RastelleVersionInfo* Get_Rastelle_Version_Info(void);
/** \brief "Velmora TIFF lib vers 5.2.0.6 - <build date>, <build time>"; static buffer. */
TIFF60VL_API const char* GetVL_TIFFVersion(void);

TIFF60VL_EXTERN_C_END

#endif
