"""GDAL's Python bindings (and rasterio) and the module in one process, each reading and writing GeoTIFFs between the
other's opens. Which of them touches libtiff first decides whose tag extender goes in first, so each order
runs in a process of its own."""

import subprocess
import sys
import textwrap

import pytest

ROUNDS = textwrap.dedent("""
    import sys
    import numpy as np
    import rasterio
    from osgeo import gdal, osr
    import tiff60vl

    gdal.UseExceptions()
    folder, gdal_first = sys.argv[1], sys.argv[2] == "gdal"
    utm = osr.SpatialReference()
    utm.ImportFromEPSG(32633)
    to_geographic = osr.CoordinateTransformation(utm, utm.CloneGeogCS())  # latitude first

    def pattern(r, height, width):
        return ((np.arange(height)[:, None] * 5 + np.arange(width) * 3 + r * 17) % 256).astype(np.uint8)

    def gdal_write(path, r):
        gt = (500000.0 + 990.0 * r, 30.0, 0.0, 5400000.0 - 510.0 * r, 0.0, -30.0)
        ds = gdal.GetDriverByName("GTiff").Create(path, 40, 30, 1, gdal.GDT_Byte)
        ds.SetGeoTransform(gt)
        ds.SetSpatialRef(utm)
        ds.GetRasterBand(1).WriteArray(pattern(r, 30, 40))
        ds = None
        return gt

    def gdal_read(path, r, gt, tolerance):
        ds = gdal.Open(path)
        assert np.allclose(ds.GetGeoTransform(), gt, rtol=0, atol=tolerance), (path, ds.GetGeoTransform(), gt)
        assert (ds.ReadAsArray() == pattern(r, 30, 40)).all(), path
        with rasterio.open(path) as ds:  # GDAL again, as rasterio users meet it
            assert np.allclose(ds.transform.to_gdal(), gt, rtol=0, atol=tolerance), (path, ds.transform, gt)
            assert (ds.read(1) == pattern(r, 30, 40)).all(), path

    def library_read_gdal_file(path, gt):
        with tiff60vl.open(path) as chart:
            assert (chart.header["Width"], chart.header["Height"]) == (40, 30), path
            assert chart.crs == "EPSG:32633", chart.crs
            for x, y in [(0.0, 0.0), (7.5, 12.25), (40.0, 30.0)]:
                expected = to_geographic.TransformPoint(gt[0] + x * gt[1], gt[3] + y * gt[5])[:2]
                got = chart.xy_to_latlon(x, y)
                assert np.allclose(got, expected, rtol=0, atol=1e-9), (path, x, y, got, expected)

    def library_write(path, r):
        lat, lon = 43.0 - 0.25 * r, -70.0 + 0.5 * r
        georef = {"projection": "No Projection", "datum": "WGS84", "scale": 80000, "unit": 9102, "model": 1,
                  "points": [{"lat": lat, "lon": lon, "x": 0, "y": 0},
                             {"lat": lat - 0.1, "lon": lon + 0.1, "x": 40, "y": 30}]}
        tiff60vl.save(pattern(r, 30, 40), path, georef)
        return (lon, 0.1 / 40, 0.0, lat, 0.0, -0.1 / 30)

    def library_read_own_file(path, r, gt):
        with tiff60vl.open(path) as chart:
            assert (chart.read() == pattern(r, 30, 40)).all(), path
            assert np.allclose(chart.xy_to_latlon(0.0, 0.0), (gt[3], gt[0]), rtol=0, atol=1e-9), path

    for r in range(4):
        ours, theirs = f"{folder}/library_{r}.tif", f"{folder}/gdal_{r}.tif"
        if (r % 2 == 0) == gdal_first:
            gt = gdal_write(theirs, r)
            gdal_read(theirs, r, gt, 0)
            library_read_gdal_file(theirs, gt)
            own = library_write(ours, r)
            gdal_read(ours, r, own, 1e-12)
            library_read_own_file(ours, r, own)
        else:
            own = library_write(ours, r)
            library_read_own_file(ours, r, own)
            gdal_read(ours, r, own, 1e-12)
            gt = gdal_write(theirs, r)
            library_read_gdal_file(theirs, gt)
            gdal_read(theirs, r, gt, 0)
""")


@pytest.mark.parametrize("first", ["gdal", "library"])
def test_gdal_and_the_module_read_and_write_side_by_side(tmp_path, first):
    done = subprocess.run([sys.executable, "-c", ROUNDS, str(tmp_path), first], capture_output=True, text=True)
    # A crash shows as a negative return code (the signal), an assertion as 1 with its traceback.
    assert done.returncode == 0, done.stderr
