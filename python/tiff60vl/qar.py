"""QAR text headers: parse them into records, import a QAR chart into a chart header."""

import os
import re
import tempfile

from . import _tiff60vl as _core
from . import _tool
from ._errors import QarError

_WHERE = re.compile(r":(\d+): .*\(status (-?\d+)\)$")


def _failure(text, path):
    where = _WHERE.search(text or "")
    return QarError(text, path, int(where.group(1)) if where else None, int(where.group(2)) if where else None)


def parse(path):
    """The records of a QAR text header, as the `qar` command lists them:
    {"file", "level", "kind", "records": [{"type", "token", "values" | "count", "elements"}...], "parts"}.
    Raises QarError (with line and status) on a malformed header."""
    path = os.fspath(path)
    _, answer, error = _tool.run(["qar", path])
    if not answer or not isinstance(answer, list):
        raise QarError(error or f"{path}: cannot be parsed", path)
    entry = answer[0]
    if "status" in entry:
        raise QarError(f"{path}:{entry['line']}: {entry['message']} (status {entry['status']})", path,
                       entry["line"], entry["status"])
    return entry


def import_chart(chart, raster, update_chart=None, update_raster=None, index=False, stored=False):
    """Builds the chart header of a QAR chart (chart- and raster-level text headers, optionally an
    update's two). Returns the header's fields as a dict, or (fields, stored bytes) with stored=True."""
    chart, raster = os.fspath(chart), os.fspath(raster)
    args = ["qar-import", chart, raster]
    if (update_chart is None) != (update_raster is None):
        raise ValueError("update_chart and update_raster go together")
    if update_chart is not None:
        args += ["--update-chart", os.fspath(update_chart), "--update-raster", os.fspath(update_raster)]
    if index:
        args.append("--index")
    with tempfile.TemporaryDirectory(prefix="tiff60vl-") as folder:
        output = os.path.join(folder, "header.bin")
        code, answer, error = _tool.run(args + ["-o", output])
        if code != 0 or not os.path.exists(output):
            text = error or (answer or {}).get("message") or "QAR import failed"
            raise _failure(text, raster if raster in text else chart)
        with open(output, "rb") as f:
            data = f.read()
    fields = _core._header_from_stored(data)
    return (fields, data) if stored else fields
