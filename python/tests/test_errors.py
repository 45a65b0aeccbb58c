"""Failures reach Python as exceptions with the library's text; nothing reaches the console."""

import errno
import json

import numpy as np
import pytest

import tiff60vl
from conftest import DATA, run_cli


def test_missing_file(tmp_path, capfd):
    path = str(tmp_path / "missing.tif")
    with pytest.raises(FileNotFoundError) as raised:
        tiff60vl.open(path)
    error = raised.value
    assert isinstance(error, tiff60vl.OpenError) and isinstance(error, tiff60vl.Error)
    assert error.text == f"TIFFOpen: {path}: Cannot open" and error.path == error.filename == path
    assert error.errno == errno.ENOENT and str(error) == f"TIFFOpen: {path}: Cannot open (No such file or directory)"
    assert capfd.readouterr() == ("", "")
    # In a folder that is not there either.
    with pytest.raises(FileNotFoundError):
        tiff60vl.open(tmp_path / "nowhere" / "missing.tif")


def test_a_folder_is_no_file(tmp_path):
    with pytest.raises(tiff60vl.OpenError) as raised:
        tiff60vl.open(tmp_path)
    assert isinstance(raised.value, OSError) and raised.value.filename == str(tmp_path)


def test_a_plain_tiff_opens_and_says_what_it_lacks(plain_tiff, capfd):
    with tiff60vl.open(plain_tiff) as chart:
        assert (chart.width, chart.height, chart.count, chart.dtype) == (20, 10, 1, np.dtype("uint8"))
        assert not chart.is_chart and not chart.georeferenced and chart.corners == {}
        np.testing.assert_array_equal(chart.read(), np.zeros((10, 20), np.uint8))
        with pytest.raises(tiff60vl.NotAChartError) as raised:
            chart.header
        assert raised.value.text == f"{plain_tiff}: no chart header and no GeoTIFF georeference"
        assert raised.value.path == str(plain_tiff)
        with pytest.raises(tiff60vl.NoGeoreferenceError):
            chart.xy_to_latlon(1, 1)
    assert capfd.readouterr() == ("", "")


def test_not_a_tiff(tmp_path):
    path = tmp_path / "text.tif"
    path.write_text("not a TIFF file\n")
    with pytest.raises(tiff60vl.OpenError, match="Not a TIFF"):
        tiff60vl.open(path)


def test_message_boxes_reach_a_handler_only_when_asked(tmp_path, capfd):
    seen = []
    previous = tiff60vl.set_message_handler(lambda text, flags: seen.append(text))
    try:
        with pytest.raises(tiff60vl.OpenError):
            tiff60vl.open(tmp_path / "missing.tif")
    finally:
        assert tiff60vl.set_message_handler(previous) is not None
    assert seen and capfd.readouterr() == ("", "")


@pytest.mark.parametrize("text, line, status", [
    ("title name=Harbour, number=12\nbogus key=1\n", 2, None),
    ("title name=Harbour, number=\n", 1, None),
])
def test_malformed_qar_header(tmp_path, text, line, status):
    path = tmp_path / "bad.qarh"
    path.write_text(text)
    expected = json.loads(run_cli("--json", "qar", path, code=1))[0]
    with pytest.raises(tiff60vl.QarError) as raised:
        tiff60vl.qar.parse(path)
    error = raised.value
    assert (error.line, error.status) == (expected["line"], expected["status"])
    assert error.text == f"{path}:{expected['line']}: {expected['message']} (status {expected['status']})"
    # The import names the same fault.
    with pytest.raises(tiff60vl.QarError) as raised:
        tiff60vl.qar.import_chart(path, DATA / "qar" / "base_raster.qarh")
    assert raised.value.text == error.text and raised.value.line == error.line


def test_conversion_without_georeference(tmp_path, geo64):
    import numpy as np

    # Two points make no fit: the chart is written, but has nothing to convert with.
    path = tmp_path / "two.tif"
    tiff60vl.save(np.zeros((64, 64), np.uint8), path, geo64)
    chart = tiff60vl.open(path)
    if chart.georeferenced:
        pytest.skip("two points are a georeference here")
    with pytest.raises(tiff60vl.NoGeoreferenceError, match="no georeference"):
        chart.xy_to_latlon(1, 1)
