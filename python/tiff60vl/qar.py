"""QAR text headers: parse them into records, import a QAR chart into a chart header."""

import json
import os
import re

from . import _tiff60vl as _core
from ._errors import QarError

_WHERE = re.compile(r":(\d+): .*\(status (-?\d+)\)")


def parse(path):
    """The records of a QAR text header, as the `qar` command lists them:
    {"file", "level", "kind", "records": [{"type", "token", "values" | "count", "elements"}...], "parts"}.
    Raises QarError (with line and status) on a malformed header."""
    path = os.fspath(path)
    status, line, message, text = _core._qar_describe(path)
    if status != 0:
        raise QarError(f"{path}:{line}: {message} (status {status})", path, line, status)
    return json.loads(text)


def import_chart(chart, raster, update_chart=None, update_raster=None, index=False, stored=False):
    """Builds the chart header of a QAR chart (chart- and raster-level text headers, optionally an
    update's two). Returns the header's fields as a dict, or (fields, stored bytes) with stored=True."""
    chart, raster = os.fspath(chart), os.fspath(raster)
    if (update_chart is None) != (update_raster is None):
        raise ValueError("update_chart and update_raster go together")
    code, error, status, data, _ = _core._qar_import(
        chart, raster, "" if update_chart is None else os.fspath(update_chart),
        "" if update_raster is None else os.fspath(update_raster), bool(index))
    if code != 0:
        # A text header that did not parse says where: its line and the parser's status.
        where = _WHERE.search(error)
        raise QarError(error, raster if raster in error else chart, int(where.group(1)) if where else None,
                       int(where.group(2)) if where else status)
    fields = _core._header_from_stored(data)
    return (fields, data) if stored else fields
