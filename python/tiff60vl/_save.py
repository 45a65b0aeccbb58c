"""tiff60vl.save: a numpy image written as a chart TIFF (or a GeoTIFF) straight from its own buffer."""

import json
import numbers
import os
import warnings

import numpy as np

from . import _tiff60vl as _core

_GDAL_ORDER = "a GDAL geotransform (x0, column step, row step, y0, column step, row step)"


def _crs_text(crs):
    """An EPSG code (int or "EPSG:n"), a WKT or PROJ string, or any object with to_wkt() (pyproj, rasterio)."""
    if isinstance(crs, bool):
        raise TypeError(f"crs is an EPSG code, a text or a CRS object, not {crs!r}")
    if isinstance(crs, numbers.Integral):
        return f"EPSG:{int(crs)}"
    if isinstance(crs, str):
        return crs
    if hasattr(crs, "to_wkt"):
        return crs.to_wkt()
    raise TypeError(f"crs is an EPSG code, a text or a CRS object, not {type(crs).__name__}")


def _transform_numbers(transform):
    """[a, b, c, d, e, f] (x = a col + b row + c, y = d col + e row + f) of an affine.Affine, or of a GDAL
    geotransform (c, a, b, f, d, e) given as 6 numbers."""
    if hasattr(transform, "to_gdal") or (hasattr(transform, "__len__") and len(transform) == 9):
        return [float(v) for v in tuple(transform)[:6]]
    values = [float(v) for v in transform]
    if len(values) != 6:
        raise ValueError(f"transform is an affine.Affine or {_GDAL_ORDER}: 6 numbers, not {len(values)}")
    c, a, b, f, d, e = values
    return [a, b, c, d, e, f]


def _palette_bytes(palette):
    """R, G, B bytes of a (N, 3) palette of integers 0 to 255; floats are refused, never truncated."""
    if palette is None:
        return None
    table = np.asarray(palette)
    if table.dtype.kind not in "ui":
        raise TypeError(f"palette entries are integers 0 to 255, not {table.dtype}")
    if table.ndim != 2 or table.shape[1] != 3 or not 1 <= len(table) <= 256:
        raise ValueError(f"palette is (N, 3) with 1 to 256 entries of R, G, B, not {table.shape}")
    if table.size and (table.min() < 0 or table.max() > 255):
        raise ValueError(f"palette entries are 0 to 255, not {table.min()} to {table.max()}")
    return table.astype(np.uint8).tobytes()


def _description_text(georef):
    """The georeference description as JSON text; an affine.Affine and a pyproj CRS are taken as they are."""
    georef = dict(georef)
    if georef.get("transform") is not None and not isinstance(georef["transform"], list):
        georef["transform"] = [float(v) for v in tuple(georef["transform"])[:6]]
    if georef.get("crs") is not None and not isinstance(georef["crs"], str):
        georef["crs"] = _crs_text(georef["crs"])
    return json.dumps(georef)


def _pixels(array):
    """The array as the library reads it in place: native byte order, samples and pixels side by side. Only an
    array laid out otherwise (a column slice, a transposed view, big-endian samples) is copied."""
    array = np.asarray(array)
    if array.dtype.kind == "b":
        raise TypeError("pixels are integers or floating point, not bool (give astype(np.uint8))")
    if array.dtype.kind not in "uif":
        raise TypeError(f"pixels are unsigned or signed integers or floating point, not {array.dtype}")
    if array.ndim not in (2, 3):
        raise ValueError(f"an image is (rows, columns) or (rows, columns, samples), not {array.shape}")
    if array.ndim == 3 and not 1 <= array.shape[2] <= 4:
        raise ValueError(f"an image has 1 to 4 samples per pixel (grey, grey and alpha, RGB, RGBA), not "
                         f"{array.shape[2]}")
    if array.shape[0] == 0 or array.shape[1] == 0:
        raise ValueError(f"the image is empty ({array.shape})")
    if not array.dtype.isnative:
        array = array.astype(array.dtype.newbyteorder("="))
    inner = array.itemsize * (array.shape[2] if array.ndim == 3 else 1)
    if array.strides[1] != inner or (array.ndim == 3 and array.strides[2] != array.itemsize):
        array = np.ascontiguousarray(array)
    return array


def _overview_text(overviews):
    """The overviews as the library's option reads them: None, "auto" or factors separated by commas."""
    if overviews is None or isinstance(overviews, str):
        return overviews
    levels = list(overviews)
    if not levels or any(isinstance(v, bool) or not isinstance(v, (int, np.integer)) for v in levels):
        raise TypeError(f"overviews is \"auto\" or a list of decimation factors (integers), not {overviews!r}")
    return ",".join(str(int(v)) for v in levels)


def _from_profile(profile, array):
    """transform, crs, nodata, compression and tile of a rasterio-style profile (rasterio's own, or
    Chart.profile); its width, height, count and dtype, where given, must be the array's."""
    shape = array.shape
    given = {"width": shape[1], "height": shape[0], "count": shape[2] if array.ndim == 3 else 1,
             "dtype": array.dtype.name}
    for key, value in given.items():
        if profile.get(key) is not None and str(profile[key]) != str(value):
            raise ValueError(f"the profile's {key} is {profile[key]}, the array's {value}")
    out = {key: profile.get(key) for key in ("transform", "crs", "nodata")}
    compress = profile.get("compress")
    if compress is not None:
        out["compression"] = str(compress).lower()
    if profile.get("tiled") and profile.get("blockxsize") and profile.get("blockysize"):
        out["tile"] = (int(profile["blockxsize"]), int(profile["blockysize"]))
    return out


_UNSET = object()


def save(array, path, georef=None, *, transform=None, crs=None, nodata=None, compression=_UNSET, tile=_UNSET,
         resolution=300, palette=None, rotate=None, scale=None, overviews=None, layout="plain", progress=None,
         profile=None):
    """Writes an image with its georeference, read from the array's own buffer (no copy, no temporary file).

    array: (rows, columns) or (rows, columns, samples) of 1 to 4 samples (grey, grey and alpha, RGB, RGBA) of any
    of uint8 to uint64, int8 to int64, float32, float64. uint8 palette indices and uint8 RGB make a chart TIFF
    (with its chart header); every other layout is written as a GeoTIFF without one (GeoTIFF tags, resolution,
    no-data value).
    Either transform and crs, as rasterio takes them: transform an affine.Affine or a GDAL geotransform of 6
    numbers, crs an EPSG code, a WKT or PROJ string or a pyproj CRS; scale the chart's natural scale (default:
    the one the pixel size gives at the resolution). Or georef, a georeference description (docs/formats/geo-json.md).
    nodata: the no-data value, as GDAL and rasterio store it. compression: "none", "lzw", "packbits", "deflate",
    "zstd", "lzma" or "webp" (uint8 RGB only). tile: (width, height) for a tiled file, multiples of 16.
    resolution: pixels per inch. palette: (N, 3) integers 0 to 255 for uint8 palette indices (grey without one).
    rotate: the chart's rotation in degrees (stripped files only).
    overviews: None, "auto" (2, 4, 8, ... until a level fits in one tile) or decimation factors ([2, 4, 8]):
    reduced-resolution images made in the new file before it replaces anything (tiled files of 8 or 16-bit
    samples). layout: "plain", or "cog" for a cloud-optimised GeoTIFF (needs tile; overviews "auto" unless given).
    profile: a rasterio-style profile (rasterio's DatasetReader.profile, or Chart.profile) giving transform, crs,
    nodata, compress and the tiling; the arguments given beside it win.
    progress: called with the percent of tiles or strips written; False stops the save (as Ctrl-C does),
    which then leaves nothing at path.
    Returns what was written: width, height, samples, bits and whether it has a chart header.
    """
    path = os.fspath(path)
    if profile is not None:
        # What is given beside the profile wins over it, as in rasterio's open(..., **profile, key=value).
        taken = _from_profile(profile, np.asarray(array))
        transform = taken["transform"] if transform is None else transform
        crs = taken["crs"] if crs is None else crs
        nodata = taken["nodata"] if nodata is None else nodata
        compression = taken.get("compression", "none") if compression is _UNSET else compression
        tile = taken.get("tile") if tile is _UNSET else tile
    compression = "none" if compression is _UNSET else compression
    tile = None if tile is _UNSET else tile
    if georef is not None and (transform is not None or crs is not None):
        raise ValueError("give a georef description or a transform and crs, not both")
    if georef is None and transform is None:
        raise ValueError("save needs a georeference: transform and crs, or a georef description")
    if not isinstance(compression, str):
        raise TypeError(f"compression is a word such as \"lzw\", not {compression!r}")
    pixels = _pixels(array)
    description = _description_text(georef) if georef is not None else None
    crs_text = _crs_text(crs) if crs is not None else None
    numbers_ = _transform_numbers(transform) if transform is not None else None
    tile_size = None
    if tile is not None:
        if len(tile) != 2:
            raise ValueError(f"tile is (width, height), not {tile!r}")
        tile_size = (int(tile[0]), int(tile[1]))
    written = _core._save(pixels, path, description, crs_text, numbers_, int(scale or 0), compression.lower(),
                          tile_size, int(resolution), _palette_bytes(palette), None if rotate is None else float(rotate),
                          None if nodata is None else float(nodata), str(layout), _overview_text(overviews),
                          progress=progress)
    for warning in written.pop("warnings"):
        warnings.warn(warning, RuntimeWarning, stacklevel=2)
    return written
