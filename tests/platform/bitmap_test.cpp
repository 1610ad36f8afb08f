// Bitmap records, images, sprites and the bitmap font.
#include <cstring>

#include "data/data.h"
#include "platform_fixture.h"

namespace {

void release_frames(Sprite* sprite) {
    for (HostSurface*& frame : sprite->frames) {
        host_surface_release(frame);
        frame = nullptr;
    }
}

uint16_t frame_pixel(HostSurface* frame, int32_t x, int32_t y) {
    HostSurfaceDesc desc{};
    desc.size = sizeof desc;
    EXPECT_TRUE(host_surface_lock(frame, nullptr, &desc, HOST_DDLOCK_WAIT));
    uint16_t v = static_cast<uint16_t*>(desc.surface)[y * (desc.pitch / 2) + x];
    host_surface_unlock(frame, nullptr);
    return v;
}

}  // namespace

class BitmapTest : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
        ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    }
    uint16_t back_pixel(int32_t x, int32_t y) {
        uint16_t* pixels = back_buffer_lock();
        uint16_t v = pixels[y * (video_pitch / 2) + x];
        back_buffer_unlock();
        return v;
    }
};

TEST_F(BitmapTest, RecordIsReadFieldByField) {
    SyntheticBitmap bitmap;
    make_bitmap(&bitmap, 20, 10, 16);
    EXPECT_EQ(bitmap.record.type, 'B' | 'M' << 8);
    EXPECT_EQ(bitmap.record.file_size, 1078u + 400u);
    EXPECT_EQ(bitmap.record.pixel_offset, 1078u);
    EXPECT_EQ(bitmap.record.header_size, 40u);
    EXPECT_EQ(bitmap.record.width, 20);
    EXPECT_EQ(bitmap.record.height, 10);
    EXPECT_EQ(bitmap.record.planes, 1);
    EXPECT_EQ(bitmap.record.bpp, 16);
    EXPECT_EQ(bitmap.record.image_size, 400u);
    EXPECT_EQ(bitmap.record.pixels, bitmap.stored.data() + BITMAP_RECORD_BYTES);
}

TEST_F(BitmapTest, ImageCreateClearsItsPixels) {
    Image image;
    ASSERT_EQ(image_create(&image, 3, 4, 256, 256, 16), 1);
    EXPECT_EQ(image.state, 1);
    EXPECT_EQ(image.attr, 0);
    EXPECT_EQ(image.x, 3);
    EXPECT_EQ(image.num_bytes, 131072);
    EXPECT_EQ(image.bpp, 16);
    for (int i = 0; i < image.num_bytes; i++) ASSERT_EQ(image.buffer[i], 0) << i;
    host_free(image.buffer);

    host_null_fail(HOST_OP_ALLOC, 1, 1);
    Image failed;
    failed.buffer = reinterpret_cast<uint8_t*>(&failed);
    EXPECT_EQ(image_create(&failed, 0, 0, 16, 16, 16), 0);
    EXPECT_EQ(failed.buffer, nullptr);
}

TEST_F(BitmapTest, ImageCopiesCellsAndPixelBlocks) {
    SyntheticBitmap sheet;
    make_bitmap(&sheet, 200, 140, 16);
    Image image;
    ASSERT_EQ(image_create(&image, 0, 0, 48, 42, 16), 1);
    ASSERT_EQ(image_copy_cell16(&image, &sheet.record, 3, 2, 0), 1);  // cell (3, 2) starts at (148, 87)
    EXPECT_EQ(image.attr & IMAGE_FILLED, IMAGE_FILLED);
    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(image.buffer);
    EXPECT_EQ(pixels[0], sheet_pixel(148, 87));
    EXPECT_EQ(pixels[41 * 48 + 47], sheet_pixel(148 + 47, 87 + 41));
    ASSERT_EQ(image_copy_cell16(&image, &sheet.record, 5, 7, 1), 1);  // pixel position
    EXPECT_EQ(pixels[0], sheet_pixel(5, 7));
    host_free(image.buffer);

    SyntheticBitmap grey;
    make_bitmap(&grey, 30, 30, 8);
    Image small;
    ASSERT_EQ(image_create(&small, 0, 0, 4, 4, 8), 1);
    ASSERT_EQ(image_copy_cell8(&small, &grey.record, 1, 1, 0), 1);  // cell (1, 1) of 4 x 4 starts at (6, 6)
    EXPECT_EQ(small.buffer[0], static_cast<uint8_t>(sheet_pixel(6, 6)));
    EXPECT_EQ(small.buffer[15], static_cast<uint8_t>(sheet_pixel(9, 9)));
    host_free(small.buffer);
    EXPECT_EQ(image_copy_cell8(nullptr, &grey.record, 0, 0, 0), 0);
}

TEST_F(BitmapTest, BlocksOutsideTheBitmapAreNotRead) {
    SyntheticBitmap sheet;
    make_bitmap(&sheet, 50, 44, 16);  // one cell and a bit
    Image image;
    ASSERT_EQ(image_create(&image, 0, 0, 48, 42, 16), 1);
    ASSERT_EQ(image_copy_cell16(&image, &sheet.record, 1, 0, 0), 1);  // starts at (50, 1): outside
    const uint16_t* pixels = reinterpret_cast<const uint16_t*>(image.buffer);
    EXPECT_EQ(pixels[0], 0);
    ASSERT_EQ(image_copy_cell16(&image, &sheet.record, 30, 20, 1), 1);  // partly inside
    EXPECT_EQ(pixels[0], sheet_pixel(30, 20));
    EXPECT_EQ(pixels[19], sheet_pixel(49, 20));
    EXPECT_EQ(pixels[20], 0);
    EXPECT_EQ(pixels[24 * 48], 0);
    host_free(image.buffer);
}

TEST_F(BitmapTest, SpriteCreateStopsAtTheFirstMissingSurface) {
    Sprite sprite;
    host_null_fail(HOST_OP_SURFACE_CREATE, 3, 1);
    EXPECT_EQ(sprite_create(&sprite, 5, 6, 8, 4, 5, SPRITE_SHOWN, HOST_DDSCAPS_SYSTEMMEMORY, 0, 16), 0);
    EXPECT_NE(sprite.frames[0], nullptr);
    EXPECT_NE(sprite.frames[1], nullptr);
    EXPECT_EQ(sprite.frames[2], nullptr);
    EXPECT_EQ(sprite.frames[3], nullptr);
    EXPECT_EQ(sprite.x, 5.0f);
    EXPECT_EQ(sprite.num_frames, 5);
    release_frames(&sprite);

    // More frames than slots are not made.
    ASSERT_EQ(sprite_create(&sprite, 0, 0, 1, 1, 300, 0, HOST_DDSCAPS_SYSTEMMEMORY, 0, 16), 1);
    EXPECT_EQ(sprite.num_frames, SPRITE_FRAME_SLOTS);
    release_frames(&sprite);
}

TEST_F(BitmapTest, HiddenSpriteIsNotDrawn) {
    Sprite sprite;
    ASSERT_EQ(sprite_create(&sprite, 0, 0, 4, 4, 1, 0, HOST_DDSCAPS_SYSTEMMEMORY, 0, 16), 1);
    int blits = host_null_calls(HOST_OP_SURFACE_BLIT);
    EXPECT_EQ(sprite_draw(&sprite, back_surface), 1);
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_BLIT), blits);
    EXPECT_EQ(sprite_draw(nullptr, back_surface), 0);
    release_frames(&sprite);
}

// The rectangle's edges are the position's and the far edges truncated toward zero; a negative fraction
// makes it a pixel narrower or lower than the frame, which is drawn into it clipped.
TEST_F(BitmapTest, SpriteIsDrawnIntoItsTruncatedRectangle) {
    SyntheticBitmap sheet;
    make_bitmap(&sheet, 20, 10, 16);
    Sprite sprite;
    ASSERT_EQ(sprite_create(&sprite, 0, 0, 8, 4, 1, SPRITE_SHOWN, HOST_DDSCAPS_SYSTEMMEMORY, 0, 16), 1);
    ASSERT_EQ(sprite_load_frame16(&sprite, &sheet.record, 0, 0, 0, 1), 1);
    struct Case {
        float x, y;
        int32_t left, top, right, bottom;
    } cases[] = {
        {3.0f, 4.0f, 3, 4, 11, 8},    {100.25f, 50.75f, 100, 50, 108, 54}, {-0.5f, 10.0f, 0, 10, 7, 14},
        {10.0f, -0.5f, 10, 0, 18, 3}, {-1.5f, -2.5f, -1, -2, 6, 1},        {-2.0f, 6.0f, -2, 6, 6, 10},
    };
    for (const Case& c : cases) {
        rect_fill(0, 0, 640, 480, 0x8000, back_surface);
        sprite.x = c.x;
        sprite.y = c.y;
        EXPECT_EQ(sprite_draw(&sprite, back_surface), 1) << c.x << "," << c.y;
        for (int32_t y = 0; y < 60; y++) {
            for (int32_t x = 0; x < 120; x++) {
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                uint16_t expected = inside ? sheet_pixel(x - c.left, y - c.top) : 0x8000;
                if (back_pixel(x, y) != expected) {
                    ADD_FAILURE() << "sprite at " << c.x << "," << c.y << ": pixel " << x << "," << y;
                    y = 60;
                    break;
                }
            }
        }
    }
    release_frames(&sprite);
}

// The font as the intro builds it, from a synthetic full-size sheet held in memory.
class FontTest : public BitmapTest {
  protected:
    SyntheticBitmap sheet;
    Sprite font;
    void SetUp() override {
        BitmapTest::SetUp();
        make_bitmap(&sheet, 800, 694, 16);
        // Column 0 of every cell is transparent, so the colour key shows.
        unsigned char* pixels = sheet.stored.data() + BITMAP_RECORD_BYTES;
        for (int32_t y = 0; y < 694; y++) {
            for (int32_t cx = 0; cx < 16; cx++) {
                pixels[(y * 800 + cx * 49 + 1) * 2] = 0;
                pixels[(y * 800 + cx * 49 + 1) * 2 + 1] = 0;
            }
        }
        ASSERT_EQ(sprite_create(&font, 0, 0, FONT_CELL_WIDTH, FONT_CELL_HEIGHT, 256, SPRITE_SHOWN | 1,
                                HOST_DDSCAPS_SYSTEMMEMORY, 0, 16),
                  1);
        for (int32_t i = 0; i < 256; i++) ASSERT_EQ(sprite_load_frame16(&font, &sheet.record, i, i % 16, i / 16, 0), 1);
        rect_fill(0, 0, 640, 480, 0x0001, back_surface);
    }
    void TearDown() override {
        release_frames(&font);
        BitmapTest::TearDown();
    }
    // The sheet pixel of the glyph of byte c at (x, y) within its cell (0 where transparent).
    uint16_t glyph(int c, int32_t x, int32_t y) {
        return x == 0 ? 0 : sheet_pixel((c % 16) * 49 + 1 + x, (c / 16) * 43 + 1 + y);
    }
};

TEST_F(FontTest, FramesHoldTheirCells) {
    EXPECT_EQ(font.attr, SPRITE_SHOWN | 1 | SPRITE_FILLED);
    EXPECT_EQ(frame_pixel(font.frames[0xE0], 1, 0), sheet_pixel(2, 603));  // cell (0, 14) starts at (1, 603)
    EXPECT_EQ(frame_pixel(font.frames[0xE0], 47, 41), glyph(0xE0, 47, 41));
    EXPECT_EQ(frame_pixel(font.frames[0x35], 10, 10), sheet_pixel(5 * 49 + 11, 3 * 43 + 11));
    EXPECT_EQ(frame_pixel(font.frames[255], 47, 41), sheet_pixel(15 * 49 + 48, 15 * 43 + 42));
}

TEST_F(FontTest, TextWidthIsTheFixedAdvance) {
    EXPECT_EQ(font_draw_text(&font, 10, 10, "Hello", 20, 52, back_surface), 100);
    int blits = host_null_calls(HOST_OP_SURFACE_BLIT);
    EXPECT_EQ(font_draw_text(&font, 10, 10, "", 20, 52, back_surface), 0);
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_BLIT), blits);
    EXPECT_EQ(font_draw_text(&font, 10, 10, nullptr, 20, 52, back_surface), 0);
    EXPECT_EQ(font_draw_text(&font, 10, 10, "ab", 20, 52, nullptr), 0);
    EXPECT_EQ(font_draw_text(&font, 1, -100, "\xE0\xE1\xE2", 20, 52, back_surface), 60);  // measures only
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_BLIT), blits);
}

TEST_F(FontTest, GlyphsAreKeyedAndAdvance) {
    font_draw_text(&font, 100, 50, "AB", 20, 52, back_surface);
    EXPECT_EQ(back_pixel(100, 50), 0x0001);  // transparent column keeps the sky
    EXPECT_EQ(back_pixel(101, 50), glyph('A', 1, 0));
    EXPECT_EQ(back_pixel(120, 60), glyph('A', 20, 10));  // B's transparent column keeps A
    EXPECT_EQ(back_pixel(121, 60), glyph('B', 1, 10));
    EXPECT_EQ(back_pixel(167, 91), glyph('B', 47, 41));
    EXPECT_EQ(back_pixel(168, 91), 0x0001);
    EXPECT_EQ(back_pixel(121, 92), 0x0001);
}

// Bytes from 0x80 up (the Cyrillic letters of the code page) pick frames 128 to 255.
TEST_F(FontTest, HighBytesDrawTheirGlyphsOnScreen) {
    EXPECT_EQ(font_draw_text(&font, 100, 50, "\xE0\xFF", 20, 52, back_surface), 40);
    EXPECT_EQ(back_pixel(111, 60), glyph(0xE0, 11, 10));
    EXPECT_EQ(back_pixel(147, 91), glyph(0xFF, 27, 41));  // the later glyph over the earlier one
    EXPECT_EQ(back_pixel(167, 91), glyph(0xFF, 47, 41));
}

TEST_F(FontTest, GlyphsAreClippedAtTheScreenEdges) {
    struct Case {
        int32_t x, y;
    } cases[] = {{-20, 100}, {620, 100}, {300, -30}, {300, 460}, {-30, -30}, {630, 470}};
    for (const Case& c : cases) {
        rect_fill(0, 0, 640, 480, 0x0001, back_surface);
        ASSERT_EQ(font_draw_text(&font, c.x, c.y, "Q", 20, 52, back_surface), 20);
        uint16_t* pixels = back_buffer_lock();
        int32_t row = video_pitch / 2;
        for (int32_t y = 0; y < 480; y++) {
            for (int32_t x = 0; x < 640; x++) {
                int32_t gx = x - c.x, gy = y - c.y;
                bool inside = gx >= 0 && gx < 48 && gy >= 0 && gy < 42 && glyph('Q', gx, gy) != 0;
                uint16_t expected = inside ? glyph('Q', gx, gy) : 0x0001;
                if (pixels[y * row + x] != expected) {
                    ADD_FAILURE() << "glyph at " << c.x << "," << c.y << ": pixel " << x << "," << y;
                    y = 480;
                    break;
                }
            }
        }
        back_buffer_unlock();
    }
}

TEST_F(BitmapTest, FontInitBuildsTheFontFromTheSheet) {
    EXPECT_EQ(font_init("", &font_sprite), 1);
    EXPECT_EQ(work_bitmap.width, 800);
    EXPECT_EQ(work_bitmap.height, 694);
    EXPECT_EQ(work_bitmap.pixels, font_sheet + BITMAP_RECORD_BYTES);
    EXPECT_EQ(font_sprite.num_frames, 256);
    EXPECT_EQ(font_sprite.width, FONT_CELL_WIDTH);
    EXPECT_EQ(font_sprite.height, FONT_CELL_HEIGHT);
    EXPECT_EQ(font_sprite.attr, SPRITE_SHOWN | 1 | SPRITE_FILLED);
    for (HostSurface* frame : font_sprite.frames) EXPECT_NE(frame, nullptr);
    release_frames(&font_sprite);
}
