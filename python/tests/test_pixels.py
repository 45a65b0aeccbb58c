"""Pixels side by side with rasterio: every sample format, planes, strips and tiles, windows, resampling."""

import numpy as np
import pytest

import tiff60vl

rasterio = pytest.importorskip("rasterio")
gdal = pytest.importorskip("osgeo.gdal")
gdal.UseExceptions()


def _made_by_gdal(path, dtype, bands, options, signed_byte=False):
    """A GeoTIFF GDAL writes from a pattern that reaches each type's extremes; returns its pixels."""
    rows, cols = 37, 53
    grid = np.add.outer(np.arange(rows) * 131, np.arange(cols) * 17).astype(np.int64)
    info = np.iinfo(dtype) if np.issubdtype(dtype, np.integer) else None
    planes = []
    for b in range(bands):
        if info is not None:
            span = int(info.max) - int(info.min) + 1
            planes.append(((grid * (b + 3) * 104729) % span + int(info.min)).astype(dtype))
        else:
            planes.append((np.sin(grid * (b + 1)) * 1e6).astype(dtype))
    gdal_type = {np.uint8: gdal.GDT_Byte, np.int8: gdal.GDT_Byte, np.uint16: gdal.GDT_UInt16,
                 np.int16: gdal.GDT_Int16, np.uint32: gdal.GDT_UInt32, np.int32: gdal.GDT_Int32,
                 np.float32: gdal.GDT_Float32, np.float64: gdal.GDT_Float64}[dtype]
    if signed_byte:
        options = options + ["PIXELTYPE=SIGNEDBYTE"]
    ds = gdal.GetDriverByName("GTiff").Create(str(path), cols, rows, bands, gdal_type, options)
    ds.SetGeoTransform((500000, 10, 0, 5400000, 0, -10))
    ds.SetProjection("EPSG:32633")
    for b, plane in enumerate(planes):
        ds.GetRasterBand(b + 1).WriteArray(plane.view(np.uint8) if signed_byte else plane)
    ds = None
    return np.stack(planes, axis=-1) if bands > 1 else planes[0]


LAYOUTS = [
    # dtype, bands, creation options
    (np.uint8, 1, ["TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=LZW"]),
    (np.int8, 1, ["BLOCKYSIZE=5"]),
    (np.uint16, 3, ["INTERLEAVE=BAND", "COMPRESS=DEFLATE", "BLOCKYSIZE=4"]),
    (np.int16, 2, ["INTERLEAVE=PIXEL", "TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=16"]),
    (np.uint32, 1, ["COMPRESS=DEFLATE", "PREDICTOR=2"]),
    (np.int32, 4, ["INTERLEAVE=BAND", "TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=32"]),
    (np.float32, 1, ["COMPRESS=LZW", "PREDICTOR=3", "BLOCKYSIZE=1"]),
    (np.float64, 2, ["INTERLEAVE=BAND", "COMPRESS=ZSTD"]),
]


@pytest.mark.parametrize("dtype, bands, options", LAYOUTS, ids=lambda v: getattr(v, "__name__", None))
def test_samples_as_rasterio_reads_them(tmp_path, dtype, bands, options):
    path = tmp_path / "layout.tif"
    pixels = _made_by_gdal(path, dtype, bands, options, signed_byte=dtype is np.int8)
    with rasterio.open(path) as theirs, tiff60vl.open(path) as ours:
        expected = np.moveaxis(theirs.read(), 0, -1)
        if bands == 1:
            expected = expected[:, :, 0]
        assert ours.count == theirs.count == bands
        assert ours.dtype == np.dtype(dtype)
        got = ours.read()
        assert got.dtype == np.dtype(dtype)
        # rasterio reads GDAL's signed bytes as int8 too from GDAL 3.7 on; compare the bits.
        np.testing.assert_array_equal(got.view(expected.dtype) if dtype is np.int8 else got, expected)
        np.testing.assert_array_equal(got, pixels)
        # A window across block edges, one sample of it, and a chosen order of samples.
        window = ((3, 30), (7, 50))
        rio_window = rasterio.windows.Window.from_slices(*window)
        np.testing.assert_array_equal(ours.read(window=window), pixels[3:30, 7:50])
        np.testing.assert_array_equal(ours.read(bands, window=window), pixels[3:30, 7:50, bands - 1] if bands > 1
                                      else pixels[3:30, 7:50])
        if bands > 1:
            order = [bands, 1]
            np.testing.assert_array_equal(ours.read(order, window=window),
                                          np.moveaxis(theirs.read(order, window=rio_window), 0, -1).astype(dtype))
        # Nearest-neighbour resampling picks the pixels GDAL's picks.
        for shape in [(9, 11), (74, 20), (37, 53)]:
            theirs_small = theirs.read(1, window=rio_window, out_shape=shape)
            ours_small = ours.read(1, window=window, out_shape=shape)
            np.testing.assert_array_equal(ours_small.view(theirs_small.dtype) if dtype is np.int8 else ours_small,
                                          theirs_small, err_msg=str(shape))


def test_out_fills_the_callers_array_and_refuses_one_that_does_not_fit(tmp_path):
    path = tmp_path / "rgb.tif"
    pixels = _made_by_gdal(path, np.uint16, 3, ["TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"])
    with tiff60vl.open(path) as chart:
        out = np.full((10, 12, 2), 7, np.uint16)
        assert chart.read([3, 2], window=((5, 15), (1, 13)), out=out) is out
        np.testing.assert_array_equal(out, pixels[5:15, 1:13][:, :, [2, 1]])
        for bad in [np.zeros((10, 12, 2), np.uint8), np.zeros((10, 12, 3), np.uint16),
                    np.zeros((12, 10, 2), np.uint16)[::1, ::1].T.copy().T]:
            with pytest.raises(ValueError, match="out must be"):
                chart.read([3, 2], window=((5, 15), (1, 13)), out=bad)
        for indexes in [0, 4, [1, 5]]:
            with pytest.raises(IndexError, match="numbered from 1"):
                chart.read(indexes)


def test_windows_of_a_striped_file_decode_each_strip_once(tmp_path):
    """Windows side by side share their strips through the chart's cache, within its bound."""
    path = tmp_path / "rows.tif"
    pixels = _made_by_gdal(path, np.uint8, 1, ["BLOCKYSIZE=1", "COMPRESS=LZW"])
    with tiff60vl.open(path) as chart:
        tiles = [chart.read(window=((r, min(r + 8, 37)), (c, min(c + 8, 53))))
                 for r in range(0, 37, 8) for c in range(0, 53, 8)]
        assert chart._cached_bytes == 37 * 53
        assert np.array_equal(np.concatenate([np.concatenate(tiles[i * 7:(i + 1) * 7], axis=1)
                                              for i in range(5)]), pixels)
    with tiff60vl.open(path, cache_bytes=10 * 53) as chart:
        for r in range(0, 37, 8):
            chart.read(window=((r, min(r + 8, 37)), (0, 20)))
            assert chart._cached_bytes <= 10 * 53
    # A whole-image read keeps nothing: every strip is used whole.
    with tiff60vl.open(path) as chart:
        chart.read()
        assert chart._cached_bytes == 0


def _gdal_file(path, *options):
    import subprocess

    subprocess.run(["gdal_translate", "-q", *map(str, options), str(path) + ".src.tif", str(path)], check=True)


@pytest.fixture
def described(tmp_path):
    """A file GDAL writes with no-data, metadata, text tags, alpha, overviews and a rotation-free transform."""
    src = tmp_path / "d.tif.src.tif"
    ds = gdal.GetDriverByName("GTiff").Create(str(src), 90, 60, 4, gdal.GDT_Byte)
    ds.SetGeoTransform((-123.5, 0.25, 0, 48.25, 0, -0.125))
    ds.SetProjection("EPSG:4267")
    for b in range(4):
        ds.GetRasterBand(b + 1).WriteArray(np.full((60, 90), b * 40, np.uint8))
    ds.GetRasterBand(4).SetColorInterpretation(gdal.GCI_AlphaBand)
    ds.SetMetadata({"SURVEY": "Harbour 12", "TIFFTAG_ARTIST": "Hydrographer", "TIFFTAG_DATETIME": "2026:01:02 03:04:05"})
    ds.GetRasterBand(1).SetNoDataValue(7)
    ds = None
    path = tmp_path / "d.tif"
    _gdal_file(path, "-co", "TILED=YES", "-co", "BLOCKXSIZE=32", "-co", "BLOCKYSIZE=16", "-co", "COMPRESS=DEFLATE")
    ds = gdal.Open(str(path), gdal.GA_Update)
    ds.BuildOverviews("NEAREST", [2, 4])
    ds = None
    return path


def test_metadata_as_rasterio_gives_it(described):
    with rasterio.open(described) as theirs, tiff60vl.open(described) as ours:
        assert tuple(ours.transform) == pytest.approx(tuple(theirs.transform), abs=1e-12)
        assert ours.geotransform == pytest.approx(theirs.transform.to_gdal(), abs=1e-12)
        assert tuple(ours.bounds) == pytest.approx(tuple(theirs.bounds), abs=1e-12)
        assert ours.res == pytest.approx(theirs.res)
        assert ours.crs == theirs.crs.to_wkt() or ours.crs.to_epsg() == theirs.crs.to_epsg() == 4267
        assert ours.nodata == theirs.nodata == 7
        assert (ours.count, ours.dtypes) == (theirs.count, theirs.dtypes)
        assert ours.colorinterp == tuple(c.name for c in theirs.colorinterp)
        assert ours.overviews == theirs.overviews(1) == [2, 4]
        assert ours.tags() == theirs.tags()
        assert list(ours.block_windows()) == [
            (ij, ((w.row_off, w.row_off + w.height), (w.col_off, w.col_off + w.width)))
            for ij, w in theirs.block_windows(1)]
        assert ours.block_shapes == theirs.block_shapes
        mine, rio = ours.profile, theirs.profile
        for key in ("driver", "dtype", "nodata", "width", "height", "count", "blockxsize", "blockysize", "tiled",
                    "compress", "interleave"):
            assert mine[key] == rio[key], key
        assert tuple(mine["transform"]) == pytest.approx(tuple(rio["transform"]))


def test_georeference_members_say_when_there_is_none(plain_tiff):
    with tiff60vl.open(plain_tiff) as chart:
        for member in ("transform", "bounds", "res", "geotransform"):
            with pytest.raises(tiff60vl.NoGeoreferenceError, match="no GeoTIFF transformation"):
                getattr(chart, member)
        assert chart.crs is None and chart.profile["transform"] is None and chart.nodata is None


@pytest.mark.parametrize("resampling", ["average", "nearest"])
def test_smaller_reads_come_from_the_nearest_overview_as_gdal_reads_them(tmp_path, resampling):
    path = tmp_path / "levels.tif"
    _made_by_gdal(path, np.uint8, 3, ["TILED=YES", "BLOCKXSIZE=32", "BLOCKYSIZE=32"])
    ds = gdal.Open(str(path), gdal.GA_Update)
    ds.BuildOverviews(resampling.upper(), [2, 4])
    ds = None
    with rasterio.open(path) as theirs, tiff60vl.open(path) as ours:
        assert ours.overviews == [2, 4]
        # At a level's size, GDAL and the module hand out that level as it is; between sizes, the level above.
        for shape in [(19, 27), (10, 14), (15, 20), (30, 40), (37, 53)]:
            expected = np.moveaxis(theirs.read(out_shape=(3,) + shape), 0, -1)
            np.testing.assert_array_equal(ours.read(out_shape=shape), expected, err_msg=str(shape))
