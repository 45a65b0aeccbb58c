"""tiff60vl.save: a numpy image and a georeference description written as a chart TIFF."""

import json
import os
import struct
import tempfile
import warnings

import numpy as np

from . import _tool
from ._errors import WriteError


def _packed_bitmap(array, palette):
    """The image as an uncompressed BMP file: 8-bit with its palette, or 24-bit."""
    array = np.asarray(array)
    if array.dtype != np.uint8:
        raise ValueError(f"pixels must be uint8, not {array.dtype}")
    if array.ndim == 2:
        bits = 8
        if palette is None:
            palette = np.repeat(np.arange(256, dtype=np.uint8)[:, None], 3, axis=1)
        palette = np.asarray(palette, dtype=np.uint8)
        if palette.ndim != 2 or palette.shape[1] != 3 or not 1 <= len(palette) <= 256:
            raise ValueError("palette must be (N, 3) uint8 with 1 to 256 entries")
        table = np.zeros((len(palette), 4), dtype=np.uint8)
        table[:, :3] = palette[:, ::-1]
        rows = array
    elif array.ndim == 3 and array.shape[2] == 3:
        bits = 24
        table = np.zeros((0, 4), dtype=np.uint8)
        rows = array[:, :, ::-1].reshape(array.shape[0], -1)
    else:
        raise ValueError(f"an image is (H, W) palette indices or (H, W, 3) RGB, not {array.shape}")
    height, width = array.shape[:2]
    if height == 0 or width == 0:
        raise ValueError("the image is empty")
    stride = (rows.shape[1] + 3) // 4 * 4
    pixels = np.zeros((height, stride), dtype=np.uint8)
    pixels[:, : rows.shape[1]] = rows[::-1]
    offset = 14 + 40 + table.nbytes
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, pixels.nbytes, 0, 0, len(table), 0)
    head = struct.pack("<2sIHHI", b"BM", offset + pixels.nbytes, 0, 0, offset)
    return head + info + table.tobytes() + pixels.tobytes()


def save(array, path, georef, compression="none", tile=None, resolution=300, palette=None, rotate=None):
    """Writes a chart TIFF with GeoTIFF tags.

    array: (H, W) uint8 palette indices (palette: (N, 3) uint8, grey without one) or (H, W, 3) uint8 RGB.
    georef: the georeference description, the keys of the CLI's GEO.json (projection, datum,
    parameters, scale, unit, model, points; or crs and transform, which may be a pyproj CRS and an
    affine.Affine). compression: "none", "lzw" or "packbits".
    tile: (width, height) for a tiled file (multiples of 16). resolution: pixels per inch.
    rotate: the chart's rotation in degrees (stripped files only).
    """
    path = os.fspath(path)
    bitmap = _packed_bitmap(array, palette)
    georef = dict(georef)
    # An affine.Affine (9 numbers, the last row 0 0 1) and a pyproj CRS are taken as they are.
    if georef.get("transform") is not None and not isinstance(georef["transform"], list):
        georef["transform"] = [float(v) for v in tuple(georef["transform"])[:6]]
    if georef.get("crs") is not None and not isinstance(georef["crs"], str) and hasattr(georef["crs"], "to_wkt"):
        georef["crs"] = georef["crs"].to_wkt()
    with tempfile.TemporaryDirectory(prefix="tiff60vl-") as folder:
        image = os.path.join(folder, "image.bmp")
        description = os.path.join(folder, "georef.json")
        with builtins_open(image, "wb") as f:
            f.write(bitmap)
        with builtins_open(description, "w") as f:
            json.dump(georef, f)
        args = ["save", image, "--georef", description, "-o", path, "--compression", compression,
                "--resolution", int(resolution)]
        if tile is not None:
            args += ["--tiled", int(tile[0]), int(tile[1])]
        if rotate is not None:
            args += ["--rotate", float(rotate)]
        code, answer, error = _tool.run(args)
    if code != 0:
        # The description's own name means nothing to the caller: its errors speak of the georef.
        raise WriteError(error.replace(description, "georef"), path)
    for warning in (answer or {}).get("warnings", []):
        warnings.warn(warning, RuntimeWarning, stacklevel=2)


builtins_open = open
