#!/usr/bin/env python3
"""Checks that the DLL's export table, the module definition and the public
header name the same functions, and that every export is undecorated.
Usage: check_exports.py KOVA2001.DLL. Ends with 'N passed, N failed'."""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent


def exported(dll):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", dll], capture_output=True,
                          text=True, check=True).stdout
    table = dump[dump.index("[Ordinal/Name Pointer] Table"):]
    return set(re.findall(r"^\s+\[\s*\d+\]\s+(\S+)$", table, re.M))


def defined():
    names = set()
    for line in (ROOT / "src/exports/kova.def").read_text().splitlines():
        line = line.strip()
        if line and not line.startswith((";", "LIBRARY", "EXPORTS")):
            names.add(line.split("@")[0])
    return names


def declared():
    header = (ROOT / "include/kova.h").read_text()
    return set(re.findall(r"KOVA_API\s*\**\s*([A-Za-z_]\w*)\s*\(", header))


def main():
    table, module, header = exported(sys.argv[1]), defined(), declared()
    problems = []
    for name, a, b in (("exported but not in kova.def", table, module),
                       ("in kova.def but not exported", module, table),
                       ("declared in kova.h but not exported", header, table),
                       ("exported but not declared in kova.h", table, header)):
        if a - b:
            problems.append(f"{name}: {', '.join(sorted(a - b))}")
    decorated = sorted(n for n in table if "@" in n or n.startswith("_"))
    if decorated:
        problems.append("decorated export names: " + ", ".join(decorated))
    for p in problems:
        print("FAILED exports:", p)
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")


if __name__ == "__main__":
    main()
