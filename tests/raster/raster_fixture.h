// Shared helpers of the raster tests: a small target with guard bands, triangles and textures.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "raster/raster.h"

using RasterFn = void (*)(QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t);
// Every member called the same way; members without depth buffer ignore it, opaque ones the level.
using DrawFn = void (*)(QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t, int32_t);

template <auto F>
void call_member(QueuedTriangle* t, uint16_t* dst, int32_t pitch, uint32_t* zbuf, int32_t zpitch, int32_t level) {
    if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t>)
        F(t, dst, pitch);
    else if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t, int32_t>)
        F(t, dst, pitch, level);
    else if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t>)
        F(t, dst, pitch, zbuf, zpitch);
    else
        F(t, dst, pitch, zbuf, zpitch, level);
}

enum Family { LINEAR, NODEPTH, WRITE_ONLY, RECIPROCAL };

struct Member {
    const char* name;
    RasterMember id;
    DrawFn fn;
    Family family;
    bool blended;
    bool textured;
    bool inclusive;
    bool snap_half;
    // Unmodulated point sampling: the pixel is the texel itself.
    bool plain_texel() const {
        return id == RASTER_LIN_TEX || id == RASTER_NODEPTH_TEX || id == RASTER_WONLY_TEX || id == RASTER_RECIP_TEX ||
               id == RASTER_RECIP_TEX_PP || id == RASTER_RECIP_TEX_PS;
    }
    // Perspective-correct: the texel index is clamped into the texture instead of the triangle dropped.
    bool perspective() const {
        return id == RASTER_RECIP_TEX_PP || id == RASTER_RECIP_TEX_PS || id == RASTER_RECIP_TEX_SOLID_PP ||
               id == RASTER_RECIP_TEX_SOLID_PS || id == RASTER_RECIP_TEX_PP_BLEND || id == RASTER_RECIP_TEX_PS_BLEND ||
               id == RASTER_RECIP_TEX_SOLID_PP_BLEND || id == RASTER_RECIP_TEX_SOLID_PS_BLEND;
    }
};

#define MEMBER(f, id, ...) \
    { #f, id, call_member < f>, __VA_ARGS__ }
inline const Member MEMBERS[] = {
    MEMBER(raster_lin_solid, RASTER_LIN_SOLID, LINEAR, false, false, true, true),
    MEMBER(raster_lin_smooth, RASTER_LIN_SMOOTH, LINEAR, false, false, false, true),
    MEMBER(raster_lin_tex, RASTER_LIN_TEX, LINEAR, false, true, false, true),
    MEMBER(raster_lin_tex_filtered, RASTER_LIN_TEX_FILTERED, LINEAR, false, true, false, true),
    MEMBER(raster_lin_tex_solid, RASTER_LIN_TEX_SOLID, LINEAR, false, true, false, true),
    MEMBER(raster_lin_tex_smooth, RASTER_LIN_TEX_SMOOTH, LINEAR, false, true, false, false),
    MEMBER(raster_nodepth_solid, RASTER_NODEPTH_SOLID, NODEPTH, false, false, false, true),
    MEMBER(raster_nodepth_smooth, RASTER_NODEPTH_SMOOTH, NODEPTH, false, false, false, false),
    MEMBER(raster_nodepth_tex, RASTER_NODEPTH_TEX, NODEPTH, false, true, false, true),
    MEMBER(raster_nodepth_tex_filtered, RASTER_NODEPTH_TEX_FILTERED, NODEPTH, false, true, false, true),
    MEMBER(raster_nodepth_tex_solid, RASTER_NODEPTH_TEX_SOLID, NODEPTH, false, true, false, true),
    MEMBER(raster_nodepth_tex_smooth, RASTER_NODEPTH_TEX_SMOOTH, NODEPTH, false, true, false, false),
    MEMBER(raster_nodepth_solid_blend, RASTER_NODEPTH_SOLID_BLEND, NODEPTH, true, false, false, true),
    MEMBER(raster_nodepth_smooth_blend, RASTER_NODEPTH_SMOOTH_BLEND, NODEPTH, true, false, false, false),
    MEMBER(raster_nodepth_tex_blend, RASTER_NODEPTH_TEX_BLEND, NODEPTH, true, true, false, true),
    MEMBER(raster_nodepth_tex_solid_blend, RASTER_NODEPTH_TEX_SOLID_BLEND, NODEPTH, true, true, false, true),
    MEMBER(raster_nodepth_tex_smooth_blend, RASTER_NODEPTH_TEX_SMOOTH_BLEND, NODEPTH, true, true, false, false),
    MEMBER(raster_lin_solid_blend, RASTER_LIN_SOLID_BLEND, LINEAR, true, false, false, true),
    MEMBER(raster_lin_smooth_blend, RASTER_LIN_SMOOTH_BLEND, LINEAR, true, false, false, true),
    MEMBER(raster_lin_tex_blend, RASTER_LIN_TEX_BLEND, LINEAR, true, true, false, true),
    MEMBER(raster_lin_tex_solid_blend, RASTER_LIN_TEX_SOLID_BLEND, LINEAR, true, true, false, true),
    MEMBER(raster_lin_tex_smooth_blend, RASTER_LIN_TEX_SMOOTH_BLEND, LINEAR, true, true, false, false),
    MEMBER(raster_wonly_tex, RASTER_WONLY_TEX, WRITE_ONLY, false, true, false, true),
    MEMBER(raster_wonly_tex_solid, RASTER_WONLY_TEX_SOLID, WRITE_ONLY, false, true, false, true),
    MEMBER(raster_wonly_smooth, RASTER_WONLY_SMOOTH, WRITE_ONLY, false, false, false, true),
    MEMBER(raster_recip_solid, RASTER_RECIP_SOLID, RECIPROCAL, false, false, false, true),
    MEMBER(raster_recip_smooth, RASTER_RECIP_SMOOTH, RECIPROCAL, false, false, false, true),
    MEMBER(raster_recip_tex, RASTER_RECIP_TEX, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_filtered, RASTER_RECIP_TEX_FILTERED, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_solid, RASTER_RECIP_TEX_SOLID, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_smooth, RASTER_RECIP_TEX_SMOOTH, RECIPROCAL, false, true, false, false),
    MEMBER(raster_recip_tex_pp, RASTER_RECIP_TEX_PP, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_ps, RASTER_RECIP_TEX_PS, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_solid_pp, RASTER_RECIP_TEX_SOLID_PP, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_tex_solid_ps, RASTER_RECIP_TEX_SOLID_PS, RECIPROCAL, false, true, false, true),
    MEMBER(raster_recip_solid_blend, RASTER_RECIP_SOLID_BLEND, RECIPROCAL, true, false, false, true),
    MEMBER(raster_recip_smooth_blend, RASTER_RECIP_SMOOTH_BLEND, RECIPROCAL, true, false, false, true),
    MEMBER(raster_recip_tex_blend, RASTER_RECIP_TEX_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_pp_blend, RASTER_RECIP_TEX_PP_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_ps_blend, RASTER_RECIP_TEX_PS_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_solid_blend, RASTER_RECIP_TEX_SOLID_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_solid_pp_blend, RASTER_RECIP_TEX_SOLID_PP_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_solid_ps_blend, RASTER_RECIP_TEX_SOLID_PS_BLEND, RECIPROCAL, true, true, false, true),
    MEMBER(raster_recip_tex_smooth_blend, RASTER_RECIP_TEX_SMOOTH_BLEND, RECIPROCAL, true, true, false, false),
};
#undef MEMBER

// The member drawing as `id`, or null for RASTER_SKIP.
inline const Member* find_member(RasterMember id) {
    for (const Member& m : MEMBERS)
        if (m.id == id) return &m;
    return nullptr;
}

constexpr uint16_t GUARD_PIXEL = 0xA5A5;
constexpr uint32_t GUARD_DEPTH = 0xA5A5A5A5;
constexpr uint16_t CLEAR_PIXEL = 0x0001;
constexpr uint32_t CLEAR_DEPTH = 16000u << 16;

// The depth buffer value a family's frame starts from.
inline uint32_t clear_depth(Family f) { return f == RECIPROCAL ? 0 : CLEAR_DEPTH; }

// A w x h picture whose clip rectangle is the whole picture, surrounded by `guard` rows and
// columns that no rasterizer may touch. Sets the clip rectangle.
struct Target {
    int w, h, guard, stride;
    uint32_t clear;
    std::vector<uint16_t> pixels;
    std::vector<uint32_t> depth;

    Target(int w_, int h_, int guard_ = 8, uint32_t clear_ = CLEAR_DEPTH)
        : w(w_), h(h_), guard(guard_), stride(w_ + 2 * guard_), clear(clear_) {
        const size_t n = static_cast<size_t>(stride) * (h + 2 * guard);
        pixels.assign(n, GUARD_PIXEL);
        depth.assign(n, GUARD_DEPTH);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                at(x, y) = CLEAR_PIXEL;
                z(x, y) = clear;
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
    void draw(const Member& m, QueuedTriangle tri, int32_t level = 0) { run(m, &tri, level); }
    // Draws with the member's own copy: the snapped coordinates stay in tri.
    void run(const Member& m, QueuedTriangle* tri, int32_t level = 0) {
        m.fn(tri, dst(), pitch(), zbuf(), zpitch(), level);
    }

    bool inside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }
    // True when every entry outside the picture still holds its guard value.
    bool guards_intact() const {
        for (int y = -guard; y < h + guard; ++y)
            for (int x = -guard; x < w + guard; ++x)
                if (!inside(x, y) && (pixels[index(x, y)] != GUARD_PIXEL || depth[index(x, y)] != GUARD_DEPTH))
                    return false;
        return true;
    }
    int drawn() const {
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

inline QueuedTriangle make_tri(V a, V b, V c, const Image* texture = nullptr) {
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
    Texture(int width, F fn) : texels(static_cast<size_t>(width) * width) {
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

// Fills the blend table for one test and leaves it all zero again, as the system keeps it.
struct BlendTableScope {
    BlendTableScope() = default;
    BlendTableScope(const BlendTableScope&) = delete;
    BlendTableScope& operator=(const BlendTableScope&) = delete;
    ~BlendTableScope() { std::memset(&blend_table, 0, sizeof blend_table); }
    void fill(uint16_t value) {
        for (auto& row : blend_table.entries)
            for (uint16_t& e : row) e = value;
    }
    void identity(int row) {
        for (int c = 0; c < 65536; ++c) blend_table.entries[row][c] = static_cast<uint16_t>(c);
    }
};
