#!/usr/bin/python3
"""Our JPEG decoding against djpeg's on a fresh corpus, clean and damaged.

The corpus is made anew each run (from SEED): cjpeg and ImageMagick encode synthetic pictures with every
sampling, mode, quality and restart interval they offer, and a small bit-stream writer here writes
baseline files with Huffman codes up to 16 bits long and restart markers, which no encoder's default
tables give. Each file is then damaged several ways (bits flipped, cut short, 0xFF sequences put in,
bytes dropped or overwritten). Every file goes through `velmaro-cli convert` to a bitmap three ways:
-j 1, -j 8 and from standard input; each must accept or refuse as `djpeg -dct float` does, and give its
pixels (grey files through libjpeg's 236-level quantiser, as we decode them). Takes a few minutes.

    fuzz/jpeg_differential.py [--build BUILD] [--seed N] [--pictures N] [--damage N] [--jobs N] [--keep DIR]

Mismatching files are copied to --keep (default: build-fuzz/differential/SEED) with what each side said.
Needs djpeg, cjpeg, /usr/bin/convert and Pillow (scripts/setup.sh bench).
"""
import argparse
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Above this a damaged header's claim only costs time (and ours refuses past 2^28 pixels by design).
MAX_CLAIMED_PIXELS = 1 << 22
TIMEOUT = 120
CMYK_REFUSAL = "CMYK JPEG files are not supported."


# ---- pictures -------------------------------------------------------------------------------------------

def synthetic_ppm(rng, width, height):
    """Gradients, noise and hard edges: every stage of a codec has something to do."""
    kind = rng.randrange(3)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            noise = rng.randrange(-24, 25) if kind != 2 else 0
            edge = (x // 7 + y // 5) % 3 == 0
            r = x * 255 // max(1, width - 1) + noise
            g = y * 255 // max(1, height - 1) - noise
            b = 255 if edge else (x + y) * 3 + noise
            if kind == 1:
                r = g = b = (r + g) // 2
            pixels += bytes(max(0, min(255, v)) for v in (r, g, b))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels)


def noise_ppm(rng, width, height):
    """A cheap large picture (bands start at 2^20 pixels): smooth rows with a little noise."""
    row = bytes(rng.randrange(256) for _ in range(width * 3))
    rows = [row[(y * 3) % len(row):] + row[:(y * 3) % len(row)] for y in range(height)]
    return b"P6\n%d %d\n255\n" % (width, height) + b"".join(rows)


CJPEG_OPTIONS = [
    [], ["-sample", "1x1"], ["-sample", "2x1"], ["-sample", "1x2"], ["-sample", "4x1"], ["-sample", "2x2"],
    ["-progressive"], ["-arithmetic"], ["-optimize"], ["-restart", "1"], ["-restart", "3b"], ["-rgb"],
    ["-grayscale"], ["-grayscale", "-progressive"], ["-baseline"], ["-dct", "int"], ["-smooth", "30"],
    ["-progressive", "-arithmetic"], ["-sample", "1x1", "-optimize", "-restart", "2"],
]
MAGICK_OPTIONS = [
    ["-sampling-factor", "2x2"], ["-sampling-factor", "1x1"], ["-sampling-factor", "2x1"],
    ["-interlace", "Plane"], ["-colorspace", "Gray"], ["-colorspace", "CMYK"],
    ["-define", "jpeg:optimize-coding=false"], ["-define", "jpeg:dct-method=float"],
]


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, **kw)


def encoded_corpus(rng, folder, count):
    files = []
    for i in range(count):
        width, height = rng.choice([(1, 1), (8, 8), (17, 5), (61, 37), (130, 97), (333, 201), (16, 300)])
        ppm = os.path.join(folder, "in.ppm")
        with open(ppm, "wb") as f:
            f.write(synthetic_ppm(rng, width, height))
        quality = str(rng.choice([1, 5, 25, 50, 75, 90, 95, 100]))
        out = os.path.join(folder, "enc-%04d.jpg" % i)
        if rng.random() < 0.7:
            args = ["cjpeg", "-quality", quality] + rng.choice(CJPEG_OPTIONS) + ["-outfile", out, ppm]
        else:
            args = ["/usr/bin/convert", ppm, "-quality", quality] + rng.choice(MAGICK_OPTIONS) + [out]
        if run(args).returncode == 0:
            files.append(out)
    # A few large enough to be decoded in bands.
    for i, (width, height) in enumerate([(1400, 1000), (2000, 1100)]):
        ppm = os.path.join(folder, "big.ppm")
        with open(ppm, "wb") as f:
            f.write(noise_ppm(rng, width, height))
        for j, options in enumerate([[], ["-sample", "1x1", "-quality", "95"], ["-restart", "1"]]):
            out = os.path.join(folder, "big-%d-%d.jpg" % (i, j))
            if run(["cjpeg"] + options + ["-outfile", out, ppm]).returncode == 0:
                files.append(out)
    return files


# ---- a small bit-stream writer --------------------------------------------------------------------------

class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for k in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> k) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)


def table_with_long_codes(rng, symbols):
    """Code lengths 2..15 once each for a shuffled few, 16 bits for the rest: valid, and far from any
    encoder's defaults."""
    symbols = list(symbols)
    rng.shuffle(symbols)
    counts = [0] * 17
    lengths = []
    for length in range(2, 16):
        if len(lengths) < len(symbols):
            counts[length] += 1
            lengths.append(length)
    while len(lengths) < len(symbols):
        counts[16] += 1
        lengths.append(16)
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return counts[1:], symbols, codes


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def written_file(rng):
    components = rng.choice([1, 3])
    sampling = [(1, 1)] if components == 1 else rng.choice([[(1, 1)] * 3, [(2, 2), (1, 1), (1, 1)],
                                                            [(2, 1), (1, 1), (1, 1)]])
    width, height = rng.randrange(1, 90), rng.randrange(1, 70)
    restart = rng.choice([0, 0, 1, 2, 5])
    dc_symbols = list(range(12))
    ac_symbols = [0x00, 0xF0] + [(run << 4) | size for run in range(16) for size in range(1, 11)]
    dc_counts, dc_order, dc_codes = table_with_long_codes(rng, dc_symbols)
    ac_counts, ac_order, ac_codes = table_with_long_codes(rng, ac_symbols)
    quant = bytes(rng.randrange(1, 40) for _ in range(64))

    head = bytearray(b"\xFF\xD8")
    head += segment(0xDB, b"\x00" + quant)
    frame = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        h, v = sampling[c]
        frame += bytes([c + 1, (h << 4) | v, 0])
    head += segment(0xC0, frame)
    head += segment(0xC4, b"\x00" + bytes(dc_counts) + bytes(dc_order))
    head += segment(0xC4, b"\x10" + bytes(ac_counts) + bytes(ac_order))
    if restart:
        head += segment(0xDD, struct.pack(">H", restart))
    scan = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components)) + b"\x00\x3F\x00"
    head += segment(0xDA, scan)

    hmax = max(h for h, _ in sampling)
    vmax = max(v for _, v in sampling)
    mcus = ((width + 8 * hmax - 1) // (8 * hmax)) * ((height + 8 * vmax - 1) // (8 * vmax))
    bits = Bits()
    data = bytearray()
    predictions = [0] * components
    for m in range(mcus):
        if restart and m and m % restart == 0:
            bits.flush()
            data += bits.out + bytes([0xFF, 0xD0 + (m // restart - 1) % 8])
            bits = Bits()
            predictions = [0] * components
        for c in range(components):
            h, v = sampling[c]
            for _ in range(h * v):
                dc = max(-1000, min(1000, predictions[c] + rng.randrange(-60, 61)))
                diff = dc - predictions[c]
                predictions[c] = dc
                size = abs(diff).bit_length()
                bits.put(*dc_codes[size])
                if size:
                    bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
                k = 1
                while k < 64:
                    if rng.random() < 0.15:
                        bits.put(*ac_codes[0x00])  # end of block
                        break
                    run = min(rng.choice([0, 0, 0, 1, 2, 5, 15]), 63 - k)
                    if run == 15 and rng.random() < 0.3 and k + 16 < 64:
                        bits.put(*ac_codes[0xF0])
                        k += 16
                        continue
                    run = min(run, 14)
                    value = rng.choice([1, -1, 2, -3, 7, -12, 40, -200, 511])
                    size = abs(value).bit_length()
                    bits.put(*ac_codes[(run << 4) | size])
                    bits.put(value if value > 0 else value + (1 << size) - 1, size)
                    k += run + 1
    bits.flush()
    data += bits.out
    return bytes(head) + bytes(data) + b"\xFF\xD9"


# ---- damage ---------------------------------------------------------------------------------------------

INSERTS = [b"\xFF\x00", b"\xFF\xFF\x00", b"\xFF\xFF\xFF\x00", b"\xFF\xD0", b"\xFF\xD3", b"\xFF\xD9",
           b"\xFF\xC4", b"\xFF\xDA", b"\xFF\xFF\xE1", b"\xFF", b"\x00\xFF"]


def scan_start(data):
    i = data.find(b"\xFF\xDA")
    return len(data) // 2 if i < 0 or i + 4 > len(data) else min(len(data), i + 2 + (data[i + 2] << 8 | data[i + 3]))


def damaged(rng, data):
    start = scan_start(data)
    body = max(1, len(data) - start)
    at = start + rng.randrange(body)
    kind = rng.randrange(7)
    out = bytearray(data)
    if kind == 0:
        for _ in range(rng.choice([1, 1, 2, 8])):
            i = start + rng.randrange(body)
            if i < len(out):
                out[i] ^= 1 << rng.randrange(8)
        return "flip", bytes(out)
    if kind == 1:
        return "cut", bytes(out[:at])
    if kind == 2:
        for _ in range(rng.choice([1, 1, 3, 20])):
            i = start + rng.randrange(body)
            out[i:i] = rng.choice(INSERTS)
        return "insert", bytes(out)
    if kind == 3:
        del out[at:at + rng.randrange(1, 64)]
        return "drop", bytes(out)
    if kind == 4:
        i = rng.randrange(2, max(3, start))
        if i < len(out):
            out[i] = rng.randrange(256)
        return "header", bytes(out)
    if kind == 5:
        span = out[at:at + rng.randrange(1, 200)]
        out[at:at] = span
        return "repeat", bytes(out)
    # Many fill sequences all over, as the audit's worst files had.
    for i in range(start + rng.randrange(50), len(out) - 2, rng.randrange(300, 3000)):
        out[i:i] = b"\xFF\xFF\x00"
    return "fills", bytes(out)


def claimed_pixels(data):
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            i += 1
            continue
        marker = data[i + 1]
        if marker in (0xFF, 0x01) or 0xD0 <= marker <= 0xD8:
            i += 1 if marker == 0xFF else 2
            continue
        if marker in (0xD9, 0xDA):
            return 0
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return (data[i + 5] << 8 | data[i + 6]) * (data[i + 7] << 8 | data[i + 8])
        i += 2 + (data[i + 2] << 8 | data[i + 3])
    return 0


# ---- comparing ------------------------------------------------------------------------------------------

def rgb_of(image_bytes):
    with Image.open(io.BytesIO(image_bytes)) as image:
        return image.size, image.convert("RGB").tobytes()


def djpeg_answer(path):
    """(accepted, size, pixels) as djpeg decodes the file the way we do."""
    plain = run(["djpeg", "-dct", "float", "-pnm", path])
    if plain.returncode not in (0, 2) or not plain.stdout:
        return False, None, None
    if plain.stdout.startswith(b"P5"):
        plain = run(["djpeg", "-dct", "float", "-colors", "236", "-dither", "fs", "-pnm", path])
        if plain.returncode not in (0, 2) or not plain.stdout:
            return False, None, None
    size, pixels = rgb_of(plain.stdout)
    return True, size, pixels


def our_answer(cli, path, route, folder):
    out = os.path.join(folder, route + ".bmp")
    if os.path.exists(out):
        os.unlink(out)
    if route == "stdin":
        with open(path, "rb") as f:
            r = run([cli, "convert", "-q", "-", "-o", out], stdin=f)
    else:
        r = run([cli, "convert", "-q", "-j", route[1:], path, "-o", out])
    if r.returncode != 0:
        return False, None, None, r.stderr.decode(errors="replace").strip()
    with open(out, "rb") as f:
        size, pixels = rgb_of(f.read())
    return True, size, pixels, ""


def compare(cli, path, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    try:
        accepted, size, pixels = djpeg_answer(path)
        findings, cmyk = [], False
        for route in ("j1", "j8", "stdin"):
            ours, our_size, our_pixels, error = our_answer(cli, path, route, folder)
            if accepted and not ours and CMYK_REFUSAL in error:
                cmyk = True  # ours by design: four-colour files are refused with their own text
            elif ours != accepted:
                findings.append("%s: djpeg %s, ours %s %s" % (route, "accepts" if accepted else "refuses",
                                                             "accepts" if ours else "refuses", error))
            elif ours and (our_size != size or our_pixels != pixels):
                wrong = sum(a != b for a, b in zip(our_pixels, pixels)) if our_size == size else -1
                findings.append("%s: other pixels (%s samples differ)" % (route, wrong))
        return ("cmyk" if cmyk else accepted), findings
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 30))
    parser.add_argument("--pictures", type=int, default=240, help="files encoded by cjpeg and ImageMagick")
    parser.add_argument("--written", type=int, default=120, help="files from our bit-stream writer")
    parser.add_argument("--damage", type=int, default=5, help="damaged copies of each file")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--keep", default=None)
    args = parser.parse_args()
    cli = os.path.join(args.build, "cli", "velmaro-cli")
    if not os.access(cli, os.X_OK):
        sys.exit("no %s: build the project first" % cli)
    keep = args.keep or os.path.join(ROOT, "build-fuzz", "differential", str(args.seed))
    rng = random.Random(args.seed)
    print("seed %d" % args.seed, flush=True)

    with tempfile.TemporaryDirectory() as scratch:
        corpus = os.path.join(scratch, "corpus")
        os.mkdir(corpus)
        clean = encoded_corpus(rng, corpus, args.pictures)
        for i in range(args.written):
            path = os.path.join(corpus, "bits-%04d.jpg" % i)
            with open(path, "wb") as f:
                f.write(written_file(rng))
            clean.append(path)
        cases, skipped = [], 0
        for path in clean:
            cases.append(("clean", path))
            with open(path, "rb") as f:
                data = f.read()
            for k in range(args.damage):
                kind, bytes_ = damaged(rng, data)
                if claimed_pixels(bytes_) > max(MAX_CLAIMED_PIXELS, claimed_pixels(data)):
                    skipped += 1
                    continue
                damaged_path = "%s.%s-%d.jpg" % (path[:-4], kind, k)
                with open(damaged_path, "wb") as f:
                    f.write(bytes_)
                cases.append((kind, damaged_path))
        print("corpus: %d clean files (%d from the bit-stream writer), %d damaged, %d damaged headers "
              "skipped for claiming over %d pixels" % (len(clean), args.written, len(cases) - len(clean),
                                                       skipped, MAX_CLAIMED_PIXELS), flush=True)

        with ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda case: (case, compare(cli, case[1], scratch)), cases))

        counts = {}
        mismatches = 0
        for (kind, path), (accepted, findings) in results:
            group = "clean" if kind == "clean" else "damaged"
            entry = counts.setdefault(group, [0, 0, 0, 0])
            entry[3 if accepted == "cmyk" else 0 if accepted else 1] += 1
            if findings:
                entry[2] += 1
                mismatches += 1
                os.makedirs(keep, exist_ok=True)
                shutil.copy(path, keep)
                with open(os.path.join(keep, os.path.basename(path) + ".txt"), "w") as f:
                    f.write("\n".join(findings) + "\n")
                print("MISMATCH %s: %s" % (os.path.basename(path), "; ".join(findings)), flush=True)
        for group, (accepted, refused, wrong, cmyk) in sorted(counts.items()):
            print("%-8s %5d files: djpeg accepts %d, refuses %d; %d CMYK, which we refuse by name; "
                  "%d differ from it on some route" % (group, accepted + refused + cmyk, accepted, refused, cmyk,
                                                      wrong))
        print("runs: %d (djpeg and our -j 1, -j 8 and standard input)" % (4 * len(results)))
        if mismatches:
            print("%d files differ; kept in %s" % (mismatches, keep))
            sys.exit(1)
        print("no difference")


if __name__ == "__main__":
    main()
