/* Library lifecycle, settings, hooks, status codes, error texts, logging and the debug output channel. */
#ifndef TIFF60VL_FRAME_H
#define TIFF60VL_FRAME_H

#include <tiff60vl/export.h>

#include <stdint.h>

#ifdef __cplusplus
#include <string>
#endif

/** \brief Static version record handed out by Get_Rastelle_Version_Info (148 bytes). */
typedef struct RastelleVersionInfo {
  uint32_t size;
  uint32_t major;
  uint32_t minor;
  uint32_t release;
  uint32_t build;
  char name[128];
} RastelleVersionInfo;

/** \brief Memory status filled by GetMemUsage: eight 32-bit words, sizes in KiB. */
typedef struct VLMemoryStatus {
  uint32_t reserved[2];     /**< not written */
  uint32_t totalPhysKiB;    /**< physical memory */
  uint32_t availPhysKiB;    /**< physical memory available */
  uint32_t totalPageKiB;    /**< physical memory and swap */
  uint32_t availPageKiB;    /**< physical memory and swap available */
  uint32_t totalVirtualKiB; /**< address space of the process; saturates at 0xFFFFFFFF */
  uint32_t availVirtualKiB; /**< address space not yet in use; saturates at 0xFFFFFFFF */
} VLMemoryStatus;

/** \brief Developer log and log message routine: a NUL-terminated text and a level (the library passes 12). */
typedef void (*TIFFLogMessageRoutine)(const char* text, int32_t level);
/** \brief Log binary routine; the library only stores it. */
typedef void (*TIFFLogBinaryRoutine)(const void* data, int32_t length, int32_t level);
/**
 * \brief Coefficient fitting hook.
 *
 * The ten arguments of the original 32-bit interface; those that carry addresses are
 * pointer-wide here. The library's callers pass the reference-point count, the RefPoint
 * array, a residual array of the same length (filled by the hook), the coefficient block
 * (GeoStruct2 or GeoStruct3, filled by the hook), two values of their own (0 and 0 from
 * the importers), 1, 2, 2 and the chart scale.
 */
typedef int32_t (*TIFFCoefficientXformRoutine)(int32_t pointCount, void* refPoints, void* residuals,
                                                void* coefficients, intptr_t arg5, intptr_t arg6, int32_t arg7,
                                                int32_t arg8, int32_t arg9, int32_t chartScale);
/**
 * \brief Lat/lon-to-pixel and pixel-to-lat/lon hooks.
 *
 * The four arguments of the original 32-bit interface, pointer-wide where they carry
 * addresses. The library's callers pass one RefPoint record (written in place), the
 * coefficient block, 0 and 0.
 */
typedef int32_t (*TIFFPointXformRoutine)(void* point, void* coefficients, intptr_t arg3, intptr_t arg4);
/**
 * \brief Message box routine: shows text with the style bits of a Win32 message box
 * (buttons 0x0F, icon 0xF0) and returns the identifier of the button pressed (1 for OK).
 */
typedef int32_t (*TIFFMessageBoxRoutine)(const char* text, uint32_t style);

TIFF60VL_EXTERN_C_BEGIN

/* --- start-up and shut-down --------------------------------------------------- */

/**
 * \brief Starts the datum and QAR companion libraries; notes whether applicationCode is
 * the code of the maker's own applications. Returns the QAR library's start-up result.
 */
TIFF60VL_API int32_t TIFLib_Init(int32_t applicationCode);
/** \brief Stops the datum library and releases the datum-name list and correction resources. */
TIFF60VL_API int32_t TIFLib_Exit(void);

/* --- log routines (stored as given, null included; each returns its argument) ------- */

/** \brief Sets the log message routine (no caller inside the library). */
TIFF60VL_API TIFFLogMessageRoutine SetTIFFLogMessageRoutine(TIFFLogMessageRoutine routine);
/** \brief Sets the developer log routine that receives the header dump lines; null removes it. */
TIFF60VL_API TIFFLogMessageRoutine SetTIFFDevelLogMessageRoutine(TIFFLogMessageRoutine routine);
/** \brief Sets the log binary routine (no caller inside the library). */
TIFF60VL_API TIFFLogBinaryRoutine SetTIFFLogBinaryRoutine(TIFFLogBinaryRoutine routine);
/** \brief Sets the developer log binary routine (no caller inside the library). */
TIFF60VL_API TIFFLogBinaryRoutine SetTIFFDevelLogBinaryRoutine(TIFFLogBinaryRoutine routine);

/* --- transform hooks (a null routine keeps the current one; each returns its argument) */

/** \brief Sets the coefficient fitting hook. */
TIFF60VL_API TIFFCoefficientXformRoutine SetTIFFCoefficientXformRoutine(TIFFCoefficientXformRoutine routine);
/** \brief Sets the lat/lon-to-pixel hook. */
TIFF60VL_API TIFFPointXformRoutine SetTIFFLatLonToXYRoutine(TIFFPointXformRoutine routine);
/** \brief Sets the pixel-to-lat/lon hook. */
TIFF60VL_API TIFFPointXformRoutine SetTIFFXYToLatLonRoutine(TIFFPointXformRoutine routine);
/**
 * \brief Calls the coefficient fitting hook with the arguments unchanged and returns its
 * result; while no hook is set, returns chartScale and touches nothing.
 */
TIFF60VL_API int32_t TIFFTransformCoefficients(int32_t pointCount, void* refPoints, void* residuals,
                                               void* coefficients, intptr_t arg5, intptr_t arg6, int32_t arg7,
                                               int32_t arg8, int32_t arg9, int32_t chartScale);
/** \brief Calls the lat/lon-to-pixel hook (0 while none is set). */
TIFF60VL_API int32_t TIFFLatLonToXY(void* point, void* coefficients, intptr_t arg3, intptr_t arg4);
/** \brief Calls the pixel-to-lat/lon hook (0 while none is set). */
TIFF60VL_API int32_t TIFFXYToLatLon(void* point, void* coefficients, intptr_t arg3, intptr_t arg4);
/**
 * \brief Installs the library's own hooks: the fit by GEO_Transform2 (arguments 5 and 6 are the low and
 * high words of the phase shift, 7 to 10 its automatic flag, degrees and scale) and the evaluators
 * GEO_XYToLatLonPriv2 and GEO_LatLonToXYPriv2 on a version-2 coefficient block. Returns 1.
 */
TIFF60VL_API int32_t TIFLib_UseBuiltinGeorefHooks(void);

/* --- other settings --------------------------------------------------------------- */

/** \brief Sets the error reset mode (1: a file open first clears the last errors); returns the previous mode. */
TIFF60VL_API int32_t SetErrorResetMode(int32_t mode);
/** \brief The error reset mode (1 at load). */
TIFF60VL_API int32_t GetErrorResetMode(void);
/** \brief Sets the export diagnostics flag of the bitmap save; always returns 0. */
TIFF60VL_API int32_t SetExportDiagnostics(int32_t flag);
/** \brief Sets the resolution the GeoTIFF importer uses instead of the file's when above 0; returns the previous value. */
TIFF60VL_API int32_t SetAuxResolution(int32_t resolution);
/** \brief Sets the JPEG optimisation flag (exactly 1 switches optimisation on); returns the previous value. */
TIFF60VL_API int32_t SetJPEGOptimization(int32_t flag);
/** \brief Sets the default chart header version; returns the new value. */
TIFF60VL_API int32_t SetVelmoraHeaderVersion(int32_t version);
/** \brief The default chart header version (2 at load). */
TIFF60VL_API int32_t GetVelmoraHeaderVersion(void);

/* --- last-error text and system errors ------------------------------------------- */

/** \brief The last-error text (at most 511 characters); its length is stored through length when not null. */
TIFF60VL_API const char* RetrieveTIFFErrorString(uint32_t* length);
/** \brief Empties the last-error text. */
TIFF60VL_API void Reset_TIFFErrorString(void);
/** \brief The last system error (0 at load). */
TIFF60VL_API int32_t GetStdLibError(void);
/** \brief The last system error, as GetStdLibError. */
TIFF60VL_API int32_t GetTIFFStdLibError(void);
/** \brief Sets the last system error; returns the value set. */
TIFF60VL_API int32_t SetStdLibError(int32_t error);
/** \brief Sets the last system error to 0. */
TIFF60VL_API void ResetStdLibError(void);
/** \brief The library status (-1003 ... -1025) for the last operating-system error. */
TIFF60VL_API int32_t TIF_TranslateSystemError(void);

/* --- message box -------------------------------------------------------------------- */

/**
 * \brief Sets the routine that shows the library's message boxes; returns the previous one.
 * Null restores the default, which writes the text to the log file and standard error and
 * answers OK (1).
 */
TIFF60VL_API TIFFMessageBoxRoutine SetMessageBoxRoutine(TIFFMessageBoxRoutine routine);
/** \brief Shows text through the message box routine; returns the button pressed. */
TIFF60VL_API int32_t GetMessageToScreen(const char* text, uint32_t style);

/* --- log file, audit file, memory status --------------------------------------------- */

/** \brief Stores the log file path (the caller keeps the text alive); returns it. */
TIFF60VL_API const char* SetLogFilePath(const char* path);
/** \brief The stored log file path; null before any set and before the first append. */
TIFF60VL_API const char* GetLogFilePath(void);
/**
 * \brief Appends text to the log file at path (null: the stored path, else TIFF60VL.log in
 * the state folder, which is then stored), line ends written as CR LF. Returns the bytes
 * appended; 0 when the file cannot be written, which then keeps its earlier content.
 */
TIFF60VL_API int32_t AppendLogMessage(const char* path, const char* text);
/**
 * \brief Appends text to "TmpAuditFile.txt" in the current folder, after "HH:MM:SS: " when
 * timestamp is 1, with a line feed when newline is 1. Always returns 1.
 */
TIFF60VL_API int32_t WriteTransientAudit(const char* text, int32_t newline, int32_t timestamp);
/** \brief Fills status (when not null) and returns a static text describing the memory status. */
TIFF60VL_API const char* GetMemUsage(VLMemoryStatus* status);


/** \brief The fixed product text "Rastelle:2.0". */
TIFF60VL_API const char* Get_Rastelle_Version_String(void);
/** \brief Product text with its dependency lines; one static buffer, refilled on each call. */
TIFF60VL_API const char* Get_Rastelle_FullVersion_String(void);
/** \brief The static version record, refilled on each call. */
TIFF60VL_API RastelleVersionInfo* Get_Rastelle_Version_Info(void);
/** \brief "Velmora TIFF lib vers 5.2.0.6 - <build date>, <build time>"; static buffer. */
TIFF60VL_API const char* GetVL_TIFFVersion(void);

TIFF60VL_EXTERN_C_END

#ifdef __cplusplus

/**
 * \brief Collects diagnostic text in memory and appends it to a text file in one piece on
 * CloseDebugFile or destruction.
 */
class TIFF60VL_API CDebugOutput {
 public:
  /** \brief No path and no buffer. */
  CDebugOutput();
  /** \brief As the default constructor followed by SetupDebugOutput(path, capacity). */
  CDebugOutput(const char* path, int capacity);
  /** \brief Writes out what is collected (CloseDebugFile) and releases the buffer. */
  virtual ~CDebugOutput();
  CDebugOutput(const CDebugOutput&) = delete;
  CDebugOutput& operator=(const CDebugOutput&) = delete;

  /**
   * \brief Drops what is collected unwritten, keeps a copy of path and starts an empty buffer
   * of capacity bytes (100000 for 0). Returns the capacity, or -1 when no buffer can be had.
   */
  int SetupDebugOutput(const char* path, int capacity);
  /**
   * \brief Appends text, each line feed as CR LF, up to the room left. Returns the bytes put in,
   * or -1 when the text was not shorter than the room left (it may then be cut).
   */
  int WriteASCIIToFile(const char* text);
  /** \brief Appends length bytes as they are, cut to the room left; returns the bytes put in. */
  int WriteBinDataToFile(const unsigned char* data, int length);
  /** \brief Appends what is collected and CR LF to the file and empties the buffer; nothing when empty. */
  void CloseDebugFile();

 private:
  std::string m_path;
  char* m_buffer = nullptr;  // m_capacity + 1 bytes: the text is kept NUL-terminated
  int m_capacity = 0;
  int m_used = 0;
  char* m_writePos = nullptr;
};

/** \brief Makes channel the shared debug channel (null switches it off); returns channel. */
TIFF60VL_API CDebugOutput* ShareDebugOutputClass(CDebugOutput* channel);
/** \brief WriteASCIIToFile on the shared channel; 0 when there is none. */
TIFF60VL_API int WriteASCIIDataToImportedFile(const char* text);

#endif

#endif
