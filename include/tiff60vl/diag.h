/* TIFF directory dumps and logs. */
#ifndef TIFF60VL_DIAG_H
#define TIFF60VL_DIAG_H

#include <tiff60vl/export.h>

#include <stddef.h>
#include <stdint.h>

TIFF60VL_EXTERN_C_BEGIN

/**
 * \brief Appends the dump of directory dirIndex (counted from 0 along the chain) of the
 * size file bytes to the text in buffer, or prints it to standard output when buffer is null.
 *
 * printMode 0 prints plain values, 2 raw and interpreted values with tag numbers. The text
 * is cut to bufferSize bytes with its NUL. Entries, values and directories that lie outside
 * the bytes are named as such and not read. A directory index beyond the chain dumps the
 * last directory reached. order is replaced by the file's own byte order.
 * \return 0, or -1 when the bytes do not start with a classic TIFF header (nothing appended
 * but a line saying so).
 */
TIFF60VL_API int PrintTifHdr(const uint8_t* bytes, size_t size, int dirIndex, int printMode, int unused,
                             char* buffer, size_t bufferSize, int order);

/**
 * \brief Dumps a directory of the named file after the line "TIFF/Geo Header Info for file NAME".
 *
 * Without a buffer one of 180000 bytes (printMode 1) or 100000 bytes is used. With a log path
 * set, the text is appended to the log file as well.
 * \return the length of the text produced, or -1 when the file cannot be opened.
 */
TIFF60VL_API int32_t PrintTifHdrForFile(const char* fileName, int dirIndex, int printMode, int unused,
                                        char* buffer, size_t bufferSize, int order);

/**
 * \brief As PrintTifHdrForFile, into a file named like the TIFF file with the extension ".ttx",
 * followed by extraText (line ends converted) when given.
 * \return the length of the dump text, or -1 when the file cannot be opened or the ".ttx"
 * file cannot be written.
 */
TIFF60VL_API int32_t LogTifHdrForFile(const char* fileName, int dirIndex, int printMode, int dumpMode,
                                      const char* extraText, int order);

TIFF60VL_EXTERN_C_END

#endif
