// Build step: renders the font sheet of the intro, one glyph per code-page-1251 byte, from DejaVu Sans
// Bold through FreeType, and writes it as a stored bitmap record followed by its 5.6.5 pixels.
//   fontgen OUT.bin [FONT.ttf]
//
// The intro draws text with a fixed 20-pixel advance over a sky that runs from black to light blue and
// over a green and white checkered ground, and its blits know only one transparent colour (0). So each
// glyph is narrowed to fit the advance, thresholded to a hard edge, filled with a bright vertical
// gradient and ringed with a one-pixel dark outline that is never colour 0.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/stored_layout.h"

namespace {

constexpr int SHEET_W = 800, SHEET_H = 694;
constexpr int CELL_W = 48, CELL_H = 42;
constexpr int ADVANCE = 20;
constexpr int MAX_BODY_W = 20;  // the filled part; the outline adds one pixel on each side
constexpr int PIXEL_SIZE = 30;  // em size: capitals about 22 pixels, ascender to descender about 30
constexpr int COVERAGE_MIN = 110;
constexpr double NARROWING = 0.78;
constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Unicode of the bytes 0x80 to 0xBF of code page 1251 (0 where the page has no character). Below 0x80
// the page is ASCII; from 0xC0 on it is U+0410 to U+044F.
constexpr unsigned CP1251_HIGH[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// 0 for a byte without a character (control codes and the page's one hole).
unsigned code_point(int byte) {
    if (byte < 0x20 || byte == 0x7F) return 0;
    if (byte < 0x80) return static_cast<unsigned>(byte);
    if (byte < 0xC0) return CP1251_HIGH[byte - 0x80];
    return 0x0410 + static_cast<unsigned>(byte - 0xC0);
}

bool cell_is_empty(int byte) {
    return byte == 9 || byte == 10 || byte == 13 || byte == 32 || byte == 160 || byte == 173;
}

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A glyph's filled pixels on a cell-sized grid.
struct GlyphMask {
    bool on[CELL_H][CELL_W];
};

// Renders the glyph narrowed by `narrowing` with its baseline at row `baseline`; returns its ink width
// (0 for none) and, given a mask, sets its pixels there with the ink's left edge at column `left`.
int render(FT_Face face, FT_UInt index, double narrowing, int baseline, int left, GlyphMask* mask) {
    FT_Matrix m = {static_cast<FT_Fixed>(narrowing * 0x10000), 0, 0, 0x10000};
    FT_Set_Transform(face, &m, nullptr);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) return 0;
    const FT_Bitmap& bm = face->glyph->bitmap;
    auto ink = [&](unsigned r, unsigned c) { return bm.buffer[r * bm.pitch + c] >= COVERAGE_MIN; };
    int lo = CELL_W, hi = -1;
    for (unsigned r = 0; r < bm.rows; ++r)
        for (unsigned c = 0; c < bm.width; ++c)
            if (ink(r, c)) lo = std::min(lo, static_cast<int>(c)), hi = std::max(hi, static_cast<int>(c));
    if (hi < 0) return 0;
    if (mask != nullptr)
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const int x = left + static_cast<int>(c) - lo;
                const int y = baseline - face->glyph->bitmap_top + static_cast<int>(r);
                if (ink(r, c) && x >= 0 && x < CELL_W && y >= 0 && y < CELL_H) mask->on[y][x] = true;
            }
    return hi - lo + 1;
}

// A small hollow box for the codes that have no character.
void box_mask(int baseline, GlyphMask* mask) {
    const int w = 10, h = 15, x0 = 1 + (MAX_BODY_W - w) / 2;
    for (int y = baseline - h; y < baseline; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const bool border = y < baseline - h + 2 || y >= baseline - 2 || x < x0 + 2 || x >= x0 + w - 2;
            mask->on[y][x] = border;
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fontgen OUT.bin [FONT.ttf]\n");
        return 1;
    }
    const char* font_path = argc == 3 ? argv[2] : DEFAULT_FONT;
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, font_path, 0, &face) != 0) {
        std::fprintf(stderr, "fontgen: cannot open the font %s\n", font_path);
        return 1;
    }
    FT_Set_Pixel_Sizes(face, 0, PIXEL_SIZE);
    // Room above the baseline for the tallest capitals with marks (the ascender of the face).
    const int baseline = 1 + static_cast<int>((face->size->metrics.ascender + 63) / 64);
    const int cap_top = baseline - static_cast<int>(0.73 * PIXEL_SIZE + 0.5);

    std::vector<uint16_t> sheet(static_cast<size_t>(SHEET_W) * SHEET_H, 0);
    for (int byte = 0; byte < 256; ++byte) {
        if (cell_is_empty(byte)) continue;
        GlyphMask mask = {};
        const unsigned cp = code_point(byte);
        const FT_UInt index = cp == 0 ? 0 : FT_Get_Char_Index(face, cp);
        if (index == 0) {
            box_mask(baseline, &mask);
        } else {
            double narrowing = NARROWING;
            int width = render(face, index, narrowing, baseline, 0, nullptr);
            if (width > MAX_BODY_W) {
                narrowing *= static_cast<double>(MAX_BODY_W) / width;
                width = render(face, index, narrowing, baseline, 0, nullptr);
                while (width > MAX_BODY_W) {
                    narrowing *= 0.97;
                    width = render(face, index, narrowing, baseline, 0, nullptr);
                }
            }
            // Centred on the advance, one pixel in from the cell's left edge for the outline.
            render(face, index, narrowing, baseline, 1 + (MAX_BODY_W - width) / 2, &mask);
        }

        const int ox = 49 * (byte % 16) + 1, oy = 43 * (byte / 16) + 1;
        for (int y = 0; y < CELL_H; ++y)
            for (int x = 0; x < CELL_W; ++x) {
                uint16_t colour = 0;
                if (mask.on[y][x]) {
                    // Pale yellow at the capitals' top to orange at the baseline, deeper below it.
                    const double t = std::clamp((y - cap_top) / static_cast<double>(baseline - cap_top), 0.0, 1.4);
                    const int g = static_cast<int>(std::clamp(250.0 - 125.0 * t, 60.0, 255.0));
                    const int b = static_cast<int>(std::clamp(170.0 - 150.0 * t, 16.0, 255.0));
                    colour = rgb565(255, g, b);
                } else {
                    bool edge = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int yy = y + dy, xx = x + dx;
                            if (yy >= 0 && yy < CELL_H && xx >= 0 && xx < CELL_W && mask.on[yy][xx]) edge = true;
                        }
                    if (edge) colour = rgb565(24, 20, 48);
                }
                sheet[static_cast<size_t>(oy + y) * SHEET_W + ox + x] = colour;
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    std::vector<unsigned char> out(BITMAP_RECORD_BYTES + sheet.size() * 2);
    bitmap_record_store(out.data(), SHEET_W, SHEET_H, 16, BITMAP_PALETTE_NONE);
    for (size_t i = 0; i < sheet.size(); ++i) store_u16_le(&out[BITMAP_RECORD_BYTES + 2 * i], sheet[i]);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
