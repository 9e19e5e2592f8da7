"""Writes a 32 x 32 icon whose colour pixels carry no alpha at all, so the
reader has to take transparency from the mask: the left half is opaque,
the right half transparent. Colour (blue, green, red) = (10, 20, 30)."""
import struct
import sys

SIDE = 32
pixels = bytes([10, 20, 30, 0]) * (SIDE * SIDE)
# AND mask, 1 bit a pixel, rows padded to 32 bits; bit 1 = transparent.
row = bytes([0x00, 0x00, 0xFF, 0xFF])
mask = row * SIDE
header = struct.pack("<IiiHHIIiiII", 40, SIDE, SIDE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + pixels + mask
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIDE, SIDE, 0, 0, 1, 32, len(image), 6 + 16)
with open(sys.argv[1], "wb") as out:
    out.write(directory + image)
