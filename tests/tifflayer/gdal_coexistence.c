/* GDAL and the library in one process, each opening, reading and writing GeoTIFFs while the other does.
 * Arguments: who touches libtiff first ("gdal" or "library": whose tag extender goes in first) and a folder
 * for the files. Rounds alternate the order; every round checks GDAL's geotransform and pixels of files both
 * wrote (one of GDAL's after the library edited it in place) and the library's chart header and coordinates
 * against GDAL's and OSR's. Exit status 0 when every
 * check holds (a crash is a failure of its own). */
#include <tiff60vl/tiff60vl.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond, ...)                                          \
  do {                                                            \
    if (!(cond)) {                                                \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond);  \
      fprintf(stderr, __VA_ARGS__);                               \
      fputc('\n', stderr);                                        \
      ++failures;                                                 \
    }                                                             \
  } while (0)

enum { kWidth = 40, kHeight = 30 };

static int32_t quiet_box(const char* text, uint32_t style) {
  (void)text;
  (void)style;
  return 1;
}

/* The pixel both writers put at (x, y) in round r. */
static unsigned char pattern(int r, int x, int y) {
  return (unsigned char)(x * 3 + y * 5 + r * 17);
}

/* A UTM 33N GeoTIFF by GDAL: 30 m pixels, an origin that moves with the round. */
static void gdal_write(const char* path, int r, double gt[6]) {
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path, kWidth, kHeight, 1, GDT_Byte, NULL);
  CHECK(ds != NULL, "GDAL cannot create %s", path);
  if (ds == NULL) return;
  const double t[6] = {500000.0 + 990.0 * r, 30.0, 0.0, 5400000.0 - 510.0 * r, 0.0, -30.0};
  memcpy(gt, t, sizeof t);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(NULL);
  OSRImportFromEPSG(srs, 32633);
  CHECK(GDALSetSpatialRef(ds, srs) == CE_None, "GDAL cannot set the CRS of %s", path);
  CHECK(GDALSetGeoTransform(ds, gt) == CE_None, "GDAL cannot set the geotransform of %s", path);
  unsigned char pixels[kWidth * kHeight];
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = pattern(r, x, y);
  CHECK(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, kWidth, kHeight, pixels, kWidth, kHeight, GDT_Byte,
                     0, 0) == CE_None,
        "GDAL cannot write the pixels of %s", path);
  OSRDestroySpatialReference(srs);
  GDALClose(ds);
}

/* GDAL's reading of a file: its geotransform against the one expected, its pixels against the pattern. */
static void gdal_read(const char* path, int r, const double expected[6], double tolerance) {
  GDALDatasetH ds = GDALOpen(path, GA_ReadOnly);
  CHECK(ds != NULL, "GDAL cannot open %s", path);
  if (ds == NULL) return;
  double gt[6] = {0};
  CHECK(GDALGetGeoTransform(ds, gt) == CE_None, "GDAL finds no geotransform in %s", path);
  for (int i = 0; i < 6; ++i)
    CHECK(fabs(gt[i] - expected[i]) <= tolerance, "%s: geotransform[%d] %.12g, not %.12g", path, i, gt[i],
          expected[i]);
  CHECK(GDALGetRasterXSize(ds) == kWidth && GDALGetRasterYSize(ds) == kHeight, "%s: size %dx%d", path,
        GDALGetRasterXSize(ds), GDALGetRasterYSize(ds));
  unsigned char pixels[kWidth * kHeight];
  CHECK(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, kWidth, kHeight, pixels, kWidth, kHeight, GDT_Byte, 0,
                     0) == CE_None,
        "GDAL cannot read the pixels of %s", path);
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += pixels[y * kWidth + x] != pattern(r, x, y);
  CHECK(wrong == 0, "%s: %d pixels differ from what was written", path, wrong);
  GDALClose(ds);
}

/* The library's reading of a GDAL-made UTM file: header size, and pixel-to-geographic conversions (exact and
 * through the header's polynomial) against OSR's conversion of GDAL's geotransform. */
static void library_read_gdal_file(const char* path, const double gt[6]) {
  TIFF* tif = VL_TIFFOpen(path, "r");
  CHECK(tif != NULL, "the library cannot open %s: %s", path, RetrieveTIFFErrorString(NULL));
  if (tif == NULL) return;
  const TIFFChartDirExt* record = TIFFGetChartDirExt(tif);
  VelmoraPrivHeaders* header = record != NULL ? (VelmoraPrivHeaders*)record->Header.Header : NULL;
  CHECK(header != NULL, "%s has no chart header", path);
  if (header != NULL) {
    const int32_t* width = GetLongVLField(header, VLF_Width);
    const int32_t* height = GetLongVLField(header, VLF_Height);
    CHECK(width != NULL && *width == kWidth && height != NULL && *height == kHeight, "%s: header size", path);
  }
  OGRSpatialReferenceH utm = OSRNewSpatialReference(NULL);
  OGRSpatialReferenceH geographic = OSRNewSpatialReference(NULL);
  OSRImportFromEPSG(utm, 32633);
  OSRImportFromEPSG(geographic, 4326);
  OGRCoordinateTransformationH to_geographic = OCTNewCoordinateTransformation(utm, geographic); /* EPSG order: latitude first */
  const double xy[] = {0.0, 0.0, 7.5, 12.25, (double)kWidth, (double)kHeight};
  double lat_lon[6] = {0};
  CHECK(GEO_XYToLatLonExact(tif, 3, xy, lat_lon, NULL) == 3, "%s: exact conversion failed", path);
  for (int k = 0; k < 3; ++k) {
    double e = gt[0] + xy[2 * k] * gt[1], n = gt[3] + xy[2 * k + 1] * gt[5], z = 0.0;
    CHECK(OCTTransform(to_geographic, 1, &e, &n, &z), "OSR cannot convert a point");
    CHECK(fabs(lat_lon[2 * k] - e) < 1e-9 && fabs(lat_lon[2 * k + 1] - n) < 1e-9,
          "%s: pixel (%g, %g) is %.10f %.10f, OSR says %.10f %.10f", path, xy[2 * k], xy[2 * k + 1], lat_lon[2 * k],
          lat_lon[2 * k + 1], e, n);
    if (header != NULL && k == 1) {
      /* The header's polynomial, fitted to the model, follows it closely on a chart this small. */
      RefPoint p = {0, 0, xy[2 * k + 1], xy[2 * k]};
      CHECK(GEO_XYToLatLon2(&p, header) == 1 && fabs(p.Lat - e) < 1e-5 && fabs(p.Lon - n) < 1e-5,
            "%s: the header's polynomial gives %.8f %.8f, OSR %.8f %.8f", path, p.Lat, p.Lon, e, n);
    }
  }
  OCTDestroyCoordinateTransformation(to_geographic);
  OSRDestroySpatialReference(utm);
  OSRDestroySpatialReference(geographic);
  VL_TIFFClose(tif);
}

/* The library edits a GDAL file in place, under whichever definition of the GeoTIFF tags is in force for its
 * handle: a tag of no georeference and a pixel scale half again as large, which the geotransform follows.
 * GDAL must then read the new georeference, and the pixels it wrote. */
static void library_update(const char* path, double gt[6]) {
  TIFF* tif = VL_TIFFOpen(path, "r+");
  CHECK(tif != NULL, "the library cannot open %s for update: %s", path, RetrieveTIFFErrorString(NULL));
  if (tif == NULL) return;
  CHECK(TIFFSetField(tif, TIFFTAG_ARTIST, "the library") == 1, "%s: Artist not set", path);
  gt[1] *= 1.5;
  gt[5] *= 1.5;
  const double scale[3] = {gt[1], -gt[5], 0.0};
  CHECK(TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale) == 1, "%s: pixel scale not set", path);
  VL_TIFFClose(tif);
}

/* A geographic chart by the library (two reference points at pixel corners of a 40 x 30 bitmap); the
 * geotransform GDAL should read from it. */
static void library_write(const char* path, int r, double gt[6]) {
  const size_t stride = (kWidth + 3) / 4 * 4;
  const size_t size = 40 + 4 * 256 + stride * kHeight;
  unsigned char* bitmap = calloc(1, size);
  CHECK(bitmap != NULL, "out of memory");
  if (bitmap == NULL) return;
  const VLBitmapInfoHeader h = {40, kWidth, kHeight, 1, 8, 0, 0, 0, 0, 256, 0};
  memcpy(bitmap, &h, sizeof h);
  for (int i = 0; i < 256; ++i) bitmap[40 + 4 * i] = bitmap[41 + 4 * i] = bitmap[42 + 4 * i] = (unsigned char)i;
  for (int y = 0; y < kHeight; ++y) /* bottom-up rows */
    for (int x = 0; x < kWidth; ++x) bitmap[40 + 4 * 256 + stride * (size_t)(kHeight - 1 - y) + x] = pattern(r, x, y);
  const double lat = 43.0 - 0.25 * r, lon = -70.0 + 0.5 * r;
  const TAPPL_REFPOINT points[2] = {{lat, lon, 0, 0}, {lat - 0.1, lon + 0.1, kHeight, kWidth}};
  CHECK(TIF_Save(path, bitmap, size, -1, 8, 0, NULL, 2, 0, points, 80000, 1, 300, 9102, 1, 0, 0.0) == 0,
        "the library cannot write %s: %s", path, RetrieveTIFFErrorString(NULL));
  free(bitmap);
  const double t[6] = {lon, 0.1 / kWidth, 0.0, lat, 0.0, -0.1 / kHeight};
  memcpy(gt, t, sizeof t);
}

/* The library reads back its own chart: the reference point's corner where it was put. */
static void library_read_own_file(const char* path, const double gt[6]) {
  TIFF* tif = VL_TIFFOpen(path, "r");
  CHECK(tif != NULL, "the library cannot open %s: %s", path, RetrieveTIFFErrorString(NULL));
  if (tif == NULL) return;
  const double xy[] = {0.0, 0.0};
  double lat_lon[2] = {0};
  CHECK(GEO_XYToLatLonExact(tif, 1, xy, lat_lon, NULL) == 1 && fabs(lat_lon[0] - gt[3]) < 1e-9 &&
            fabs(lat_lon[1] - gt[0]) < 1e-9,
        "%s: the origin reads back as %.10f %.10f", path, lat_lon[0], lat_lon[1]);
  VL_TIFFClose(tif);
}

int main(int argc, char** argv) {
  if (argc != 3 || (strcmp(argv[1], "gdal") != 0 && strcmp(argv[1], "library") != 0)) {
    fprintf(stderr, "usage: %s gdal|library FOLDER\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0);
  SetMessageBoxRoutine(quiet_box);
  TIFLib_UseBuiltinGeorefHooks();
  GDALAllRegister();
  const int gdal_first = strcmp(argv[1], "gdal") == 0;
  char gdal_file[4096], our_file[4096];
  double gdal_gt[6] = {0}, our_gt[6] = {0};
  for (int r = 0; r < 4; ++r) {
    snprintf(gdal_file, sizeof gdal_file, "%s/gdal_%d.tif", argv[2], r);
    snprintf(our_file, sizeof our_file, "%s/library_%d.tif", argv[2], r);
    if ((r % 2 == 0) == gdal_first) {
      gdal_write(gdal_file, r, gdal_gt);
      gdal_read(gdal_file, r, gdal_gt, 0.0);
      library_read_gdal_file(gdal_file, gdal_gt);
      library_update(gdal_file, gdal_gt);
      gdal_read(gdal_file, r, gdal_gt, 0.0);
      library_write(our_file, r, our_gt);
      gdal_read(our_file, r, our_gt, 1e-12);
      library_read_own_file(our_file, our_gt);
    } else {
      library_write(our_file, r, our_gt);
      library_read_own_file(our_file, our_gt);
      gdal_read(our_file, r, our_gt, 1e-12);
      gdal_write(gdal_file, r, gdal_gt);
      library_update(gdal_file, gdal_gt);
      library_read_gdal_file(gdal_file, gdal_gt);
      gdal_read(gdal_file, r, gdal_gt, 0.0);
    }
    printf("round %d done\n", r);
  }
  if (failures == 0) printf("GDAL and the library side by side: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
