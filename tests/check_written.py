#!/usr/bin/env python3
"""Checks the image files that the tests wrote, with independent tools.

A test that writes `name.ext` and wants it checked leaves `name.ext.expect`
beside it: lines `key=value` with `width`, `height` and `pixels` (a file of
raw 8-bit RGB, top row first), and optionally `tool` (default `magick`).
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


def parse_ppm(data):
    """Width, height and RGB bytes of a binary 8-bit PPM."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


NETPBM_READERS = {".pcx": "pcxtoppm", ".tga": "tgatoppm"}


def decode_netpbm(path):
    ppm = subprocess.run([NETPBM_READERS[path.suffix.lower()], str(path)],
                         capture_output=True, check=True).stdout
    return parse_ppm(ppm)


# Pillow belongs to the system's own interpreter.
PIL_DUMP = ("import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
            "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())")


def decode_pil(path):
    out = subprocess.run(["/usr/bin/python3", "-c", PIL_DUMP, str(path)],
                         capture_output=True, check=True).stdout
    size, raw = out.split(b"\n", 1)
    width, height = (int(v) for v in size.split())
    return width, height, raw


DECODERS = {"magick": decode_magick, "netpbm": decode_netpbm, "pil": decode_pil}


def check(expect):
    fields = dict(line.split("=", 1) for line in expect.read_text().splitlines() if "=" in line)
    target = expect.with_suffix("")
    decode = DECODERS[fields.get("tool", "magick")]
    width, height, raw = decode(target)
    want = (expect.parent / fields["pixels"]).read_bytes()
    if (width, height) != (int(fields["width"]), int(fields["height"])):
        return f"size {width}x{height}, expected {fields['width']}x{fields['height']}"
    if raw != want:
        diff = next(i for i in range(min(len(raw), len(want))) if raw[i] != want[i]) \
            if len(raw) == len(want) else -1
        return f"pixels differ (first at byte {diff}, {len(raw)} vs {len(want)} bytes)"
    return None


def main():
    folder = pathlib.Path(sys.argv[1])
    passed = failed = 0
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
