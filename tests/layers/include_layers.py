#!/usr/bin/python3
"""Includes between the library's families go down its layers (docs/design.md, "Layers"), and the faces
(tools/tiff60vl, python/src) include the public headers and their own files only. Argument: the source tree.
The checker first proves itself on a small tree of its own making."""
import pathlib
import re
import sys
import tempfile

# From the bottom up; a family may include its own tier and those below.
TIERS = [
    ["platform"],
    ["datum", "companions/datum", "companions/qar"],
    ["frame"],
    ["header"],
    ["georef", "coords"],
    ["fileio", "tifflayer", "geotiff", "import", "writer", "diag"],
    ["apps"],
]
TIER = {family: level for level, families in enumerate(TIERS) for family in families}
# Start-up and shut-down reach every family's state; the datum companion's records take the names of a
# table of data in coords.
ALLOWED = {("src/frame/lifecycle.cpp", "georef"), ("src/companions/datum/datum_records.cpp", "coords")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def family_of(parts):
    if not parts:
        return None
    if parts[0] == "companions" and len(parts) > 1:
        return "companions/" + parts[1]
    return parts[0]


def violations(root):
    root = pathlib.Path(root)
    found = []
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        rel = path.relative_to(root).as_posix()
        source = family_of(path.relative_to(root / "src").parts)
        for target in INCLUDE.findall(path.read_text(errors="replace")):
            parts = target.split("/")
            if len(parts) < 2:
                continue
            family = family_of(parts)
            if family not in TIER:
                found.append(f"{rel}: includes \"{target}\" of no known family")
            elif source not in TIER:
                found.append(f"{rel}: lies in no known family")
            elif TIER[family] > TIER[source] and (rel, family) not in ALLOWED:
                found.append(f"{rel} ({source}) includes \"{target}\" of {family}, a layer above it")
    for face in ("tools/tiff60vl", "python/src"):
        for path in sorted((root / face).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for target in INCLUDE.findall(path.read_text(errors="replace")):
                if "/" in target:
                    found.append(f"{path.relative_to(root).as_posix()}: includes \"{target}\" beside the public headers")
    return found


def self_test():
    cases = [
        # (file, include, flagged)
        ("src/header/a.cpp", "georef/datum_code.h", True),
        ("src/georef/a.cpp", "header/slots.h", False),
        ("src/apps/a.cpp", "writer/tile_pipeline.h", False),
        ("src/platform/a.cpp", "frame/error_state.h", True),
        ("src/frame/lifecycle.cpp", "georef/old_datum_names.h", False),
        ("src/frame/other.cpp", "georef/old_datum_names.h", True),
        ("src/companions/datum/a.cpp", "companions/qar/qar_record.h", False),
        ("src/writer/a.cpp", "apps/catalog_feature.h", True),
        ("tools/tiff60vl/a.cpp", "cli.h", False),
        ("tools/tiff60vl/b.cpp", "apps/tiff_entries.h", True),
        ("python/src/a.cpp", "diag/geokey_names.h", True),
    ]
    failed = []
    for file, target, flagged in cases:
        with tempfile.TemporaryDirectory() as tmp:
            for folder in ("src", "tools/tiff60vl", "python/src"):
                (pathlib.Path(tmp) / folder).mkdir(parents=True, exist_ok=True)
            path = pathlib.Path(tmp) / file
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f'#include "{target}"\n')
            if bool(violations(tmp)) != flagged:
                failed.append(f"self-test: {file} including {target} should {'' if flagged else 'not '}be flagged")
    return failed


def main():
    problems = self_test() + violations(sys.argv[1])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
