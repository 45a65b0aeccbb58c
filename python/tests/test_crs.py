"""crs=: conversions to and from another CRS, side by side with pyproj on charts GDAL wrote."""

import shutil
import subprocess

import numpy as np
import pytest

import tiff60vl

pyproj = pytest.importorskip("pyproj")


@pytest.fixture
def ntf_chart(tmp_path):
    """An NTF (Paris) Lambert II chart: grads from the Paris meridian in its own CRS."""
    if not shutil.which("gdal_create"):
        pytest.skip("gdal-bin is not installed")
    path = tmp_path / "ntf.tif"
    subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", "64", "64", "-bands", "1", "-a_srs", "EPSG:27572",
                    "-a_ullr", "600000", "2430000", "606400", "2423600", str(path)], check=True)
    return path


X, Y = np.meshgrid(np.arange(0.5, 64, 9.0), np.arange(0.25, 64, 9.0))


def model(x, y):
    return 600000 + 100 * x, 2430000 - 100 * y


@pytest.mark.parametrize("crs, target, geographic", [
    (None, "EPSG:4275", True),                 # the chart's own datum, degrees east of Greenwich
    ("EPSG:4326", "EPSG:4326", True),          # WGS 84: a datum shift
    (4326, "EPSG:4326", True),                 # an EPSG code as a number
    (pyproj.CRS(2154), "EPSG:2154", False),    # a projected CRS on another datum
])
def test_conversions_agree_with_pyproj(ntf_chart, crs, target, geographic):
    expected = pyproj.Transformer.from_crs("EPSG:27572", target, always_xy=True).transform(*model(X, Y))
    with tiff60vl.open(ntf_chart) as chart:
        a, b = chart.xy_to_latlon(X, Y, crs=crs)
        if geographic:
            np.testing.assert_allclose(a, expected[1], atol=1e-7, rtol=0)
            np.testing.assert_allclose(b, expected[0], atol=1e-7, rtol=0)
        else:
            np.testing.assert_allclose(a, expected[0], atol=1e-3, rtol=0)
            np.testing.assert_allclose(b, expected[1], atol=1e-3, rtol=0)
        x, y = chart.latlon_to_xy(a, b, crs=crs)
        np.testing.assert_allclose(x, X, atol=1e-4, rtol=0)
        np.testing.assert_allclose(y, Y, atol=1e-4, rtol=0)


def test_what_crs_refuses(ntf_chart):
    with tiff60vl.open(ntf_chart) as chart:
        with pytest.raises(ValueError, match="not with polynomial=True"):
            chart.xy_to_latlon(1, 1, polynomial=True, crs="EPSG:4326")
        with pytest.raises(ValueError, match='no CRS is named "foo"'):
            chart.xy_to_latlon(1, 1, crs="foo")
        with pytest.raises(TypeError):
            chart.xy_to_latlon(1, 1, crs=4326.5)
