/* A C11 program on the library's public headers alone: opens a chart, reads its header fields,
 * converts a pixel, writes a chart and reads it back, and fails an open. Arguments: a GeoTIFF chart
 * and a folder for the written chart. Exit status 0 when every step gives what it should. */
#include <tiff60vl/tiff60vl.h>
#include <tiff60vl/apps_save.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                          \
  do {                                                                                       \
    if (!(cond)) {                                                                           \
      fprintf(stderr, "%s:%d: %s (last error: %s)\n", __FILE__, __LINE__, #cond,             \
              RetrieveTIFFErrorString(NULL));                                                \
      ++failures;                                                                            \
    }                                                                                        \
  } while (0)

/* A packed bottom-up 8-bit bitmap with a grey palette, as the savers take it. */
static unsigned char* make_bitmap(int32_t width, int32_t height, size_t* size) {
  const size_t stride = ((size_t)width + 3) / 4 * 4;
  *size = 40 + 4 * 256 + stride * (size_t)height;
  unsigned char* b = calloc(1, *size);
  if (b == NULL) return NULL;
  VLBitmapInfoHeader h = {40, width, height, 1, 8, 0, 0, 0, 0, 256, 0};
  memcpy(b, &h, sizeof h);
  for (int i = 0; i < 256; ++i) b[40 + 4 * i] = b[41 + 4 * i] = b[42 + 4 * i] = (unsigned char)i;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) b[40 + 4 * 256 + stride * (size_t)y + (size_t)x] = (unsigned char)(x + y);
  return b;
}

/* Failed opens show a numbered error box; a program of its own would tell its user. */
static int32_t quiet_box(const char* text, uint32_t style) {
  (void)text;
  (void)style;
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s GEOTIFF FOLDER\n", argv[0]);
    return 2;
  }
  TIFLib_UseBuiltinGeorefHooks();
  SetMessageBoxRoutine(quiet_box);

  /* Open a chart, read libtiff and chart header fields, convert a pixel. */
  TIFF* tif = VL_TIFFOpen(argv[1], "r");
  CHECK(tif != NULL);
  if (tif == NULL) return 1;
  uint32_t width = 0;
  CHECK(VL_TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 && width == 64);
  TIFFChartDirExt* record = TIFFGetChartDirExt(tif);
  CHECK(record != NULL);
  VelmoraPrivHeaders* header = record != NULL ? (VelmoraPrivHeaders*)record->Header.Header : NULL;
  CHECK(header != NULL);
  if (header != NULL) {
    const int32_t* headerWidth = GetLongVLField(header, VLF_Width);
    CHECK(headerWidth != NULL && *headerWidth == 64);
    CHECK(GEO_IsGeoreferenced(header) == 1);
    RefPoint p = {0, 0, 20, 10}; /* Lat, Lon, Y, X */
    CHECK(GEO_XYToLatLon2(&p, header) == 1);
    /* The file's UTM 33N grid: pixel (10, 20) lies near 48.7476 N, 15.0041 E. */
    CHECK(fabs(p.Lat - 48.7476) < 1e-3 && fabs(p.Lon - 15.0041) < 1e-3);
  }
  CHECK(VL_TIFFSetDirectory(tif, 0) == 1);
  VL_TIFFClose(tif);

  /* Write a chart and read it back. */
  char path[4096];
  snprintf(path, sizeof path, "%s/c_written.tif", argv[2]);
  size_t size = 0;
  unsigned char* bitmap = make_bitmap(40, 30, &size);
  CHECK(bitmap != NULL);
  const TAPPL_REFPOINT points[2] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 30, 40}};
  CHECK(TIF_Save(path, bitmap, size, -1, 8, 0, NULL, 2, 0, points, 80000, 1, 300, 9102, 1, 0, 0.0) == 0);
  free(bitmap);
  tif = VL_TIFFOpen(path, "r");
  CHECK(tif != NULL);
  if (tif != NULL) {
    uint32_t length = 0;
    CHECK(VL_TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length) == 1 && length == 30);
    CHECK(VL_TIFFReadDirectory(tif) == 0); /* one directory only */
    VL_TIFFClose(tif);
  }

  /* Write 16-bit samples straight from memory, placed by a transform, and read them back. */
  {
    uint16_t samples[24 * 20];
    for (int i = 0; i < 24 * 20; ++i) samples[i] = (uint16_t)(i * 97);
    const VLPixelLayout layout = {24, 20, 1, 16, SAMPLEFORMAT_UINT, 0, 0};
    const double transform[6] = {10, 0, 500000, 0, -10, 5400000};
    const double nodata = 0;
    snprintf(path, sizeof path, "%s/c_buffer.tif", argv[2]);
    CHECK(TIF_SaveBuffer(path, samples, sizeof samples, &layout, "EPSG:32633", transform, 0, 8, 16, 16, &nodata) == 0);
    tif = VL_TIFFOpen(path, "r");
    CHECK(tif != NULL);
    if (tif != NULL) {
      uint16_t bits = 0, row[16 * 16];
      CHECK(VL_TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1 && bits == 16);
      CHECK(TIFFReadEncodedTile(tif, 0, row, sizeof row) == (tmsize_t)sizeof row && row[16 + 3] == samples[24 + 3]);
      VL_TIFFClose(tif);
    }
    /* Rows beyond the buffer: refused, nothing written, the reason in the last-error text. */
    snprintf(path, sizeof path, "%s/c_refused.tif", argv[2]);
    CHECK(TIF_SaveBuffer(path, samples, sizeof samples - 1, &layout, "EPSG:32633", transform, 0, 1, 0, 0, NULL) ==
          TIF_WRITE_BAD_ARGUMENTS);
    CHECK(strstr(RetrieveTIFFErrorString(NULL), "beyond the buffer") != NULL);
  }

  /* A failed open: null, and the reason in this thread's last-error text. */
  snprintf(path, sizeof path, "%s/missing.tif", argv[2]);
  CHECK(VL_TIFFOpen(path, "r") == NULL);
  CHECK(strstr(RetrieveTIFFErrorString(NULL), "Cannot open") != NULL);
  CHECK(TIF_TranslateSystemError() == -1003);

  if (failures == 0) printf("C consumer: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
