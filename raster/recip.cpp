// The reciprocal-depth family: 2^28 / Z in the depth buffer, nearer is larger, 0 infinitely far.
// Affine members are the shared kinds on this depth rule; the perspective members divide u/z and
// v/z by 1/z per drawn pixel or at both ends of every span.
#include "raster/kinds.h"
#include "raster/raster.h"

using namespace raster_walk_detail;

namespace {

// Z as the depth rule takes it: a depth under 0.5 counts as the nearest, Z = 1.
inline int32_t recip_z(float z) {
    const int32_t zi = float_to_i32(z + 0.5f);
    return zi < 1 ? 1 : zi;
}

// w = 2^28 / Z, stepped as a plain integer, no half unit at the span start; equal does not pass.
struct ReciprocalDepth {
    static constexpr int SLOTS = 1;
    static constexpr int32_t BIAS = 0;
    static int32_t vertex(float z) { return 268435456 / recip_z(z); }
    static bool pass(uint32_t* entry, int32_t w) {
        if (static_cast<uint32_t>(w) <= *entry) return false;
        *entry = static_cast<uint32_t>(w);
        return true;
    }
};

// Every member of the family leaves the last row and column undrawn, the flat one included.
template <class K>
struct Recip : K {
    static constexpr bool INCLUSIVE = false;
    using Depth = ReciprocalDepth;
};

inline int32_t saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

inline int32_t clamp_texel(int64_t t, int32_t last) { return t < 0 ? 0 : t > last ? last : static_cast<int32_t>(t); }

// The rules' values are 32-bit; they are formed here in 64 bits, which gives the same results
// wherever the 32-bit ones do not overflow (U, V within -512..511 and below 8 Z in magnitude, Z at
// most 2^22 at the span ends). Beyond that the values saturate and the texel index is clamped into
// the texture, so nothing outside it is read and no divisor is 0.

// u/z of a vertex: (U << 22) / Z with U = trunc(u + 0.5).
inline int32_t over_z(float u, int32_t z) { return saturate((static_cast<int64_t>(float_to_i32(u + 0.5f)) << 22) / z); }

// The texture at perspective coordinates: the image only, for the clamp keeps every fetch inside.
struct PerspectiveKind : WalkDefaults {
    static constexpr int N = 2;  // u/z and v/z, or u and v in 10.22 at the span ends
    static constexpr int32_t BIAS = 0;
    using Shade = Texture;
    static bool setup(const QueuedTriangle* tri, Shade* s) { return texture_image(tri, s); }
    static void vertex(const QueuedTriangle* tri, int k, int32_t* q) {
        const Vertex& p = tri->work_verts[k];
        const int32_t z = recip_z(p.z);
        q[0] = over_z(p.u, z);
        q[1] = over_z(p.v, z);
    }
};

// Per pixel: the texel column is (uz << 6) / w with the pixel's own w, which is not 0 once it passed.
struct PerPixelKind : PerspectiveKind {
    static uint32_t fetch(const Shade& t, const int32_t* q) {
        const int64_t w = q[N];
        const int32_t tu = clamp_texel((static_cast<int64_t>(q[0]) << 6) / w, t.last);
        const int32_t tv = clamp_texel((static_cast<int64_t>(q[1]) << 6) / w, t.last);
        return t.texels[tu + (tv << t.shift)];
    }
    static uint16_t shade(const Shade& t, const int32_t* q) { return static_cast<uint16_t>(fetch(t, q)); }
};

// 10.22 texel coordinate at a span end: ((uz << 6) / (w >> 6)) << 16. A w below 64 (Z beyond
// 2^22) takes the same quotient as (uz << 12) / w; a w of 0 or less gives 0. The ends are kept
// within 0..2^31 - 1, so their difference never wraps.
inline int32_t span_end(int32_t uz, int32_t w) {
    int64_t u = 0;
    if (w >> 6 >= 1)
        u = ((static_cast<int64_t>(uz) << 6) / (w >> 6)) << 16;
    else if (w >= 1)
        u = ((static_cast<int64_t>(uz) << 12) / w) << 16;
    return u < 0 ? 0 : saturate(u);
}

// At the span ends: four divisions per row, then u and v step linearly in 10.22.
struct PerSpanKind : PerspectiveKind {
    static void span(const Shade&, int32_t* left, int32_t* right) {
        left[0] = span_end(left[0], left[N]);
        left[1] = span_end(left[1], left[N]);
        right[0] = span_end(right[0], right[N]);
        right[1] = span_end(right[1], right[N]);
    }
    static uint32_t fetch(const Shade& t, const int32_t* q) {
        const int32_t tu = clamp_texel(q[0] >> 22, t.last);
        const int32_t tv = clamp_texel(q[1] >> 22, t.last);
        return t.texels[tu + (tv << t.shift)];
    }
    static uint16_t shade(const Shade& t, const int32_t* q) { return static_cast<uint16_t>(fetch(t, q)); }
};

// The texel times the one colour at the same coordinates.
template <class K>
struct Solid : K {
    static uint16_t shade(const typename K::Shade& t, const int32_t* q) { return modulate_solid(t, K::fetch(t, q)); }
};

using RecipSolid = Recip<SolidKind>;
using RecipSmooth = Recip<SmoothKind>;
using RecipTex = Recip<TexKind>;
using RecipTexFiltered = Recip<TexFilteredKind>;
using RecipTexSolid = Recip<TexSolidKind>;
using RecipTexSmooth = Recip<TexSmoothKind>;
using RecipTexPp = Recip<PerPixelKind>;
using RecipTexPs = Recip<PerSpanKind>;
using RecipTexSolidPp = Recip<Solid<PerPixelKind>>;
using RecipTexSolidPs = Recip<Solid<PerSpanKind>>;

}  // namespace

void raster_recip_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipSolid>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipSmooth>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipTex>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch) {
    walk<RecipTexFiltered>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipTexSolid>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                             int32_t zbuf_pitch) {
    walk<RecipTexSmooth>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_pp(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipTexPp>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_ps(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<RecipTexPs>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_solid_pp(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch) {
    walk<RecipTexSolidPp>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_tex_solid_ps(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch) {
    walk<RecipTexSolidPs>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_recip_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                              int32_t level) {
    walk<Blended<RecipSolid>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipSmooth>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                            int32_t level) {
    walk<Blended<RecipTex>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_pp_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexPp>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_ps_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexPs>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                  int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexSolid>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_solid_pp_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                     int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexSolidPp>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_solid_ps_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                     int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexSolidPs>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_recip_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                   int32_t zbuf_pitch, int32_t level) {
    walk<Blended<RecipTexSmooth>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}
