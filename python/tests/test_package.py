"""The package as installers and type checkers see it: its version, its metadata, stubs that match it."""

import ast
import importlib.metadata
import pathlib
import subprocess

import tiff60vl
from conftest import CLI, run_cli


def test_version_and_metadata_are_the_librarys():
    assert tiff60vl.__version__ == importlib.metadata.version("tiff60vl")
    if CLI:
        assert tiff60vl.__version__ in run_cli("--version")


def _stub_names():
    stub = pathlib.Path(tiff60vl.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    top, members = set(), set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
        elif isinstance(node, ast.ImportFrom):
            top.update(a.asname or a.name for a in node.names)
        if isinstance(node, ast.ClassDef) and node.name == "Chart":
            members = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    return top, members


def test_the_stubs_declare_every_public_name():
    top, members = _stub_names()
    assert set(tiff60vl.__all__) <= top, set(tiff60vl.__all__) - top
    public = {n for n in dir(tiff60vl.Chart) if not n.startswith("_")} | {"__enter__", "__exit__"}
    assert public <= members, public - members
    assert (pathlib.Path(tiff60vl.__file__).with_name("py.typed")).exists()
