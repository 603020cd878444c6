#!/usr/bin/env python3
"""Checks the image files that the tests wrote, with independent tools.

A test that writes `name.ext` and wants it checked leaves `name.ext.expect`
beside it: lines `key=value` with `width`, `height` and `pixels` (a file of
raw 8-bit RGB, top row first), and optionally `tool` (default `magick`;
`tiff` has libtiff's own tools decode page `page`, default 0), and `file`
when the file checked is not the expectation's name without `.expect`.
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


def read_plain_tiff(path):
    """Width, height and the strips of an uncompressed, contiguous TIFF."""
    import struct
    data = path.read_bytes()
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        tag, typ, n, value = struct.unpack(order + "HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}.get(typ, 1)
        if n * size <= 4:
            raw = data[ifd + 10 + 12 * i:ifd + 10 + 12 * i + n * size]
        else:
            raw = data[value:value + n * size]
        tags[tag] = list(struct.unpack(order + ("H" if size == 2 else "I" if size == 4 else "B") * n, raw))
    strips = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    return tags[256][0], tags[257][0], strips


def decode_libtiff(path, page="0"):
    """libtiff decodes page `page` (tiffcp), then makes it RGBA (tiff2rgba)."""
    import tempfile
    with tempfile.TemporaryDirectory() as tmp:
        one, rgba = pathlib.Path(tmp, "page.tif"), pathlib.Path(tmp, "rgba.tif")
        for command in (["tiffcp", "-c", "none", f"{path},{page}", str(one)],
                        ["tiff2rgba", "-c", "none", str(one), str(rgba)]):
            run = subprocess.run(command, capture_output=True, text=True)
            if run.returncode != 0 or "rror" in run.stderr:
                raise RuntimeError(" ".join(command) + ": " + run.stderr.strip())
        width, height, strips = read_plain_tiff(rgba)
    rgb = bytes(b for i, b in enumerate(strips[:width * height * 4]) if i % 4 != 3)
    return width, height, rgb


DECODERS = {"magick": decode_magick, "tiff": decode_libtiff}


def check(expect):
    fields = dict(line.split("=", 1) for line in expect.read_text().splitlines() if "=" in line)
    # `file` names the target when one file has several expectations (pages).
    target = expect.parent / fields["file"] if "file" in fields else expect.with_suffix("")
    tool = fields.get("tool", "magick")
    if tool == "tiff":
        width, height, raw = decode_libtiff(target, fields.get("page", "0"))
    else:
        width, height, raw = DECODERS[tool](target)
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
