"""crs= on a chart georeferenced by its header's fit alone, side by side with cs2cs from the header's datum."""

import ctypes
import ctypes.util
import shutil
import subprocess

import numpy as np
import pytest

import tiff60vl


@pytest.fixture
def header_only_nad27(tmp_path):
    """A NAD27 chart whose GeoTIFF tags are taken away, so that only its chart header's fit places it."""
    path = tmp_path / "nad27.tif"
    georef = {"projection": "No Projection", "datum": "NAD27", "scale": 80000, "unit": 9102, "model": 1,
              "points": [{"lat": 40.5, "lon": -100.5, "x": 0, "y": 0}, {"lat": 40.0, "lon": -99.5, "x": 64, "y": 64}]}
    tiff60vl.save(np.zeros((64, 64), dtype=np.uint8), path, georef)
    lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.TIFFUnsetField.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
    lib.TIFFRewriteDirectory.argtypes = [ctypes.c_void_p]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    tif = lib.TIFFOpen(str(path).encode(), b"r+")
    assert tif
    for tag in (33550, 33922, 34264, 34735, 34736, 34737):
        lib.TIFFUnsetField(tif, tag)
    assert lib.TIFFRewriteDirectory(tif) == 1
    lib.TIFFClose(tif)
    return path


def cs2cs(target, lat, lon):
    """cs2cs from NAD27 latitude/longitude to target, in the authority's axis order."""
    if not shutil.which("cs2cs"):
        pytest.skip("proj-bin is not installed")
    text = "".join(f"{a!r} {b!r}\n" for a, b in zip(lat.ravel(), lon.ravel()))
    done = subprocess.run(["cs2cs", "-f", "%.12f", "EPSG:4267", target], input=text, capture_output=True, text=True,
                          check=True)
    values = np.array(done.stdout.split(), dtype=float).reshape(-1, 3)
    return values[:, 0].reshape(lat.shape), values[:, 1].reshape(lat.shape)


@pytest.mark.parametrize("crs, target, tolerance", [
    ("EPSG:4326", "EPSG:4326", 1e-9),   # WGS 84 latitude, longitude: a datum shift
    (32614, "EPSG:32614", 1e-4),        # UTM 14 north on WGS 84: easting, northing in metres
])
def test_header_fit_converts_as_cs2cs_from_the_header_datum(header_only_nad27, crs, target, tolerance):
    x, y = np.meshgrid(np.arange(0.5, 64, 9.0), np.arange(0.25, 64, 9.0))
    with tiff60vl.open(header_only_nad27) as chart:
        assert not chart.has_exact_model
        lat, lon = chart.xy_to_latlon(x, y)
        a, b = chart.xy_to_latlon(x, y, crs=crs)
        expected_a, expected_b = cs2cs(target, lat, lon)
        np.testing.assert_allclose(a, expected_a, atol=tolerance, rtol=0)
        np.testing.assert_allclose(b, expected_b, atol=tolerance, rtol=0)
        back_x, back_y = chart.latlon_to_xy(a, b, crs=crs)
        np.testing.assert_allclose(back_x, x, atol=1e-5, rtol=0)
        np.testing.assert_allclose(back_y, y, atol=1e-5, rtol=0)
