// Shared helpers of the raster tests: a small target with guard bands, triangles and textures.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/raster.h"

using RasterFn = void (*)(QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t);

struct Member {
    const char* name;
    RasterFn fn;
    bool textured;
    bool inclusive;
    bool snap_half;
};

inline const Member LIN_MEMBERS[] = {
    {"raster_lin_solid", raster_lin_solid, false, true, true},
    {"raster_lin_smooth", raster_lin_smooth, false, false, true},
    {"raster_lin_tex", raster_lin_tex, true, false, true},
    {"raster_lin_tex_filtered", raster_lin_tex_filtered, true, false, true},
    {"raster_lin_tex_solid", raster_lin_tex_solid, true, false, true},
    {"raster_lin_tex_smooth", raster_lin_tex_smooth, true, false, false},
};

constexpr uint16_t GUARD_PIXEL = 0xA5A5;
constexpr uint32_t GUARD_DEPTH = 0xA5A5A5A5;
constexpr uint16_t CLEAR_PIXEL = 0x0001;
constexpr uint32_t CLEAR_DEPTH = 16000u << 16;

// A w x h picture whose clip rectangle is the whole picture, surrounded by `guard` rows and
// columns that no rasterizer may touch. Sets the clip rectangle.
struct Target {
    int w, h, guard, stride;
    std::vector<uint16_t> pixels;
    std::vector<uint32_t> depth;

    Target(int w_, int h_, int guard_ = 8) : w(w_), h(h_), guard(guard_), stride(w_ + 2 * guard_)
    {
        const size_t n = static_cast<size_t>(stride) * (h + 2 * guard);
        pixels.assign(n, GUARD_PIXEL);
        depth.assign(n, GUARD_DEPTH);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                at(x, y) = CLEAR_PIXEL;
                z(x, y) = CLEAR_DEPTH;
            }
        clip_left = 0;
        clip_top = 0;
        clip_right = w - 1;
        clip_bottom = h - 1;
    }
    size_t index(int x, int y) const { return static_cast<size_t>(y + guard) * stride + (x + guard); }
    uint16_t& at(int x, int y) { return pixels[index(x, y)]; }
    uint32_t& z(int x, int y) { return depth[index(x, y)]; }
    uint16_t* dst() { return &pixels[index(0, 0)]; }
    uint32_t* zbuf() { return &depth[index(0, 0)]; }
    int32_t pitch() const { return stride * 2; }
    int32_t zpitch() const { return stride * 4; }

    void draw(RasterFn fn, QueuedTriangle tri) { fn(&tri, dst(), pitch(), zbuf(), zpitch()); }

    bool inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    // True when every entry outside the picture still holds its guard value.
    bool guards_intact() const
    {
        for (int y = -guard; y < h + guard; ++y)
            for (int x = -guard; x < w + guard; ++x)
                if (!inside(x, y) && (pixels[index(x, y)] != GUARD_PIXEL || depth[index(x, y)] != GUARD_DEPTH))
                    return false;
        return true;
    }
    int drawn() const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixels[index(x, y)] != CLEAR_PIXEL) ++n;
        return n;
    }
};

struct V {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
    uint32_t color = 0;
};

inline QueuedTriangle make_tri(V a, V b, V c, const Image* texture = nullptr)
{
    QueuedTriangle t;
    std::memset(&t, 0, sizeof t);
    const V vs[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        t.work_verts[k].x = vs[k].x;
        t.work_verts[k].y = vs[k].y;
        t.work_verts[k].z = vs[k].z;
        t.work_verts[k].u = vs[k].u;
        t.work_verts[k].v = vs[k].v;
        t.shaded_color[k] = vs[k].color;
    }
    t.texture = const_cast<Image*>(texture);
    return t;
}

// A square texture whose texels are made by fn(u, v); the image owns nothing, the vector does.
struct Texture {
    std::vector<uint16_t> texels;
    Image image;
    template <class F>
    Texture(int width, F fn) : texels(static_cast<size_t>(width) * width)
    {
        for (int v = 0; v < width; ++v)
            for (int u = 0; u < width; ++u) texels[static_cast<size_t>(v) * width + u] = fn(u, v);
        std::memset(&image, 0, sizeof image);
        image.state = 1;
        image.width = width;
        image.height = width;
        image.num_bytes = width * width * 2;
        image.bpp = 16;
        image.buffer = reinterpret_cast<decltype(image.buffer)>(texels.data());
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
};
