// What each member writes at a pixel: texel addressing, modulation, gouraud and the bilinear filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster_fixture.h"

namespace {

uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

// Every drawn pixel of t; fails when nothing was drawn.
std::vector<uint16_t> drawn_pixels(const Target& t) {
    std::vector<uint16_t> out;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x)
            if (t.pixels[t.index(x, y)] != CLEAR_PIXEL) out.push_back(t.pixels[t.index(x, y)]);
    return out;
}

TEST(Shade, TexelAddressingStartsAtTheLeftEdgeTexel) {
    // u grows by one texel per column and v by one per row, from (3, 5) at the corner (10, 10).
    Texture tex(64, [](int u, int v) { return static_cast<uint16_t>(v << 6 | u); });
    for (RasterFn fn : {raster_lin_tex, raster_lin_tex_smooth}) {
        Target t(48, 40);
        const uint32_t white = 0xFFFF;
        t.draw(fn,
               make_tri({10, 10, 5, 3, 5, white}, {30, 10, 5, 23, 5, white}, {10, 30, 5, 3, 25, white}, &tex.image));
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 20 - j; ++i) {
                const uint16_t want = static_cast<uint16_t>((5 + j) << 6 | (3 + i));
                if (fn == raster_lin_tex) {
                    ASSERT_EQ(t.at(10 + i, 10 + j), want) << i << "," << j;
                } else {
                    // White vertex colours scale each field by 248/256 (252/256 for green).
                    const uint16_t c = want;
                    const uint16_t scaled =
                        rgb(((c >> 11) & 31) * 31 / 32, ((c >> 5) & 63) * 63 / 64, (c & 31) * 31 / 32);
                    ASSERT_EQ(t.at(10 + i, 10 + j), scaled) << i << "," << j;
                }
            }
        // Those 210 pixels are all that the triangle covers: it leaves its bottom row and right end.
        EXPECT_EQ(t.drawn(), 210);
    }
}

TEST(Shade, ModulationNumbers) {
    struct Case {
        const char* what;
        RasterFn fn;
        uint16_t texel;
        uint32_t colors[3];
        uint16_t want;
    };
    const Case cases[] = {
        {"texture unchanged", raster_lin_tex, 0x1234, {0, 0, 0}, 0x1234},
        {"filter of one colour", raster_lin_tex_filtered, 0x1234, {0, 0, 0}, 0x1234},
        {"white times white", raster_lin_tex_solid, 0xFFFF, {0xFFFF, 0, 0}, rgb(30, 62, 30)},
        {"times black", raster_lin_tex_solid, 0xFFFF, {0, 0xFFFF, 0xFFFF}, 0},
        {"half times white", raster_lin_tex_solid, rgb(16, 32, 16), {0xFFFF, 0, 0}, rgb(15, 31, 15)},
        {"vertex white times white", raster_lin_tex_smooth, 0xFFFF, {0xFFFF, 0xFFFF, 0xFFFF}, rgb(30, 62, 30)},
        {"vertex colours times black", raster_lin_tex_smooth, 0, {0xFFFF, 0x1234, 0xF800}, 0},
        {"white times half",
         raster_lin_tex_smooth,
         0xFFFF,
         {rgb(16, 32, 16), rgb(16, 32, 16), rgb(16, 32, 16)},
         rgb(15, 31, 15)},
        {"gouraud white", raster_lin_smooth, 0, {0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF},
        {"gouraud odd fields", raster_lin_smooth, 0, {0x0841, 0x0841, 0x0841}, 0x0841},
        {"gouraud mixed", raster_lin_smooth, 0, {0x1234, 0x1234, 0x1234}, 0x1234},
        {"flat", raster_lin_solid, 0, {0xABCD0000u | 0x1234, 0, 0}, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture tex(8, [&](int, int) { return c.texel; });
        Target t(40, 30);
        t.draw(c.fn, make_tri({2, 2, 5, 0, 0, c.colors[0]}, {35, 5, 5, 7, 0, c.colors[1]},
                              {6, 27, 5, 0, 7, c.colors[2]}, &tex.image));
        const std::vector<uint16_t> px = drawn_pixels(t);
        ASSERT_GT(px.size(), 300u);
        for (uint16_t p : px) ASSERT_EQ(p, c.want);
    }
}

// A flat-top triangle (10, 10) red, (40, 10) green, (10, 40) blue over white texels. Each channel starts
// at 248 (252 for green) x 65536 at its own vertex and steps by 1/30 of that per row and per pixel, with
// the half added at the span start: (10, 10) has red 248.5 / 256 x 31 = 30; (39, 10), 29 pixels on, red
// 8.77 -> 1 and green 244.1 -> 60; on the last row (39) the one pixel (10, 39) has red 8.77 -> 1, blue
// 240.2 -> 29.
TEST(Shade, TextureTimesVertexColoursTakesEachVertexItsOwnColour) {
    Texture tex(64, [](int, int) -> uint16_t { return 0xFFFF; });
    Target t(48, 48);
    t.draw(raster_lin_tex_smooth,
           make_tri({10, 10, 5, 0, 0, 0xF800}, {40, 10, 5, 30, 0, 0x07E0}, {10, 40, 5, 0, 30, 0x001F}, &tex.image));
    struct Case {
        int x, y;
        uint16_t want;
    };
    const Case cases[] = {{10, 10, rgb(30, 0, 0)}, {39, 10, rgb(1, 60, 0)}, {10, 39, rgb(1, 0, 29)}};
    for (const Case& c : cases) EXPECT_EQ(t.at(c.x, c.y), c.want) << c.x << "," << c.y;
    EXPECT_EQ(t.at(11, 39), CLEAR_PIXEL);
}

TEST(Shade, GouraudStepsBetweenVertexColours) {
    // Red from 0 on the left edge to 31 at the right: the field grows across each row.
    Target t(64, 8);
    t.draw(raster_lin_smooth, make_tri({0, 0, 5, 0, 0, 0}, {62, 0, 5, 0, 0, 0xF800}, {0, 6, 5, 0, 0, 0}, nullptr));
    int last = -1;
    for (int x = 0; x < 61; ++x) {
        const int r = t.at(x, 0) >> 11;
        EXPECT_GE(r, last) << x;
        last = r;
    }
    EXPECT_EQ(t.at(0, 0), 0);
    EXPECT_GE(last, 29);
}

TEST(Shade, BilinearClampsTheSecondTexelAtTheLastColumnAndRow) {
    // 4 x 4 texture: four marked texels, column 0 green so that a wrapped fetch would show.
    Texture tex(4, [](int u, int v) -> uint16_t {
        if (u == 3 && v == 3) return 0xFFFF;
        if (u == 3 && v == 1) return rgb(31, 0, 0);
        if (u == 1 && v == 3) return rgb(0, 0, 31);
        if (u == 1 && v == 1) return rgb(31, 0, 0);
        return u == 0 ? rgb(0, 63, 0) : 0;
    });
    struct Case {
        float u, v;
        uint16_t want;
    };
    // The bias of one half puts every fraction at 128.
    const Case cases[] = {
        {3.5f, 3.5f, 0xFFFF},         // last column and row: the texel mixed with itself
        {3.5f, 1.5f, rgb(15, 0, 0)},  // last column: half of (3, 1), half of (3, 2)
        {1.5f, 3.5f, rgb(0, 0, 15)},  // last row: half of (1, 3), half of (2, 3)
        {1.5f, 1.5f, rgb(7, 0, 0)},   // inside: a quarter of (1, 1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        Target t(32, 24);
        t.draw(raster_lin_tex_filtered,
               make_tri({2, 2, 5, c.u, c.v}, {30, 3, 5, c.u, c.v}, {5, 22, 5, c.u, c.v}, &tex.image));
        const std::vector<uint16_t> px = drawn_pixels(t);
        ASSERT_GT(px.size(), 100u);
        for (uint16_t p : px) ASSERT_EQ(p, c.want);
    }
}

// u = x / 32 and v = y / 32 over the triangle (0, 0), (128, 0), (0, 128): with the half added at the span
// start, pixel (x, y) samples u = (x + 16) / 32, v = (y + 16) / 32. At (24, 40) that is (1.25, 1.75):
// fractions 64 and 192 between texels (1, 1) red, (2, 1) green, (1, 2) blue and (2, 2) white, weighed
// 12288, 4096, 36864 and 12288: red 31 x 24576 >> 16 = 11, green 63 x 16384 >> 16 = 15, blue 31 x 49152
// >> 16 = 23. At (40, 24) the fractions trade places.
TEST(Shade, BilinearWeighsFourDistinctTexelsByTheirFractions) {
    Texture tex(8, [](int u, int v) -> uint16_t {
        if (u == 1 && v == 1) return rgb(31, 0, 0);
        if (u == 2 && v == 1) return rgb(0, 63, 0);
        if (u == 1 && v == 2) return rgb(0, 0, 31);
        if (u == 2 && v == 2) return 0xFFFF;
        return 0;
    });
    Target t(130, 130);
    t.draw(raster_lin_tex_filtered, make_tri({0, 0, 5, 0, 0}, {128, 0, 5, 4, 0}, {0, 128, 5, 0, 4}, &tex.image));
    struct Case {
        int x, y;
        uint16_t want;
    };
    const Case cases[] = {{24, 40, rgb(11, 15, 23)}, {40, 24, rgb(11, 47, 7)}};
    for (const Case& c : cases) EXPECT_EQ(t.at(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(Shade, TexturedTriangleOutsideItsTextureIsNotDrawn) {
    Texture tex(16, [](int, int) -> uint16_t { return 0xFFFF; });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float u, v;
    };
    const Case cases[] = {
        {"u at -1", -1, 1},   {"u at width", 16, 1}, {"v at width", 1, 16},
        {"v huge", 1, 1e30f}, {"u NaN", nan, 1},     {"v minus infinity", 1, -INFINITY},
    };
    for (const Member& m : MEMBERS) {
        if (!m.textured) continue;
        // The perspective members clamp the texel index instead: they draw such a triangle.
        for (const Case& c : cases) {
            if (m.perspective()) break;
            SCOPED_TRACE(testing::Message() << m.name << ": " << c.what);
            Target t(32, 24, 8, clear_depth(m.family));
            t.draw(m, make_tri({2, 2, 5, 1, 1, 0xFFFF}, {30, 3, 5, c.u, c.v, 0xFFFF}, {5, 22, 5, 2, 2, 0xFFFF},
                               &tex.image));
            EXPECT_EQ(t.drawn(), 0);
        }
        // A texture the walk cannot address: no buffer, a width outside 1..512, no image at all.
        Image bad = tex.image;
        for (int width : {0, -4, 513}) {
            bad.width = width;
            Target t(32, 24, 8, clear_depth(m.family));
            t.draw(m, make_tri({2, 2, 5, 0, 0}, {30, 3, 5, 0, 0}, {5, 22, 5, 0, 0}, &bad));
            EXPECT_EQ(t.drawn(), 0) << "width " << width;
        }
        bad = tex.image;
        bad.buffer = nullptr;
        Target t(32, 24, 8, clear_depth(m.family));
        t.draw(m, make_tri({2, 2, 5, 0, 0}, {30, 3, 5, 0, 0}, {5, 22, 5, 0, 0}, &bad));
        t.draw(m, make_tri({2, 2, 5, 0, 0}, {30, 3, 5, 0, 0}, {5, 22, 5, 0, 0}, nullptr));
        EXPECT_EQ(t.drawn(), 0);
    }
}

// Truncation takes a coordinate between -1 and 0 to texel 0: such a triangle is drawn.
TEST(Shade, CoordinatesJustBelowZeroReadTexelZero) {
    Texture tex(16, [](int u, int v) { return static_cast<uint16_t>(v << 6 | u | 0x8000); });
    for (const Member& m : MEMBERS) {
        if (!m.textured) continue;
        SCOPED_TRACE(m.name);
        Target t(32, 24, 8, clear_depth(m.family));
        t.draw(m, make_tri({2, 2, 5, -0.99f, -0.5f, 0xFFFF}, {30, 2, 5, -0.01f, -0.99f, 0xFFFF},
                           {2, 22, 5, -0.5f, -0.01f, 0xFFFF}, &tex.image));
        EXPECT_GT(t.drawn(), 200);
        if (m.plain_texel()) {
            EXPECT_EQ(t.at(10, 10), 0x8000);
        }
        EXPECT_TRUE(t.guards_intact());
    }
}

TEST(Shade, TextureEdgeCoordinatesStayInside) {
    // u and v up to 255.9 on a 256-wide texture, the texels held exactly: the sanitizer build sees any
    // fetch outside them.
    Texture tex(256, [](int u, int v) { return static_cast<uint16_t>(v << 8 | u); });
    Target t(64, 48);
    t.draw(raster_lin_tex, make_tri({0, 0, 5, 0, 0}, {63, 0, 5, 255.9f, 0}, {0, 47, 5, 255.9f, 255.9f}, &tex.image));
    t.draw(raster_lin_tex_filtered,
           make_tri({0, 47, 4, 255.9f, 255.9f}, {63, 47, 4, 0, 255.9f}, {63, 0, 4, 255.9f, 0}, &tex.image));
    EXPECT_GT(t.drawn(), 2000);
    EXPECT_TRUE(t.guards_intact());
}

}  // namespace
