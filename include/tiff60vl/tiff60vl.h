/* The whole public interface of the chart TIFF library.
 *
 * Threads: different files on different threads at once are safe; one handle (TIFF*, header, QAR
 * record) is used by one thread at a time. The failure state (last-error text, last system error,
 * last open-error number, QAR parsing status) and the texts returned in the library's own buffers
 * are per thread. Process-wide settings and hooks may be read from any thread; changing them while
 * other threads work is the caller's business. */
#ifndef TIFF60VL_TIFF60VL_H
#define TIFF60VL_TIFF60VL_H

#include <tiff60vl/frame.h>
#include <tiff60vl/fileio.h>
#include <tiff60vl/header.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/coords.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/import.h>
#include <tiff60vl/writer.h>
#include <tiff60vl/diag.h>
#include <tiff60vl/apps.h>
#include <tiff60vl/chart_outline.h>

#endif
