"""Charts whose header polynomial cannot follow their GeoTIFF model (over a pole) say so; their catalogue
footprints pass OGR's validity test and hold the pole."""

import json
import warnings

import numpy as np
import pytest

import tiff60vl

gdal = pytest.importorskip("osgeo.gdal")
ogr = pytest.importorskip("osgeo.ogr")
osr = pytest.importorskip("osgeo.osr")


def gdal_chart(path, epsg, corners, size=300):
    """An empty one-band GeoTIFF made by GDAL: corners (west, north, east, south) in the CRS's unit."""
    gdal.UseExceptions()
    west, north, east, south = corners
    dataset = gdal.GetDriverByName("GTiff").Create(str(path), size, size, 1, gdal.GDT_Byte)
    dataset.SetGeoTransform((west, (east - west) / size, 0, north, 0, (south - north) / size))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(epsg)
    dataset.SetProjection(srs.ExportToWkt())
    dataset = None
    return path


@pytest.fixture(scope="module")
def charts(tmp_path_factory):
    folder = tmp_path_factory.mktemp("polar")
    return {
        "pole": gdal_chart(folder / "pole.tif", 3413, (-3e6, 3e6, 3e6, -3e6)),
        "utm": gdal_chart(folder / "utm.tif", 32633, (500000, 5400000, 530000, 5370000)),
    }


@pytest.mark.parametrize("name, warns", [("pole", True), ("utm", False)])
def test_polynomial_conversions_warn_with_the_deviation(charts, name, warns):
    with tiff60vl.open(charts[name]) as chart:
        deviation = chart.polynomial_deviation
        assert (deviation > 0.5) == warns
        x, y = np.array([10.0, 150.0]), np.array([20.0, 150.0])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            chart.xy_to_latlon(x, y, polynomial=True)
            chart.latlon_to_xy(np.array([80.0]), np.array([10.0]), polynomial=True)
            chart.xy_to_latlon(x, y)  # the exact model: nothing to warn of
        texts = [str(w.message) for w in caught if issubclass(w.category, RuntimeWarning)]
        assert len(texts) == (2 if warns else 0), texts
        if warns:
            assert f"the chart header's polynomial is up to {deviation:.1f} px off" in texts[0]


def test_save_warns_where_the_polynomial_leaves_the_model(tmp_path):
    # A transverse Mercator chart of pixels 85 km wide, from 80 N: no cubic follows it to half a pixel.
    georef = {"projection": "Transverse Mercator", "datum": "WGS84", "parameters": [0, 15, 0.9996, 500000, 0],
              "scale": 300000000, "unit": 9001, "model": 1, "points": [{"lat": 80, "lon": -60, "x": 0, "y": 0}]}
    with pytest.warns(RuntimeWarning, match="polynomial is up to"):
        tiff60vl.save(np.zeros((64, 64), np.uint8), tmp_path / "wide.tif", georef)


def test_catalogue_footprint_over_a_pole_is_valid_and_holds_it(charts):
    collection = tiff60vl.catalog([str(charts["pole"]), str(charts["utm"])])
    pole, utm = (ogr.CreateGeometryFromJson(json.dumps(f["geometry"])) for f in collection["features"])
    assert pole.IsValid() and utm.IsValid()
    for lon in (-170, 0, 100):
        assert pole.Intersects(ogr.CreateGeometryFromWkt(f"POINT ({lon} 89.999)"))
    assert not utm.Intersects(ogr.CreateGeometryFromWkt("POINT (0 89.999)"))
