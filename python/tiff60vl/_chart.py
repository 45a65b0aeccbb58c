"""tiff60vl.Chart: the compiled chart with the names rasterio users carry between libraries."""

import collections
import xml.etree.ElementTree as _xml

from . import _tiff60vl as _core
from ._errors import NoGeoreferenceError

BoundingBox = collections.namedtuple("BoundingBox", "left bottom right top")

# Baseline ASCII tags under the names GDAL gives them in a dataset's metadata.
_TEXT_TAGS = {269: "TIFFTAG_DOCUMENTNAME", 270: "TIFFTAG_IMAGEDESCRIPTION", 305: "TIFFTAG_SOFTWARE",
              306: "TIFFTAG_DATETIME", 315: "TIFFTAG_ARTIST", 316: "TIFFTAG_HOSTCOMPUTER",
              33432: "TIFFTAG_COPYRIGHT"}
_GDAL_METADATA, _GDAL_NODATA = 42112, 42113

_COMPRESSION_WORDS = {"none": None, "lzw": "lzw", "jpeg": "jpeg", "packbits": "packbits", "deflate": "deflate",
                      "ojpeg": "jpeg", "ccittrle": "ccittrle", "ccittfax3": "ccittfax3", "ccittfax4": "ccittfax4"}


def _affine(gdal_order):
    """An affine.Affine where that package is there, else the six numbers in GDAL's order."""
    try:
        from affine import Affine
    except ImportError:
        return gdal_order
    return Affine.from_gdal(*gdal_order)


class Chart(_core.Chart):
    __doc__ = _core.Chart.__doc__

    # --- the georeference -------------------------------------------------------------------------------
    @property
    def geotransform(self):
        """(x0, dx, rx, y0, ry, dy): pixel (column, row) to model x = x0 + column dx + row rx and
        y = y0 + column ry + row dy, pixel (0, 0) the outer corner of the first pixel (GDAL's order)."""
        model = self._to_model([0.0, 0.0, 1.0, 0.0, 0.0, 1.0])
        if model is None:
            raise NoGeoreferenceError(f"{self.path}: no GeoTIFF transformation from pixels to model coordinates",
                                      self.path)
        x0, y0, x1, y1, x2, y2 = model
        return (x0, x1 - x0, x2 - x0, y0, y1 - y0, y2 - y0)

    @property
    def transform(self):
        """The pixel-to-model transformation: an affine.Affine when affine is importable, else geotransform."""
        return _affine(self.geotransform)

    @property
    def bounds(self):
        """(left, bottom, right, top) of the image's outer edges in model coordinates."""
        x0, dx, rx, y0, ry, dy = self.geotransform
        xs = [x0 + dx * c + rx * r for c, r in ((0, 0), (self.width, 0), (0, self.height), (self.width, self.height))]
        ys = [y0 + ry * c + dy * r for c, r in ((0, 0), (self.width, 0), (0, self.height), (self.width, self.height))]
        return BoundingBox(min(xs), min(ys), max(xs), max(ys))

    @property
    def res(self):
        """(x, y) size of a pixel in model units, as rasterio gives it."""
        _, dx, rx, _, ry, dy = self.geotransform
        return (abs(dx) if rx == 0 else (dx * dx + ry * ry) ** 0.5,
                abs(dy) if ry == 0 else (rx * rx + dy * dy) ** 0.5)

    @property
    def crs(self):
        """The CRS of the exact model: a pyproj.CRS where pyproj is importable, else its WKT2; None without."""
        wkt = self.crs_wkt
        if wkt is None:
            return None
        try:
            import pyproj
        except ImportError:
            return wkt
        code = self.crs_code
        return pyproj.CRS.from_user_input(code if code and code.startswith("EPSG:") else wkt)

    @property
    def crs_code(self):
        """'EPSG:n' when the CRS has a code, else the definition it was built from; None without a CRS."""
        return _core.Chart.crs.fget(self)

    # --- what the directory says of its samples -----------------------------------------------------------
    @property
    def nodata(self):
        """The no-data value GDAL stores (tag 42113) as a number, None when there is none."""
        text = self._ascii_tag(_GDAL_NODATA)
        if text is None or not text.strip():
            return None
        try:
            return float(text)
        except ValueError:
            return None

    @property
    def dtypes(self):
        return (self.dtype.name,) * self.count

    @property
    def colorinterp(self):
        """What each sample is: 'gray', 'palette', 'red', 'green', 'blue', 'alpha', 'undefined', ..."""
        photometric = self._photometric_code
        base = {0: ("gray",), 1: ("gray",), 2: ("red", "green", "blue"), 3: ("palette",),
                5: ("cyan", "magenta", "yellow", "black"), 6: ("red", "green", "blue")}.get(photometric, ())
        if self.compression != "jpeg" and photometric == 6:
            base = ("Y", "Cb", "Cr")
        names = list(base[: self.count])
        extra = list(self._extra_samples)
        first_extra = self.count - len(extra)
        while len(names) < self.count:
            k = len(names) - first_extra
            names.append("alpha" if 0 <= k < len(extra) and extra[k] in (1, 2) else "undefined")
        return tuple(names)

    @property
    def overviews(self):
        """Decimation factors of the file's reduced-resolution images (rasterio's overviews(1))."""
        return [max(1, round(self.width / w)) for w, _ in self._overview_sizes if w]

    def tags(self):
        """The dataset's metadata as GDAL reports it: its metadata items (tag 42112), the baseline text tags
        under their TIFFTAG_ names and AREA_OR_POINT."""
        out = {}
        for number, name in _TEXT_TAGS.items():
            text = self._ascii_tag(number)
            if text is not None:
                out[name] = text
        raster_type = self.geokeys.get("GTRasterTypeGeoKey")
        if raster_type in (1, 2):
            out["AREA_OR_POINT"] = "Area" if raster_type == 1 else "Point"
        text = self._ascii_tag(_GDAL_METADATA)
        if text:
            try:
                root = _xml.fromstring(text)
            except _xml.ParseError:
                root = None
            for item in root.iter("Item") if root is not None else ():
                if "sample" not in item.attrib and item.attrib.get("domain", "") == "" and "role" not in item.attrib:
                    out[item.attrib.get("name", "")] = item.text or ""
        return out

    @property
    def block_shapes(self):
        return [tuple(self._block_shape)] * self.count

    def block_windows(self):
        """((block_row, block_col), ((row_start, row_stop), (col_start, col_stop))) of every strip or tile,
        row by row: windows that read() decodes one block for."""
        rows, cols = self._block_shape
        height, width = self.height, self.width
        for i, r in enumerate(range(0, height, rows)):
            for j, c in enumerate(range(0, width, cols)):
                yield (i, j), ((r, min(r + rows, height)), (c, min(c + cols, width)))

    @property
    def profile(self):
        """The creation settings of the file as rasterio's profile names them."""
        rows, cols = self._block_shape
        try:
            transform = self.transform
        except NoGeoreferenceError:
            transform = None
        out = {"driver": "GTiff", "dtype": self.dtype.name, "nodata": self.nodata, "width": self.width,
               "height": self.height, "count": self.count, "crs": self.crs, "transform": transform,
               "blockxsize": cols, "blockysize": rows, "tiled": self.tile_size is not None,
               "interleave": "band" if self._planar == 2 and self.count > 1 else "pixel"}
        compress = _COMPRESSION_WORDS.get(self.compression, self.compression)
        if compress:
            out["compress"] = compress
        photometric = self.photometric
        if photometric in ("ycbcr", "palette", "miniswhite", "separated"):
            out["photometric"] = photometric
        return out
