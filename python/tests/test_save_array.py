"""Saving numpy arrays as rasterio users do (transform, crs, nodata), read back by rasterio side by side."""

import os
import resource
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tiff60vl

rasterio = pytest.importorskip("rasterio")
affine = pytest.importorskip("affine")

UTM = affine.Affine(10, 0, 500000, 0, -10, 5400000)


def _rasterio_pixels(path, ndim):
    with rasterio.open(path) as ds:
        pixels = ds.read()
    return pixels[0] if ndim == 2 else np.moveaxis(pixels, 0, -1)


# dtype, samples, nodata: every sample format the codec takes, with and without a chart header.
@pytest.mark.parametrize("dtype, samples, nodata, chart_header", [
    (np.uint8, 1, 0, True),
    (np.uint8, 3, 255, True),
    (np.uint8, 4, None, False),
    (np.uint8, 2, None, False),
    (np.int8, 1, -1, False),
    (np.uint16, 1, 65535, False),
    (np.int16, 3, -32768, False),
    (np.uint32, 1, None, False),
    (np.int32, 1, -2147483648, False),
    (np.uint64, 1, None, False),
    (np.int64, 1, -9, False),
    (np.float32, 1, np.nan, False),
    (np.float32, 4, -3.4028234663852886e38, False),
    (np.float64, 1, -9999.5, False),
])
def test_rasterio_reads_the_array_as_given(tmp_path, dtype, samples, nodata, chart_header):
    rng = np.random.default_rng(7)
    shape = (37, 53) if samples == 1 else (37, 53, samples)
    info = np.iinfo(dtype) if np.issubdtype(dtype, np.integer) else None
    array = (rng.integers(info.min, info.max, shape, dtype=dtype, endpoint=True) if info is not None
             else rng.normal(0, 1e6, shape).astype(dtype))
    path = tmp_path / "saved.tif"
    written = tiff60vl.save(array, path, transform=UTM, crs=32633, nodata=nodata, compression="deflate",
                            tile=(16, 32))
    assert written["chart_header"] is chart_header
    # rasterio 1.3 takes GDAL's 64-bit integer types the one for the other: GDAL itself says which it read.
    wide = np.dtype(dtype).itemsize == 8 and info is not None
    if wide:
        from osgeo import gdal
        ds = gdal.Open(str(path))
        assert gdal.GetDataTypeName(ds.GetRasterBand(1).DataType) == np.dtype(dtype).name.capitalize().replace("Ui", "UI")
        np.testing.assert_array_equal(ds.ReadAsArray(), array)
        band = ds.GetRasterBand(1)
        kept = band.GetNoDataValueAsInt64() if dtype == np.int64 else band.GetNoDataValueAsUInt64()
        assert kept == nodata
    with rasterio.open(path) as ds:
        assert wide or ds.dtypes == (np.dtype(dtype).name,) * samples
        assert ds.transform == UTM
        assert ds.crs.to_epsg() == 32633
        assert wide or ((ds.nodata is None) if nodata is None else (
            np.isnan(ds.nodata) if np.isnan(nodata) else ds.nodata == nodata))
        assert ds.block_shapes[0] == (32, 16)
    if not wide:
        np.testing.assert_array_equal(_rasterio_pixels(path, array.ndim), array)
    with tiff60vl.open(path) as chart:
        np.testing.assert_array_equal(chart.read(), array)


@pytest.mark.parametrize("view", [
    lambda a: a[::-1],            # rows in reverse order: read bottom-up in place
    lambda a: a[::3],             # rows further apart than a row
    lambda a: a[:, 5:40],         # columns of wider rows
    lambda a: a[:, ::2],          # pixels apart: copied first
    lambda a: a.astype(a.dtype.newbyteorder(">")),  # big-endian samples: copied first
    lambda a: np.asfortranarray(a),
])
def test_any_numpy_layout_is_written_as_it_reads(tmp_path, view):
    base = np.arange(60 * 70 * 3, dtype=np.uint16).reshape(60, 70, 3)
    array = view(base)
    path = tmp_path / "view.tif"
    tiff60vl.save(array, path, transform=(300000.0, 2.0, 0.0, 4000000.0, 0.0, -2.0), crs="EPSG:32618")
    np.testing.assert_array_equal(_rasterio_pixels(path, 3), array)
    with rasterio.open(path) as ds:
        assert ds.transform.to_gdal() == (300000.0, 2.0, 0.0, 4000000.0, 0.0, -2.0)


@pytest.mark.parametrize("crs", [4326, "EPSG:4326", "OGC:CRS84"[:0] or "+proj=longlat +datum=WGS84 +no_defs"])
def test_crs_forms(tmp_path, crs):
    pyproj = pytest.importorskip("pyproj")
    path = tmp_path / "geo.tif"
    transform = affine.Affine(0.001, 0, -70.0, 0, -0.001, 43.0)
    tiff60vl.save(np.zeros((16, 16), np.float32), path, transform=transform, crs=crs)
    with rasterio.open(path) as ds:
        assert pyproj.CRS(ds.crs.to_wkt()).equals(pyproj.CRS(4326), ignore_axis_order=True)
        assert ds.transform.almost_equals(transform)


@pytest.mark.parametrize("arguments, error, text", [
    ({"compression": "jpeg"}, ValueError, 'compression "jpeg" is not one a save writes'),
    ({"compression": "lzww"}, ValueError, 'did you mean "lzw"'),
    ({"tile": (30, 30)}, ValueError, "tile size 30 x 30"),
    ({"resolution": 0}, ValueError, "resolution 0"),
    ({"rotate": 10, "tile": (32, 32)}, ValueError, "rotation"),
    ({"nodata": 300}, ValueError, "no-data value 300"),
    ({"nodata": 0.5}, ValueError, "no-data value 0.5"),
    ({"palette": np.zeros((4, 3))}, TypeError, "palette entries are integers"),
    ({"palette": [[0, 0, 256]]}, ValueError, "palette entries are 0 to 255"),
    ({"crs": None}, ValueError, "give its crs"),
    ({"transform": (1, 2, 3)}, ValueError, "6 numbers"),
    ({"transform": (0, 0, 0, 0, 0, 0)}, ValueError, "onto a line or a point"),
])
def test_refusals_in_pythons_words(tmp_path, arguments, error, text):
    given = {"transform": UTM, "crs": 32633, **arguments}
    with pytest.raises(error, match=text) as raised:
        tiff60vl.save(np.zeros((32, 32), np.uint8), tmp_path / "x.tif", **given)
    # Never the command line's words.
    assert "--" not in str(raised.value)
    assert list(tmp_path.iterdir()) == []


def test_a_palette_goes_with_palette_indices_only(tmp_path):
    with pytest.raises(ValueError, match="a palette goes with 8-bit palette indices"):
        tiff60vl.save(np.zeros((8, 8), np.uint16), tmp_path / "x.tif", transform=UTM, crs=32633,
                      palette=[[1, 2, 3]])


def test_palette_and_scale_reach_the_chart(tmp_path, palette):
    pixels = (np.arange(40 * 48) % 256).astype(np.uint8).reshape(40, 48)
    path = tmp_path / "palette.tif"
    tiff60vl.save(pixels, path, transform=UTM, crs=32633, palette=palette, scale=12000)
    with rasterio.open(path) as ds:
        colormap = ds.colormap(1)
        assert [colormap[i][:3] for i in (0, 100, 255)] == [tuple(palette[i]) for i in (0, 100, 255)]
    with tiff60vl.open(path) as chart:
        assert chart.header["ChartScale"] == 12000


def test_peak_memory_stays_near_the_array(tmp_path):
    # In a process of its own, so that the peak resident size is this save's: the array is 96 MiB.
    script = textwrap.dedent(f"""
        import resource, numpy as np, tiff60vl
        array = np.ones((4096, 8192, 3), np.uint8)
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        tiff60vl.save(array, {str(tmp_path / "big.tif")!r}, transform=(0, 1, 0, 0, 0, -1), crs=32633,
                      compression="lzw", tile=(256, 256))
        after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print(array.nbytes, (after - before) * 1024)
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env={**os.environ, "TIFF60VL_THREADS": "4"})
    assert done.returncode == 0, done.stderr
    size, growth = map(int, done.stdout.split())
    # The image is read in place: what the save adds stays under half the array (peak <= 1.5x the array).
    assert growth <= 0.5 * size, f"the save added {growth / size:.2f}x the array"


def test_progress_reaches_python_and_stops_the_save(tmp_path):
    array = np.zeros((256, 256), np.uint16)
    seen = []
    tiff60vl.save(array, tmp_path / "all.tif", transform=UTM, crs=32633, tile=(16, 16), progress=seen.append)
    assert seen[-1] == 100 and seen == sorted(seen) and len(seen) == 256

    with pytest.raises(tiff60vl.WriteError, match="stopped"):
        tiff60vl.save(array, tmp_path / "stopped.tif", transform=UTM, crs=32633, tile=(16, 16),
                      progress=lambda percent: percent < 50)

    def fails(percent):
        if percent >= 30:
            raise KeyboardInterrupt
    with pytest.raises(KeyboardInterrupt):
        tiff60vl.save(array, tmp_path / "interrupted.tif", transform=UTM, crs=32633, tile=(16, 16), progress=fails)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["all.tif"]


def test_saves_on_threads_side_by_side(tmp_path):
    from concurrent.futures import ThreadPoolExecutor

    arrays = [np.random.default_rng(k).integers(0, 60000, (300, 200), dtype=np.uint16) for k in range(6)]

    def save(k):
        tiff60vl.save(arrays[k], tmp_path / f"{k}.tif", transform=UTM, crs=32633, compression="lzw", tile=(64, 64))

    with ThreadPoolExecutor(6) as pool:
        list(pool.map(save, range(6)))
    for k, array in enumerate(arrays):
        np.testing.assert_array_equal(_rasterio_pixels(tmp_path / f"{k}.tif", 2), array)


@pytest.mark.parametrize("reader", ["rasterio", "tiff60vl"])
def test_a_profile_carries_the_georeference_and_layout_over(tmp_path, reader):
    array = np.arange(80 * 96, dtype=np.int16).reshape(80, 96) - 3000
    source = tmp_path / "source.tif"
    tiff60vl.save(array, source, transform=UTM, crs=32633, nodata=-32768, compression="zstd", tile=(32, 16))
    with (rasterio.open(source) if reader == "rasterio" else tiff60vl.open(source)) as ds:
        profile = dict(ds.profile)
    copy = tmp_path / "copy.tif"
    tiff60vl.save(array, copy, profile=profile)
    with rasterio.open(source) as a, rasterio.open(copy) as b:
        for key in ("dtype", "nodata", "crs", "transform", "blockxsize", "blockysize", "tiled", "compress"):
            assert a.profile.get(key) == b.profile.get(key), key
    with pytest.raises(ValueError, match="the profile's dtype is int16, the array's uint8"):
        tiff60vl.save(array.astype(np.uint8), tmp_path / "x.tif", profile=profile)
