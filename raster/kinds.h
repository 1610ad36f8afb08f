// The polygon kinds every family shares: what a kind interpolates and how it shades a pixel. A
// family's member is a kind with the family's depth rule (and its own differences) on top.
#pragma once

#include <algorithm>

#include "raster/texture.h"
#include "raster/walk.h"

namespace raster_walk_detail {

// Start value of an 8-bit colour channel: 5.6.5 field scaled to 8 bits, in 16.16.
inline void color_channels(uint32_t c, int32_t* q) {
    q[0] = static_cast<int32_t>((c >> 11) & 31) * 8 * 65536;
    q[1] = static_cast<int32_t>((c >> 5) & 63) * 4 * 65536;
    q[2] = static_cast<int32_t>(c & 31) * 8 * 65536;
}

struct Texture {
    const uint16_t* texels;
    int32_t shift;
    int32_t last;            // width - 1
    uint32_t cr, cg, cb;     // fields of the one colour (texture times one colour)
    TexturePattern pattern;  // set by the kinds whose blocks form texels from it, where it covers the triangle
};

// The texture and the one colour; false when there is no usable image.
inline bool texture_image(const QueuedTriangle* tri, Texture* t) {
    const Image* img = static_cast<const Image*>(tri->texture);
    if (img == nullptr || img->buffer == nullptr || img->width < 1 || img->width > 512) return false;
    t->texels = reinterpret_cast<const uint16_t*>(img->buffer);
    t->shift = WIDTH_SHIFT_TABLE[img->width];
    t->last = img->width - 1;
    const uint32_t c = tri->shaded_color[0];
    t->cr = (c >> 11) & 31;
    t->cg = (c >> 5) & 63;
    t->cb = c & 31;
    t->pattern = {0, 0, 0, 0};
    return true;
}

// There is no wrapping or clamping of affine texel addresses, so a triangle with a coordinate whose
// truncation leaves [0, width) is not drawn at all rather than read outside the texture.
inline bool texture_in_range(const QueuedTriangle* tri, const Texture& t) {
    const float w = static_cast<float>(t.last + 1);
    for (int k = 0; k < 3; ++k) {
        const float u = tri->work_verts[k].u;
        const float v = tri->work_verts[k].v;
        if (!(u > -1.0f && u < w && v > -1.0f && v < w)) return false;
    }
    return true;
}

// Whether every texel the triangle reaches follows the pattern, with its column inside a row (below
// 2^shift). A pixel's coordinates lie between its vertices' (edges and spans step by quotients truncated
// toward zero, never past their far end), so the largest whole coordinates of the vertices bound them.
inline bool pattern_covers(const QueuedTriangle* tri, const Texture& t) {
    int32_t u = 0, v = 0;
    for (int k = 0; k < 3; ++k) {
        u = std::max(u, static_cast<int32_t>(tri->work_verts[k].u));
        v = std::max(v, static_cast<int32_t>(tri->work_verts[k].v));
    }
    return u < (1 << t.shift) && u + (v << t.shift) < t.pattern.texels;
}

inline void texture_coords(const QueuedTriangle* tri, int k, int32_t* q) {
    q[0] = static_cast<int32_t>(tri->work_verts[k].u) * 65536;
    q[1] = static_cast<int32_t>(tri->work_verts[k].v) * 65536;
}

inline uint32_t texel(const Texture& t, int32_t u, int32_t v) { return t.texels[(u >> 16) + ((v >> 16) << t.shift)]; }

// Texel times the one colour.
inline uint16_t modulate_solid(const Texture& t, uint32_t c) {
    return static_cast<uint16_t>(((((c >> 11) & 31) * t.cr >> 5) << 11) + ((((c >> 5) & 63) * t.cg >> 6) << 5) +
                                 (((c & 31) * t.cb) >> 5));
}

// Texel times the current 16.16 8-bit channels rgb[0..2].
inline uint16_t modulate_smooth(uint32_t c, const int32_t* rgb) {
    const uint32_t r = ((c >> 11) & 31) * static_cast<uint32_t>(rgb[0]) >> 24;
    const uint32_t g = ((c >> 5) & 63) * static_cast<uint32_t>(rgb[1]) >> 24;
    const uint32_t b = (c & 31) * static_cast<uint32_t>(rgb[2]) >> 24;
    return static_cast<uint16_t>((r << 11) + (g << 5) + b);
}

// The low 16 bits of each 32-bit lane of a and b, as eight 16-bit lanes.
inline __m128i low_halves(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

inline __m128i high_halves(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// (f * c) >> 24 of the wrapping unsigned 32-bit product, for eight 16-bit fields f: with
// c = h * 65536 + l, f * c mod 2^32 is ((f * h + (f * l >> 16)) mod 2^16) * 65536 + (f * l mod 2^16).
inline __m128i field_times_channel(__m128i f, const Lanes& c) {
    const __m128i h = _mm_mullo_epi16(f, high_halves(c.lo, c.hi));
    return _mm_srli_epi16(_mm_add_epi16(h, _mm_mulhi_epu16(f, low_halves(c.lo, c.hi))), 8);
}

// modulate_smooth of eight texels.
inline __m128i modulate_smooth8(__m128i t, const Lanes* rgb) {
    const __m128i r = field_times_channel(_mm_srli_epi16(t, 11), rgb[0]);
    const __m128i g = field_times_channel(_mm_and_si128(_mm_srli_epi16(t, 5), _mm_set1_epi16(63)), rgb[1]);
    const __m128i b = field_times_channel(_mm_and_si128(t, _mm_set1_epi16(31)), rgb[2]);
    return _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

// The texels at eight pixels; lanes outside keep_lo, keep_hi read texel 0 instead, for their
// coordinates may lie past the span's end.
inline __m128i texels8(const Texture& t, const Lanes* uv, __m128i keep_lo, __m128i keep_hi) {
    const __m128i shift = _mm_cvtsi32_si128(t.shift);
    alignas(16) int32_t at[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(at),
                    _mm_and_si128(keep_lo, _mm_add_epi32(_mm_srai_epi32(uv[0].lo, 16),
                                                         _mm_sll_epi32(_mm_srai_epi32(uv[1].lo, 16), shift))));
    _mm_store_si128(reinterpret_cast<__m128i*>(at + 4),
                    _mm_and_si128(keep_hi, _mm_add_epi32(_mm_srai_epi32(uv[0].hi, 16),
                                                         _mm_sll_epi32(_mm_srai_epi32(uv[1].hi, 16), shift))));
    const uint16_t* p = t.texels;
    return _mm_setr_epi16(static_cast<int16_t>(p[at[0]]), static_cast<int16_t>(p[at[1]]),
                          static_cast<int16_t>(p[at[2]]), static_cast<int16_t>(p[at[3]]),
                          static_cast<int16_t>(p[at[4]]), static_cast<int16_t>(p[at[5]]),
                          static_cast<int16_t>(p[at[6]]), static_cast<int16_t>(p[at[7]]));
}

// A texel's three fields in 32-bit lanes, as modulate_smooth takes them apart.
struct Fields8 {
    __m256i r, g, b;
};

// By shifts alone: a mask would be one more constant that the row loop keeps on the stack.
__attribute__((target("avx2"))) inline Fields8 texel_fields8_avx2(__m256i t) {
    return {_mm256_srli_epi32(t, 11), _mm256_srli_epi32(_mm256_slli_epi32(t, 21), 26),
            _mm256_srli_epi32(_mm256_slli_epi32(t, 27), 27)};
}

// b in the lanes whose sign is set in sign, a in the others.
__attribute__((target("avx2"))) inline __m256i pick8_avx2(__m256 sign, uint32_t a, uint32_t b) {
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(a))),
                                                _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(b))), sign));
}

// Where the pattern covers the triangle, the odd squares at eight pixels, in the sign. With the column
// below 2^shift, bit square_shift of i ^ (i >> shift) is that bit of the column's xor the row's, bit
// 16 + square_shift of u ^ v (square_shift 31 moves all out, and the two texels are the same). Lanes
// outside read nothing, and their pixels stay.
__attribute__((target("avx2"))) inline __m256 odd_squares8_avx2(const TexturePattern& pt, const __m256i* uv) {
    return _mm256_castsi256_ps(
        _mm256_sll_epi32(_mm256_xor_si256(uv[0], uv[1]), _mm_cvtsi32_si128(15 - pt.square_shift)));
}

// The fields of the texels at eight pixels; lanes outside read texel 0 instead.
__attribute__((target("avx2"))) inline Fields8 texels8_avx2(const Texture& t, const __m256i* uv, __m256i outside) {
    const TexturePattern& pt = t.pattern;
    if (pt.texels > 0) {
        const __m256 odd = odd_squares8_avx2(pt, uv);
        return {pick8_avx2(odd, pt.even >> 11, pt.odd >> 11), pick8_avx2(odd, (pt.even >> 5) & 63, (pt.odd >> 5) & 63),
                pick8_avx2(odd, pt.even & 31, pt.odd & 31)};
    }
    const __m256i at = _mm256_andnot_si256(
        outside, _mm256_add_epi32(_mm256_srai_epi32(uv[0], 16),
                                  _mm256_sll_epi32(_mm256_srai_epi32(uv[1], 16), _mm_cvtsi32_si128(t.shift))));
    // The indices come out two to a 64-bit word; all are small and not negative.
    const __m128i a0 = _mm256_castsi256_si128(at), a1 = _mm256_extracti128_si256(at, 1);
    const uint64_t i01 = static_cast<uint64_t>(_mm_cvtsi128_si64(a0));
    const uint64_t i23 = static_cast<uint64_t>(_mm_extract_epi64(a0, 1));
    const uint64_t i45 = static_cast<uint64_t>(_mm_cvtsi128_si64(a1));
    const uint64_t i67 = static_cast<uint64_t>(_mm_extract_epi64(a1, 1));
    const uint16_t* p = t.texels;
    __m128i c = _mm_cvtsi32_si128(p[static_cast<uint32_t>(i01)]);
    c = _mm_insert_epi16(c, p[i01 >> 32], 1);
    c = _mm_insert_epi16(c, p[static_cast<uint32_t>(i23)], 2);
    c = _mm_insert_epi16(c, p[i23 >> 32], 3);
    c = _mm_insert_epi16(c, p[static_cast<uint32_t>(i45)], 4);
    c = _mm_insert_epi16(c, p[i45 >> 32], 5);
    c = _mm_insert_epi16(c, p[static_cast<uint32_t>(i67)], 6);
    c = _mm_insert_epi16(c, p[i67 >> 32], 7);
    return texel_fields8_avx2(_mm256_cvtepu16_epi32(c));
}

// modulate_smooth of eight texels' fields in 32-bit lanes, where the wrapping product is one
// instruction; the pixel is the low half of each lane.
__attribute__((target("avx2"))) inline __m256i modulate_smooth8_avx2(const Fields8& f, const __m256i* rgb) {
    const __m256i r = _mm256_srli_epi32(_mm256_mullo_epi32(f.r, rgb[0]), 24);
    const __m256i g = _mm256_srli_epi32(_mm256_mullo_epi32(f.g, rgb[1]), 24);
    const __m256i b = _mm256_srli_epi32(_mm256_mullo_epi32(f.b, rgb[2]), 24);
    return _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(r, 11), _mm256_slli_epi32(g, 5)), b);
}

struct SolidKind : WalkDefaults {
    static constexpr int N = 0;
    struct Shade {
        uint16_t color;
    };
    static bool setup(const QueuedTriangle* tri, Shade* s) {
        s->color = static_cast<uint16_t>(tri->shaded_color[0]);
        return true;
    }
    static void vertex(const QueuedTriangle*, int, int32_t*) {}
    static uint16_t shade(const Shade& s, const int32_t*) { return s.color; }
    static __m128i shade8(const Shade& s, const Lanes*, __m128i, __m128i) {
        return _mm_set1_epi16(static_cast<int16_t>(s.color));
    }
    __attribute__((target("avx2"))) static __m256i shade8_avx2(const Shade& s, const __m256i*, __m256i) {
        return _mm256_set1_epi32(s.color);
    }
};

struct SmoothKind : WalkDefaults {
    static constexpr int N = 3;  // red, green, blue
    struct Shade {};
    static bool setup(const QueuedTriangle*, Shade*) { return true; }
    static void vertex(const QueuedTriangle* tri, int k, int32_t* q) { color_channels(tri->shaded_color[k], q); }
    static uint16_t shade(const Shade&, const int32_t* q) {
        return static_cast<uint16_t>(((q[0] >> 19) << 11) + ((q[1] >> 18) << 5) + (q[2] >> 19));
    }
};

struct TexKind : WalkDefaults {
    static constexpr int N = 2;  // u, v
    using Shade = Texture;
    static bool setup(const QueuedTriangle* tri, Shade* s) {
        return texture_image(tri, s) && texture_in_range(tri, *s);
    }
    static void vertex(const QueuedTriangle* tri, int k, int32_t* q) { texture_coords(tri, k, q); }
    static uint16_t shade(const Shade& t, const int32_t* q) { return static_cast<uint16_t>(texel(t, q[0], q[1])); }
};

struct TexFilteredKind : TexKind {
    static uint16_t shade(const Shade& t, const int32_t* q) {
        const int32_t s0 = q[0] >> 16;
        const int32_t t0 = q[1] >> 16;
        const int32_t s1 = s0 + 1 < t.last ? s0 + 1 : t.last;
        const int32_t t1 = t0 + 1 < t.last ? t0 + 1 : t.last;
        const uint32_t row0 = static_cast<uint32_t>(t0) << t.shift;
        const uint32_t row1 = static_cast<uint32_t>(t1) << t.shift;
        const uint32_t t00 = t.texels[row0 + s0], t10 = t.texels[row0 + s1];
        const uint32_t t01 = t.texels[row1 + s0], t11 = t.texels[row1 + s1];
        const uint32_t fu = (static_cast<uint32_t>(q[0]) & 0xFFFF) >> 8;
        const uint32_t fv = (static_cast<uint32_t>(q[1]) & 0xFFFF) >> 8;
        const uint32_t w00 = (256 - fu) * (256 - fv), w10 = fu * (256 - fv);
        const uint32_t w01 = (256 - fu) * fv, w11 = fu * fv;
        auto mix = [&](int shift, uint32_t mask) {
            return ((((t00 >> shift) & mask) * w00 + ((t10 >> shift) & mask) * w10 + ((t01 >> shift) & mask) * w01 +
                     ((t11 >> shift) & mask) * w11) >>
                    16)
                   << shift;
        };
        return static_cast<uint16_t>(mix(11, 31) + mix(5, 63) + mix(0, 31));
    }
};

struct TexSolidKind : TexKind {
    static uint16_t shade(const Shade& t, const int32_t* q) { return modulate_solid(t, texel(t, q[0], q[1])); }
};

// Snaps by truncation alone, in every family.
struct TexSmoothKind : TexKind {
    static constexpr bool SNAP_HALF = false;
    static constexpr int N = 5;  // u, v, red, green, blue
    static void vertex(const QueuedTriangle* tri, int k, int32_t* q) {
        texture_coords(tri, k, q);
        color_channels(tri->shaded_color[k], q + 2);
    }
    static bool setup(const QueuedTriangle* tri, Shade* s) {
        if (!TexKind::setup(tri, s)) return false;
        s->pattern = texture_pattern(static_cast<const Image*>(tri->texture), s->shift);
        if (!pattern_covers(tri, *s)) s->pattern.texels = 0;
        return true;
    }
    static uint16_t shade(const Shade& t, const int32_t* q) { return modulate_smooth(texel(t, q[0], q[1]), q + 2); }
    static __m128i shade8(const Shade& t, const Lanes* q, __m128i keep_lo, __m128i keep_hi) {
        return modulate_smooth8(texels8(t, q, keep_lo, keep_hi), q + 2);
    }
    __attribute__((target("avx2"))) static __m256i shade8_avx2(const Shade& t, const __m256i* q, __m256i outside) {
        const TexturePattern& pt = t.pattern;
        if (pt.texels > 0 && (pt.even == 0 || pt.odd == 0)) {
            // A black square stays black whatever the colour: only the other square's pixel is formed.
            const uint32_t lit = pt.even | pt.odd;
            const Fields8 f = {_mm256_set1_epi32(static_cast<int32_t>(lit >> 11)),
                               _mm256_set1_epi32(static_cast<int32_t>((lit >> 5) & 63)),
                               _mm256_set1_epi32(static_cast<int32_t>(lit & 31))};
            const __m256 px = _mm256_castsi256_ps(modulate_smooth8_avx2(f, q + 2));
            const __m256 odd = odd_squares8_avx2(pt, q);
            return _mm256_castps_si256(pt.even == 0 ? _mm256_blendv_ps(_mm256_setzero_ps(), px, odd)
                                                    : _mm256_blendv_ps(px, _mm256_setzero_ps(), odd));
        }
        return modulate_smooth8_avx2(texels8_avx2(t, q, outside), q + 2);
    }
};

}  // namespace raster_walk_detail
