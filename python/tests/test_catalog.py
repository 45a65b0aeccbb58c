"""The catalogue: the same GeoJSON from threads, from a Dask cluster and from the index command."""

import json
import subprocess

import numpy as np
import pytest

import tiff60vl
from conftest import CLI, DATA, run_cli, utm_georef

PROPERTIES = {"path", "location", "chart_name", "chart_number", "scale", "edition", "datum", "projection", "crs", "width",
              "height", "compression", "source_format", "georeferenced", "error"}


@pytest.fixture
def library(tmp_path, plain_tiff):
    """A folder of charts in sub-folders, a GeoTIFF, a plain TIFF and a file that is no TIFF."""
    (tmp_path / "a" / "b").mkdir(parents=True)
    for i, (zone, lat, lon) in enumerate([(33, 48.75, 15.0), (18, 40.5, -74.2), (56, -33.8, 151.1)]):
        pixels = np.full((40 + i, 64), i, np.uint8)
        tiff60vl.save(pixels, tmp_path / ("a/b" if i else "a") / f"chart{i}.tif", utm_georef(zone, lat, lon))
    (tmp_path / "a" / "sample.TIFF").write_bytes((DATA / "sample_utm33n.tif").read_bytes())
    (tmp_path / "a" / "broken.tif").write_text("not a TIFF\n")
    (tmp_path / "a" / "notes.txt").write_text("skipped: not a TIFF name\n")
    plain_tiff.rename(tmp_path / "a" / "plain.tif")
    return tmp_path / "a"


def test_threads_write_what_the_index_command_writes(library, tmp_path):
    ours = tmp_path / "python.geojson"
    collection = tiff60vl.catalog([library], output=ours, threads=3)
    cli = tmp_path / "cli.geojson"
    run_cli("index", library, "-o", cli, "-j", "2")
    assert ours.read_bytes() == cli.read_bytes()
    assert collection == json.loads(cli.read_text())
    features = collection["features"]
    assert [f["properties"]["path"].removeprefix(str(library) + "/") for f in features] == [
        "b/chart1.tif", "b/chart2.tif", "broken.tif", "chart0.tif", "plain.tif", "sample.TIFF"]
    assert all(set(f["properties"]) == PROPERTIES for f in features)
    by_name = {f["properties"]["path"].rsplit("/", 1)[1]: f for f in features}
    assert by_name["broken.tif"]["geometry"] is None and "Not a TIFF" in by_name["broken.tif"]["properties"]["error"]
    assert by_name["plain.tif"]["properties"]["error"].endswith("no chart header and no GeoTIFF georeference")
    chart = by_name["chart0.tif"]["properties"]
    assert (chart["crs"], chart["width"], chart["height"], chart["georeferenced"]) == ("EPSG:32633", 64, 40, True)
    # GDAL's tile-index field names the file too; the compression word is Chart.compression's.
    assert all(f["properties"]["location"] == f["properties"]["path"] for f in features)
    for name in ("chart0.tif", "sample.TIFF"):
        with tiff60vl.open(library / name) as opened:
            assert by_name[name]["properties"]["compression"] == opened.compression
    # A feature with a footprint has its box, one without has none.
    ring = np.array(by_name["chart0.tif"]["geometry"]["coordinates"][0])
    assert by_name["chart0.tif"]["bbox"] == [ring[:, 0].min(), ring[:, 1].min(), ring[:, 0].max(), ring[:, 1].max()]
    assert "bbox" not in by_name["broken.tif"]


def test_footprint_follows_the_image_outline(library):
    feature = tiff60vl.catalog(library / "chart0.tif")["features"][0]
    ring = np.array(feature["geometry"]["coordinates"][0])
    assert feature["geometry"]["type"] == "Polygon" and (ring[0] == ring[-1]).all()
    with tiff60vl.open(library / "chart0.tif") as chart:
        corners = chart.corners
        # Every vertex is the image edge converted by the chart's own georeference.
        x = np.concatenate([np.zeros(16), np.linspace(0, 64, 17)[:-1], np.full(16, 64.0), np.linspace(64, 0, 17)[:-1]])
        y = np.concatenate([np.linspace(0, 40, 17)[:-1], np.full(16, 40.0), np.linspace(40, 0, 17)[:-1], np.zeros(16)])
        lat, lon = chart.xy_to_latlon(x, y)
    np.testing.assert_allclose(ring[:-1], np.stack([lon, lat], axis=1), atol=1e-9)
    assert tuple(ring[0][::-1]) == pytest.approx(corners["upper_left"], abs=1e-12)
    # Counter-clockwise in lon/lat, as GeoJSON asks of outer rings: positive shoelace area.
    area = np.sum(ring[:-1, 0] * ring[1:, 1] - ring[1:, 0] * ring[:-1, 1]) / 2
    assert area > 0


def test_dask_cluster_and_ogr(library, tmp_path):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  worker_dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(2, timeout=60)
        output = tmp_path / "dask.geojson"
        collection = tiff60vl.catalog([library], client=client, output=output)
        # The work ran in the workers' processes, not here.
        assert len(client.run(lambda: __import__("os").getpid())) == 2
    assert collection == tiff60vl.catalog([library])
    info = subprocess.run(["ogrinfo", "-ro", "-al", "-so", str(output)], capture_output=True, text=True, check=True)
    assert "Feature Count: 6" in info.stdout
    for name in PROPERTIES:
        assert f"\n{name}: " in info.stdout
    listing = subprocess.run(["ogrinfo", "-ro", "-al", "-q", "-where", "crs = 'EPSG:32756'", str(output)],
                             capture_output=True, text=True, check=True).stdout
    assert "chart2.tif" in listing and "POLYGON ((151." in listing


def test_the_guides_cluster_snippet_runs_as_a_script(library, tmp_path):
    """The documented LocalCluster snippet, run as a script, ends and writes what the index command writes."""
    import os
    import pathlib
    import re
    import sys

    pytest.importorskip("distributed")
    guide = (pathlib.Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    snippet = next(block for block in re.findall(r"```python\n(.*?)```", guide, re.S) if "LocalCluster(" in block)
    output = tmp_path / "catalog.geojson"
    script = tmp_path / "snippet.py"
    script.write_text(snippet.replace('"/data/charts"', repr(str(library))).replace('"catalog.geojson"',
                                                                                     repr(str(output))))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    subprocess.run(["/usr/bin/python3", str(script)], check=True, timeout=180, env=env, cwd=tmp_path,
                   capture_output=True)
    cli = tmp_path / "cli.geojson"
    run_cli("index", library, "-o", cli)
    assert output.read_bytes() == cli.read_bytes()


def test_a_footprint_that_cannot_be_made_is_reported_not_dropped(tmp_path):
    """Under a tight limit of open files PROJ cannot open its database: the feature must say so."""
    if not CLI:
        pytest.skip("the tiff60vl tool is not built")
    import resource

    chart = tmp_path / "sample.tif"
    chart.write_bytes((DATA / "sample_utm33n.tif").read_bytes())
    seen_geometry = False
    for files in range(4, 13):
        out = tmp_path / f"catalog{files}.geojson"
        done = subprocess.run([CLI, "index", chart, "-o", out], capture_output=True, text=True,
                              preexec_fn=lambda n=files: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n)))
        if done.returncode != 0 or not out.exists():
            continue
        feature = json.loads(out.read_text())["features"][0]
        properties = feature["properties"]
        if feature["geometry"] is None:
            assert properties["error"] and "footprint" in properties["error"], (files, properties)
            assert "(1 not described)" in done.stdout, done.stdout
        else:
            seen_geometry = True
            assert properties["error"] is None
    assert seen_geometry


def test_a_workers_batch_describes_as_the_index_command(library, tmp_path):
    """What a Dask worker sends back is the index command's features, a file that is not there with the
    system's reason as well."""
    from tiff60vl import _catalog, _tiff60vl

    files = [str(library / "chart0.tif"), str(library / "broken.tif"), str(tmp_path / "missing.tif")]
    text = _tiff60vl._catalog_text(_catalog._describe_batch(files, 2, {}))
    assert text == run_cli("index", *files, "-j", "1")
    assert "No such file or directory" in json.loads(text)["features"][2]["properties"]["error"]
