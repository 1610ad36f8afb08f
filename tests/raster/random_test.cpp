// Thousands of random triangles, in and far outside the picture, tiny and huge, with any depth and
// texture coordinates: nothing outside the clip rectangle or the texture may ever be touched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "raster_fixture.h"

namespace {

constexpr uint16_t TEXEL_GUARD = 0xDEAD;

struct Random {
    std::mt19937 gen{20060};
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(gen); }

    float coord(float size) {
        const float specials[] = {1e9f,     -1e9f,     1e30f,
                                  -1e30f,   40000.0f,  -40000.0f,
                                  INFINITY, -INFINITY, std::numeric_limits<float>::quiet_NaN()};
        switch (pick(10)) {
        case 0: return uniform(-1e5f, 1e5f);
        case 1: return specials[pick(9)];
        case 2:
        case 3: return uniform(-300, size + 300);
        default: return uniform(-4, size + 4);
        }
    }
    float depth() {
        switch (pick(12)) {
        case 0: return uniform(-1e4f, 0);
        case 1: return uniform(16000, 1e12f);
        case 2: return pick(2) ? INFINITY : std::numeric_limits<float>::quiet_NaN();
        default: return uniform(0.1f, 16000);
        }
    }
    float tex(int width) {
        if (pick(20) == 0) return pick(2) ? uniform(-2, 0) : uniform(width, width + 2);
        return uniform(0, std::nextafter(static_cast<float>(width), 0.0f));
    }
};

// A texture with a band of guard texels on either side; the image sees only the middle.
struct GuardedTexture {
    int width;
    std::vector<uint16_t> store;
    Image image;
    explicit GuardedTexture(int w) : width(w), store(static_cast<size_t>(w) * w + 2 * 1024, TEXEL_GUARD) {
        for (int i = 0; i < w * w; ++i) store[1024 + i] = static_cast<uint16_t>(i * 37 % 0xD000 + 2);
        std::memset(&image, 0, sizeof image);
        image.width = w;
        image.height = w;
        image.bpp = 16;
        image.buffer = reinterpret_cast<decltype(image.buffer)>(store.data() + 1024);
    }
    bool guards_intact() const {
        for (int i = 0; i < 1024; ++i)
            if (store[i] != TEXEL_GUARD || store[1024 + width * width + i] != TEXEL_GUARD) return false;
        return true;
    }
};

TEST(RandomTriangles, NeverTouchAnythingOutsideTheClipRectangleOrTheTexture) {
    Random rnd;
    // Held exactly, so that the sanitizer build catches any fetch outside.
    Texture exact(32, [](int u, int v) { return static_cast<uint16_t>(u * 64 + v + 2); });
    GuardedTexture guarded(16);
    int drawn_total = 0;
    for (const Member& m : MEMBERS) {
        SCOPED_TRACE(m.name);
        for (int batch = 0; batch < 24; ++batch) {
            Target t(48, 32, 12, clear_depth(m.family));
            // Every other batch draws into a smaller clip rectangle inside the picture.
            if (batch % 2) {
                clip_left = rnd.pick(20);
                clip_top = rnd.pick(14);
                clip_right = clip_left + rnd.pick(48 - clip_left);
                clip_bottom = clip_top + rnd.pick(32 - clip_top);
            }
            const int cl = clip_left, ct = clip_top, cr = clip_right, cb = clip_bottom;
            const std::vector<uint16_t> pixels_before = t.pixels;
            const std::vector<uint32_t> depth_before = t.depth;
            const bool use_guarded = batch % 4 < 2;
            const Image* tex = use_guarded ? &guarded.image : &exact.image;
            const int width = use_guarded ? guarded.width : 32;
            for (int i = 0; i < 250; ++i) {
                V p[3];
                const bool tiny = rnd.pick(4) == 0;
                for (int k = 0; k < 3; ++k) {
                    if (tiny && k > 0) {
                        p[k].x = p[0].x + rnd.uniform(-2, 2);
                        p[k].y = p[0].y + rnd.uniform(-2, 2);
                    } else {
                        p[k].x = rnd.coord(48);
                        p[k].y = rnd.coord(32);
                    }
                    p[k].z = rnd.depth();
                    p[k].u = rnd.tex(width);
                    p[k].v = rnd.tex(width);
                    p[k].color = static_cast<uint32_t>(rnd.gen());
                }
                t.draw(m, make_tri(p[0], p[1], p[2], tex), rnd.pick(12) - 2);
            }
            for (size_t i = 0; i < t.pixels.size(); ++i) {
                const int x = static_cast<int>(i % t.stride) - t.guard;
                const int y = static_cast<int>(i / t.stride) - t.guard;
                const bool in_clip = x >= cl && x <= cr && y >= ct && y <= cb;
                if (!in_clip) {
                    ASSERT_EQ(t.pixels[i], pixels_before[i]) << "pixel " << x << "," << y;
                    ASSERT_EQ(t.depth[i], depth_before[i]) << "depth " << x << "," << y;
                } else if (t.pixels[i] != pixels_before[i]) {
                    ++drawn_total;
                    // The unmodulated member shows any texel it fetched from the guard band.
                    if (m.plain_texel()) {
                        ASSERT_NE(t.pixels[i], TEXEL_GUARD) << x << "," << y;
                    }
                }
            }
            if (m.family == NODEPTH) {
                ASSERT_EQ(t.depth, depth_before) << "a member without depth buffer wrote depth";
            }
        }
    }
    EXPECT_TRUE(guarded.guards_intact());
    EXPECT_GT(drawn_total, 10000) << "the random triangles should cover a fair part of the picture";
}

}  // namespace
