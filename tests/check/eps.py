"""EPS files: rendered by Ghostscript, and their TIFF previews read by
libtiff's tools."""
import pathlib
import struct
import subprocess
import tempfile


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
    """An EPS rendered at two device pixels per point, cropped to its
    bounding box: one pixel per image pixel for our EPS files."""
    ppm = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-r144",
                          "-sDEVICE=ppmraw", "-sOutputFile=-", str(path)],
                         capture_output=True, check=True).stdout
    return decode_ppm(ppm)


def decode_eps_preview(path, bits=None):
    """The PackBits TIFF preview of a DOS binary EPS; with `bits`, stored
    at that many bits a pixel."""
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
        if bits is not None:
            fields = dict(part.strip().split(": ", 1) for line in info.stdout.splitlines()
                          for part in line.split("  ") if ": " in part)
            stored = int(fields.get("Bits/Sample", "1")) * int(fields.get("Samples/Pixel", "1"))
            if stored != bits:
                raise ValueError(f"preview stored at {stored} bits, {bits} expected")
        ppm = subprocess.run(["tifftopnm", "-quiet", str(tif)], capture_output=True,
                             check=True).stdout
        width, height, raw = decode_ppm(ppm)
        if ppm[:2] in (b"P4", b"P5", b"P1", b"P2"):
            # Grey or bilevel: widen through ImageMagick to RGB.
            raw = subprocess.run(["convert", "-", "-depth", "8", "rgb:-"], input=ppm,
                                 capture_output=True, check=True).stdout
        return width, height, raw


DECODERS = {"ghostscript": decode_ghostscript, "eps-preview": decode_eps_preview}
for _bits in (1, 4, 8, 24):
    DECODERS[f"eps-preview-{_bits}"] = lambda path, b=_bits: decode_eps_preview(path, b)


def check_lzw_codes(data):
    """Decodes the LZW data of one of our EPS files strictly, as the
    LZWDecode filter reads them (early change 1): every code within the
    table and at the width the filter expects, the end code right after the
    last byte of the picture at its own expected width, then only padding
    and, right after it, the next line of the document."""
    text = data.decode("latin-1")
    width = int(text.split("/ConvEpsX", 1)[1].split()[0])
    height = int(text.split("/ConvEpsY", 1)[1].split()[0])
    if "/DeviceRGB setcolorspace" in text and "/Indexed" not in text:
        row = 3 * width
    elif "/BitsPerComponent 1" in text:
        row = (width + 7) // 8
    elif "/BitsPerComponent 4" in text:
        row = (width + 1) // 2
    else:
        row = width
    start = text.index(">>\r\nimage\r\n") + len(">>\r\nimage\r\n")
    bits = int.from_bytes(data[start:], "big")
    total = (len(data) - start) * 8
    pos, size, clear, end = 0, 9, 256, 257
    free, prev, produced = 258, None, 0
    lengths = {}
    while True:
        if pos + size > total:
            raise ValueError("data end before the end code")
        code = bits >> (total - pos - size) & ((1 << size) - 1)
        pos += size
        if code == clear:
            size, free, prev = 9, 258, None
            continue
        if code == end:
            break
        if code > free or (prev is None and code > 255):
            raise ValueError(f"code {code} beyond the table ({free})")
        length = (lambda c: 1 if c < 256 else lengths[c])
        produced += length(prev) + 1 if code == free else length(code)
        if prev is not None:
            lengths[free] = length(prev) + 1
            free += 1
            if free + 1 >= 1 << size and size < 12:
                size += 1
        prev = code
    if produced != row * height:
        raise ValueError(f"{produced} bytes before the end code, {row * height} expected")
    pad = (8 - pos % 8) % 8
    if bits >> (total - pos - pad) & ((1 << pad) - 1):
        raise ValueError("padding bits after the end code are not 0")
    # No line break of its own: the document goes on right after the data.
    if not data[start + (pos + pad) // 8:].startswith(b"ConvEpsObj restore\r\n"):
        raise ValueError("the data are not followed directly by the next line")


def decode_eps_lzw_strict(path):
    check_lzw_codes(pathlib.Path(path).read_bytes())
    return decode_ghostscript(path)


DECODERS["eps-lzw-strict"] = decode_eps_lzw_strict
