#!/usr/bin/python3
"""Every name the shared library exports is declared in the public headers, and every function the
headers declare is exported. Arguments: the shared library, the public header folder."""
import pathlib
import re
import subprocess
import sys


def declared(folder):
    """Names the headers declare with the export macro: functions (vl:: ones qualified) and classes."""
    functions, classes = set(), set()
    for header in sorted(pathlib.Path(folder).glob("*.h")):
        text = header.read_text()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        text = re.sub(r"^\s*#.*$", " ", text, flags=re.M)
        text = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", text)
        # Functions inside "namespace vl { ... }" are vl::name.
        spans = [(m.start(), text.index("}  ", m.end()) if "}  " in text[m.end():] else len(text))
                 for m in re.finditer(r"namespace vl \{", text)]
        for m in re.finditer(r"\b(?:class|struct)\s+TIFF60VL_API\s+(\w+)", text):
            classes.add(m.group(1))
        for m in re.finditer(r"TIFF60VL_API\s+([^;{]*?)\(", text):
            head = m.group(1).split()
            if not head or head[0] in ("class", "struct"):
                continue
            name = re.sub(r"^\W+", "", head[-1])
            inside_vl = any(a <= m.start() < b for a, b in spans)
            functions.add("vl::" + name if inside_vl else name)
    return functions, classes


def exported(library):
    out = subprocess.run(["nm", "-D", "-C", "--defined-only", library], check=True, capture_output=True,
                         text=True).stdout
    names = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            names.append(parts[2])
    return names


def main():
    library, folder = sys.argv[1], sys.argv[2]
    functions, classes = declared(folder)
    unexpected, seen = [], set()
    for symbol in exported(library):
        if "@" in symbol:  # versioned references of other libraries
            continue
        # A function returning std::string carries its ABI tag in its name: vl::f[abi:cxx11](int).
        symbol = re.sub(r"\[abi:\w+\]", "", symbol)
        bare = re.sub(r"^(typeinfo name for|typeinfo for|vtable for|VTT for) ", "", symbol)
        # A member's owner is the last scope before its name (vl::apps::PixelReader::read -> PixelReader).
        scopes = bare.split("(")[0].split("::")
        owner = next((s for s in scopes[:-1] if s in classes), scopes[0])
        if bare != symbol or (owner in classes and "::" in bare):
            if owner in classes:
                continue
            unexpected.append(symbol)
            continue
        name = bare.split("(")[0]
        if name in functions:
            seen.add(name)
        else:
            unexpected.append(symbol)
    missing = sorted(functions - seen)
    for s in unexpected:
        print("exported but not declared in the public headers:", s)
    for s in missing:
        print("declared in the public headers but not exported:", s)
    return 1 if unexpected or missing else 0


if __name__ == "__main__":
    sys.exit(main())
