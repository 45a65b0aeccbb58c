"""Writing charts from numpy arrays: GDAL reads back the georeference that was asked for."""

import numpy as np
import pyproj
import pytest
from osgeo import gdal

import tiff60vl
from conftest import utm_georef

gdal.UseExceptions()


@pytest.mark.parametrize("shape, compression, tile", [
    ((48, 64), "none", None),
    ((48, 64), "packbits", (32, 16)),
    ((40, 70, 3), "lzw", None),
    ((40, 70, 3), "none", (32, 32)),
])
def test_pixels_come_back(tmp_path, shape, compression, tile, palette):
    pixels = np.random.default_rng(3).integers(0, 256, shape, dtype=np.uint8)
    path = tmp_path / "out.tif"
    tiff60vl.save(pixels, path, utm_georef(), compression=compression, tile=tile,
                  palette=palette if len(shape) == 2 else None)
    with tiff60vl.open(path) as chart:
        assert (chart.compression, chart.tile_size) == (compression, tile)
        np.testing.assert_array_equal(chart.read(), pixels)
    np.testing.assert_array_equal(np.moveaxis(gdal.Open(str(path)).ReadAsArray(), 0, -1)
                                  if len(shape) == 3 else gdal.Open(str(path)).ReadAsArray(), pixels)


def test_geographic_chart_as_asked(tmp_path, geo64):
    path = tmp_path / "geo.tif"
    tiff60vl.save(np.zeros((64, 64), np.uint8), path, geo64)
    ds = gdal.Open(str(path))
    np.testing.assert_allclose(ds.GetGeoTransform(), (-70.0, 0.001, 0, 43.0, 0, -0.001), atol=1e-12)
    assert ds.GetSpatialRef().GetAuthorityCode(None) == "4326"


@pytest.mark.parametrize("zone, lat, lon", [(33, 48.75, 15.0), (18, 40.5, -74.2), (56, -33.8, 151.1)])
def test_utm_chart_as_asked(tmp_path, zone, lat, lon):
    path = tmp_path / "utm.tif"
    georef = utm_georef(zone, lat, lon)
    georef["datum"] = "WGS84"
    tiff60vl.save(np.zeros((64, 64), np.uint8), path, georef)
    ds = gdal.Open(str(path))
    srs = ds.GetSpatialRef()
    code = int(srs.GetAuthorityCode(None))
    assert code == (32600 if lat > 0 else 32700) + zone if lat > 0 else code in (32600 + zone, 32700 + zone)
    # The first reference point lies at the image origin, where pyproj puts it in that CRS.
    easting, northing = pyproj.Transformer.from_crs(4326, code).transform(lat, lon)
    origin = ds.GetGeoTransform()
    assert origin[0] == pytest.approx(easting, abs=0.01)
    assert origin[3] == pytest.approx(northing, abs=0.01)
    # 1:80000 at 300 pixels per inch.
    assert origin[1] == pytest.approx(80000 * 0.0254 / 300, rel=1e-6)


def test_crs_and_affine_as_asked(tmp_path):
    affine = pytest.importorskip("affine")
    path = tmp_path / "lambert.tif"
    transform = affine.Affine(10, 0, 700000, 0, -10, 6600000)
    tiff60vl.save(np.zeros((64, 64), np.uint8), path, {"crs": pyproj.CRS(2154), "transform": transform, "scale": 25000})
    ds = gdal.Open(str(path))
    assert ds.GetSpatialRef().GetAuthorityCode(None) == "2154"
    np.testing.assert_allclose(ds.GetGeoTransform(), transform.to_gdal())
    with tiff60vl.open(path) as chart:
        assert chart.header["ChartScale"] == 25000


def test_reference_points_become_control_points(tmp_path):
    georef = {"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "model": 2,
              "points": [{"lat": 43.0, "lon": -70.0, "x": 0, "y": 0}, {"lat": 43.0, "lon": -69.9, "x": 64, "y": 0},
                         {"lat": 42.9, "lon": -69.9, "x": 64, "y": 64}, {"lat": 42.9, "lon": -70.0, "x": 0, "y": 64}]}
    path = tmp_path / "gcp.tif"
    tiff60vl.save(np.zeros((64, 64), np.uint8), path, georef)
    gcps = gdal.Open(str(path)).GetGCPs()
    assert sorted((g.GCPPixel, g.GCPLine, g.GCPX, g.GCPY) for g in gcps) == sorted(
        (p["x"], p["y"], p["lon"], p["lat"]) for p in georef["points"])


@pytest.mark.parametrize("change, text", [
    ({"projection": "Stereographic"}, 'unknown projection "Stereographic"'),
    ({"datum": "Bessel"}, 'unknown datum "Bessel"'),
])
def test_refused_descriptions(tmp_path, geo64, change, text):
    path = tmp_path / "refused.tif"
    with pytest.raises(tiff60vl.WriteError, match=text) as raised:
        tiff60vl.save(np.zeros((8, 8), np.uint8), path, {**geo64, **change})
    assert raised.value.path == str(path)
    assert not path.exists() and list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("array, error", [
    (np.zeros(4, np.uint8), ValueError),
    (np.zeros((4, 4, 5), np.uint8), ValueError),
    (np.zeros((0, 4), np.uint8), ValueError),
    (np.zeros((4, 4), bool), TypeError),
    (np.zeros((4, 4), np.complex64), TypeError),
    (np.zeros((4, 4), np.float16), TypeError),
])
def test_refused_arrays(tmp_path, geo64, array, error):
    with pytest.raises(error):
        tiff60vl.save(array, tmp_path / "x.tif", geo64)
    assert list(tmp_path.iterdir()) == []


def test_cloud_optimised_layout(tmp_path):
    """layout="cog" writes what GDAL's validator takes, with the plain layout's pixels and its own overviews."""
    validator = pytest.importorskip("osgeo_utils.samples.validate_cloud_optimized_geotiff")
    y, x = np.mgrid[0:200, 0:300]
    pixels = np.stack([(x * 3 + y) % 256, (x ^ y) % 256, (x + y * 5) % 256], axis=-1).astype(np.uint8)
    cog, plain = tmp_path / "cog.tif", tmp_path / "plain.tif"
    tiff60vl.save(pixels, cog, utm_georef(), compression="deflate", tile=(64, 64), layout="cog")
    tiff60vl.save(pixels, plain, utm_georef(), compression="deflate", tile=(64, 64), overviews="auto")
    warnings, errors, details = validator.validate(str(cog))
    assert errors == []
    assert validator.validate(str(plain))[1] != []
    with tiff60vl.open(cog) as chart:
        assert chart.overviews == [2, 4, 8]
        np.testing.assert_array_equal(chart.read(), pixels)
    datasets = gdal.Open(str(cog)), gdal.Open(str(plain))  # a band lives only as long as its dataset
    a, b = (ds.GetRasterBand(1) for ds in datasets)
    assert [a.GetOverview(i).Checksum() for i in range(3)] == [b.GetOverview(i).Checksum() for i in range(3)]
    tiff60vl.save(pixels, plain, utm_georef(), tile=(64, 64), overviews=[2])
    with tiff60vl.open(plain) as chart:
        assert chart.overviews == [2]
    tiff60vl.save(pixels, plain, utm_georef(), overviews=[2])  # strips, with a level in tiles
    with tiff60vl.open(plain) as chart:
        assert (chart.tile_size, chart.overviews) == (None, [2])


@pytest.mark.parametrize("dtype, options, error, message", [
    (np.uint8, dict(layout="tiled", tile=(64, 64)), ValueError, "plain"),
    (np.uint8, dict(overviews=[2, 2], tile=(64, 64)), ValueError, "levels must grow"),
    (np.uint8, dict(overviews=[2.0], tile=(64, 64)), TypeError, "integers"),
    (np.uint8, dict(layout="cog"), tiff60vl.WriteError, "needs tiles"),
    (np.float32, dict(overviews="auto", tile=(64, 64)), tiff60vl.WriteError, "samples of 8 or 16 bits"),
])
def test_refused_layouts_leave_the_previous_file(tmp_path, dtype, options, error, message):
    path = tmp_path / "out.tif"
    path.write_bytes(b"previous")
    with pytest.raises(error, match=message):
        tiff60vl.save(np.zeros((100, 100, 3), dtype), path, utm_georef(), **options)
    assert path.read_bytes() == b"previous"
    assert [p.name for p in tmp_path.iterdir()] == ["out.tif"]
