#!/usr/bin/env python3
"""Checks the image files that the tests wrote, with independent tools.

A test that writes `name.ext` and wants it checked leaves `name.ext.expect`
beside it: lines `key=value` with `width`, `height` and `pixels` (a file of
raw 8-bit RGB, top row first), and optionally `tool` (default `magick`) and
`tolerance` (the largest difference allowed in a sample, for lossy formats).
Each file is decoded by the tool and compared pixel for pixel. Ends with the
line 'N passed, N failed'.
"""
import pathlib
import subprocess
import sys


def decode_magick(path):
    size = subprocess.run(["identify", "-format", "%w %h\n", str(path)],
                          capture_output=True, text=True, check=True).stdout.split("\n")[0]
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", str(path) + "[0]", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


def decode_djpeg(path):
    ppm = subprocess.run(["djpeg", "-ppm", str(path)], capture_output=True, check=True).stdout
    fields, i = [], 0
    while len(fields) < 4:
        while ppm[i:i + 1].isspace():
            i += 1
        j = i
        while not ppm[j:j + 1].isspace():
            j += 1
        fields.append(ppm[i:j])
        i = j
    pixels = ppm[i + 1:]
    if fields[0] == b"P5":
        pixels = bytes(v for g in pixels for v in (g, g, g))
    return int(fields[1]), int(fields[2]), pixels


DECODERS = {"magick": decode_magick, "djpeg": decode_djpeg}


def check(expect):
    fields = dict(line.split("=", 1) for line in expect.read_text().splitlines() if "=" in line)
    target = expect.with_suffix("")
    decode = DECODERS[fields.get("tool", "magick")]
    width, height, raw = decode(target)
    want = (expect.parent / fields["pixels"]).read_bytes()
    if (width, height) != (int(fields["width"]), int(fields["height"])):
        return f"size {width}x{height}, expected {fields['width']}x{fields['height']}"
    tolerance = int(fields.get("tolerance", "0"))  # for lossy formats
    if tolerance and len(raw) == len(want):
        worst = max(abs(a - b) for a, b in zip(raw, want))
        return f"pixels differ by up to {worst}" if worst > tolerance else None
    if raw != want:
        diff = next(i for i in range(min(len(raw), len(want))) if raw[i] != want[i]) \
            if len(raw) == len(want) else -1
        return f"pixels differ (first at byte {diff}, {len(raw)} vs {len(want)} bytes)"
    return None


def check_zlib(expect):
    """`name.zexpect` holds the bytes that `name` must inflate to, after its
    header (everything before the zlib stream's first byte 0x78)."""
    import zlib
    data = expect.with_suffix("").read_bytes()
    start = data.index(b"\x78")
    if zlib.decompress(data[start:]) != expect.read_bytes():
        return "inflates to other bytes"
    return None


def main():
    folder = pathlib.Path(sys.argv[1])
    passed = failed = 0
    for expect in sorted(folder.glob("*.zexpect")):
        try:
            problem = check_zlib(expect)
        except Exception as e:
            problem = f"not a zlib stream: {e}"
        if problem:
            failed += 1
            print(f"FAILED {expect.with_suffix('').name}: {problem}")
        else:
            passed += 1
    for expect in sorted(folder.glob("*.expect")):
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
