// The reciprocal-depth family: its depth rule, perspective texturing per pixel and at span ends,
// the limits of the perspective arithmetic, and the blended members against their opaque twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster_fixture.h"

namespace {

// The blended members of the family.
std::vector<const Member*> recip_blended() {
    std::vector<const Member*> out;
    for (const Member& m : MEMBERS)
        if (m.family == RECIPROCAL && m.blended) out.push_back(&m);
    return out;
}

const Member& member(const std::string& name) {
    for (const Member& m : MEMBERS)
        if (name == m.name) return m;
    std::abort();
}

// The opaque member that a blended one blends: the same name without "_blend".
const Member& twin(const Member& m) { return member(std::string(m.name, std::strlen(m.name) - 6)); }

constexpr uint32_t W28 = 268435456;  // 2^28: the reciprocal depth of Z = 1

// A picture whose depth buffer holds `clear` (0: nothing drawn yet).
struct RecipTarget : Target {
    RecipTarget(int w_, int h_, uint32_t clear_ = 0) : Target(w_, h_, 8, clear_) {}
};

template <class F>
void set_row(int row, F fn) {
    for (int c = 0; c < 65536; ++c) blend_table.entries[row][c] = static_cast<uint16_t>(fn(c));
}

// Level 0 copies the source and drops the destination: a blended member draws its twin's picture.
void blend_copies_source(BlendTableScope* table) {
    table->identity(0);
    set_row(7, [](int) { return 0; });
}

uint16_t index_texel(int u, int v) { return static_cast<uint16_t>(v << 8 | u); }

QueuedTriangle white(V a, V b, V c, const Image* tex) {
    a.color = b.color = c.color = 0xFFFF;
    return make_tri(a, b, c, tex);
}

TEST(RecipDepth, ClearedBufferDrawsEverythingTheLinearClearNothing) {
    BlendTableScope table;
    blend_copies_source(&table);
    Texture tex(8, [](int, int) -> uint16_t { return 0xFFFF; });
    const V a{2.2f, 1.6f, 30, 0, 0}, b{36.4f, 6.1f, 400, 7, 0}, c{9.7f, 27.3f, 5000, 0, 7};
    for (const Member& m : MEMBERS) {
        if (m.family != RECIPROCAL) continue;
        SCOPED_TRACE(m.name);
        // The walk's own coverage, from a linear member that snaps the same way.
        Target lin(40, 30);
        lin.draw(m.snap_half ? raster_lin_smooth : raster_lin_tex_smooth, white(a, b, c, &tex.image));
        ASSERT_GT(lin.drawn(), 300);

        RecipTarget t(40, 30);
        t.draw(m, white(a, b, c, &tex.image));
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                const bool want = lin.at(x, y) != CLEAR_PIXEL;
                ASSERT_EQ(t.at(x, y) != CLEAR_PIXEL, want) << x << "," << y;
                ASSERT_EQ(t.z(x, y) != 0, want) << x << "," << y;
            }

        RecipTarget far(40, 30, CLEAR_DEPTH);
        far.draw(m, white(a, b, c, &tex.image));
        EXPECT_EQ(far.drawn(), 0);
        EXPECT_TRUE(far.guards_intact());
    }
}

TEST(RecipDepth, EqualDoesNotPassAndTheLargerWWinsInEitherOrder) {
    BlendTableScope table;
    blend_copies_source(&table);
    Texture red(8, [](int, int) -> uint16_t { return 0xF800; });
    Texture green(8, [](int, int) -> uint16_t { return 0x07E0; });
    auto tri = [](float x0, float z, const Texture& tex) {
        const uint32_t col = tex.texels[0];
        return make_tri({x0, 2, z, 0, 0, col}, {x0 + 26, 4, z, 7, 0, col}, {x0 + 6, 28, z, 0, 7, col}, &tex.image);
    };
    for (const Member& m : MEMBERS) {
        if (m.family != RECIPROCAL) continue;
        SCOPED_TRACE(m.name);
        RecipTarget t(40, 30);
        t.draw(m, tri(2, 50, red));
        const std::vector<uint16_t> first = t.pixels;
        const std::vector<uint32_t> first_depth = t.depth;
        t.draw(m, tri(2, 50, green));
        EXPECT_EQ(t.pixels, first) << "equal w keeps the first triangle";
        EXPECT_EQ(t.depth, first_depth);
        EXPECT_EQ(t.z(8, 8), W28 / 50);

        // Overlapping at different depths: the nearer (larger w) wins wherever they overlap.
        RecipTarget near_first(40, 30), far_first(40, 30);
        near_first.draw(m, tri(2, 40, red));
        near_first.draw(m, tri(10, 60, green));
        far_first.draw(m, tri(10, 60, green));
        far_first.draw(m, tri(2, 40, red));
        EXPECT_EQ(near_first.pixels, far_first.pixels);
        EXPECT_EQ(near_first.depth, far_first.depth);
        RecipTarget near_alone(40, 30), far_alone(40, 30);
        near_alone.draw(m, tri(2, 40, red));
        far_alone.draw(m, tri(10, 60, green));
        int overlap = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool near = near_alone.at(x, y) != CLEAR_PIXEL;
                overlap += near && far_alone.at(x, y) != CLEAR_PIXEL;
                ASSERT_EQ(near_first.at(x, y), near ? near_alone.at(x, y) : far_alone.at(x, y)) << x << "," << y;
            }
        EXPECT_GT(overlap, 100);
    }
}

TEST(RecipDepth, VertexDepthToW) {
    struct Case {
        float z;
        uint32_t w;  // 0: nothing drawn
    };
    const Case cases[] = {
        {0.5f, W28},          {1.4f, W28},       {0.9f, W28}, {1.5f, W28 / 2}, {10, W28 / 10},
        {10000, W28 / 10000}, {268435456.0f, 1}, {3e8f, 0},   {0.2f, W28},     {-7, W28},  // under 0.5: taken as Z = 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        RecipTarget t(32, 24);
        t.draw(member("raster_recip_solid"), make_tri({2, 2, c.z, 0, 0, 0xFFFF}, {30, 2, c.z}, {2, 22, c.z}));
        EXPECT_EQ(t.z(5, 5), c.w);
        EXPECT_EQ(t.drawn() > 0, c.w > 0);
    }
}

TEST(RecipDepth, WStepsAsAPlainIntegerTruncatedTowardZero) {
    // Z 268435 gives w 1000 and Z 265777 gives 1010: a four-pixel span in both directions.
    struct Case {
        float zl, zr;
        uint32_t want[4];
    };
    const Case cases[] = {{268435, 265777, {1000, 1002, 1004, 1006}}, {265777, 268435, {1010, 1008, 1006, 1004}}};
    for (const Case& c : cases) {
        RecipTarget t(16, 12);
        t.draw(member("raster_recip_solid"), make_tri({0, 0, c.zl, 0, 0, 0xFFFF}, {4, 0, c.zr}, {0, 8, c.zl}));
        for (int x = 0; x < 4; ++x) EXPECT_EQ(t.z(x, 0), c.want[x]) << "x " << x;
        EXPECT_EQ(t.z(4, 0), 0u) << "the right end is not drawn";
    }
    // Along an edge: w of the top plus the truncated step per row, no half unit anywhere.
    RecipTarget t(16, 24);
    t.draw(member("raster_recip_solid"), make_tri({0, 0, 10, 0, 0, 0xFFFF}, {12, 0, 10}, {0, 20, 30}));
    const int32_t top = W28 / 10, step = (static_cast<int32_t>(W28 / 30) - top) / 20;
    for (int y = 0; y < 20; ++y) EXPECT_EQ(t.z(0, y), static_cast<uint32_t>(top + step * y)) << "row " << y;
}

// The texel column (low byte of the index texel) that each drawn pixel of row y shows.
std::vector<int> columns(RecipTarget& t, int y, int x0, int x1) {
    std::vector<int> out;
    for (int x = x0; x < x1; ++x) out.push_back(t.at(x, y) & 0xFF);
    return out;
}

TEST(Perspective, WorkedExampleAndTheHalfAddedToU) {
    // u = 100.4 at z = 50: U = 100, uz = 2^23, w = 2^28 / 50; column 100 in both modes. 100.6 gives
    // 101 where the affine member takes 100.
    Texture tex(256, index_texel);
    struct Case {
        const char* member;
        float u;
        int want;
    };
    const Case cases[] = {
        {"raster_recip_tex_pp", 100.4f, 100}, {"raster_recip_tex_ps", 100.4f, 100},
        {"raster_recip_tex_pp", 100.6f, 101}, {"raster_recip_tex_ps", 100.6f, 101},
        {"raster_recip_tex", 100.6f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.member << " u " << c.u);
        RecipTarget t(32, 24);
        t.draw(member(c.member), make_tri({2, 2, 50, c.u, 7}, {30, 2, 50, c.u, 7}, {2, 22, 50, c.u, 7}, &tex.image));
        ASSERT_GT(t.drawn(), 200);
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x)
                if (t.at(x, y) != CLEAR_PIXEL) {
                    ASSERT_EQ(t.at(x, y) & 0xFF, c.want) << x << "," << y;
                }
    }
}

TEST(Perspective, EqualDepthsMapLinearly) {
    // u from 0 to 64 over 64 columns at one depth: one texel per pixel in both modes (the truncated
    // divisions may lag by one).
    Texture tex(256, index_texel);
    for (const char* name : {"raster_recip_tex_pp", "raster_recip_tex_ps"}) {
        SCOPED_TRACE(name);
        RecipTarget t(70, 12);
        t.draw(member(name), make_tri({0, 0, 100, 0, 0}, {64, 0, 100, 64, 0}, {0, 8, 100, 0, 8}, &tex.image));
        const std::vector<int> col = columns(t, 0, 0, 64);
        for (int x = 0; x < 64; ++x) ASSERT_TRUE(col[x] == x || col[x] == x - 1) << x << ": " << col[x];
    }
}

// The true perspective texel coordinate at fraction f of the way from (a at depth za) to (b at zb).
double perspective(double a, double za, double b, double zb, double f) {
    return ((1 - f) * a / za + f * b / zb) / ((1 - f) / za + f / zb);
}

TEST(Perspective, TexelsFollowUOverZAndOneOverZ) {
    // Near top-left corner (z 10), far right and bottom corners (z 40), u and v to 128.
    Texture tex(256, index_texel);
    const V a{0, 0, 10, 0, 0}, b{128, 0, 40, 128, 0}, c{0, 128, 40, 0, 128};
    RecipTarget pp(132, 132), ps(132, 132), affine(132, 132);
    pp.draw(member("raster_recip_tex_pp"), make_tri(a, b, c, &tex.image));
    ps.draw(member("raster_recip_tex_ps"), make_tri(a, b, c, &tex.image));
    affine.draw(member("raster_recip_tex"), make_tri(a, b, c, &tex.image));
    // Along the top row: per pixel follows the perspective curve; the span ends are exact and
    // linear between, like the affine member.
    for (int x = 0; x < 128; ++x) {
        const double f = x / 128.0;
        EXPECT_NEAR(pp.at(x, 0) & 0xFF, perspective(0, 10, 128, 40, f), 1.01) << x;
        EXPECT_NEAR(ps.at(x, 0) & 0xFF, 128 * f, 1.01) << x;
        EXPECT_NEAR(affine.at(x, 0) & 0xFF, 128 * f, 1.01) << x;
    }
    EXPECT_NEAR(pp.at(64, 0) & 0xFF, 25.6, 1.01) << "halfway across, a fifth of the texture";
    // Down the left column both modes take the exact left end of each row.
    for (int y = 0; y < 128; ++y) {
        const double v = perspective(0, 10, 128, 40, y / 128.0);
        EXPECT_NEAR(pp.at(0, y) >> 8, v, 1.01) << y;
        EXPECT_NEAR(ps.at(0, y) >> 8, v, 1.01) << y;
    }
}

TEST(Perspective, SpanEndModeStopsOneStepShortOfTheRightEnd) {
    // At depth 64 the ends are exact: row 0 runs from u 0 to 64 over 8 pixels in steps of 8, and the
    // right end itself (column xr) is not drawn. Row 7 is one pixel: the left end only, v = 56.
    Texture tex(256, index_texel);
    RecipTarget t(16, 12);
    t.draw(member("raster_recip_tex_ps"), make_tri({0, 0, 64, 0, 0}, {8, 0, 64, 64, 0}, {0, 8, 64, 0, 64}, &tex.image));
    EXPECT_EQ(columns(t, 0, 0, 9), (std::vector<int>{0, 8, 16, 24, 32, 40, 48, 56, CLEAR_PIXEL}));
    EXPECT_EQ(t.at(0, 7), 56 << 8);
    EXPECT_EQ(t.at(1, 7), CLEAR_PIXEL);
}

TEST(Perspective, TexelCoordinatesTruncate) {
    // U from 99 to 100 over 100 pixels: the last pixel sits at 99.99 and still shows column 99.
    Texture tex(256, index_texel);
    for (const char* name : {"raster_recip_tex_pp", "raster_recip_tex_ps"}) {
        SCOPED_TRACE(name);
        RecipTarget t(104, 8);
        t.draw(member(name), make_tri({0, 0, 64, 98.6f, 0}, {100, 0, 64, 99.6f, 0}, {0, 4, 64, 98.6f, 4}, &tex.image));
        const std::vector<int> col = columns(t, 0, 0, 100);
        EXPECT_EQ(col, std::vector<int>(100, 99));
    }
}

TEST(Perspective, LimitsAndWhatIsDrawnBeyondThem) {
    // The textures hold exactly width x width texels: the sanitizer build sees any fetch outside.
    Texture tex256(256, index_texel);
    Texture tex512(512, [](int u, int) { return static_cast<uint16_t>(u); });
    struct Case {
        const char* what;
        float u, z;
        const Texture* tex;
        int want;  // column shown everywhere; -1: nothing drawn
    };
    const Case cases[] = {
        {"U 255 at depth 32, within", 254.6f, 32, &tex256, 255},
        {"U 255 at depth 31, beyond: the wide quotient is still exact", 254.6f, 31, &tex256, 255},
        {"U 255 at depth 1", 254.6f, 1, &tex256, 255},
        {"U 600 is clamped to the last column", 600, 10, &tex256, 255},
        {"U 1e9 is clamped too", 1e9f, 1, &tex256, 255},
        {"negative U is clamped to 0", -50, 10, &tex256, 0},
        {"U 512 on a 512 texture", 511.7f, 0.7f, &tex512, 511},
        {"depth beyond 2^22", 100.4f, 5e6f, &tex256, 100},
        {"depth beyond 2^28: w is 0 and never passes", 100.4f, 3e8f, &tex256, -1},
    };
    for (const char* name :
         {"raster_recip_tex_pp", "raster_recip_tex_ps", "raster_recip_tex_solid_pp", "raster_recip_tex_solid_ps"}) {
        const bool solid = std::strstr(name, "solid") != nullptr;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << ": " << c.what);
            RecipTarget t(32, 24);
            // The one colour is black for the modulated members: only whether they drew shows.
            const uint32_t color = 0;
            t.draw(member(name), make_tri({2, 2, c.z, c.u, c.u, color}, {30, 2, c.z, c.u, c.u, color},
                                          {2, 22, c.z, c.u, c.u, color}, &c.tex->image));
            EXPECT_TRUE(t.guards_intact());
            if (c.want < 0) {
                EXPECT_EQ(t.drawn(), 0);
                continue;
            }
            ASSERT_GT(t.drawn(), 200);
            const int width = c.tex == &tex512 ? 512 : 256;
            // A 512-wide texture addresses its rows 256 texels apart.
            const uint16_t texel = c.tex->texels[c.want + (c.want << WIDTH_SHIFT_TABLE[width])];
            EXPECT_EQ(t.at(5, 5), solid ? 0 : texel);
        }
    }
}

TEST(RecipBlend, SourceIsTheTwinsPixelAndTheRowsFollowTheLevel) {
    Texture tex(256, index_texel);
    const V a{3.2f, 2.7f, 12, 1, 2, 0xF800}, b{60.4f, 20.1f, 300, 200, 20, 0x07E0};
    const V c{20.3f, 45.6f, 40, 20, 250, 0x001F};
    const uint16_t BACKDROP = 0x1234;
    struct Case {
        int32_t level;
        int src_row, dst_row;  // the rows the level must use
    };
    const Case cases[] = {{0, 0, 7}, {3, 3, 4}, {7, 7, 0}, {9, 7, 0}, {-2, 0, 7}, {255, 7, 0}};
    for (const Member* m : recip_blended()) {
        RecipTarget opaque(64, 48);
        opaque.draw(twin(*m), make_tri(a, b, c, &tex.image));
        ASSERT_GT(opaque.drawn(), 500) << m->name;
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << m->name << " level " << k.level);
            BlendTableScope table;
            // The source row marks its colour, the destination row its own: the sum shows both.
            set_row(k.src_row, [](int s) { return s ^ 0x0821; });
            set_row(k.dst_row, [](int d) { return d == BACKDROP ? 0x0100 : 0x7777; });
            RecipTarget t(64, 48);
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x) t.at(x, y) = BACKDROP;
            t.draw(*m, make_tri(a, b, c, &tex.image), k.level);
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x) {
                    const bool drawn = opaque.at(x, y) != CLEAR_PIXEL;
                    const uint16_t want = drawn ? static_cast<uint16_t>((opaque.at(x, y) ^ 0x0821) + 0x0100) : BACKDROP;
                    ASSERT_EQ(t.at(x, y), want) << x << "," << y;
                    ASSERT_EQ(t.z(x, y), opaque.z(x, y)) << x << "," << y;
                }
        }
    }
}

TEST(RecipBlend, EqualWDoesNotBlendTwiceAndTheBlendedDepthHides) {
    BlendTableScope table;
    table.identity(0);
    table.identity(7);  // level 0: source plus destination
    // Every kind forms a source colour other than 0 from this texel and colour.
    Texture tex(8, [](int, int) -> uint16_t { return 0x4208; });
    auto tri = [&](float z) {
        return make_tri({2, 2, z, 0, 0, 0x4208}, {30, 4, z, 7, 0, 0x4208}, {8, 28, z, 0, 7, 0x4208}, &tex.image);
    };
    for (const Member* m : recip_blended()) {
        SCOPED_TRACE(m->name);
        RecipTarget t(40, 30);
        t.draw(*m, tri(50));
        const uint16_t once = t.at(10, 10);
        const uint16_t s = static_cast<uint16_t>(once - CLEAR_PIXEL);
        ASSERT_NE(s, 0);
        t.draw(*m, tri(50));
        EXPECT_EQ(t.at(10, 10), once) << "equal w: no second blend";
        t.draw(twin(*m), tri(80));
        EXPECT_EQ(t.at(10, 10), once) << "behind the blended triangle: hidden";
        t.draw(*m, tri(20));
        EXPECT_EQ(t.at(10, 10), static_cast<uint16_t>(once + s)) << "in front: blended again";
    }
}

}  // namespace
