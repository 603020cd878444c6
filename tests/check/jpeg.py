"""JPEG files as djpeg decodes them."""
import subprocess


def decode_djpeg(path):
    ppm = subprocess.run(["djpeg", "-ppm", str(path)], capture_output=True, check=True).stdout
    fields, i = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while ppm[i:i + 1].isspace():
            i += 1
        j = i
        while not ppm[j:j + 1].isspace():
            j += 1
        fields.append(ppm[i:j])
        i = j
    pixels = ppm[i + 1:]
    if fields[0] == b"P5":  # grey: the same level in red, green and blue
        pixels = bytes(v for g in pixels for v in (g, g, g))
    return int(fields[1]), int(fields[2]), pixels


DECODERS = {"djpeg": decode_djpeg}
