// Byte layout of the stored records of the data image, shared by the data library and the generators
// that write them. Everything is little-endian with 4-byte pointer slots, whatever the host is.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int BITMAP_RECORD_BYTES = 1084;       // file header + padding + info header + palette + pixel slot
constexpr int BITMAP_RECORD_COPY_BYTES = 1080;  // what a user copies: everything but the pixel slot
constexpr int BITMAP_OFFSET_INFO = 16;
constexpr int BITMAP_OFFSET_WIDTH = 20;
constexpr int BITMAP_OFFSET_HEIGHT = 24;
constexpr int BITMAP_OFFSET_BPP = 30;
constexpr int BITMAP_OFFSET_PALETTE = 56;
constexpr int BITMAP_OFFSET_PIXELS = 1080;

constexpr int MESH_HEADER_BYTES = 240;
constexpr int MESH_POLY_BYTES = 68;
constexpr int MESH_TEX_COORD_BYTES = 24;  // three (u, v) pairs per triangle
constexpr int MESH_VERTEX_BYTES = 48;
constexpr int MESH_ARRAY_ALIGN = 32;

constexpr void store_u16_le(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr void store_u32_le(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

enum BitmapPalette { BITMAP_PALETTE_NONE, BITMAP_PALETTE_GREY };

// The 1084-byte record of a bitmap whose pixels follow it, rows top first without padding. The pixel
// slot stays 0: no stored address means anything. Heights are positive (the rows are read top first by
// convention, not by the sign).
constexpr void bitmap_record_store(unsigned char* out, int32_t width, int32_t height, int32_t bpp,
                                   BitmapPalette palette) {
    for (int i = 0; i < BITMAP_RECORD_BYTES; ++i) out[i] = 0;
    const uint32_t image_bytes =
        static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * static_cast<uint32_t>(bpp / 8);
    const uint32_t pixel_offset = 14 + 40 + 1024;
    out[0] = 'B';
    out[1] = 'M';
    store_u32_le(out + 2, pixel_offset + image_bytes);
    store_u32_le(out + 10, pixel_offset);
    unsigned char* info = out + BITMAP_OFFSET_INFO;
    store_u32_le(info + 0, 40);
    store_u32_le(info + 4, static_cast<uint32_t>(width));
    store_u32_le(info + 8, static_cast<uint32_t>(height));
    store_u16_le(info + 12, 1);
    store_u16_le(info + 14, static_cast<uint32_t>(bpp));
    store_u32_le(info + 20, image_bytes);
    if (palette == BITMAP_PALETTE_GREY) {
        store_u32_le(info + 32, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            unsigned char* entry = out + BITMAP_OFFSET_PALETTE + 4 * i;
            entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
        }
    }
}
