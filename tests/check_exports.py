#!/usr/bin/env python3
"""Checks that the DLL's export table, the module definition and the public
header name the same functions, and that every export is undecorated; and
that the header names every result code of the string table that a function
returns, each with the text the table holds for it.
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


# The string table's ids that no function returns: the PNG library's
# messages (reported as one code) and the TIFF and TWAIN texts.
NOT_RETURNED = set(range(20104, 20140)) | set(range(20142, 20185))


def string_table():
    rc = (ROOT / "src/exports/strings.rc").read_text()
    return {int(i): t for i, t in re.findall(r'^\s*(\d+),\s*"(.*)"\s*$', rc, re.M)}


def code_problems():
    """The header's codes against the string table: a name's text (in a
    comment on its line or on the line before) must be the table's, and
    '(no text)' must mean that the table has none."""
    table = string_table()
    header = (ROOT / "include/kova.h").read_text().splitlines()
    problems, named = [], set()
    for n, line in enumerate(header):
        m = re.match(r"#define (KOVA_[EW]_\w+) (\d+)\s*(?:/\*\s*(.*?)\s*\*/)?\s*$", line)
        if not m:
            continue
        name, code, said = m.group(1), int(m.group(2)), m.group(3)
        if said is None:
            before = re.match(r"/\*\s*(\".*\")\s*\*/$", header[n - 1].strip())
            said = before.group(1) if before else None
        named.add(code)
        if said is None or not (said.startswith('"') or said == "(no text)"):
            continue
        text = said[1:-1] if said.startswith('"') else None
        if text != table.get(code):
            problems.append(f"{name} says {said}, the table {table.get(code)!r}")
    unnamed = sorted(set(table) - named - NOT_RETURNED - set(range(20236, 20246)))
    if unnamed:
        problems.append("codes without a name in kova.h: " + ", ".join(map(str, unnamed)))
    return problems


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
    codes = code_problems()
    for p in codes:
        print("FAILED result codes:", p)
    failed = bool(problems) + bool(codes)
    print(f"{2 - failed} passed, {failed} failed")


if __name__ == "__main__":
    main()
