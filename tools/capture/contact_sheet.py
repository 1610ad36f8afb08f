#!/usr/bin/env python3
"""Tiles capture frames into one contact sheet: contact_sheet.py OUT.png COLUMNS SCALE FRAME.png...

Reads the 8-bit RGB PNGs that quorla06-capture writes (filter 0 rows) and shrinks each by SCALE."""
import struct
import sys
import zlib


def png_read(path):
    data = open(path, 'rb').read()
    pos, idat, width, height = 8, b'', 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def png_write(path, width, height, rows):
    raw = b''.join(b'\0' + bytes(r) for r in rows)
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    out, columns, scale, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    tiles = [png_read(f) for f in frames]
    tw, th = tiles[0][0] // scale, tiles[0][1] // scale
    rows_n = (len(tiles) + columns - 1) // columns
    sheet = [bytearray(3 * tw * columns) for _ in range(th * rows_n)]
    for i, (w, h, rows) in enumerate(tiles):
        ox, oy = (i % columns) * tw, (i // columns) * th
        for y in range(th):
            src = rows[y * scale]
            line = sheet[oy + y]
            for x in range(tw):
                s = 3 * x * scale
                line[3 * (ox + x):3 * (ox + x) + 3] = src[s:s + 3]
    png_write(out, tw * columns, th * rows_n, sheet)


if __name__ == '__main__':
    main()
