#!/usr/bin/env python3
"""Fails when the sources run up a layer: a library that links a library of
its own layer or of a higher one, or a file that includes a header of a
library that is not below its own.

The layers are the "# layer:" lines of src/CMakeLists.txt, lowest first. A
file belongs to the library whose add_library lists it; a header to the
library of the source file of the same name beside it, else (a header with
no source of its own) to the layer a "# layer:" line names it in, else to the
lowest library of its folder. Files of no
library (the programs' own sources) may include anything. The CMake files
are read as text, every branch of an if() at once, so the check needs no
configured build and sees the Windows sources on Linux.

  tools/check_layers.py [SOURCE_DIR]    (default: src beside tools/)
"""

import os
import re
import sys

COMMAND = re.compile(r"(\w+)\s*\(([^()]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LINK_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}
LIBRARY_KINDS = {"STATIC", "SHARED", "OBJECT", "INTERFACE", "MODULE"}


def read_layers(src):
    layers = {}
    with open(os.path.join(src, "CMakeLists.txt"), encoding="utf-8") as f:
        for rank, line in enumerate(re.findall(r"^#\s*layer:(.*)$", f.read(), re.M)):
            for name in line.split():
                # A header of no library is named by its path.
                layers[os.path.normpath(os.path.join(src, name)) if name.endswith(".h") else name] = rank
    return layers


def cmake_commands(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    for name, args in COMMAND.findall(text):
        yield name.lower(), args.split()


def expand(words, variables):
    out = []
    for word in words:
        m = re.fullmatch(r"\$\{(\w+)\}", word)
        out.extend(variables.get(m.group(1), []) if m else [word])
    return out


def read_targets(src):
    """Maps each listed source file to its library, each library to the
    libraries it links, and each folder to the libraries declared in it."""
    owner, links, declared = {}, {}, {}
    for folder, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        variables = {}
        for name, args in cmake_commands(os.path.join(folder, "CMakeLists.txt")):
            if name == "set" and args:
                variables.setdefault(args[0], []).extend(args[1:])
            elif name == "list" and len(args) > 2 and args[0] == "APPEND":
                variables.setdefault(args[1], []).extend(args[2:])
            elif name in ("add_library", "add_executable") and args:
                target = args[0] if name == "add_library" else None
                if target:
                    declared.setdefault(folder, []).append(target)
                for source in expand(args[1:], variables):
                    if source not in LIBRARY_KINDS and "$" not in source:
                        owner[os.path.normpath(os.path.join(folder, source))] = target
            elif name == "target_link_libraries" and args:
                links.setdefault(args[0], []).extend(a for a in args[1:] if a not in LINK_SCOPES)
    return owner, links, declared


def header_owner(path, owner, declared, layers):
    stem, _ = os.path.splitext(path)
    if stem + ".cpp" in owner:
        return owner[stem + ".cpp"]
    if path in layers:
        return path
    folder_libraries = [t for t in declared.get(os.path.dirname(path), []) if t in layers]
    return min(folder_libraries, key=layers.get) if folder_libraries else None


def name_of(owner, src):
    return os.path.relpath(owner, src) if owner.endswith(".h") else owner


def upward_links(links, layers):
    faults = []
    for library, linked in sorted(links.items()):
        if library not in layers:
            continue
        for other in linked:
            if other in layers and other != library and layers[other] >= layers[library]:
                faults.append(f"{library} links {other}, which is not in a layer below it")
    return faults


def upward_includes(src, owner, declared, layers):
    faults = []
    for folder, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            library = owner.get(path) if name.endswith(".cpp") else header_owner(path, owner, declared, layers)
            if library not in layers:
                continue
            with open(path, encoding="utf-8") as f:
                included = INCLUDE.findall(f.read())
            for header in included:
                target = os.path.normpath(os.path.join(src, header))
                if not os.path.exists(target):
                    continue
                other = header_owner(target, owner, declared, layers)
                if other in layers and other != library and layers[other] >= layers[library]:
                    faults.append(f"{os.path.relpath(path, src)} ({name_of(library, src)}) includes {header} "
                                  f"({name_of(other, src)})")
    return faults


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    src = os.path.normpath(src)
    layers = read_layers(src)
    owner, links, declared = read_targets(src)
    unplaced = sorted(t for targets in declared.values() for t in targets if t not in layers)
    faults = [f"{t} is in no layer of {src}/CMakeLists.txt" for t in unplaced]
    faults += upward_links(links, layers) + upward_includes(src, owner, declared, layers)
    for fault in faults:
        print(f"layers: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
