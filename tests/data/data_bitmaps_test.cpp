#include <gtest/gtest.h>

#include <algorithm>

#include "data/data.h"

namespace {

struct RecordCase {
    const char* name;
    const unsigned char* block;
    size_t block_bytes;
    int32_t width, height, bpp;
    size_t expected_bytes;
};

TEST(DataBitmaps, StoredRecords) {
    const RecordCase cases[] = {
        {"height_map", height_map, sizeof height_map, 20, 20, 8, 1084 + 400},
        {"terrain_texture_header", terrain_texture_header, sizeof terrain_texture_header, 256, 256, 16, 1084},
        {"font_sheet", font_sheet, sizeof font_sheet, 800, 694, 16, 1084 + 1110400},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block_bytes, c.expected_bytes);
        EXPECT_EQ(c.block[0], 'B');
        EXPECT_EQ(c.block[1], 'M');
        EXPECT_EQ(bytes_read_u32(c.block + 16), 40u);
        EXPECT_EQ(bytes_read_i32(c.block + BITMAP_OFFSET_WIDTH), c.width);
        EXPECT_EQ(bytes_read_i32(c.block + BITMAP_OFFSET_HEIGHT), c.height);
        EXPECT_EQ(bytes_read_u16(c.block + 28), 1u);
        EXPECT_EQ(bytes_read_u16(c.block + BITMAP_OFFSET_BPP), static_cast<uint32_t>(c.bpp));
        EXPECT_EQ(bytes_read_u32(c.block + 36), static_cast<uint32_t>(c.width * c.height * c.bpp / 8));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c.block) % MESH_ARRAY_ALIGN, 0u);
    }
}

TEST(DataBitmaps, HeightMapValuesAndGreyPalette) {
    const unsigned char* h = height_map + BITMAP_RECORD_BYTES;
    const unsigned char row0[20] = {67, 75, 74, 70, 78, 83, 79, 68, 73, 83, 88, 87, 82, 79, 135, 112, 125, 96, 117, 90};
    const unsigned char row19[20] = {114, 120, 81,  50,  56,  140, 87, 134, 134, 103,
                                     149, 134, 114, 115, 109, 104, 40, 88,  75,  112};
    for (int c = 0; c < 20; ++c) {
        EXPECT_EQ(h[c], row0[c]) << c;
        EXPECT_EQ(h[19 * 20 + c], row19[c]) << c;
    }
    // Spot values: (column, row) -> height.
    const int spots[][3] = {{10, 6, 20}, {16, 16, 15}, {10, 14, 156}, {0, 4, 150}, {19, 9, 65}, {9, 10, 95}};
    for (const auto& s : spots) EXPECT_EQ(h[s[1] * 20 + s[0]], s[2]) << s[0] << "," << s[1];
    EXPECT_EQ(*std::min_element(h, h + 400), 15);
    EXPECT_EQ(*std::max_element(h, h + 400), 156);
    unsigned sum = 0;
    for (int i = 0; i < 400; ++i) sum += h[i];
    EXPECT_EQ(sum, 33958u);
    for (int i = 0; i < 256; ++i) {
        const unsigned char* e = height_map + BITMAP_OFFSET_PALETTE + 4 * i;
        EXPECT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0) << i;
    }
}

// The glyph sheet: 16 x 16 cells of 48 x 42 pixels at (49 cx + 1, 43 cy + 1), colour 0 everywhere else.
uint16_t sheet_at(int x, int y) {
    return bytes_read_u16(font_sheet + BITMAP_RECORD_BYTES + 2 * (static_cast<size_t>(y) * 800 + x));
}

bool in_cell(int x, int y) { return x % 49 != 0 && y % 43 != 0 && x < 785 && y < 689; }

TEST(DataFontSheet, GuttersAreTransparent) {
    for (int y = 0; y < 694; ++y)
        for (int x = 0; x < 800; ++x)
            if (!in_cell(x, y)) {
                ASSERT_EQ(sheet_at(x, y), 0) << x << "," << y;
            }
}

TEST(DataFontSheet, GlyphsFitTheAdvance) {
    const int empty[] = {9, 10, 13, 32, 160, 173};
    for (int c = 0; c < 256; ++c) {
        const bool blank = std::find(std::begin(empty), std::end(empty), c) != std::end(empty);
        const int ox = 49 * (c % 16) + 1, oy = 43 * (c / 16) + 1;
        int pixels = 0, fill = 0, right = -1;
        for (int y = 0; y < 42; ++y)
            for (int x = 0; x < 48; ++x) {
                const uint16_t p = sheet_at(ox + x, oy + y);
                if (p == 0) continue;
                ++pixels;
                right = std::max(right, x);
                const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                if (r + g / 2 + b > 40) ++fill;  // bright, as against the dark outline
            }
        if (blank) {
            EXPECT_EQ(pixels, 0) << "cell " << c;
            continue;
        }
        EXPECT_GE(fill, 4) << "cell " << c;
        EXPECT_GT(pixels, fill) << "cell " << c << " has no outline";
        EXPECT_LT(right, 20 + 3) << "cell " << c << " reaches past the advance";
    }
}

TEST(DataFontSheet, GlyphsAreOutlinedInDarkNeverTransparent) {
    // Each bright pixel of a glyph touches no colour-0 pixel: the dark ring lies between.
    for (int y = 1; y < 693; ++y)
        for (int x = 1; x < 799; ++x) {
            const uint16_t p = sheet_at(x, y);
            const int bright = (p >> 11) + ((p >> 5) & 63) / 2 + (p & 31);
            if (p == 0 || bright <= 40) continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) ASSERT_NE(sheet_at(x + dx, y + dy), 0) << x << "," << y;
        }
}

}  // namespace
