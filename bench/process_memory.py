"""PSS of a program's process tree, per process and per kind of memory.

A process is named by its role: "ui" (the program itself), "web main" (the
largest web process, the one of the store window), "web" (the other web
processes), "network", or its own command name. Its PSS is split by the
kind of mapping in /proc/PID/smaps:
  - anon: private memory (malloc and the engine's own heaps, the script
    heap, stacks): what a leak or a cache grows;
  - libs: shared libraries, whose PSS moves with how many other processes
    on the machine map the same library, whatever the program does;
  - files: other mapped files (fonts, caches, the program image's data);
  - shm: shared-memory buffers between the processes (painted frames).
"""

import os

from desktop import child_processes

KINDS = ("anon", "libs", "files", "shm")


def tree_of(pid):
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(child for child, _ in child_processes(current))
    return found


def kind_of(path):
    if path == "" or path.startswith("[heap]") or path.startswith("[anon") or path.startswith("[stack"):
        return "anon"
    if path.startswith("/memfd:") or path.startswith("/dev/shm"):
        return "shm"
    if path.startswith("["):
        return None  # vdso and the like
    if ".so" in os.path.basename(path):
        return "libs"
    return "files"


def kinds_of(pid):
    """{kind: PSS in KiB} of one process, or None once it has gone."""
    totals = dict.fromkeys(KINDS, 0)
    kind = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                first, _, rest = line.partition(" ")
                if first.endswith(":"):
                    if first == "Pss:" and kind is not None:
                        totals[kind] += int(rest.split()[0])
                    continue
                fields = rest.split(None, 4)
                kind = kind_of(fields[4].strip() if len(fields) > 4 else "")
    except OSError:
        return None
    return totals


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def snapshot(root):
    """{role: {kind: KiB}} of the tree under `root`; roles of the same name add up."""
    web, out = [], {}
    for pid in tree_of(root):
        kinds = kinds_of(pid)
        if kinds is None:
            continue
        command = command_of(pid)
        if pid == root:
            role = "ui"
        elif command.startswith("WebKitWebProces"):
            web.append(kinds)
            continue
        elif command.startswith("WebKitNetworkPr"):
            role = "network"
        else:
            role = command
        add(out.setdefault(role, dict.fromkeys(KINDS, 0)), kinds)
    web.sort(key=lambda kinds: -sum(kinds.values()))
    for index, kinds in enumerate(web):
        add(out.setdefault("web main" if index == 0 else "web", dict.fromkeys(KINDS, 0)), kinds)
    return out


def add(into, kinds):
    for kind, kib in kinds.items():
        into[kind] += kib


def total(snap):
    return sum(sum(kinds.values()) for kinds in snap.values())


def without_libs(snap):
    """PSS without shared libraries: a library's PSS moves with how many
    other processes on the machine map it, whatever the program does."""
    return sum(kinds["anon"] + kinds["files"] + kinds["shm"] for kinds in snap.values())


def breakdown(first, last):
    """Lines of a table: each role's PSS and kinds, first -> last, in MiB."""
    lines = [f"    {'process':10s} {'PSS first':>9s} {'last':>7s} {'change':>7s}   by kind, first->last (MiB)"]
    for role in sorted(set(first) | set(last), key=lambda r: -sum(last.get(r, first.get(r, {})).values())):
        a = first.get(role, dict.fromkeys(KINDS, 0))
        b = last.get(role, dict.fromkeys(KINDS, 0))
        before, after = sum(a.values()) / 1024, sum(b.values()) / 1024
        kinds = "  ".join(f"{kind} {a[kind] / 1024:.0f}->{b[kind] / 1024:.0f}" for kind in KINDS)
        lines.append(f"    {role:10s} {before:9.1f} {after:7.1f} {after - before:+7.1f}   {kinds}")
    for what, kinds in (("private (anon) memory", ("anon",)), ("PSS without shared libraries", ("anon", "files", "shm"))):
        a = sum(sum(k[kind] for kind in kinds) for k in first.values()) / 1024
        b = sum(sum(k[kind] for kind in kinds) for k in last.values()) / 1024
        lines.append(f"    {what} of the tree: {a:.1f} -> {b:.1f} MiB  growth {(b - a) / a * 100:+.1f} %")
    return lines
