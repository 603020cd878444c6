#!/usr/bin/env python3
"""Checks the files that the tests wrote, with independent tools.

A test that writes `name.ext` and wants it checked leaves `name.ext.expect`
beside it: lines `key=value` with `width`, `height` and `pixels` (a file of
raw 8-bit RGB, top row first), and optionally `tool` (default `magick`) and
`tolerance` (the largest difference allowed in a sample, for lossy formats).
Each file is decoded by the tool and compared pixel for pixel.
`name.zexpect` holds the bytes that the zlib stream in `name` must inflate to.
Ends with the line 'N passed, N failed'.

The decoders live in tests/check/*.py, one module per family: each defines
DECODERS, a dict from tool name to a function path -> (width, height, rgb).
"""
import importlib
import pathlib
import sys
import zlib

CHECKS = pathlib.Path(__file__).parent / "check"
sys.path.insert(0, str(CHECKS))


def load_decoders():
    decoders = {}
    for module in sorted(CHECKS.glob("*.py")):
        decoders.update(importlib.import_module(module.stem).DECODERS)
    return decoders


def check_pixels(expect, decoders):
    fields = dict(line.split("=", 1) for line in expect.read_text().splitlines() if "=" in line)
    target = expect.with_suffix("")
    width, height, raw = decoders[fields.get("tool", "magick")](target)
    want = (expect.parent / fields["pixels"]).read_bytes()
    if (width, height) != (int(fields["width"]), int(fields["height"])):
        return f"size {width}x{height}, expected {fields['width']}x{fields['height']}"
    tolerance = int(fields.get("tolerance", "0"))
    if tolerance and len(raw) == len(want):
        worst = max(abs(a - b) for a, b in zip(raw, want))
        return f"pixels differ by up to {worst}" if worst > tolerance else None
    if raw != want:
        diff = next(i for i in range(min(len(raw), len(want))) if raw[i] != want[i]) \
            if len(raw) == len(want) else -1
        return f"pixels differ (first at byte {diff}, {len(raw)} vs {len(want)} bytes)"
    return None


def check_zlib(expect):
    data = expect.with_suffix("").read_bytes()
    start = data.index(b"\x78")
    if zlib.decompress(data[start:]) != expect.read_bytes():
        return "inflates to other bytes"
    return None


def main():
    folder = pathlib.Path(sys.argv[1])
    decoders = load_decoders()
    passed = failed = 0
    work = [(e, check_zlib) for e in sorted(folder.glob("*.zexpect"))]
    work += [(e, lambda e: check_pixels(e, decoders)) for e in sorted(folder.glob("*.expect"))]
    for expect, check in work:
        try:
            problem = check(expect)
        except Exception as e:  # a tool that cannot read the file is a failure
            problem = f"not readable: {e}"
        if problem:
            failed += 1
            print(f"FAILED {expect.with_suffix('').name}: {problem}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")


if __name__ == "__main__":
    main()
