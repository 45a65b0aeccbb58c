"""QAR text headers: records as the tool lists them, a header imported as the tool builds it."""

import json

import pytest

import tiff60vl
from conftest import DATA, run_cli

QAR = DATA / "qar"


def test_parse_gives_the_tools_records():
    parsed = tiff60vl.qar.parse(QAR / "base_chart.qarh")
    assert parsed == json.loads(run_cli("--json", "qar", QAR / "base_chart.qarh"))[0]
    title = next(r for r in parsed["records"] if r["token"] == "title")
    assert title["values"]["name"] == "Approaches to Harbour Bay"


def test_import_gives_the_tools_header(tmp_path):
    header, stored = tiff60vl.qar.import_chart(QAR / "base_chart.qarh", QAR / "base_raster.qarh", stored=True)
    output = tmp_path / "header.bin"
    run_cli("qar-import", QAR / "base_chart.qarh", QAR / "base_raster.qarh", "-o", output)
    assert stored == output.read_bytes()
    assert header["ChartName"] == "Approaches to Harbour Bay" and header["ChartScale"] == 80000
    update = tiff60vl.qar.import_chart(QAR / "base_chart.qarh", QAR / "import_raster.qarh",
                                       update_chart=QAR / "import_chart_update.qarh",
                                       update_raster=QAR / "import_update.qarh")
    assert update["ChartName"] == "Approaches to Harbour Bay (revised)"


@pytest.mark.parametrize("arguments, words", [
    # Headers swapped: the roles are the module's own (its arguments chart and raster), never the tool's flags.
    ((QAR / "base_raster.qarh", QAR / "base_chart.qarh"), ["chart ", "is a raster-level base header",
                                                              "were chart and raster given the other way round"]),
    # An update for another edition is refused, not printed as the base chart.
    ((QAR / "base_chart.qarh", QAR / "base_raster.qarh", QAR / "import_chart_update.qarh",
      QAR / "update_raster.qarh"), ["update_raster.qarh was not applied", "(status -7)", "applies-to-release"]),
])
def test_import_refusals_name_the_fault(arguments, words):
    with pytest.raises(tiff60vl.QarError) as raised:
        tiff60vl.qar.import_chart(*arguments)
    for word in words:
        assert word in raised.value.text
    assert "--" not in raised.value.text
