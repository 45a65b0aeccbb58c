"""Reading charts: attributes, coordinates against the tool, pixels against libtiff."""

import ctypes
import ctypes.util
import json

import numpy as np
import pytest

import tiff60vl
from conftest import DATA, interop, run_cli


@pytest.mark.parametrize("name, width, height, tile, compression, photometric, crs", [
    ("sample_utm33n.tif", 64, 64, None, "none", "minisblack", "EPSG:32633"),
    ("utmsmall.tif", 100, 100, None, "none", "minisblack", "EPSG:26711"),
    ("RGB.byte.tif", 791, 718, None, "none", "rgb", "EPSG:32618"),
    ("cog_rgb.tif", 383, 232, (128, 128), "jpeg", "ycbcr", None),
])
def test_attributes(name, width, height, tile, compression, photometric, crs):
    path = DATA / name if name == "sample_utm33n.tif" else interop(name)
    with tiff60vl.open(path) as chart:
        assert (chart.width, chart.height, chart.tile_size) == (width, height, tile)
        assert (chart.compression, chart.photometric) == (compression, photometric)
        if crs:
            assert chart.crs == crs
        assert chart.georeferenced
        assert chart.header["Width"] == width and chart.header["Height"] == height
    assert chart.closed
    # Every member of a closed chart refuses alike; its identity stays readable.
    for member in ("header", "width", "height", "shape", "tile_size", "compression", "photometric", "palette",
                   "geokeys", "crs", "georeferenced", "corners", "dtype", "count"):
        with pytest.raises(ValueError, match="closed chart"):
            getattr(chart, member)
    with pytest.raises(ValueError, match="closed chart"):
        chart.read()
    with pytest.raises(ValueError, match="closed chart"):
        chart.xy_to_latlon(0, 0)
    assert chart.path == str(path) and "closed" in repr(chart)


def test_exact_model_and_its_crs():
    chart = tiff60vl.open(DATA / "sample_utm33n.tif")
    assert chart.has_exact_model and chart.crs == "EPSG:32633" and chart.crs_name == "WGS 84 / UTM zone 33N"
    assert chart.crs_wkt.startswith("PROJCRS[") and "UTM zone 33N" in chart.crs_wkt
    # Through the exact model the outer corner is where GDAL puts it: its origin, through pyproj.
    import pyproj

    lat, lon = chart.xy_to_latlon(0.0, 0.0)
    assert pyproj.Transformer.from_crs(4326, 32633).transform(lat, lon) == pytest.approx((500000, 5400000), abs=1e-6)


@pytest.mark.parametrize("name, crs", [("sample_utm33n.tif", 32633), ("RGB.byte.tif", 32618), ("utmsmall.tif", 26711)])
def test_exact_arrays_are_pyprojs_numbers(name, crs):
    # Interior points, enough for the conversion to be split over threads, against pyproj from the same
    # model coordinates to the CRS's own geographic CRS.
    import pyproj

    path = DATA / name if name == "sample_utm33n.tif" else interop(name)
    chart = tiff60vl.open(path)
    rng = np.random.default_rng(3)
    x, y = rng.uniform(0, chart.width, 100_000), rng.uniform(0, chart.height, 100_000)
    from osgeo import gdal

    e0, ex, ey, n0, nx, ny = gdal.Open(str(path)).GetGeoTransform()
    source = pyproj.CRS.from_epsg(crs)
    to_geographic = pyproj.Transformer.from_crs(source, source.geodetic_crs, always_xy=True)
    lon, lat = to_geographic.transform(e0 + ex * x + ey * y, n0 + nx * x + ny * y)
    ours_lat, ours_lon = chart.xy_to_latlon(x, y)
    np.testing.assert_array_equal(ours_lat, lat)
    np.testing.assert_array_equal(ours_lon, lon)
    back_x, back_y = chart.latlon_to_xy(ours_lat, ours_lon)
    np.testing.assert_allclose(back_x, x, atol=1e-6)
    np.testing.assert_allclose(back_y, y, atol=1e-6)


def test_the_tool_answers_each_line_as_it_comes():
    # A person (or a program) feeding one line at a time gets its answer before sending the next.
    import select
    import subprocess

    from conftest import CLI

    if not CLI:
        pytest.skip("the tiff60vl tool is not built")
    tool = subprocess.Popen([CLI, "xy2ll", str(DATA / "sample_utm33n.tif")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)
    try:
        for pair in ["10 10\n", "20.5 30\n"]:
            tool.stdin.write(pair)
            tool.stdin.flush()
            assert select.select([tool.stdout], [], [], 60)[0], "no answer while the input stays open"
            assert len(tool.stdout.readline().split()) == 2
    finally:
        tool.stdin.close()
        tool.wait(60)


def test_threads_read_and_convert_as_one_does(palette_chart):
    from concurrent.futures import ThreadPoolExecutor

    paths = [DATA / "sample_utm33n.tif", palette_chart[0]] * 8
    x = np.linspace(0, 40, 5000)

    def work(path):
        with tiff60vl.open(path) as chart:
            return chart.read().tobytes(), chart.xy_to_latlon(x, x[::-1]), chart.header

    alone = [work(p) for p in paths]
    with ThreadPoolExecutor(8) as pool:
        together = list(pool.map(work, paths))
    for (a_pixels, a_ll, a_header), (b_pixels, b_ll, b_header) in zip(alone, together):
        assert a_pixels == b_pixels and a_header == b_header
        np.testing.assert_array_equal(a_ll, b_ll)


def test_header_and_geokeys_of_a_written_chart(palette_chart, palette):
    path, _ = palette_chart
    chart = tiff60vl.open(path)
    header = chart.header
    info = json.loads(run_cli("--json", "info", path))["chart_header"]
    assert header["ChartScale"] == info["chart_scale"] and header["Version"] == info["version"][0]
    assert header["ChartName"] == info["chart_name"] and (header["Version"], header["VersionMinor"]) == chart.header_version
    assert isinstance(header["FileName"], str)
    keys = chart.geokeys
    assert keys["ProjectedCSTypeGeoKey"] == 32633 and keys["GTModelTypeGeoKey"] == 1
    assert chart.photometric == "palette"
    np.testing.assert_array_equal(chart.palette, palette)


@pytest.mark.parametrize("polynomial", [False, True])
@pytest.mark.parametrize("name", ["sample_utm33n.tif", "utmsmall.tif", "RGB.byte.tif", "rgbsmall.tif"])
def test_conversions_equal_the_tools(name, polynomial):
    path = DATA / name if name == "sample_utm33n.tif" else interop(name)
    chart = tiff60vl.open(path)
    model = ["--polynomial"] if polynomial else []
    # Interior points off the fit's reference grid, and the far corner.
    rng = np.random.default_rng(7)
    x = np.append(rng.uniform(0, chart.width, 40), chart.width)
    y = np.append(rng.uniform(0, chart.height, 40), chart.height)
    pairs = "".join(f"{a!r} {b!r}\n" for a, b in zip(x, y))
    expected = np.loadtxt(run_cli("xy2ll", *model, path, input=pairs).splitlines())
    lat, lon = chart.xy_to_latlon(x, y, polynomial=polynomial)
    np.testing.assert_allclose(lat, expected[:, 0], atol=2e-10)
    np.testing.assert_allclose(lon, expected[:, 1], atol=2e-10)
    # Back from the latitudes and longitudes the tool printed, the same numbers for both.
    printed = "".join(f"{a:.10f} {b:.10f}\n" for a, b in expected)
    back = np.loadtxt(run_cli("ll2xy", *model, path, input=printed).splitlines())
    bx, by = chart.latlon_to_xy(*np.loadtxt(printed.splitlines()).T, polynomial=polynomial)
    np.testing.assert_allclose(bx, back[:, 0], atol=2e-10)
    np.testing.assert_allclose(by, back[:, 1], atol=2e-10)


@pytest.mark.parametrize("polynomial", [False, True])
def test_points_the_tool_refuses_are_nan(polynomial):
    path = DATA / "sample_utm33n.tif"
    chart = tiff60vl.open(path)
    model = ["--polynomial"] if polynomial else []
    x, y = np.array([10.0, -65.0, 200.0, 20.0]), np.array([10.0, 5.0, 5.0, np.nan])
    lines = run_cli("xy2ll", *model, path, input="".join(f"{a} {b}\n" for a, b in zip(x, y)), code=1).splitlines()
    lat, _ = chart.xy_to_latlon(x, y, polynomial=polynomial)
    assert [line.startswith("*") for line in lines] == list(np.isnan(lat))
    lat, lon = np.array([48.75, 95.0, 48.75, 48.75]), np.array([15.0, 15.0, 200.0, 40.0])
    lines = run_cli("ll2xy", *model, path, input="".join(f"{a} {b}\n" for a, b in zip(lat, lon)), code=1).splitlines()
    bx, _ = chart.latlon_to_xy(lat, lon, polynomial=polynomial)
    assert [line.startswith("*") for line in lines] == list(np.isnan(bx))


@pytest.mark.parametrize("to_geographic", [True, False])
def test_a_large_array_answers_as_its_pieces(to_geographic):
    # Enough points for several threads' shares and a ragged last one, with points refused for lying too far
    # outside the chart (or for being no numbers) scattered over all of them: each share is refused on its own
    # thread, and the whole gives the bits and the NaNs of small pieces converted one after another.
    chart = tiff60vl.open(DATA / "sample_utm33n.tif")
    rng = np.random.default_rng(11)
    n = 5 * 2048 + 333
    x = rng.uniform(-1.5, 2.5, n) * chart.width
    y = rng.uniform(-1.5, 2.5, n) * chart.height
    x[::997] = np.nan
    if to_geographic:
        a, b, convert = x, y, chart.xy_to_latlon
    else:
        a, b = chart.xy_to_latlon(np.clip(x, 0, chart.width), np.clip(y, 0, chart.height))
        a, b = a + rng.uniform(-0.3, 0.3, n), b + rng.uniform(-0.3, 0.3, n)  # some beyond the chart's pixels
        convert = chart.latlon_to_xy
    whole = convert(a, b)
    pieces = [convert(a[k:k + 700], b[k:k + 700]) for k in range(0, n, 700)]
    for got, expected in zip(whole, (np.concatenate([p[i] for p in pieces]) for i in range(2))):
        np.testing.assert_array_equal(got, expected)
    refused = np.isnan(whole[0])
    if to_geographic:
        inside = (x >= -chart.width) & (x <= 2 * chart.width) & (y >= -chart.height) & (y <= 2 * chart.height)
        np.testing.assert_array_equal(refused, ~inside)
    else:
        px, py = whole
        assert refused.any() and not refused.all()
        ok = ~refused
        assert ((px[ok] >= -chart.width) & (px[ok] <= 2 * chart.width)).all()
        assert ((py[ok] >= -chart.height) & (py[ok] <= 2 * chart.height)).all()


def test_conversions_broadcast():
    chart = tiff60vl.open(DATA / "sample_utm33n.tif")
    x = np.arange(0, 64, 8.0)
    lat, lon = chart.xy_to_latlon(x[None, :], x[:, None])
    assert lat.shape == lon.shape == (8, 8)
    np.testing.assert_array_equal(lat[:, 2], chart.xy_to_latlon(16.0, x)[0])
    one = chart.xy_to_latlon(5.0, 7.0)
    assert all(isinstance(v, float) for v in one)
    assert one == (chart.xy_to_latlon([5.0], [7.0])[0][0], chart.xy_to_latlon([5.0], [7.0])[1][0])
    with pytest.raises(ValueError):
        chart.xy_to_latlon(np.zeros(3), np.zeros(4))


class _Libtiff:
    """Pixels as libtiff itself decodes them, through its C interface."""

    def __init__(self):
        self.lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
        self.lib.TIFFOpen.restype = ctypes.c_void_p
        self.lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        for name in ("TIFFClose", "TIFFIsTiled", "TIFFScanlineSize", "TIFFTileSize"):
            getattr(self.lib, name).argtypes = [ctypes.c_void_p]
        self.lib.TIFFScanlineSize.restype = self.lib.TIFFTileSize.restype = ctypes.c_ssize_t
        self.lib.TIFFReadScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
        self.lib.TIFFReadTile.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                          ctypes.c_uint32, ctypes.c_uint16]
        self.lib.TIFFReadTile.restype = ctypes.c_ssize_t

    def read(self, path, width, height, samples, tile):
        tif = self.lib.TIFFOpen(str(path).encode(), b"r")
        assert tif
        try:
            out = np.zeros((height, width, samples), np.uint8)
            if tile is None:
                row = ctypes.create_string_buffer(self.lib.TIFFScanlineSize(tif))
                for y in range(height):
                    assert self.lib.TIFFReadScanline(tif, row, y, 0) == 1
                    out[y] = np.frombuffer(row.raw[: width * samples], np.uint8).reshape(width, samples)
            else:
                tw, th = tile
                buf = ctypes.create_string_buffer(self.lib.TIFFTileSize(tif))
                for ty in range(0, height, th):
                    for tx in range(0, width, tw):
                        assert self.lib.TIFFReadTile(tif, buf, tx, ty, 0, 0) > 0
                        block = np.frombuffer(buf.raw, np.uint8).reshape(th, tw, samples)
                        h, w = min(th, height - ty), min(tw, width - tx)
                        out[ty:ty + h, tx:tx + w] = block[:h, :w]
            return out if samples > 1 else out[:, :, 0]
        finally:
            self.lib.TIFFClose(tif)


@pytest.mark.parametrize("source", ["palette_chart", "utmsmall.tif", "RGB.byte.tif"])
def test_pixels_equal_libtiff(source, request):
    path = request.getfixturevalue(source)[0] if source == "palette_chart" else interop(source)
    chart = tiff60vl.open(path)
    expected = _Libtiff().read(path, chart.width, chart.height, chart.samples_per_pixel, chart.tile_size)
    np.testing.assert_array_equal(chart.read(), expected)
    # A window across block edges is the same part of the image.
    window = ((chart.height // 3, chart.height - 1), (chart.width // 5, chart.width - 2))
    np.testing.assert_array_equal(chart.read(window=window), expected[slice(*window[0]), slice(*window[1])])


def test_rgb_conversion_of_a_palette_chart(palette_chart, palette):
    path, pixels = palette_chart
    np.testing.assert_array_equal(tiff60vl.open(path).read(rgb=True), palette[pixels])


@pytest.mark.parametrize("window", [((0, 0), (0, 5)), ((0, 51), (0, 5)), ((-1, 3), (0, 5)), (1, 2), "rows"])
def test_bad_windows(palette_chart, window):
    with pytest.raises(ValueError, match="window"):
        tiff60vl.open(palette_chart[0]).read(window=window)


@pytest.mark.parametrize("size, options", [
    ((1, 1), ["-a_ullr", "10", "50", "10.01", "49.99"]),
    ((2, 2), ["-a_ullr", "10", "50", "10.01", "49.99", "-mo", "AREA_OR_POINT=Point"]),
    ((8, 4), ["-a_ullr", "-180", "90", "180", "-90"]),
])
def test_the_smallest_and_coarsest_geotiffs_are_charts(tmp_path, size, options):
    import subprocess
    from osgeo import gdal
    path = tmp_path / "small.tif"
    subprocess.run(["gdal_create", "-q", "-of", "GTiff", "-outsize", str(size[0]), str(size[1]), "-bands", "1",
                    "-ot", "Byte", "-a_srs", "EPSG:4326", *options, str(path)], check=True)
    x, y = size[0] / 2, size[1] / 2
    _, (lon, lat, _) = gdal.Transformer(gdal.Open(str(path)), None, []).TransformPoint(0, x, y)
    with tiff60vl.open(path) as chart:
        assert chart.is_chart and chart.georeferenced
        assert chart.xy_to_latlon(x, y) == pytest.approx((lat, lon), abs=1e-9)
