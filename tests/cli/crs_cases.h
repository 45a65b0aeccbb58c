// CRSs without an EPSG code, one for each GeoTIFF coordinate transformation PROJ implements, for the
// side-by-side tests of reading and writing user-defined GeoKeys.
#pragma once

#include <ostream>

namespace vltest {

// Rows are filled by position, so a field added in the middle would shift the values of every row;
// a new one belongs at the end with a default, like model, which most rows leave out. The strings
// are literals that live as long as the program, and nothing here owns or frees them. The table is
// an inline variable, so all sources that include this header share one copy.
struct Case {
  // PrintTo writes this alone, so it is what identifies a row in a test's output and has to be
  // different for each. The names in the table keep to lower-case letters, digits and underscores.
  const char* name;
  // Given as a PROJ string, as WKT or, in the last two rows, as an EPSG code. Values such as
  // 12.3456789 carry seven decimals of a degree, the last worth about 1 cm on the ground, so
  // digits lost on the way show up as a shift. The WKT rows in grads count their angles in that
  // unit: a latitude of origin of 52.0000001 grads is about 46.8 degrees, and Paris at 2.5969213
  // grads is 2.3372292 degrees.
  const char* srs;     // what gdal_create is given, with no EPSG code but the last rows'
  // The unit is the CRS's own even where PROJ parameters are not: in tmerc_usft 1640000 US survey
  // feet are about 499873 m, close to the x_0 of 500000.123, which PROJ reads in metres. In the
  // rows based on Paris or Jakarta a longitude counts from that meridian. The axes of
  // tm_south_oriented, as its model defines them, run west and south, so -50000, 3300000 lies 50
  // km east of the central meridian and about 30 degrees south of the equator.
  double west, north;  // upper-left corner in the CRS's unit
  // One value serves both directions, so pixels are square in CRS units. It has to change with the
  // unit: 300 US survey feet are about 91 m, and 0.001 degree of latitude is about 111 m, while a
  // 100 carried over from a metric row into a geographic one would mean 100 degrees a pixel.
  double pixel;        // pixel size in the CRS's unit
  // It repeats the ellipsoid or sphere of srs, so the conversion undoes the projection and moves
  // the prime meridian but shifts no datum. Rows on +R=6371000 need the same radius here, since an
  // ellipsoid would change the latitudes. The +type=crs makes PROJ read the string as a CRS and
  // not as an operation. For the last two rows, whose systems count from Paris, EPSG:4275 is the
  // same datum counted from Greenwich.
  const char* latLon;  // the same datum in degrees east of Greenwich, for gdaltransform's output
  // Where GDAL cannot read back what it wrote: the CRS, as PROJ defines it, that gdaltransform converts the
  // model coordinates from instead.
  const char* model = nullptr;
};

// clang-format off
inline const Case kCrsCases[] = {
    {"tmerc_usft", "+proj=tmerc +lat_0=12.3456789 +lon_0=2.12345678 +k=0.999712345 +x_0=500000.123 +y_0=1000.5 +ellps=intl +units=us-ft", 1640000, 40000, 300, "+proj=longlat +ellps=intl +type=crs"},
    {"tmerc_paris", "+proj=tmerc +lat_0=46.8 +lon_0=0.12345678 +k=0.99987742 +x_0=600000 +y_0=200000 +ellps=clrk80ign +pm=paris", 600000, 210000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"tmerc_jakarta_usft", "+proj=tmerc +lat_0=-6.1234567 +lon_0=3.1234567 +k=0.9996123 +x_0=500000.3048 +y_0=10000000 +ellps=bessel +pm=jakarta +units=us-ft", 1640000, 30600000, 300, "+proj=longlat +ellps=bessel +type=crs"},
    {"merc_1sp", "+proj=merc +lon_0=10.1234567 +k=0.9971234 +x_0=100.5 +y_0=20.25 +ellps=WGS84", 1000, 5000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"merc_2sp", "+proj=merc +lon_0=10.1234567 +lat_ts=33.1234567 +x_0=100.5 +ellps=WGS84", 1000, 4000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"lcc_1sp", "+proj=lcc +lat_1=46.8123456 +lat_0=46.8123456 +lon_0=2.3372291 +k_0=0.99987742 +x_0=600000 +y_0=2200000 +ellps=clrk80ign", 600000, 2200000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"lcc_2sp", "+proj=lcc +lat_0=38.1234567 +lon_0=-98.7654321 +lat_1=33.3456789 +lat_2=45.6789012 +x_0=1000.25 +y_0=2000.5 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"lcc_grads_paris", "PROJCS[\"l\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"Clarke 1880 (IGN)\",6378249.2,293.466021293627]],PRIMEM[\"Paris\",2.5969213],UNIT[\"grad\",0.015707963267949]],PROJECTION[\"Lambert_Conformal_Conic_1SP\"],PARAMETER[\"latitude_of_origin\",52.0000001],PARAMETER[\"central_meridian\",0.1234567],PARAMETER[\"scale_factor\",0.99987742],PARAMETER[\"false_easting\",600000],PARAMETER[\"false_northing\",2200000],UNIT[\"metre\",1]]", 600000, 2430000, 100, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"sterea", "+proj=sterea +lat_0=52.1561605555556 +lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel", 155000, 463000, 100, "+proj=longlat +ellps=bessel +type=crs"},
    {"polar_a", "+proj=stere +lat_0=90 +lon_0=-45.1234567 +k=0.9941234 +x_0=2000000 +y_0=2000000 +ellps=WGS84", 2000000, 2000000, 1000, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"polar_b", "+proj=stere +lat_0=-90 +lat_ts=-71.1234567 +lon_0=12.3456789 +ellps=WGS84", 100000, 100000, 1000, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"hotine_a", "+proj=omerc +no_uoff +lat_0=4.1234567 +lonc=115.1234567 +alpha=53.31582047 +gamma=53.13010236 +k=0.99984 +x_0=590476.87 +y_0=442857.65 +ellps=evrstSS", 590000, 442000, 100, "+proj=longlat +ellps=evrstSS +type=crs"},
    {"hotine_b", "+proj=omerc +lat_0=4.1234567 +lonc=115.1234567 +alpha=53.31582047 +gamma=53.13010236 +k=0.99984 +x_0=590476.87 +y_0=442857.65 +ellps=evrstSS", 590000, 442000, 100, "+proj=longlat +ellps=evrstSS +type=crs"},
    {"cassini", "+proj=cass +lat_0=10.4416666666667 +lon_0=-61.3333333333333 +x_0=86501.46392052 +y_0=65379.0134283 +ellps=clrk80", 86000, 65000, 100, "+proj=longlat +ellps=clrk80 +type=crs"},
    {"polyconic", "+proj=poly +lat_0=12.3456789 +lon_0=-54.1234567 +x_0=5000000.25 +y_0=10000000 +ellps=intl", 5000000, 11370000, 100, "+proj=longlat +ellps=intl +type=crs"},
    {"equirectangular", "+proj=eqc +lat_ts=12.3456789 +lon_0=1.2345678 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"albers", "+proj=aea +lat_0=23.1234567 +lon_0=-96.1234567 +lat_1=29.5123456 +lat_2=45.5123456 +x_0=100.5 +y_0=200.25 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"laea", "+proj=laea +lat_0=52.1234567 +lon_0=10.1234567 +x_0=4321000.5 +y_0=3210000.25 +ellps=GRS80", 4321000, 3210000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"cea", "+proj=cea +lat_ts=30.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"miller", "+proj=mill +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"nzmg", "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl", 2510000, 6023150, 100, "+proj=longlat +ellps=intl +type=crs"},
    {"orthographic", "+proj=ortho +lat_0=40.1234567 +lon_0=-100.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"sinusoidal", "+proj=sinu +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"van_der_grinten", "+proj=vandg +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +R=6371000", 1000, 3000000, 100, "+proj=longlat +R=6371000 +type=crs"},
    {"stereographic", "+proj=stere +lat_0=40.1234567 +lon_0=10.1234567 +k=0.9991234 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"gnomonic", "+proj=gnom +lat_0=40.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +R=6371000", 1000, 2000, 100, "+proj=longlat +R=6371000 +type=crs"},
    {"robinson", "+proj=robin +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 3000000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"equidistant_conic", "+proj=eqdc +lat_0=23.1234567 +lon_0=-96.1234567 +lat_1=29.5123456 +lat_2=45.5123456 +x_0=100.5 +y_0=200.25 +ellps=GRS80", 1000, 2000, 100, "+proj=longlat +ellps=GRS80 +type=crs"},
    {"azimuthal_equidistant", "+proj=aeqd +lat_0=40.1234567 +lon_0=10.1234567 +x_0=100.5 +y_0=200.25 +ellps=WGS84", 1000, 2000, 100, "+proj=longlat +ellps=WGS84 +type=crs"},
    {"geographic_paris", "+proj=longlat +ellps=clrk80ign +pm=paris", 0.1234567, 49.1234567, 0.001, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"geographic_grads_paris", "GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"Clarke 1880 (IGN)\",6378249.2,293.466021293627]],PRIMEM[\"Paris\",2.5969213],UNIT[\"grad\",0.015707963267949]]", 0.1234567, 54.1234567, 0.001, "+proj=longlat +ellps=clrk80ign +type=crs"},
    {"geographic_jakarta", "+proj=longlat +ellps=bessel +pm=jakarta", 0.1234567, -6.1234567, 0.001, "+proj=longlat +ellps=bessel +type=crs"},
    {"tm_south_oriented", "PROJCS[\"t\",GEOGCS[\"g\",DATUM[\"d\",SPHEROID[\"WGS 84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator_South_Orientated\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",29.1234567],PARAMETER[\"scale_factor\",0.9999123],PARAMETER[\"false_easting\",0],PARAMETER[\"false_northing\",0],UNIT[\"metre\",1]]", -50000, 3300000, 100, "+proj=longlat +ellps=WGS84 +type=crs",
     "+proj=tmerc +axis=wsu +lat_0=0 +lon_0=29.1234567 +k=0.9999123 +ellps=WGS84 +type=crs"},
    {"ntf_lambert_ii", "EPSG:27572", 600000, 2430000, 100, "EPSG:4275"},
    {"ntf_lambert_sud", "EPSG:27563", 600000, 200000, 100, "EPSG:4275"},
};
// clang-format on

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace vltest
