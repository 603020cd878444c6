"""GIF checks: frames composed by ImageMagick, gifsicle's verdict, netpbm's
reader, and a strict walk of the LZW codes of the first image."""
import subprocess

from common import decode_magick, decode_pil, run_pil
from netpbm import parse_ppm

def decode_magick_frames(path):
    """Every frame of an animation, composed on its screen, one after another."""
    size = subprocess.run(["identify", "-format", "%W %H\n", str(path)],
                          capture_output=True, text=True, check=True).stdout.split("\n")[0]
    width, height = (int(v) for v in size.split())
    raw = subprocess.run(["convert", str(path), "-coalesce", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    return width, height, raw


def decode_gifsicle(path):
    # gifsicle rejects damaged LZW data and complains about it; it must be
    # silent about our files. ImageMagick then gives the pixels.
    run = subprocess.run(["gifsicle", "--info", str(path)], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr.strip():
        raise ValueError("gifsicle: " + (run.stderr.strip() or "failed"))
    return decode_magick(path)


def decode_giftopnm(path):
    # giftopnm warns on stderr about damaged or left-over data: a failure here.
    run = subprocess.run(["giftopnm", str(path)], capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        raise ValueError("giftopnm: " + (run.stderr.decode().strip() or "failed"))
    return parse_ppm(run.stdout)


def check_gif_codes(data):
    """Walks a GIF's first image and decodes its LZW codes strictly: the code
    width must follow the table as a reader grows it, no code may be beyond
    the table, and the end code must come right after the last pixel, at the
    width the last code had (a reader that widens on that code reads zero
    padding bits above it), followed by nothing but padding bits."""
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
    last_width = width_bits
    lengths = {}
    while True:
        # Once every pixel is there, only the end code may follow, at the
        # width of the code before it.
        read_width = last_width if pixels == width * height else width_bits
        if pos + read_width > total:
            raise ValueError("data end before the end code")
        code = bits >> pos & ((1 << read_width) - 1)
        pos += read_width
        last_width = width_bits
        if pixels == width * height and code != end:
            raise ValueError(f"code {code} after the last pixel, not the end code")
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


def decode_giflib(path):
    # gif2rgb writes one file of RGB triplets; it must not complain.
    out = path.with_name(path.name + ".giflib.rgb")
    run = subprocess.run(["gif2rgb", "-1", "-o", str(out), str(path)], capture_output=True)
    if run.returncode != 0 or run.stderr.strip():
        raise ValueError("gif2rgb: " + (run.stderr.decode().strip() or "failed"))
    raw = out.read_bytes()
    out.unlink()
    return raw


def decode_gif_peers(path):
    """The strict walk of the codes, then giflib, Pillow and ImageMagick,
    which must all give the same pixels."""
    check_gif_codes(path.read_bytes())
    width, height, raw = decode_magick(path)
    if decode_pil(path) != (width, height, raw):
        raise ValueError("Pillow reads other pixels than ImageMagick")
    if decode_giflib(path) != raw:
        raise ValueError("giflib reads other pixels than ImageMagick")
    return width, height, raw


# The colour indices of the first image as Pillow reads them, each as a grey
# pixel (i, i, i): for checks of which entry a pixel names, not its colour.
PIL_INDICES = ("import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
               "assert im.mode == 'P', im.mode; "
               "sys.stdout.buffer.write(b'%d %d\\n' % im.size + bytes(v for i in im.tobytes() for v in (i, i, i)))")


def decode_gif_indices(path):
    return run_pil(PIL_INDICES, path)


DECODERS = {"gif-strict": decode_gif_strict, "gif-peers": decode_gif_peers,
            "gif-indices": decode_gif_indices, "magick-frames": decode_magick_frames,
            "gifsicle": decode_gifsicle, "giftopnm": decode_giftopnm}
