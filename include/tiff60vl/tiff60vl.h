/* The whole public interface of the chart TIFF library. */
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

#endif
