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


def decode_eps_preview(path):
    """The PackBits TIFF preview of a DOS binary EPS."""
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
        ppm = subprocess.run(["tifftopnm", "-quiet", str(tif)], capture_output=True,
                             check=True).stdout
        width, height, raw = decode_ppm(ppm)
        if ppm[:2] in (b"P4", b"P5", b"P1", b"P2"):
            # Grey or bilevel: widen through ImageMagick to RGB.
            raw = subprocess.run(["convert", "-", "-depth", "8", "rgb:-"], input=ppm,
                                 capture_output=True, check=True).stdout
        return width, height, raw


DECODERS = {"ghostscript": decode_ghostscript, "eps-preview": decode_eps_preview}
