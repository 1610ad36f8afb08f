// The shared triangle walk: snapping, rejection, classification, clipping, ranges and the depth rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster_fixture.h"

namespace {

const uint16_t WHITE = 0xFFFF;

// A triangle that every member draws in plain white: white vertex colours and a white texture.
QueuedTriangle white_tri(V a, V b, V c, const Image* tex) {
    a.color = b.color = c.color = WHITE;
    return make_tri(a, b, c, tex);
}

TEST(Walk, SnapsEachMemberAndStoresTheSnappedCoordinates) {
    struct Case {
        float in, half, trunc;
    };
    const Case cases[] = {{10.49f, 10, 10}, {10.5f, 11, 10}, {10.7f, 11, 10}, {-1.6f, -1, -1}, {-0.7f, 0, 0}};
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Member& m : MEMBERS)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << m.name << " at " << c.in);
            Target t(64, 48, 8, clear_depth(m.family));
            QueuedTriangle tri = white_tri({c.in, c.in, 10, 0, 0}, {c.in + 20, c.in + 3, 10, 1, 1},
                                           {c.in + 5, c.in + 15, 10, 2, 2}, &tex.image);
            t.run(m, &tri);
            const float want = m.snap_half ? c.half : c.trunc;
            EXPECT_EQ(tri.work_verts[0].x, want);
            EXPECT_EQ(tri.work_verts[0].y, want);
            EXPECT_EQ(tri.work_verts[2].x, m.snap_half ? std::trunc(c.in + 5.5f) : std::trunc(c.in + 5));
        }
}

TEST(Walk, LeftEdgeAtTenPointSevenLandsOnTheSnappedColumn) {
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        Target t(64, 48, 8, clear_depth(m.family));
        t.draw(m, white_tri({10.7f, 2.2f, 10, 0, 0}, {30.2f, 2.2f, 10, 3, 0}, {10.7f, 20.2f, 10, 0, 3}, &tex.image));
        int leftmost = t.w;
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x)
                if (t.at(x, y) != CLEAR_PIXEL) leftmost = std::min(leftmost, x);
        EXPECT_EQ(leftmost, m.snap_half ? 11 : 10);
    }
}

TEST(Walk, VertexOnAClipBoundIsInside) {
    // 64 x 48 picture; each triangle touches one bound with one vertex, or misses it by one pixel
    // (-2 snaps to -1: -1 itself would land on 0, the sum being truncated toward zero).
    struct Case {
        V a, b, c;
        bool drawn;
    };
    const Case cases[] = {
        {{5, -10, 10}, {20, -10, 10}, {12, 0, 10}, true}, {{5, -10, 10}, {20, -10, 10}, {12, -2, 10}, false},
        {{12, 47, 10}, {5, 57, 10}, {20, 57, 10}, true},  {{12, 48, 10}, {5, 57, 10}, {20, 57, 10}, false},
        {{-10, 5, 10}, {-10, 20, 10}, {0, 12, 10}, true}, {{-10, 5, 10}, {-10, 20, 10}, {-2, 12, 10}, false},
        {{63, 12, 10}, {73, 5, 10}, {73, 20, 10}, true},  {{64, 12, 10}, {73, 5, 10}, {73, 20, 10}, false},
    };
    for (const Case& c : cases) {
        Target t(64, 48);
        t.draw(raster_lin_solid, white_tri(c.a, c.b, c.c, nullptr));
        EXPECT_EQ(t.drawn() > 0, c.drawn) << c.a.x << "," << c.a.y << " " << c.c.x << "," << c.c.y;
        EXPECT_TRUE(t.guards_intact());
    }
}

// Each shape as the rows 0..10 of an inclusive member with spans [xl(y), xr(y)]; the exclusive
// members (every one but raster_lin_solid) draw rows 0..9 and spans [xl, xr - 1]. Every order of
// the three vertices gives the same.
TEST(Walk, FlatTopFlatBottomAndGeneralInEveryVertexOrder) {
    struct Shape {
        const char* name;
        V p[3];
        int (*xl)(int);
        int (*xr)(int);
    };
    const Shape shapes[] = {
        {"flat top", {{0, 0, 10}, {10, 0, 10}, {0, 10, 10}}, [](int) { return 0; }, [](int y) { return 10 - y; }},
        {"flat bottom", {{0, 0, 10}, {0, 10, 10}, {10, 10, 10}}, [](int) { return 0; }, [](int y) { return y; }},
        {"general, middle right",
         {{0, 0, 10}, {10, 5, 10}, {0, 10, 10}},
         [](int) { return 0; },
         [](int y) { return y <= 5 ? 2 * y : 20 - 2 * y; }},
        {"general, middle left",
         {{10, 0, 10}, {0, 5, 10}, {10, 10, 10}},
         [](int y) { return y <= 5 ? 10 - 2 * y : 2 * y - 10; },
         [](int) { return 10; }},
    };
    const int order[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int off = 5;
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Shape& s : shapes)
        for (const Member& m : MEMBERS) {
            const bool inclusive = m.inclusive;
            for (const auto& o : order) {
                SCOPED_TRACE(testing::Message() << s.name << " " << m.name << " " << o[0] << o[1] << o[2]);
                Target t(32, 24, 8, clear_depth(m.family));
                V p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = s.p[o[k]];
                    p[k].x += off;
                    p[k].y += off;
                }
                t.draw(m, white_tri(p[0], p[1], p[2], &tex.image));
                for (int y = 0; y < t.h; ++y)
                    for (int x = 0; x < t.w; ++x) {
                        const int ty = y - off, tx = x - off;
                        const bool row = inclusive ? ty >= 0 && ty <= 10 : ty >= 0 && ty < 10;
                        const bool want = row && tx >= s.xl(ty) && (inclusive ? tx <= s.xr(ty) : tx < s.xr(ty));
                        ASSERT_EQ(t.at(x, y) != CLEAR_PIXEL, want) << "pixel " << x << "," << y;
                    }
            }
        }
}

// A square cut along its diagonal: the exclusive members cover it exactly once, the inclusive one
// draws the shared edge in both halves.
TEST(Walk, TrianglesSharingAnEdge) {
    for (RasterFn fn : {raster_lin_solid, raster_lin_smooth}) {
        const bool inclusive = fn == raster_lin_solid;
        SCOPED_TRACE(inclusive ? "inclusive" : "exclusive");
        Target first(32, 32), second(32, 32);
        first.draw(fn, white_tri({2, 2, 10}, {22, 2, 10}, {2, 22, 10}, nullptr));
        second.draw(fn, white_tri({22, 2, 10}, {22, 22, 10}, {2, 22, 10}, nullptr));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool a = first.at(x, y) == WHITE, b = second.at(x, y) == WHITE;
                const int sx = x - 2, sy = y - 2;
                const int side = inclusive ? 20 : 19;
                const bool in_square = sx >= 0 && sy >= 0 && sx <= side && sy <= side;
                ASSERT_EQ(a || b, in_square) << x << "," << y;
                ASSERT_EQ(a && b, inclusive && in_square && sx + sy == 20) << x << "," << y;
            }
    }
}

TEST(Walk, DegenerateTrianglesDrawNothing) {
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        Target t(64, 48, 8, clear_depth(m.family));
        t.draw(m, white_tri({0, 5, 10}, {10, 5, 10}, {30, 5, 10}, &tex.image));
        t.draw(m, white_tri({5, 0, 10}, {5, 10, 10}, {5, 30, 10}, &tex.image));
        t.draw(m, white_tri({7, 7, 10}, {7, 7, 10}, {7, 7, 10}, &tex.image));
        EXPECT_EQ(t.drawn(), 0);
    }
}

TEST(Walk, WholeClipRectangleLeavesLastColumnAndRowToTheInclusiveMember) {
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        Target t(40, 30, 8, clear_depth(m.family));
        t.draw(m, white_tri({-1000, -1000, 10, 0, 0}, {5000, -1000, 10, 3, 0}, {-1000, 5000, 10, 0, 3}, &tex.image));
        for (int y = 0; y < t.h; ++y)
            for (int x = 0; x < t.w; ++x) {
                const bool want = m.inclusive || (x < t.w - 1 && y < t.h - 1);
                ASSERT_EQ(t.at(x, y) != CLEAR_PIXEL, want) << x << "," << y;
            }
        EXPECT_TRUE(t.guards_intact());
    }
}

// Beyond the 16.16 range the picture is undefined, but nothing outside the clip rectangle is touched;
// a NaN coordinate or depth draws nothing.
TEST(Walk, CoordinatesBeyondTheFixedPointRangeStayInsideTheClip) {
    const float inf = INFINITY, nan = NAN;
    struct Case {
        V a, b, c;
        bool nothing;
    };
    const Case cases[] = {
        {{-40000, -40000, 10}, {40000, 10, 10}, {20, 40000, 10}, false},  // edge positions wrap
        {{-1e9f, -1e9f, 10}, {1e9f, 5, 10}, {5, 1e9f, 10}, false},
        {{-1e30f, 3, 10}, {1e30f, 3, 10}, {20, 1e30f, 10}, false},
        {{-inf, -inf, 10}, {inf, 10, 10}, {10, inf, 10}, false},
        {{2147483648.0f, 0, 10}, {-2147483648.0f, 10, 10}, {5, 20, 10}, false},
        {{2, 2, 1e30f}, {30, 4, -1e30f}, {8, 20, inf}, false},  // depth wraps
        {{nan, 2, 10}, {30, 4, 10}, {8, 20, 10}, true},
        {{2, 2, 10}, {30, nan, 10}, {8, 20, 10}, true},
        {{2, 2, 10}, {30, 4, 10}, {8, 20, nan}, true},
    };
    Texture tex(4, [](int, int) { return WHITE; });
    for (const Member& m : MEMBERS)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << m.name << " " << c.a.x << "," << c.a.y << " z " << c.c.z);
            Target t(40, 30, 8, clear_depth(m.family));
            t.draw(m, white_tri(c.a, c.b, c.c, &tex.image));
            EXPECT_TRUE(t.guards_intact());
            // Without a depth buffer the depth is never read, NaN or not.
            if (c.nothing && !(m.family == NODEPTH && std::isnan(c.c.z))) {
                EXPECT_EQ(t.drawn(), 0);
            }
        }
}

// A texture whose texel names its own column and row, so that a pixel shows the u and v it sampled.
uint16_t index_texel(int u, int v) { return static_cast<uint16_t>(v << 6 | u); }

TEST(Walk, TopClipAndLeftClampGiveTheValuesOfUnclippedStepping) {
    Texture tex(64, index_texel);
    // Colours and depths differ per vertex; the middle vertex (row 20) once on the right, once on the left.
    const V tris[2][3] = {
        {{3.2f, 2.7f, 10, 1, 2, 0xF800}, {60.4f, 20.1f, 300, 60, 20, 0x07E0}, {20.3f, 45.6f, 150, 20, 45, 0x001F}},
        {{60.4f, 2.7f, 10, 60, 2, 0xF800}, {3.2f, 20.1f, 300, 1, 20, 0x07E0}, {40.3f, 45.6f, 150, 40, 45, 0x001F}},
    };
    struct Clip {
        int top, left;
    };
    // Above, on and below the middle row; then columns.
    const Clip clips[] = {{1, 0}, {10, 0}, {20, 0}, {21, 0}, {30, 0}, {0, 1}, {0, 15}, {0, 40}, {25, 30}};
    for (const auto& p : tris)
        for (const Member& m : MEMBERS) {
            Target full(64, 48, 8, clear_depth(m.family));
            full.draw(m, make_tri(p[0], p[1], p[2], &tex.image));
            ASSERT_GT(full.drawn(), 500) << m.name;
            for (const Clip& c : clips) {
                SCOPED_TRACE(testing::Message() << m.name << " clip top " << c.top << " left " << c.left);
                Target t(64, 48, 8, clear_depth(m.family));
                clip_top = c.top;
                clip_left = c.left;
                t.draw(m, make_tri(p[0], p[1], p[2], &tex.image));
                for (int y = 0; y < t.h; ++y)
                    for (int x = 0; x < t.w; ++x) {
                        const bool in = y >= c.top && x >= c.left;
                        ASSERT_EQ(t.at(x, y), in ? full.at(x, y) : CLEAR_PIXEL) << x << "," << y;
                        ASSERT_EQ(t.z(x, y), in ? full.z(x, y) : t.clear) << x << "," << y;
                    }
            }
        }
}

TEST(Walk, EqualDepthDoesNotPass) {
    Texture first(4, [](int, int) -> uint16_t { return 0xF800; });
    Texture second(4, [](int, int) -> uint16_t { return 0x07E0; });
    auto tri = [](float z, uint16_t color, const Texture& tex) {
        return make_tri({2, 2, z, 0, 0, color}, {30, 4, z, 3, 0, color}, {8, 28, z, 0, 3, color}, &tex.image);
    };
    for (const Member& m : MEMBERS) {
        if (m.family != LINEAR || m.blended) continue;
        SCOPED_TRACE(m.name);
        Target t(40, 30, 8, clear_depth(m.family));
        t.draw(m, tri(50, 0xF800, first));
        const int n = t.drawn();
        ASSERT_GT(n, 0);
        const std::vector<uint16_t> after_first = t.pixels;
        t.draw(m, tri(50, 0x07E0, second));
        EXPECT_EQ(t.pixels, after_first) << "same depth must keep the first triangle";
        t.draw(m, tri(49, 0x07E0, second));
        EXPECT_NE(t.pixels, after_first) << "a nearer triangle must replace it";
        EXPECT_EQ(t.z(8, 8), (49u << 16) + 0x8000);

        // Against the clear value of 16000: depth 16000 never passes, 15999 does.
        Target far(40, 30, 8, clear_depth(m.family));
        far.draw(m, tri(16000, 0xF800, first));
        EXPECT_EQ(far.drawn(), 0);
        far.draw(m, tri(15999, 0xF800, first));
        EXPECT_EQ(far.drawn(), n);
    }
}

TEST(Walk, DepthIsInterpolatedFromRoundedVertexDepths) {
    // Flat top, depth 10 on the top row and 20 at the bottom vertex, z rounded to the nearest whole.
    Target t(40, 30);
    t.draw(raster_lin_solid, make_tri({0, 0, 9.5f}, {20, 0, 10.4f}, {0, 10, 19.6f}));
    for (int y = 0; y <= 10; ++y) EXPECT_EQ(t.z(0, y), ((10u + y) << 16) + 0x8000) << "row " << y;
}

}  // namespace
