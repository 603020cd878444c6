"""Decoders every family uses: ImageMagick and Pillow."""
import subprocess


def decode_magick(path):
    size = subprocess.run(["identify", "-format", "%w %h\n", str(path)],
                          capture_output=True, text=True, check=True).stdout.split("\n")[0]
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", str(path) + "[0]", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


# Pillow belongs to the system's own interpreter.
PIL_DUMP = ("import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
            "rgb = im.convert('RGB'); sys.stdout.buffer.write(b'%d %d\\n' % rgb.size + rgb.tobytes())")


def run_pil(script, path):
    """Runs a Pillow script that prints 'width height' and a line feed, then
    raw bytes; returns (width, height, bytes)."""
    out = subprocess.run(["/usr/bin/python3", "-c", script, str(path)],
                         capture_output=True, check=True).stdout
    size, raw = out.split(b"\n", 1)
    width, height = (int(v) for v in size.split())
    return width, height, raw


def decode_pil(path):
    return run_pil(PIL_DUMP, path)


DECODERS = {"magick": decode_magick, "pil": decode_pil}
