"""The exceptions of tiff60vl: the library's error text and the file it concerns."""


class Error(Exception):
    """A failure of the chart library. ``text`` is the library's error text, ``path`` the file."""

    def __init__(self, text, path=None, line=None, status=None):
        super().__init__(text)
        self.text = text
        self.path = path
        self.line = line
        self.status = status


class OpenError(Error):
    """The file could not be opened or read as a TIFF file."""


class NotAChartError(Error):
    """The file is a TIFF file but carries neither a chart header nor a GeoTIFF georeference."""


class NoGeoreferenceError(Error):
    """The chart has no georeference to convert coordinates with."""


class WriteError(Error):
    """A chart could not be written; nothing was left at the output path."""


class QarError(Error):
    """A QAR text header could not be parsed (``line`` and ``status`` say where and why) or imported."""
