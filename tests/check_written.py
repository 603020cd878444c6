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


def decode_ppm(data):
    """Width, height and RGB bytes of a binary PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def decode_ghostscript(path):
    """An EPS rendered by Ghostscript at two device pixels per point, cropped
    to its bounding box: one pixel per image pixel for our EPS files."""
    ppm = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r144",
                          "-sDEVICE=ppmraw", "-sOutputFile=-", str(path)],
                         capture_output=True, check=True).stdout
    return decode_ppm(ppm)


def decode_eps_preview(path):
    """The TIFF preview of a DOS binary EPS, decoded by libtiff's tools."""
    import struct
    import tempfile
    data = pathlib.Path(path).read_bytes()
    magic, _, _, _, _, offset, length = struct.unpack("<7I", data[:28])
    if magic != 0xC6D3D0C5 or offset == 0 or length == 0:
        raise ValueError("no preview")
    with tempfile.TemporaryDirectory() as tmp:
        tif = pathlib.Path(tmp) / "preview.tif"
        tif.write_bytes(data[offset:offset + length])
        info = subprocess.run(["tiffinfo", str(tif)], capture_output=True, text=True, check=True)
        if "PackBits" not in info.stdout:
            raise ValueError("preview is not PackBits")
        ppm = pathlib.Path(tmp) / "preview.ppm"
        subprocess.run(["tifftopnm", "-quiet", "-byrow", str(tif)], stdout=ppm.open("wb"),
                       check=True)
        raw = subprocess.run(["convert", str(ppm), "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        size = subprocess.run(["identify", "-format", "%w %h", str(ppm)],
                              capture_output=True, text=True, check=True).stdout.split()
        return int(size[0]), int(size[1]), raw


DECODERS = {"magick": decode_magick, "ghostscript": decode_ghostscript,
            "eps-preview": decode_eps_preview}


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
