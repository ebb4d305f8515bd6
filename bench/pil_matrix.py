#!/usr/bin/python3
"""The Pillow peer of `velmaro-cli matrix`: grey 0.3 R + 0.59 G + 0.11 B, "1" up to 127, rows joined by CR LF.

Usage: pil_matrix.py PICTURE [OUT]   (OUT defaults to standard output)
"""
import sys

from PIL import Image

picture = Image.open(sys.argv[1]).convert("L", (0.3, 0.59, 0.11, 0))
width, height = picture.size
table = bytes(49 if value <= 127 else 48 for value in range(256))
data = picture.tobytes().translate(table)
text = b"".join(data[row * width:(row + 1) * width] + b"\r\n" for row in range(height))
if len(sys.argv) > 2:
    with open(sys.argv[2], "wb") as out:
        out.write(text)
else:
    sys.stdout.buffer.write(text)
