// Bitmap records, images, sprites and the bitmap font.
#include "platform/platform.h"

#include "data/data.h"

#include <algorithm>
#include <cstring>

Sprite font_sprite;
BitmapRecord work_bitmap;

namespace {

// The block's top-left pixel in the bitmap: in cell mode cx and cy count cells of a sheet with
// one-pixel gutters, otherwise they are the pixel itself.
void block_origin(int32_t width, int32_t height, int32_t cx, int32_t cy, int32_t mode, int32_t* sx, int32_t* sy) {
    if (mode == 0) {
        *sx = cx * (width + 1) + 1;
        *sy = cy * (height + 1) + 1;
    } else {
        *sx = cx;
        *sy = cy;
    }
}

// Copies a width x height block at (sx, sy) of the bitmap into rows of `dst_pitch` bytes. Parts of the
// block that lie outside the bitmap are not read and leave the destination as it was.
void copy_block(const BitmapRecord* bitmap, int32_t pixel_bytes, int32_t sx, int32_t sy, int32_t width, int32_t height,
                uint8_t* dst, int32_t dst_pitch) {
    int32_t bitmap_width = bitmap->width;
    int32_t bitmap_height = bitmap->height < 0 ? -bitmap->height : bitmap->height;
    int32_t x0 = sx < 0 ? 0 : sx;
    int32_t x1 = sx + width > bitmap_width ? bitmap_width : sx + width;
    if (bitmap->pixels == nullptr || x1 <= x0) return;
    size_t stride = static_cast<size_t>(bitmap_width) * pixel_bytes;
    for (int32_t row = 0; row < height; row++) {
        int32_t y = sy + row;
        if (y < 0 || y >= bitmap_height) continue;
        memcpy(dst + static_cast<size_t>(row) * dst_pitch + static_cast<size_t>(x0 - sx) * pixel_bytes,
               bitmap->pixels + y * stride + static_cast<size_t>(x0) * pixel_bytes,
               static_cast<size_t>(x1 - x0) * pixel_bytes);
    }
}

int image_copy_cell(Image* image, const BitmapRecord* bitmap, int32_t cx, int32_t cy, int32_t mode,
                    int32_t pixel_bytes) {
    if (image == nullptr) return 0;
    if (bitmap == nullptr || image->buffer == nullptr ||
        static_cast<int64_t>(image->width) * image->height * pixel_bytes > image->num_bytes) {
        return 0;
    }
    int32_t sx, sy;
    block_origin(image->width, image->height, cx, cy, mode, &sx, &sy);
    copy_block(bitmap, pixel_bytes, sx, sy, image->width, image->height, image->buffer, image->width * pixel_bytes);
    image->attr |= IMAGE_FILLED;
    return 1;
}

}  // namespace

int bitmap_record_load(BitmapRecord* bitmap, const unsigned char* stored) {
    if (bitmap == nullptr || stored == nullptr) return 0;
    bitmap->type = bytes_read_u16(stored + 0);
    bitmap->file_size = bytes_read_u32(stored + 2);
    bitmap->reserved1 = bytes_read_u16(stored + 6);
    bitmap->reserved2 = bytes_read_u16(stored + 8);
    bitmap->pixel_offset = bytes_read_u32(stored + 10);
    const unsigned char* info = stored + BITMAP_OFFSET_INFO;
    bitmap->header_size = bytes_read_u32(info + 0);
    bitmap->width = bytes_read_i32(info + 4);
    bitmap->height = bytes_read_i32(info + 8);
    bitmap->planes = bytes_read_u16(info + 12);
    bitmap->bpp = bytes_read_u16(info + 14);
    bitmap->compression = bytes_read_u32(info + 16);
    bitmap->image_size = bytes_read_u32(info + 20);
    bitmap->x_resolution = bytes_read_i32(info + 24);
    bitmap->y_resolution = bytes_read_i32(info + 28);
    bitmap->colors_used = bytes_read_u32(info + 32);
    bitmap->colors_important = bytes_read_u32(info + 36);
    memcpy(bitmap->palette, stored + BITMAP_OFFSET_PALETTE, sizeof bitmap->palette);
    // The stored pixel address means nothing: the rows follow the record.
    bitmap->pixels = stored + BITMAP_RECORD_BYTES;
    return 1;
}

int image_create(Image* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bpp) {
    if (image == nullptr) return 0;
    int64_t bytes = static_cast<int64_t>(width) * height * (bpp >> 3);
    image->buffer = nullptr;
    if (width < 0 || height < 0 || bytes < 0 || bytes > INT32_MAX) return 0;
    image->buffer = static_cast<uint8_t*>(host_malloc(static_cast<size_t>(bytes)));
    if (image->buffer == nullptr) return 0;
    image->state = 1;
    image->attr = 0;
    image->x = x;
    image->y = y;
    image->width = width;
    image->height = height;
    image->num_bytes = static_cast<int32_t>(bytes);
    image->bpp = bpp;
    memset(image->buffer, 0, static_cast<size_t>(bytes));
    return 1;
}

int image_copy_cell8(Image* image, const BitmapRecord* bitmap, int32_t cx, int32_t cy, int32_t mode) {
    return image_copy_cell(image, bitmap, cx, cy, mode, 1);
}

int image_copy_cell16(Image* image, const BitmapRecord* bitmap, int32_t cx, int32_t cy, int32_t mode) {
    return image_copy_cell(image, bitmap, cx, cy, mode, 2);
}

int sprite_create(Sprite* sprite, int32_t x, int32_t y, int32_t width, int32_t height, int32_t num_frames, int32_t attr,
                  uint32_t mem_flags, uint32_t color_key, int32_t bpp) {
    if (sprite == nullptr) return 0;
    memset(sprite, 0, sizeof *sprite);
    // The frame slots are a fixed table: more frames than slots are not made.
    if (num_frames > SPRITE_FRAME_SLOTS) num_frames = SPRITE_FRAME_SLOTS;
    if (num_frames < 0) num_frames = 0;
    sprite->state = 1;
    sprite->attr = attr;
    sprite->x = static_cast<float>(x);
    sprite->y = static_cast<float>(y);
    sprite->width = width;
    sprite->height = height;
    sprite->bpp = bpp;
    sprite->num_frames = num_frames;
    for (int32_t i = 0; i < num_frames; i++) {
        HostSurfaceDesc desc;
        memset(&desc, 0, sizeof desc);
        desc.size = sizeof desc;
        desc.flags = HOST_DDSD_CAPS | HOST_DDSD_HEIGHT | HOST_DDSD_WIDTH;
        desc.caps = mem_flags | HOST_DDSCAPS_OFFSCREENPLAIN;
        desc.width = static_cast<uint32_t>(width + sprite->width_fill);
        desc.height = static_cast<uint32_t>(height);
        sprite->frames[i] = host_surface_create(ddraw, &desc);
        if (sprite->frames[i] == nullptr) return 0;
        host_surface_set_color_key(sprite->frames[i], HOST_DDCKEY_SRCBLT, color_key, color_key);
    }
    return 1;
}

int sprite_load_frame16(Sprite* sprite, const BitmapRecord* bitmap, int32_t frame, int32_t cx, int32_t cy,
                        int32_t mode) {
    if (sprite == nullptr) return 0;
    if (bitmap == nullptr || frame < 0 || frame >= SPRITE_FRAME_SLOTS || sprite->frames[frame] == nullptr) return 1;
    HostSurface* surface = sprite->frames[frame];
    HostSurfaceDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    if (!host_surface_lock(surface, nullptr, &desc, HOST_DDLOCK_WAIT)) return 1;
    int32_t pitch = desc.pitch & ~1;
    // Never more than the surface holds, whatever the sprite's fields say.
    int32_t width = sprite->width * 2 <= pitch ? sprite->width : pitch / 2;
    int32_t height =
        sprite->height <= static_cast<int32_t>(desc.height) ? sprite->height : static_cast<int32_t>(desc.height);
    int32_t sx, sy;
    block_origin(sprite->width, sprite->height, cx, cy, mode, &sx, &sy);
    copy_block(bitmap, 2, sx, sy, width, height, static_cast<uint8_t*>(desc.surface), pitch);
    host_surface_unlock(surface, nullptr);
    sprite->attr |= SPRITE_FILLED;
    return 1;
}

int sprite_draw(Sprite* sprite, HostSurface* surface) {
    if (sprite == nullptr) return 0;
    if ((sprite->attr & SPRITE_SHOWN) == 0) return 1;
    if (sprite->curr_frame < 0 || sprite->curr_frame >= SPRITE_FRAME_SLOTS) return 0;
    HostRect dst{static_cast<int32_t>(sprite->x), static_cast<int32_t>(sprite->y),
                 static_cast<int32_t>(sprite->x + static_cast<float>(sprite->width)),
                 static_cast<int32_t>(sprite->y + static_cast<float>(sprite->height))};
    // A position with a negative fraction gives a rectangle a pixel narrower or lower than the frame:
    // the frame goes in one to one from its top-left corner, clipped to the rectangle.
    HostRect src{0, 0, std::min(sprite->width, dst.right - dst.left), std::min(sprite->height, dst.bottom - dst.top)};
    return host_surface_blit(surface, &dst, sprite->frames[sprite->curr_frame], &src,
                             HOST_DDBLT_KEYSRC | HOST_DDBLT_WAIT, 0)
               ? 1
               : 0;
}

int font_init(const char*, Sprite* font) {
    bitmap_record_load(&work_bitmap, font_sheet);
    sprite_create(font, 0, 0, FONT_CELL_WIDTH, FONT_CELL_HEIGHT, 256, SPRITE_SHOWN | 1, HOST_DDSCAPS_SYSTEMMEMORY, 0,
                  16);
    for (int32_t i = 0; i < 256; i++) sprite_load_frame16(font, &work_bitmap, i, i % 16, i / 16, 0);
    return 1;
}

int32_t font_draw_text(Sprite* font, int32_t x, int32_t y, const char* text, int32_t spacing, int32_t,
                       HostSurface* surface) {
    if (font == nullptr || text == nullptr || surface == nullptr) return 0;
    int32_t count = 0;
    // A cell wholly outside the back surface's clip rectangle draws nothing, so its blit is left out:
    // texts are measured by drawing them above the screen, and most of the scroll text lies off it.
    const bool back = surface == back_surface;
    const bool rows_off = y + font->height <= 0 || y >= display_height;
    // Each glyph's blit reads its surface's record even where nothing shows: fetch them a few glyphs ahead.
    const char* ahead = text;
    for (int i = 0; i < 4 && *ahead != '\0'; i++) ahead++;
    for (const char* p = text; *p != '\0'; p++, count++) {
        if (*ahead != '\0') __builtin_prefetch(font->frames[static_cast<unsigned char>(*ahead++)]);
        font->x = static_cast<float>(x);
        font->y = static_cast<float>(y);
        font->curr_frame = static_cast<unsigned char>(*p);
        if (!back || !(rows_off || x + font->width <= 0 || x >= display_width)) sprite_draw(font, surface);
        x += spacing;
    }
    return count * spacing;
}
