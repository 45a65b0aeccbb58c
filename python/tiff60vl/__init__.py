"""Geo-referenced chart TIFF files: read, convert coordinates, write, import QAR charts, catalogue.

    import tiff60vl
    with tiff60vl.open("chart.tif") as chart:
        lat, lon = chart.xy_to_latlon([0, 100], [0, 50])
        pixels = chart.read(window=((0, 256), (0, 256)))
"""

import os as _os

from . import _tiff60vl as _core
from . import qar
from ._chart import BoundingBox, Chart
from ._catalog import catalog
from ._errors import Error, NoGeoreferenceError, NotAChartError, OpenError, QarError, WriteError
from ._save import save
from ._version import __version__

set_message_handler = _core.set_message_handler

__all__ = [
    "BoundingBox", "Chart", "Error", "NoGeoreferenceError", "NotAChartError", "OpenError", "QarError", "WriteError",
    "__version__", "catalog", "open", "qar", "save", "set_message_handler",
]


def open(path, cache_bytes=256 << 20):  # noqa: A001 - the name rasterio users reach for
    """Opens a TIFF file: a chart TIFF, a GeoTIFF whose chart header is made from its tags, or any other
    TIFF libtiff reads (its pixels and tags; members that need a georeference say that there is none).

    cache_bytes bounds the decoded strips and tiles the chart keeps for windows that share them.
    Raises OpenError (an OSError: FileNotFoundError for a missing file) when the file cannot be opened.
    """
    return Chart(_os.fspath(path), cache_bytes)
