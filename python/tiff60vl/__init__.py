"""Geo-referenced chart TIFF files: read, convert coordinates, write, import QAR charts, catalogue.

    import tiff60vl
    with tiff60vl.open("chart.tif") as chart:
        lat, lon = chart.xy_to_latlon([0, 100], [0, 50])
        pixels = chart.read(window=((0, 256), (0, 256)))
"""

from . import _tiff60vl as _core
from . import qar
from ._catalog import catalog
from ._errors import Error, NoGeoreferenceError, NotAChartError, OpenError, QarError, WriteError
from ._save import save

Chart = _core.Chart
set_message_handler = _core.set_message_handler

__all__ = [
    "Chart", "Error", "NoGeoreferenceError", "NotAChartError", "OpenError", "QarError", "WriteError",
    "catalog", "open", "qar", "save", "set_message_handler",
]


def open(path):  # noqa: A001 - the name rasterio users reach for
    """Opens a chart file (a chart TIFF, or a GeoTIFF whose chart header is made from its tags)."""
    return _core.Chart(str(path))
