"""TIFF checks: libtiff's own tools decode the page (tiffcp to an
uncompressed copy, tiff2rgba to plain RGBA) and complain of nothing.
The expectation `name.tif.pageN.expect` checks page N of `name.tif`."""
import pathlib
import re
import struct
import subprocess
import tempfile


def read_plain_tiff(path):
    """Width, height and the strip bytes of an uncompressed, contiguous TIFF."""
    data = path.read_bytes()
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        entry = data[ifd + 2 + 12 * i:ifd + 14 + 12 * i]
        tag, typ, n, value = struct.unpack(order + "HHII", entry)
        size = {3: 2, 4: 4}.get(typ, 1)
        raw = entry[8:8 + n * size] if n * size <= 4 else data[value:value + n * size]
        letter = {2: "H", 4: "I"}.get(size, "B")
        tags[tag] = list(struct.unpack(order + letter * n, raw))
    strips = b"".join(data[o:o + c] for o, c in zip(tags[273], tags[279]))
    return tags[256][0], tags[257][0], strips


def decode_libtiff(path):
    page = "0"
    match = re.fullmatch(r"(.*)\.page(\d+)", path.name)
    if match and not path.exists():
        path, page = path.with_name(match.group(1)), match.group(2)
    with tempfile.TemporaryDirectory() as tmp:
        one, rgba = pathlib.Path(tmp, "page.tif"), pathlib.Path(tmp, "rgba.tif")
        for command in (["tiffcp", "-c", "none", f"{path},{page}", str(one)],
                        ["tiff2rgba", "-c", "none", str(one), str(rgba)]):
            run = subprocess.run(command, capture_output=True, text=True)
            if run.returncode != 0 or "rror" in run.stderr:
                raise ValueError(" ".join(command) + ": " + run.stderr.strip())
        width, height, strips = read_plain_tiff(rgba)
    rgba = strips[:width * height * 4]
    rgb = bytearray(len(rgba) // 4 * 3)
    for c in range(3):
        rgb[c::3] = rgba[c::4]
    return width, height, bytes(rgb)


DECODERS = {"tiff": decode_libtiff}
