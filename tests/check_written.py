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


def decode_magick_frames(path):
    """Every frame of an animation, composed on its screen, one after another."""
    size = subprocess.run(["identify", "-format", "%W %H\n", str(path)],
                          capture_output=True, text=True, check=True).stdout.split("\n")[0]
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", str(path), "-coalesce", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


PIL_SCRIPT = """
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
rgb = im.convert("RGB")
sys.stdout.write("%d %d\\n" % rgb.size)
sys.stdout.flush()
sys.stdout.buffer.write(rgb.tobytes())
"""


def decode_pil(path):
    # Debian's Python carries Pillow.
    out = subprocess.run(["/usr/bin/python3", "-c", PIL_SCRIPT, str(path)],
                         capture_output=True, check=True).stdout
    line, raw = out.split(b"\n", 1)
    width, height = (int(v) for v in line.split())
    return width, height, raw


def decode_gifsicle(path):
    # gifsicle rejects damaged LZW data and complains about it; it must be
    # silent about our files. ImageMagick then gives the pixels.
    run = subprocess.run(["gifsicle", "--info", str(path)], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr.strip():
        raise ValueError("gifsicle: " + (run.stderr.strip() or "failed"))
    return decode_magick(path)


def check_gif_codes(data):
    """Walks a GIF's first image and decodes its LZW codes strictly: the code
    width must follow the table as a reader grows it, no code may be beyond
    the table, and the end code must come, at the width a reader expects,
    right after the last pixel, followed by nothing but padding bits."""
    if data[:3] != b"GIF":
        raise ValueError("no GIF signature")
    at = 13 + (3 * (2 << (data[10] & 7)) if data[10] & 0x80 else 0)
    while data[at] == 0x21:
        at += 2
        while data[at]:
            at += data[at] + 1
        at += 1
    if data[at] != 0x2C:
        raise ValueError("no image descriptor")
    width = data[at + 5] | data[at + 6] << 8
    height = data[at + 7] | data[at + 8] << 8
    flags = data[at + 9]
    at += 10 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    size = data[at]
    at += 1
    codes = bytearray()
    while data[at]:
        codes += data[at + 1:at + 1 + data[at]]
        at += data[at] + 1
    bits = int.from_bytes(codes, "little")
    total = len(codes) * 8
    pos = 0
    clear, end = 1 << size, (1 << size) + 1
    width_bits, free, prev, pixels = size + 1, clear + 2, None, 0
    lengths = {}
    while True:
        if pos + width_bits > total:
            raise ValueError("data end before the end code")
        code = bits >> pos & ((1 << width_bits) - 1)
        pos += width_bits
        if code == clear:
            width_bits, free, prev = size + 1, clear + 2, None
            continue
        if code == end:
            break
        if code > free or (prev is None and code >= clear):
            raise ValueError(f"code {code} beyond the table ({free})")
        def length_of(c):
            return 1 if c < clear else lengths[c]
        length = length_of(prev) + 1 if code == free else length_of(code)
        if prev is not None and free < 4096:
            lengths[free] = length_of(prev) + 1
            free += 1
            if free == 1 << width_bits and width_bits < 12:
                width_bits += 1
        pixels += length
        prev = code
    if pixels != width * height:
        raise ValueError(f"{pixels} pixels before the end code, {width * height} expected")
    if total - pos >= 8 or bits >> pos:
        raise ValueError("data after the end code")


def decode_gif_strict(path):
    check_gif_codes(path.read_bytes())
    return decode_magick(path)


DECODERS = {"gif-strict": decode_gif_strict, "magick": decode_magick, "magick-frames": decode_magick_frames, "pil": decode_pil,
            "gifsicle": decode_gifsicle}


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
