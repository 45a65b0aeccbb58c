"""The module is a face over the library: its build and its imports never reach into the CLI's sources."""

import importlib
import pathlib
import pkgutil
import re
import sys

import pytest

import tiff60vl
from tiff60vl import _tiff60vl as core

ROOT = pathlib.Path(__file__).resolve().parents[2]
MODULE = pathlib.Path(core.__file__).resolve()


def _build_folder():
    for folder in MODULE.parents:
        if (folder / "CMakeCache.txt").exists():
            return folder
    pytest.skip("the module is not in a CMake build tree")


def _module_build_text(build):
    """The link statement of the compiled core and the compile statements of its objects."""
    ninja = build / "build.ninja"
    if ninja.exists():
        text = ninja.read_text().replace("$\n", "")
        statements = re.split(r"\n(?=build )", text)
        chosen = [s for s in statements
                  if s.startswith(f"build python/tiff60vl/{MODULE.name}:")
                  or s.startswith("build python/CMakeFiles/tiff60vl_python.dir/")]
        assert any(s.startswith(f"build python/tiff60vl/{MODULE.name}:") for s in chosen), "no link statement"
        return "\n".join(chosen)
    folder = build / "python" / "CMakeFiles" / "tiff60vl_python.dir"
    files = [folder / "link.txt", folder / "flags.make"]
    if not all(f.exists() for f in files):
        pytest.skip("neither Ninja nor Makefile build files of the module")
    return "\n".join(f.read_text() for f in files)


def test_link_line_and_includes_never_name_the_tool():
    text = _module_build_text(_build_folder())
    for word in ("tools/tiff60vl", "tiff60vl_cli", "tiff60vl_tool"):
        assert word not in text, f"the module's build names {word}"
    # The library's public headers only: nothing of its private sources either.
    private = re.escape(str(ROOT / "src"))
    assert not re.search(rf"-I\s*{private}(\s|$)", text), "the module compiles against the library's src/"


def test_import_graph_stays_in_the_package():
    for info in pkgutil.walk_packages(tiff60vl.__path__, "tiff60vl."):
        importlib.import_module(info.name)
    tools = ROOT / "tools"
    for name, module in list(sys.modules.items()):
        where = getattr(module, "__file__", None)
        if where:
            assert tools not in pathlib.Path(where).resolve().parents, f"{name} comes from {where}"
    # No face runs the tool to talk to the library.
    assert not any(name.startswith("_run") for name in dir(core))
    for source in pathlib.Path(tiff60vl.__file__).parent.glob("*.py"):
        text = source.read_text()
        assert "subprocess" not in text and "tempfile" not in text, source.name
