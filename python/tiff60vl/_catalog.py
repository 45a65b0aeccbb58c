"""tiff60vl.catalog: a GeoJSON catalogue of chart files, in threads or on a Dask cluster."""

import json
import os

from . import _tiff60vl as _core


def _describe(path):
    """One file's feature as GeoJSON text (the function Dask workers run)."""
    from . import _tiff60vl

    return _tiff60vl._catalog_feature(path)


def catalog(paths, client=None, output=None, threads=None):
    """A GeoJSON FeatureCollection (a dict): one feature per chart file with its footprint and
    header facts, the same the `tiff60vl index` command writes. Folders among paths are searched
    recursively for .tif/.tiff files.

    client: a dask.distributed Client; the files are then described on its workers (which must
    reach the same paths). Without one they are described in threads (threads: how many).
    output: also write the catalogue there, byte for byte as the index command would.
    """
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    files = _core._collect([os.fspath(p) for p in paths])
    if client is not None:
        features = client.gather(client.map(_describe, files, pure=False)) if files else []
        text = _core._catalog_text(features)
    else:
        # The library's own threads, without the interpreter's lock: a Python thread per file would
        # spend as long taking the lock back as the library spends describing a small chart.
        text = _core._catalog_in_threads(files, threads or os.cpu_count() or 1)
    if output is not None:
        output = os.fspath(output)
        temporary = f"{output}.tmp{os.getpid()}"
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, output)
    return json.loads(text)
