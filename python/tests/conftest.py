"""Shared fixtures: the tool beside the module, the bundled data, charts written by our own code."""

import json
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

import tiff60vl

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = pathlib.Path(os.environ.get("TIFF60VL_TEST_DATA", ROOT / "tests" / "data"))
INTEROP = pathlib.Path(os.environ.get("TIFF60VL_INTEROP_DATA", ROOT.parent / "shared" / "interop"))
CLI = os.environ.get("TIFF60VL_CLI") or shutil.which("tiff60vl")


def run_cli(*args, input=None, code=0):
    """The tool's output; the test fails when it ends with another exit code than code."""
    if not CLI:
        pytest.skip("the tiff60vl tool is not built")
    done = subprocess.run([CLI, *map(str, args)], input=input, capture_output=True, text=True)
    assert done.returncode == code, done.stderr
    return done.stdout


def interop(name):
    path = INTEROP / name
    if not path.exists():
        pytest.skip(f"{path} is not there")
    return path


def utm_georef(zone=33, lat=48.75, lon=15.0):
    """A UTM chart's description, as the CLI's GEO.json spells it: placed by its first point and pixel size."""
    return {"projection": "UTM", "datum": "WGS84", "parameters": [zone], "scale": 80000, "unit": 9001,
            "model": 1, "points": [{"lat": lat, "lon": lon, "x": 0, "y": 0}]}


@pytest.fixture
def geo64():
    return json.loads((DATA / "chart64.geo.json").read_text())


@pytest.fixture
def palette():
    ramp = np.arange(256, dtype=np.uint8)
    return np.stack([ramp, 255 - ramp, ramp // 2], axis=1)


@pytest.fixture
def palette_chart(tmp_path, palette):
    """A tiled LZW palette chart 70 x 50 (edge tiles partly outside the image) and its pixels."""
    pixels = (np.add.outer(np.arange(50) * 3, np.arange(70) * 7) % 256).astype(np.uint8)
    path = tmp_path / "palette.tif"
    tiff60vl.save(pixels, path, utm_georef(), compression="lzw", tile=(32, 32), palette=palette)
    return path, pixels


@pytest.fixture
def plain_tiff(tmp_path):
    """A TIFF with no georeference at all, made by GDAL."""
    path = tmp_path / "plain.tif"
    subprocess.run(["gdal_create", "-of", "GTiff", "-outsize", "20", "10", "-bands", "1", "-ot", "Byte",
                    "-co", "PROFILE=BASELINE", str(path)], check=True, capture_output=True)
    return path
