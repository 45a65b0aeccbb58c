"""tiff60vl.catalog: a GeoJSON catalogue of chart files, in threads or on a Dask cluster."""

import json
import os

from . import _tiff60vl as _core


def _describe_batch(paths, threads, workers_here):
    """The features of a batch of files as GeoJSON texts (the function Dask workers run), described on the
    worker's own threads: a task per file would cost the scheduler more than a small chart costs to describe.
    Without a thread count the cores of the worker's machine are shared among the workers on it."""
    import os

    from . import _tiff60vl

    if not threads:
        threads = max(1, (os.cpu_count() or 1) // max(1, workers_here.get(_host(), 1)))
    return _tiff60vl._catalog_features(paths, threads)


def _host():
    import socket

    return socket.gethostname()


def _workers_per_host(client):
    """How many workers share each machine, by the names the workers' machines give themselves."""
    try:
        hosts = client.run(_host)
    except Exception:  # noqa: BLE001 - a client that cannot run functions: assume a machine each
        return {}
    counts = {}
    for host in hosts.values():
        counts[host] = counts.get(host, 0) + 1
    return counts


def _batches(files, client):
    """Files cut into tasks: a few per worker thread, so that a slow batch does not hold the others up, and
    none so small that scheduling it costs more than describing it."""
    try:
        slots = sum(client.nthreads().values()) or 1
    except Exception:  # noqa: BLE001 - a client of another kind: guess one slot
        slots = 1
    size = max(16, -(-len(files) // (4 * slots)))
    return [files[k:k + size] for k in range(0, len(files), size)]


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
        batches = _batches(files, client)
        # Each worker describes its batch on as many threads as it has.
        workers_here = _workers_per_host(client)
        futures = [client.submit(_describe_batch, batch, threads or 0, workers_here, pure=False) for batch in batches]
        features = [feature for batch in client.gather(futures) for feature in batch]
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
