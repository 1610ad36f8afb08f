// Spans drawn eight pixels at a time (SSE2, and AVX2 where the processor has it) against the same
// member drawn one pixel at a time: every pixel and depth the same, on spans of every length and
// start and on wild random triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "raster/kinds.h"
#include "raster_fixture.h"

namespace {

namespace rw = raster_walk_detail;

// The same store under another name keeps a member off the eight-pixel path.
struct OneAtATime : rw::OpaqueWrite {};

struct Solid : rw::SolidKind {
    static constexpr bool INCLUSIVE = true;  // as the flat member of the linear family
};
struct SolidOne : Solid {
    using Write = OneAtATime;
};
struct TexSmoothOne : rw::TexSmoothKind {
    using Write = OneAtATime;
};

using SolidAvx2 = rw::OnAvx2<Solid>;
using TexSmoothAvx2 = rw::OnAvx2<rw::TexSmoothKind>;
static_assert(rw::block_span<Solid>() && rw::block_span<rw::TexSmoothKind>());
static_assert(rw::block_span<SolidAvx2>() && rw::block_span<TexSmoothAvx2>());
static_assert(!rw::block_span<SolidOne>() && !rw::block_span<TexSmoothOne>());

template <class M>
void draw_with(QueuedTriangle* tri, uint16_t* dst, int32_t pitch, uint32_t* zbuf, int32_t zpitch) {
    if constexpr (M::AVX2)
        rw::walk_avx2<M>(tri, dst, pitch, zbuf, zpitch);
    else
        rw::walk<M>(tri, dst, pitch, zbuf, zpitch);
}

struct Pair {
    const char* name;
    RasterFn blocks, one;
    bool avx2;
    // The blocks run on this processor.
    bool here() const { return !avx2 || rw::have_avx2(); }
};

const Pair PAIRS[] = {
    {"flat", draw_with<Solid>, draw_with<SolidOne>, false},
    {"flat, AVX2", draw_with<SolidAvx2>, draw_with<SolidOne>, true},
    {"textured vertex-lit", draw_with<rw::TexSmoothKind>, draw_with<TexSmoothOne>, false},
    {"textured vertex-lit, AVX2", draw_with<TexSmoothAvx2>, draw_with<TexSmoothOne>, true},
};

struct Random {
    std::mt19937 gen{1606};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }
    uint32_t word() { return static_cast<uint32_t>(gen()); }
};

// Two targets with the same random pixels and depths, so that passing and failing pixels mix.
struct Twins {
    Target a, b;
    Twins(int w, int h, Random& rnd, uint32_t near, uint32_t far) : a(w, h, 12), b(w, h, 12) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                a.at(x, y) = b.at(x, y) = static_cast<uint16_t>(rnd.word());
                a.z(x, y) = b.z(x, y) = near + rnd.word() % (far - near);
            }
    }
    void draw(const Pair& p, const QueuedTriangle& tri) {
        a.draw(p.blocks, tri);
        b.draw(p.one, tri);
    }
    bool same() const { return a.pixels == b.pixels && a.depth == b.depth; }
};

TEST(EightAtATime, SpansOfEveryLengthAndStartMatchOnePixelAtATime) {
    Random rnd;
    Texture tex(64, [&](int, int) { return static_cast<uint16_t>(rnd.word()); });
    for (const Pair& p : PAIRS) {
        if (!p.here()) continue;
        SCOPED_TRACE(p.name);
        for (int right = 20; right < 64; right += 7)
            for (int x0 = 0; x0 < 16; ++x0)
                for (int len = 1; len <= 44; ++len) {
                    Twins t(64, 6, rnd, 9u << 16, 11u << 16);
                    clip_right = right;
                    // Rows 0 to 4 span len pixels from x0 down to none; the depths cross the
                    // buffer's, so that some pixels of each span pass and some do not.
                    const V a{static_cast<float>(x0), 0, 8, 1, 3, rnd.word()};
                    const V b{static_cast<float>(x0 + len), 0, 12, 60, 5, rnd.word()};
                    const V c{static_cast<float>(x0), 5, 10, 7, 62, rnd.word()};
                    t.draw(p, make_tri(a, b, c, &tex.image));
                    ASSERT_TRUE(t.same()) << "start " << x0 << " length " << len << " clip right " << right;
                    ASSERT_TRUE(t.a.guards_intact());
                }
    }
}

// Spans ending at the last column of the buffer's last row, where nothing lies past the clip columns:
// the flat member's blocks must not reach beyond them (the sanitizer build sees it if they do).
TEST(EightAtATime, FlatSpansAtTheBuffersEndStayInsideIt) {
    for (const Pair& p : {PAIRS[0], PAIRS[1]}) {
        if (!p.here()) continue;
        SCOPED_TRACE(p.name);
        for (int len = 1; len <= 20; ++len) {
            Target a(24, 4, 0), b(24, 4, 0);
            const QueuedTriangle tri =
                make_tri({23, 0, 8, 0, 0, 0xF81F}, {24.0f - static_cast<float>(len), 3, 9}, {23, 3, 10});
            a.draw(p.blocks, tri);
            b.draw(p.one, tri);
            ASSERT_TRUE(a.pixels == b.pixels && a.depth == b.depth) << "length " << len;
        }
    }
}

// Batches of wild random triangles, some tiny, with texture coordinates below uv_limit, drawn both ways.
void random_batches(const Pair& p, Texture& tex, Random& rnd, float uv_limit = 31.99f) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto coord = [&](float size) {
        switch (rnd.pick(12)) {
        case 0: return rnd.uniform(-1e5f, 1e5f);
        case 1: return rnd.pick(3) == 0 ? nan : rnd.pick(2) ? 1e30f : -40000.0f;
        case 2:
        case 3: return rnd.uniform(-300, size + 300);
        default: return rnd.uniform(-4, size + 4);
        }
    };
    for (int batch = 0; batch < 40; ++batch) {
        Twins t(72, 40, rnd, 100u << 16, 16000u << 16);
        // Every other batch draws into a smaller clip rectangle, some narrower than a block.
        if (batch % 2) {
            clip_left = rnd.pick(30);
            clip_top = rnd.pick(20);
            clip_right = clip_left + rnd.pick(72 - clip_left);
            clip_bottom = clip_top + rnd.pick(40 - clip_top);
        }
        for (int i = 0; i < 200; ++i) {
            V v[3];
            const bool tiny = rnd.pick(4) == 0;
            for (int k = 0; k < 3; ++k) {
                v[k].x = tiny && k > 0 ? v[0].x + rnd.uniform(-3, 3) : coord(72);
                v[k].y = tiny && k > 0 ? v[0].y + rnd.uniform(-3, 3) : coord(40);
                v[k].z = rnd.pick(40) == 0 ? nan : rnd.uniform(0, 17000);
                v[k].u = rnd.uniform(0, uv_limit);
                v[k].v = rnd.uniform(0, uv_limit);
                v[k].color = rnd.word();
            }
            t.draw(p, make_tri(v[0], v[1], v[2], &tex.image));
        }
        ASSERT_TRUE(t.same()) << "batch " << batch;
        ASSERT_TRUE(t.a.guards_intact());
    }
}

// The rows drawn in two calls, the first stopping at row `split`, as bands draw them.
template <class M>
void draw_split(QueuedTriangle* tri, uint16_t* dst, int32_t pitch, uint32_t* zbuf, int32_t zpitch, int32_t split) {
    rw::WalkState<M> s;
    if (!rw::walk_setup<M>(tri, 0, &s)) return;
    const rw::BandTarget target{dst, pitch, zbuf, zpitch};
    const rw::BandRows rows = M::AVX2 ? &rw::band_rows_avx2<M> : &rw::band_rows<M>;
    rows(&s, target, split);
    rows(&s, target, s.y_end);
}

TEST(EightAtATime, RowsDrawnInTwoCallsMatchOneCall) {
    Random rnd;
    const struct {
        const char* name;
        void (*split)(QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t, int32_t);
        RasterFn whole;
        bool avx2;
    } pairs[] = {{"flat", draw_split<Solid>, draw_with<Solid>, false},
                 {"flat, AVX2", draw_split<SolidAvx2>, draw_with<SolidAvx2>, true},
                 {"textured vertex-lit, AVX2", draw_split<TexSmoothAvx2>, draw_with<TexSmoothAvx2>, true}};
    Texture tex(32, [&](int, int) { return static_cast<uint16_t>(rnd.word()); });
    // Short edges turning left and right, one of them with spans long enough for eight-pixel blocks.
    const V shapes[][3] = {{{2, 0, 8, 1, 2, 0xF81F}, {14, 6, 12, 30, 5, 0x07E0}, {5, 13, 10, 9, 28, 0xFFFF}},
                           {{12, 0, 8, 28, 3, 0xFFFF}, {1, 5, 12, 2, 20, 0x001F}, {9, 13, 10, 17, 30, 0xF800}},
                           {{0, 1, 8, 0, 0, 0x7BEF}, {30, 4, 12, 31, 8, 0xFFFF}, {3, 12, 10, 4, 31, 0x07FF}}};
    for (const auto& p : pairs) {
        if (p.avx2 && !rw::have_avx2()) continue;
        SCOPED_TRACE(p.name);
        for (const auto& v : shapes)
            for (int split = 0; split <= 13; ++split) {
                Twins t(32, 14, rnd, 9u << 16, 11u << 16);
                QueuedTriangle a = make_tri(v[0], v[1], v[2], &tex.image), b = a;
                p.split(&a, t.a.dst(), t.a.pitch(), t.a.zbuf(), t.a.zpitch(), split);
                p.whole(&b, t.b.dst(), t.b.pitch(), t.b.zbuf(), t.b.zpitch());
                ASSERT_TRUE(t.same()) << "split after row " << split;
            }
    }
}

__attribute__((target("avx2"))) void quotients_avx2(const int32_t* d, int32_t width, int32_t* q) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q),
                        rw::lanes_quotient(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), width));
}

// Differences to divide by w: multiples of w and their neighbours at both ends of the range and around zero.
void quotient_cases(int32_t w, int64_t m, int32_t* d) {
    const int64_t top = INT32_MAX / w * w;
    const int64_t at[8] = {top - m * w,     -(top - m * w),     m * w,     -m * w,
                           top - m * w - 1, -(top - m * w) + 1, m * w + 1, m == 0 ? INT32_MIN : -m * w - 1};
    for (int i = 0; i < 8; ++i) d[i] = static_cast<int32_t>(at[i]);
}

// A row's steps are the integer quotients of its differences by its width, for widths from the table
// and past it.
TEST(EightAtATime, RowStepsAreTheIntegerQuotients) {
    if (!rw::have_avx2()) GTEST_SKIP() << "no AVX2 here";
    for (const int32_t w : {1, 2, 3, 7, 49, 641, 1023, 1024, 1025, 46341, 65535}) {
        SCOPED_TRACE(w);
        for (int64_t m = 0; m < 64; ++m) {
            int32_t d[8], q[8];
            quotient_cases(w, m, d);
            quotients_avx2(d, w, q);
            for (int i = 0; i < 8; ++i) ASSERT_EQ(q[i], d[i] / w) << d[i];
        }
    }
}

// Out of line, so that the compiler does not fold the steps of the cases it can see into other
// arithmetic than the walk's.
__attribute__((noinline)) void edge_from(const rw::WalkVertex<8>& a, const rw::WalkVertex<8>& b, rw::Edge<8>* e) {
    rw::edge_start(e, a, b, 0);
}

// An edge's steps are the integer quotients of its differences by its rows: by the rows' reciprocal up to
// 65535 rows, by division beyond.
TEST(EightAtATime, EdgeStepsAreTheIntegerQuotients) {
    for (const int32_t rows : {1, 2, 3, 7, 49, 641, 1024, 46341, 65535, 65536, 1 << 29}) {
        SCOPED_TRACE(rows);
        for (int64_t m = 0; m < 64; ++m) {
            rw::WalkVertex<8> a = {}, b = {};
            b.x = static_cast<int32_t>(m);
            b.y = rows;
            quotient_cases(rows, m, b.q);
            rw::Edge<8> e;
            edge_from(a, b, &e);
            ASSERT_EQ(e.dx, b.x * 65536 / rows);
            for (int i = 0; i < 8; ++i) ASSERT_EQ(e.dq[i], b.q[i] / rows) << b.q[i];
        }
    }
}

TEST(EightAtATime, RandomTrianglesMatchOnePixelAtATime) {
    Random rnd;
    Texture tex(32, [&](int, int) { return static_cast<uint16_t>(rnd.word()); });
    for (const Pair& p : PAIRS) {
        if (!p.here()) continue;
        SCOPED_TRACE(p.name);
        random_batches(p, tex, rnd);
    }
}

// The flat member's own set-up against the general one: the same pixels and depths, and the same
// coordinates stored back, at the ends of the ranges and with NaN at one vertex or another.
TEST(EightAtATime, FlatSetUpMatchesTheGeneralOneAtTheEdges) {
    Random rnd;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        V a, b, c;
    } cases[] = {
        {"depth past the top of the range", {2, 1, 3e9f}, {20, 5, 10}, {6, 14, 3e9f}},
        {"depth past the bottom and infinite", {2, 1, -3e9f}, {20, 5, INFINITY}, {6, 14, -INFINITY}},
        {"snapped to minus zero", {-0.7f, -0.9f, 10}, {20.5f, 5, 12}, {-0.6f, 14.5f, 11}},
        {"NaN depth at the first vertex", {2, 1, nan}, {20.3f, 5.6f, 10}, {6.2f, 14.7f, 10}},
        {"NaN at the second vertex", {2.4f, 1.6f, 10}, {nan, 5.6f, 10}, {6.2f, 14.7f, 10}},
        {"NaN at the third vertex", {2.4f, 1.6f, 10}, {20.3f, 5.6f, 10}, {6.2f, nan, 10}},
    };
    for (const Pair& p : {PAIRS[0], PAIRS[1]}) {  // the flat member, without and with AVX2
        if (!p.here()) continue;
        SCOPED_TRACE(p.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Twins t(24, 16, rnd, 9u << 16, 11u << 16);
            QueuedTriangle a = make_tri(c.a, c.b, c.c, nullptr), b = a;
            p.blocks(&a, t.a.dst(), t.a.pitch(), t.a.zbuf(), t.a.zpitch());
            p.one(&b, t.b.dst(), t.b.pitch(), t.b.zbuf(), t.b.zpitch());
            EXPECT_TRUE(t.same());
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        }
    }
}

uint16_t checker(int u, int v, int square, uint16_t even, uint16_t odd) {
    return ((u / square) ^ (v / square)) & 1 ? odd : even;
}

// What a dispatch finds in a texture: the checkerboard only where every texel follows it.
TEST(TexturePattern, FoundOnlyWhereEveryTexelFollowsIt) {
    struct Case {
        const char* name;
        uint16_t (*texel)(int u, int v);
        int32_t texels, square_shift;
    };
    const Case cases[] = {
        {"squares of 8", [](int u, int v) { return checker(u, v, 8, 0x0000, 0xFFFF); }, 64 * 64, 3},
        {"squares of 1", [](int u, int v) { return checker(u, v, 1, 0xF800, 0x001F); }, 64 * 64, 0},
        {"one colour", [](int, int) { return uint16_t{0x1234}; }, 64 * 64, 31},
        {"squares of 6", [](int u, int v) { return checker(u, v, 6, 0x0000, 0xFFFF); }, 0, 0},
        {"the last texel off",
         [](int u, int v) { return u == 63 && v == 63 ? uint16_t{1} : checker(u, v, 8, 0x0000, 0xFFFF); }, 0, 0},
        {"three colours", [](int u, int v) { return v == 40 ? uint16_t{7} : checker(u, v, 4, 3, 5); }, 0, 0},
        // One texel off in each quarter of a line of 32.
        {"texel 5 off", [](int u, int v) { return u == 5 && v == 9 ? uint16_t{1} : checker(u, v, 8, 0, 0xFFFF); }, 0, 0},
        {"texel 45 off", [](int u, int v) { return u == 45 && v == 9 ? uint16_t{1} : checker(u, v, 8, 0, 0xFFFF); }, 0, 0},
        {"texel 22 off", [](int u, int v) { return u == 22 && v == 9 ? uint16_t{1} : checker(u, v, 8, 0, 0xFFFF); }, 0, 0},
        {"texel 62 off", [](int u, int v) { return u == 62 && v == 9 ? uint16_t{1} : checker(u, v, 8, 0, 0xFFFF); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture tex(64, c.texel);
        EXPECT_EQ(rw::texture_pattern(&tex.image, 6).texels, 0) << "outside a dispatch";
        rw::texture_patterns_begin();
        const rw::TexturePattern found = rw::texture_pattern(&tex.image, 6);
        rw::texture_patterns_end();
        EXPECT_EQ(found.texels, c.texels);
        if (c.texels > 0) {
            EXPECT_EQ(found.square_shift, c.square_shift);
            EXPECT_EQ(found.even, c.texel(0, 0));
        }
    }
}

// A dispatch looks at a few textures only; the ones after them are loaded from, whatever they hold.
TEST(TexturePattern, TexturesBeyondTheSlotsAreNotLookedAt) {
    std::vector<std::unique_ptr<Texture>> textures;
    for (int i = 0; i < rw::TEXTURE_PATTERN_SLOTS + 2; ++i)
        textures.push_back(std::make_unique<Texture>(16, [](int u, int v) { return checker(u, v, 4, 0, 0xFFFF); }));
    rw::texture_patterns_begin();
    int found = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& t : textures) found += rw::texture_pattern(&t->image, 4).texels > 0 ? 1 : 0;
    rw::texture_patterns_end();
    EXPECT_EQ(found, 2 * rw::TEXTURE_PATTERN_SLOTS);
}

// With the pattern found, the blocks form the checkerboard's texels from their indices where it covers
// the triangle (and only the lit square's pixel where the other is black); the pixels are those of
// texels loaded one at a time. Past a row's 2^shift columns, or past the texels found to follow it,
// the texels are loaded.
TEST(EightAtATime, CheckerTexelsFormedFromTheirIndicesMatchLoadedOnes) {
    if (!rw::have_avx2()) GTEST_SKIP() << "no AVX2 here";
    const struct {
        const char* name;
        int width, shift, texels;
        uint16_t even, odd;
    } cases[] = {
        {"every texel", 32, 5, 32 * 32, 0x07E0, 0xF81F},
        {"a width of 48, rows 32 apart", 48, 5, 48 * 48, 0x07E0, 0xF81F},
        {"the texels after the first 600 not looked at", 32, 5, 600, 0x07E0, 0xF81F},
        {"black even squares", 32, 5, 32 * 32, 0x0000, 0xFFFF},
        {"black odd squares", 32, 5, 32 * 32, 0x7BEF, 0x0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Random rnd;
        const int w = c.width;
        // Texel i of rows 2^shift apart, as the pattern has it.
        Texture tex(w, [&](int u, int v) {
            const int32_t i = v * w + u;
            if (i >= c.texels) return static_cast<uint16_t>(rnd.word());
            return ((i ^ (i >> c.shift)) >> 2) & 1 ? c.odd : c.even;
        });
        tex.image.num_bytes = 2 * c.texels;
        rw::texture_patterns_begin();
        ASSERT_EQ(rw::texture_pattern(&tex.image, c.shift).texels, c.texels);
        random_batches(PAIRS[3], tex, rnd, w - 0.01f);
        rw::texture_patterns_end();
    }
}

}  // namespace
