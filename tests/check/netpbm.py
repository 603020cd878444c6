"""netpbm's readers for PCX and TGA."""
import subprocess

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


DECODERS = {"netpbm": decode_netpbm}
