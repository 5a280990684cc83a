#!/usr/bin/env python3
"""Writes samples/demo.s2: a small BCR application image for the demo.

The image starts at the reader's flash base 0x800000 (image type 1), carries
the compatibility string "BBA0311 ;BAA0300" (image version BBA0311, runs on
BAA ROMs from 0300 on) and ends in the magic word "DnLd" with the string's
index before it, so a reader whose ROM string is "BAA0311M;BBA0300" takes it.
"""
import os
import sys

BASE = 0x800000
SIZE = 0x1000
STRING_INDEX = 0x20
COMPAT = b"BBA0311 ;BAA0300\0"


def image():
    data = bytearray(0xFF for _ in range(SIZE))
    title = b"DEMO APPLICATION"
    data[0:len(title)] = title
    data[STRING_INDEX:STRING_INDEX + len(COMPAT)] = COMPAT
    # Some program-like bytes, so the flash shows a pattern.
    for i in range(0x40, SIZE - 0x40):
        data[i] = (i * 7 + 0x35) & 0xFF
    end = SIZE - 0x20  # the terminator: the last byte that is not 0xFF
    data[end] = 0x00
    magic = end - 4
    data[magic:magic + 4] = b"DnLd"
    data[magic - 2] = STRING_INDEX & 0xFF
    data[magic - 1] = STRING_INDEX >> 8
    for i in range(end + 1, SIZE):
        data[i] = 0xFF
    return bytes(data[:end + 1])


def s2_line(address, chunk):
    count = len(chunk) + 4
    fields = bytes([count, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF]) + chunk
    checksum = ~sum(fields) & 0xFF
    return "S2" + fields.hex().upper() + "%02X" % checksum + "\n"


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples", "demo.s2")
    data = image()
    lines = ["S00600004844521B\n"]
    for offset in range(0, len(data), 16):
        lines.append(s2_line(BASE + offset, data[offset:offset + 16]))
    lines.append("S804000000FB\n")
    with open(out, "w", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
