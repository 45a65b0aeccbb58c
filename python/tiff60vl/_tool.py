"""The tiff60vl tool's commands, run inside this process with JSON output."""

import json

from . import _tiff60vl as _core


def run(args):
    """(exit code, the command's JSON answer or None, error text)."""
    code, out, err = _core._run_tool(["--json", *[str(a) for a in args]])
    answer = json.loads(out) if out.strip() else None
    error = answer.get("error") if isinstance(answer, dict) else None
    if error is None and code != 0:
        error = err.strip().removeprefix("tiff60vl: ")
    return code, answer, error
