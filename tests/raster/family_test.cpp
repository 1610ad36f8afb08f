// What sets each family apart from its twins: no depth buffer, the depth written without a test,
// and the blend through the table.
#include <gtest/gtest.h>

#include <climits>

#include "raster_fixture.h"

namespace {

uint16_t index_texel(int u, int v) { return static_cast<uint16_t>(v << 6 | u | 0x1000); }

// Two overlapping triangles with fractions below one half, so that every snap rule agrees, and
// different depths and colours per vertex; the second reaches beyond the right and bottom edges.
QueuedTriangle first_tri(const Image* tex, float dz = 0) {
    return make_tri({3.2f, 2.4f, 40 + dz, 1, 2, 0xF800}, {40.3f, 9.1f, 90 + dz, 60, 9, 0x07E0},
                    {12.4f, 30.3f, 60 + dz, 12, 60, 0x001F}, tex);
}

QueuedTriangle second_tri(const Image* tex, float dz = 0) {
    return make_tri({50.2f, 4.1f, 70 + dz, 62, 4, 0xFFFF}, {8.3f, 16.2f, 30 + dz, 8, 16, 0x8410},
                    {30.1f, 44.4f, 120 + dz, 30, 62, 0x39E7}, tex);
}

// Which entries of a fresh 48 x 40 picture m writes for tri, whatever values it writes: a pixel is
// written when it differs on one of two pictures cleared to different values. Blended members are
// asked while the table is all zero.
std::vector<bool> coverage(const Member& m, const QueuedTriangle& tri) {
    Target a(48, 40), b(48, 40);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.at(x, y) = CLEAR_PIXEL + 1;
    const std::vector<uint16_t> a_before = a.pixels, b_before = b.pixels;
    a.draw(m, tri);
    b.draw(m, tri);
    std::vector<bool> out(a.pixels.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = a.pixels[i] != a_before[i] || b.pixels[i] != b_before[i];
    return out;
}

struct Twin {
    RasterMember member, pixels, depth;  // depth RASTER_SKIP: the member has no depth buffer
};

// Each member draws, on a fresh picture, the pixels of the first and the depth of the second. The
// blended ones do so at level 7 with row 7 the identity and row 0 all zero.
const Twin TWINS[] = {
    {RASTER_NODEPTH_SMOOTH, RASTER_LIN_SMOOTH, RASTER_SKIP},
    {RASTER_NODEPTH_TEX, RASTER_LIN_TEX, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_FILTERED, RASTER_LIN_TEX_FILTERED, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_SOLID, RASTER_LIN_TEX_SOLID, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_SMOOTH, RASTER_LIN_TEX_SMOOTH, RASTER_SKIP},
    {RASTER_NODEPTH_SOLID_BLEND, RASTER_NODEPTH_SOLID, RASTER_SKIP},
    {RASTER_NODEPTH_SMOOTH_BLEND, RASTER_NODEPTH_SMOOTH, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_BLEND, RASTER_NODEPTH_TEX, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_SOLID_BLEND, RASTER_NODEPTH_TEX_SOLID, RASTER_SKIP},
    {RASTER_NODEPTH_TEX_SMOOTH_BLEND, RASTER_NODEPTH_TEX_SMOOTH, RASTER_SKIP},
    // The flat blended member keeps the exclusive ranges, unlike raster_lin_solid.
    {RASTER_LIN_SOLID_BLEND, RASTER_NODEPTH_SOLID, RASTER_LIN_SMOOTH},
    {RASTER_LIN_SMOOTH_BLEND, RASTER_LIN_SMOOTH, RASTER_LIN_SMOOTH},
    {RASTER_LIN_TEX_BLEND, RASTER_LIN_TEX, RASTER_LIN_TEX},
    {RASTER_LIN_TEX_SOLID_BLEND, RASTER_LIN_TEX_SOLID, RASTER_LIN_TEX_SOLID},
    {RASTER_LIN_TEX_SMOOTH_BLEND, RASTER_LIN_TEX_SMOOTH, RASTER_LIN_TEX_SMOOTH},
    {RASTER_WONLY_TEX, RASTER_LIN_TEX, RASTER_LIN_TEX},
    {RASTER_WONLY_TEX_SOLID, RASTER_LIN_TEX_SOLID, RASTER_LIN_TEX_SOLID},
    {RASTER_WONLY_SMOOTH, RASTER_LIN_SMOOTH, RASTER_LIN_SMOOTH},
};

TEST(Families, EachMemberDrawsAsItsTwinOnAFreshPicture) {
    BlendTableScope table;
    table.identity(7);
    Texture tex(64, index_texel);
    for (const Twin& tw : TWINS) {
        const Member& m = *find_member(tw.member);
        for (const QueuedTriangle& tri : {first_tri(&tex.image), second_tri(&tex.image)}) {
            SCOPED_TRACE(m.name);
            Target got(48, 40), px(48, 40), depth(48, 40);
            got.draw(m, tri, 7);
            px.draw(*find_member(tw.pixels), tri);
            ASSERT_GT(px.drawn(), 300);
            EXPECT_EQ(got.pixels, px.pixels);
            if (tw.depth == RASTER_SKIP) {
                EXPECT_EQ(got.depth, Target(48, 40).depth) << "no depth buffer: nothing written";
            } else {
                depth.draw(*find_member(tw.depth), tri);
                EXPECT_EQ(got.depth, depth.depth);
            }
        }
    }
}

// Without a depth test the later triangle covers the earlier wherever both draw, whether it lies
// behind, in front or at the same depth; the write-only members also leave its depth there.
TEST(Families, LaterTriangleCoversWhateverTheDepths) {
    Texture tex(64, index_texel);
    for (const Member& m : MEMBERS) {
        if (m.blended || (m.family != NODEPTH && m.family != WRITE_ONLY)) continue;
        for (float dz : {-25.0f, 0.0f, 200.0f}) {
            SCOPED_TRACE(testing::Message() << m.name << " later triangle moved by " << dz);
            Target both(48, 40), first(48, 40), second(48, 40);
            both.draw(m, first_tri(&tex.image));
            both.draw(m, second_tri(&tex.image, dz));
            first.draw(m, first_tri(&tex.image));
            second.draw(m, second_tri(&tex.image, dz));
            const std::vector<bool> by_first = coverage(m, first_tri(&tex.image));
            const std::vector<bool> by_second = coverage(m, second_tri(&tex.image, dz));
            int overlap = 0;
            for (size_t i = 0; i < both.pixels.size(); ++i) {
                overlap += by_first[i] && by_second[i];
                const Target& want = by_second[i] ? second : first;
                ASSERT_EQ(both.pixels[i], want.pixels[i]) << i;
                ASSERT_EQ(both.depth[i], want.depth[i]) << i;
            }
            EXPECT_GT(overlap, 100);
        }
    }
}

// A table whose rows 3 (source) and 4 (destination) keep the source's red and the destination's
// green and blue: level 3 shows exactly where the destination was read.
void red_over(BlendTableScope& table) {
    table.fill(0);
    for (int c = 0; c < 65536; ++c) {
        blend_table.entries[3][c] = static_cast<uint16_t>(c & 0xF800);
        blend_table.entries[4][c] = static_cast<uint16_t>(c & 0x07FF);
    }
}

// The blended linear members: the depth test and write of the twin, the destination read only
// where the test passes.
TEST(Families, BlendedLinearMembersKeepTheDepthExact) {
    BlendTableScope table;
    Texture tex(64, index_texel);
    for (const Twin& tw : TWINS) {
        const Member& m = *find_member(tw.member);
        if (m.family != LINEAR || !m.blended) continue;
        table.fill(0);
        SCOPED_TRACE(m.name);
        // Drawn first: a far triangle on the left and a near one on the right.
        Target t(48, 40), under(48, 40), src(48, 40), src_depth(48, 40);
        for (Target* u : {&t, &under}) {
            u->draw(raster_lin_smooth, make_tri({0, 0, 500, 0, 0, 0x07FF}, {30, 0, 500, 0, 0, 0x07FF},
                                                {0, 39, 500, 0, 0, 0x07FF}, nullptr));
            u->draw(raster_lin_smooth, make_tri({30, 0, 10, 0, 0, 0x001F}, {47, 0, 10, 0, 0, 0x001F},
                                                {30, 39, 10, 0, 0, 0x001F}, nullptr));
        }
        const std::vector<bool> covers = coverage(m, first_tri(&tex.image));
        red_over(table);
        src.draw(*find_member(tw.pixels), first_tri(&tex.image));
        src_depth.draw(*find_member(tw.depth), first_tri(&tex.image));
        t.draw(m, first_tri(&tex.image), 3);
        int blended = 0, hidden = 0;
        for (size_t i = 0; i < t.pixels.size(); ++i) {
            const bool passes = covers[i] && src_depth.depth[i] < under.depth[i];
            const uint16_t want = passes ? (src.pixels[i] & 0xF800) | (under.pixels[i] & 0x07FF) : under.pixels[i];
            ASSERT_EQ(t.pixels[i], want) << i;
            ASSERT_EQ(t.depth[i], passes ? src_depth.depth[i] : under.depth[i]) << i;
            blended += passes;
            hidden += covers[i] && !passes;
        }
        EXPECT_GT(blended, 100);
        EXPECT_GT(hidden, 20);

        // At exactly the same depth it does not blend again, and an opaque triangle behind its
        // depth stays hidden there.
        const std::vector<uint16_t> once = t.pixels;
        t.draw(m, first_tri(&tex.image), 3);
        EXPECT_EQ(t.pixels, once);
        t.draw(raster_lin_tex, first_tri(&tex.image, 1));
        EXPECT_EQ(t.pixels, once);
    }
}

// A triangle of one source colour s over the clear picture: the sibling's uniform pixel.
uint16_t uniform_source(const Member& sibling, const QueuedTriangle& tri) {
    Target t(48, 40);
    t.draw(sibling, tri);
    const uint16_t s = t.at(12, 12);
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x)
            if (t.at(x, y) != CLEAR_PIXEL) {
                EXPECT_EQ(t.at(x, y), s) << sibling.name << " " << x << "," << y;
            }
    return s;
}

TEST(BlendRule, RowsOfTheLevelAndTheSumKeptTo16Bits) {
    struct Case {
        const char* what;
        int32_t level;
        int src_row, dst_row;
        uint16_t src_entry, dst_entry, want;
    };
    const Case cases[] = {
        {"level 0", 0, 0, 7, 0x1234, 0x0101, 0x1335},
        {"level 7", 7, 7, 0, 0x1234, 0x0101, 0x1335},
        {"level 3", 3, 3, 4, 0x0042, 0x2000, 0x2042},
        {"sum of 65536 wraps", 2, 2, 5, 0xFFF0, 0x0010, 0x0000},
        {"sum above 65536 wraps", 5, 5, 2, 0xFFF0, 0x0020, 0x0010},
        {"level 8 is 7", 8, 7, 0, 0x1234, 0x0101, 0x1335},
        {"level 255 is 7", 255, 7, 0, 0x1234, 0x0101, 0x1335},
        {"level -1 is 0", -1, 0, 7, 0x1234, 0x0101, 0x1335},
        {"lowest level is 0", INT_MIN, 0, 7, 0x1234, 0x0101, 0x1335},
    };
    BlendTableScope table;
    Texture tex(8, [](int, int) -> uint16_t { return 0x7BCF; });
    const uint32_t c = 0xA55A;  // the same colour at every vertex: one source colour per triangle
    const QueuedTriangle tri = make_tri({2, 2, 50, 0, 0, c}, {40, 6, 50, 7, 0, c}, {9, 35, 50, 0, 7, c}, &tex.image);
    for (const Twin& tw : TWINS) {
        const Member& m = *find_member(tw.member);
        if (!m.blended) continue;
        const uint16_t s = uniform_source(*find_member(tw.pixels), tri);
        ASSERT_NE(s, CLEAR_PIXEL);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << m.name << ": " << k.what);
            table.fill(0x4000);  // any entry but the two named ones shows in the sum
            blend_table.entries[k.src_row][s] = k.src_entry;
            blend_table.entries[k.dst_row][CLEAR_PIXEL] = k.dst_entry;
            Target t(48, 40);
            t.draw(m, tri, k.level);
            int n = 0;
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x)
                    if (t.at(x, y) != CLEAR_PIXEL) {
                        ASSERT_EQ(t.at(x, y), k.want) << x << "," << y;
                        ++n;
                    }
            EXPECT_GT(n, 300);
        }
    }
}

TEST(BlendRule, ZeroTableTurnsCoveredPixelsToZero) {
    Texture tex(64, index_texel);
    for (const Twin& tw : TWINS) {
        const Member& m = *find_member(tw.member);
        if (!m.blended) continue;
        SCOPED_TRACE(m.name);
        Target t(48, 40);
        const Target fresh(48, 40);
        const std::vector<bool> covers = coverage(m, first_tri(&tex.image));
        t.draw(m, first_tri(&tex.image), 5);
        int n = 0;
        for (size_t i = 0; i < t.pixels.size(); ++i) {
            ASSERT_EQ(t.pixels[i], covers[i] ? 0 : fresh.pixels[i]) << i;
            n += covers[i];
        }
        EXPECT_GT(n, 300);
        if (tw.depth != RASTER_SKIP) {
            Target depth(48, 40);
            depth.draw(*find_member(tw.depth), first_tri(&tex.image));
            EXPECT_EQ(t.depth, depth.depth) << "the depth is still taken";
        }
    }
}

// Without a depth buffer the second pass reads what the first one wrote: with identity rows the
// pixel becomes s + s + d.
TEST(BlendRule, BlendingTwiceWithoutDepthBlendsTwice) {
    BlendTableScope table;
    Texture tex(64, index_texel);
    for (const Twin& tw : TWINS) {
        const Member& m = *find_member(tw.member);
        if (!m.blended || m.family != NODEPTH) continue;
        SCOPED_TRACE(m.name);
        table.fill(0);
        const std::vector<bool> covers = coverage(m, second_tri(&tex.image));
        table.identity(2);
        table.identity(5);
        Target t(48, 40), twin(48, 40);
        const Target fresh(48, 40);
        t.draw(m, second_tri(&tex.image), 2);
        t.draw(m, second_tri(&tex.image), 2);
        twin.draw(*find_member(tw.pixels), second_tri(&tex.image));
        for (size_t i = 0; i < t.pixels.size(); ++i) {
            const uint16_t s = twin.pixels[i], d = fresh.pixels[i];
            ASSERT_EQ(t.pixels[i], covers[i] ? static_cast<uint16_t>(2 * s + d) : d) << i;
        }
    }
}

}  // namespace
