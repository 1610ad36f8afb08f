// The one triangle walk that every rasterizer instantiates. A member is a record of properties;
// WalkDefaults gives each one its usual value, so a member states only where it differs:
//   SNAP_HALF  snap with trunc(v + 0.5) instead of trunc(v)
//   INCLUSIVE  draw the bottom row and the right end of every span
//   BIAS       added to the span's first value of each of the member's own quantities
//   Depth      the depth rule (NoDepth, LinearDepth, WriteOnlyDepth, or a family's own)
//   Write      how a shaded pixel is stored: OpaqueWrite, or BlendWrite that reads the destination
//   span(shade, left, right)  may rewrite a row's edge values before its per-pixel steps are formed
//   AVX2       its blocks take eight 32-bit lanes to a register (shade8_avx2); drawn through walk_avx2
// and supplies:
//   N          number of its own interpolated quantities besides x, q[0..N-1]
//   Shade      what the shade needs for the whole triangle, filled by setup()
//   setup(tri, shade)       false: draw nothing
//   vertex(tri, k, q)       the start values of vertex k's quantities q[0..N-1]
//   shade(shade, q)         the pixel at the current quantities, formed only for pixels that pass
// The depth, when the rule has one, is the quantity after the member's own: q[N].
// All arithmetic after the snap is 32-bit and wraps (the build uses -fwrapv).
#pragma once

#include <immintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "raster/raster.h"

namespace raster_walk_detail {

// Snapped coordinates are kept within +-2^29 so that every difference of two of them is a valid
// row count; beyond the 16.16 range the picture is wrong anyway, only the clip matters there.
constexpr float COORD_LIMIT = 536870912.0f;

inline int32_t coord_to_int(float v) {
    if (v >= COORD_LIMIT) return 536870912;
    if (v <= -COORD_LIMIT) return -536870912;
    return static_cast<int32_t>(v);
}

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
inline int32_t float_to_i32(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v >= -2147483648.0f) return static_cast<int32_t>(v);
    return v < 0.0f ? INT32_MIN : 0;
}

// No depth buffer: the walk forms no depth, never reads z and never touches the buffer.
struct NoDepth {
    static constexpr int SLOTS = 0;
    static constexpr int32_t BIAS = 0;
    static int32_t vertex(float) { return 0; }
    static bool pass(uint32_t*, int32_t) { return true; }
};

// The linear 16.16 depth rule: nearer is smaller, equal does not pass.
struct LinearDepth {
    static constexpr int SLOTS = 1;
    static constexpr int32_t BIAS = 0x8000;
    static int32_t vertex(float z) { return float_to_i32(z + 0.5f) * 65536; }
    static bool pass(uint32_t* entry, int32_t d) {
        if (static_cast<uint32_t>(d) >= *entry) return false;
        *entry = static_cast<uint32_t>(d);
        return true;
    }
};

// The linear depth written whatever the buffer held.
struct WriteOnlyDepth : LinearDepth {
    static bool pass(uint32_t* entry, int32_t d) {
        *entry = static_cast<uint32_t>(d);
        return true;
    }
};

struct OpaqueWrite {
    struct Rows {};
    static Rows rows(int32_t) { return {}; }
    static void put(const Rows&, uint16_t* p, uint16_t s) { *p = s; }
};

// The blend rule: row `level` looked up with the source, row 7 - level with the destination, the
// sum kept to 16 bits. The level is brought into the table first, so no level reads outside it.
struct BlendWrite {
    struct Rows {
        const uint16_t* src;
        const uint16_t* dst;
    };
    static Rows rows(int32_t level) {
        const int32_t a = blend_level(level);
        return {blend_table.entries[a], blend_table.entries[7 - a]};
    }
    static void put(const Rows& r, uint16_t* p, uint16_t s) { *p = static_cast<uint16_t>(r.src[s] + r.dst[*p]); }
};

struct WalkDefaults {
    static constexpr bool SNAP_HALF = true;
    static constexpr bool INCLUSIVE = false;
    static constexpr int32_t BIAS = 0x8000;
    using Depth = LinearDepth;
    using Write = OpaqueWrite;
    static constexpr bool AVX2 = false;
    template <class Shade>
    static void span(const Shade&, int32_t*, int32_t*) {}
};

// The member M with its pixels blended into the destination.
template <class M>
struct Blended : M {
    using Write = BlendWrite;
};

// The member M with its blocks in eight 32-bit lanes to a register; its kind has shade8_avx2.
template <class M>
struct OnAvx2 : M {
    static constexpr bool AVX2 = true;
};

// Room for Q quantities; a member with none still gets one unused slot.
constexpr int room(int q) { return q > 0 ? q : 1; }

template <int Q>
struct WalkVertex {
    int32_t x, y;
    int32_t q[room(Q)];  // start values, already in the quantity's fixed-point format
};

template <int Q>
struct Edge {
    int32_t x, dx;
    int32_t q[room(Q)], dq[room(Q)];
};

constexpr double reciprocal_up(int32_t width);

// Edge from a down to b, positioned on row y_start (at or below a's row). The quantities come
// scaled already: with wrapping arithmetic (b - a) / dy equals ((q_b - q_a) * 65536) / dy of the
// whole-number values, and a plain integer quantity steps by (b - a) / dy as it should.
// The quotients come from one division for the whole edge, by the rows' reciprocal where that is
// exact (up to 65535 rows), rather than one division for each.
template <int Q>
inline void edge_start(Edge<Q>* e, const WalkVertex<Q>& a, const WalkVertex<Q>& b, int32_t y_start) {
    const int32_t dy = b.y - a.y;
    const int32_t k = y_start - a.y;
    if (dy > 65535) {
        e->dx = ((b.x - a.x) * 65536) / dy;
        for (int i = 0; i < Q; ++i) e->dq[i] = (b.q[i] - a.q[i]) / dy;
    } else {
        const double r = reciprocal_up(dy);
        e->dx = static_cast<int32_t>(static_cast<double>((b.x - a.x) * 65536) * r);
        for (int i = 0; i < Q; ++i) e->dq[i] = static_cast<int32_t>(static_cast<double>(b.q[i] - a.q[i]) * r);
    }
    e->x = a.x * 65536 + e->dx * k;
    for (int i = 0; i < Q; ++i) e->q[i] = a.q[i] + e->dq[i] * k;
}

template <int Q>
inline void edge_step(Edge<Q>* e) {
    e->x += e->dx;
    for (int i = 0; i < Q; ++i) e->q[i] += e->dq[i];
}

template <class M>
constexpr int quantities() {
    return M::N + M::Depth::SLOTS;
}

// A quantity at eight neighbouring pixels of a span, four to a register.
struct Lanes {
    __m128i lo, hi;
};

// Members whose kind shades eight pixels at once (shade8, the same pixels as shade) under the
// linear depth rule with opaque writes: their spans go eight pixels at a time.
template <class M>
constexpr bool block_span() {
    return requires { &M::shade8; } && std::is_same_v<typename M::Depth, LinearDepth> &&
           std::is_same_v<typename M::Write, OpaqueWrite>;
}

// The pixel and depth lines of columns xl..x_end two rows further down, asked for now so that
// they have arrived when the walk gets there. Only a hint: the addresses may lie past the buffers.
inline void prefetch_below(const uint16_t* prow, const uint32_t* zrow, int32_t xl, int32_t x_end, int32_t pstride,
                           int32_t zstride) {
    const auto at = [](const void* row, intptr_t offset) {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(row) + offset);
    };
    const intptr_t p = 2 * (2 * static_cast<intptr_t>(pstride)), z = 4 * (2 * static_cast<intptr_t>(zstride));
    _mm_prefetch(at(zrow, z + 4 * static_cast<intptr_t>(xl)), _MM_HINT_T0);
    _mm_prefetch(at(zrow, z + 4 * static_cast<intptr_t>(x_end)), _MM_HINT_T0);
    _mm_prefetch(at(prow, p + 2 * static_cast<intptr_t>(xl)), _MM_HINT_T0);
    _mm_prefetch(at(prow, p + 2 * static_cast<intptr_t>(x_end)), _MM_HINT_T0);
}

// The blocks from x0 stopped before x: the quantities follow when the span goes on one pixel at a time.
template <int Q>
inline int32_t past_blocks(int32_t* q, const int32_t* s, int32_t x0, int32_t x, int32_t x_end) {
    if (x <= x_end)
        for (int i = 0; i < Q; ++i) q[i] += s[i] * (x - x0);
    return x;
}

// The block of pixels x..x+7, all inside the clip columns: quantity i at its eight pixels in v[i], and
// in left the pixels of the span after the block's first. The block reads and writes back its eight
// pixels and depths whole, so the ones past the span's end keep their values.
template <class M>
__attribute__((target("avx2"))) inline void block_avx2(const typename M::Shade& shade, const __m256i* v, __m256i left,
                                                       int32_t x, uint16_t* prow, uint32_t* zrow) {
    constexpr int N = M::N;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // The low half of each 32-bit lane, in each 128-bit half.
    const __m256i low_words =
        _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9, 12, 13, -1, -1,
                         -1, -1, -1, -1, -1, -1);
    // Lanes past the span's end test with the largest depth, so they keep their entry; the others
    // keep it where the linear rule fails. The new entry is the unsigned minimum either way.
    const __m256i outside = _mm256_cmpgt_epi32(lane, left);
    __m256i* zp = reinterpret_cast<__m256i*>(zrow + x);
    const __m256i e = _mm256_loadu_si256(zp);
    const __m256i z = _mm256_min_epu32(_mm256_or_si256(v[N], outside), e);
    _mm256_storeu_si256(zp, z);
    const __m256i kept = _mm256_cmpeq_epi32(z, e);
    __m128i* pp = reinterpret_cast<__m128i*>(prow + x);
    // Always a select with the row: a branch on whether all pass mispredicts more than the load costs.
    const __m256i px = _mm256_shuffle_epi8(
        _mm256_blendv_epi8(M::shade8_avx2(shade, v, outside), _mm256_cvtepu16_epi32(_mm_loadu_si128(pp)), kept),
        low_words);
    _mm_storeu_si128(pp, _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, _MM_SHUFFLE(3, 1, 2, 0))));
}

// The blocks of a row from x while they lie inside the clip columns (x <= last): quantity i at the
// block's eight pixels in v[i], stepped by step[i]. Returns the first pixel left.
template <class M, int Q>
__attribute__((target("avx2"))) inline int32_t blocks_avx2(const typename M::Shade& shade, __m256i* v,
                                                           const __m256i* step, int32_t x, int32_t x_end,
                                                           int32_t last, uint16_t* prow, uint32_t* zrow) {
    __m256i left = _mm256_set1_epi32(x_end - x);
    do {
        block_avx2<M>(shade, v, left, x, prow, zrow);
        for (int i = 0; i < Q; ++i) v[i] = _mm256_add_epi32(v[i], step[i]);
        left = _mm256_sub_epi32(left, _mm256_set1_epi32(8));
        x += 8;
    } while (x <= x_end && x <= last);
    return x;
}

// Quantity i at a block's eight pixels from its value q[i] at the first and step s[i], and the step
// from one block to the next.
template <int Q>
__attribute__((target("avx2"))) inline void block_lanes_avx2(const int32_t* q, const int32_t* s, __m256i* v,
                                                             __m256i* step) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int i = 0; i < Q; ++i) {
        const __m256i s1 = _mm256_set1_epi32(s[i]);
        v[i] = _mm256_add_epi32(_mm256_set1_epi32(q[i]), _mm256_mullo_epi32(s1, lane));
        step[i] = _mm256_slli_epi32(s1, 3);
    }
}

// walk_blocks for processors with AVX2: each quantity in one register of eight lanes.
template <class M, int Q>
__attribute__((target("avx2"))) inline int32_t walk_blocks_avx2(const typename M::Shade& shade, int32_t* q,
                                                                const int32_t* s, int32_t x, int32_t x_end,
                                                                uint16_t* prow, uint32_t* zrow) {
    const int32_t last = clip_right - 7;
    if (x > last) return x;
    __m256i v[Q], step[Q];
    block_lanes_avx2<Q>(q, s, v, step);
    return past_blocks<Q>(q, s, x, blocks_avx2<M, Q>(shade, v, step, x, x_end, last, prow, zrow), x_end);
}

// Pixels x..x+7 of a row, while they lie inside the clip columns: the block reads and writes back
// its eight pixels and depths whole, so the ones past the span's end keep their values. q[i] is
// the value at pixel x and s[i] the step; on return both have advanced to the first pixel left.
template <class M, int Q>
inline int32_t walk_blocks(const typename M::Shade& shade, int32_t* q, const int32_t* s, int32_t x, int32_t x_end,
                           uint16_t* prow, uint32_t* zrow) {
    if constexpr (M::AVX2) return walk_blocks_avx2<M, Q>(shade, q, s, x, x_end, prow, zrow);
    constexpr int N = M::N;
    const int32_t last = clip_right - 7;
    if (x > last) return x;
    Lanes v[Q];
    __m128i step[Q];
    const __m128i odd = _mm_setr_epi32(0, -1, 0, -1), upper = _mm_setr_epi32(0, 0, -1, -1);
    for (int i = 0; i < Q; ++i) {
        const __m128i s1 = _mm_set1_epi32(s[i]), s2 = _mm_add_epi32(s1, s1), s4 = _mm_add_epi32(s2, s2);
        v[i].lo = _mm_add_epi32(_mm_set1_epi32(q[i]), _mm_add_epi32(_mm_and_si128(s1, odd), _mm_and_si128(s2, upper)));
        v[i].hi = _mm_add_epi32(v[i].lo, s4);
        step[i] = _mm_add_epi32(s4, s4);
    }
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const int32_t x0 = x;
    do {
        // Lanes inside the span.
        const __m128i left = _mm_set1_epi32(x_end - x);
        const __m128i keep_lo = _mm_cmplt_epi32(_mm_setr_epi32(-1, 0, 1, 2), left);
        const __m128i keep_hi = _mm_cmplt_epi32(_mm_setr_epi32(3, 4, 5, 6), left);
        // The linear depth rule: passes when below the entry, both unsigned.
        __m128i* zp = reinterpret_cast<__m128i*>(zrow + x);
        const __m128i e_lo = _mm_loadu_si128(zp), e_hi = _mm_loadu_si128(zp + 1);
        const Lanes& d = v[N];
        const __m128i pass_lo = _mm_and_si128(
            keep_lo, _mm_cmplt_epi32(_mm_xor_si128(d.lo, sign), _mm_xor_si128(e_lo, sign)));
        const __m128i pass_hi = _mm_and_si128(
            keep_hi, _mm_cmplt_epi32(_mm_xor_si128(d.hi, sign), _mm_xor_si128(e_hi, sign)));
        _mm_storeu_si128(zp, _mm_or_si128(_mm_and_si128(pass_lo, d.lo), _mm_andnot_si128(pass_lo, e_lo)));
        _mm_storeu_si128(zp + 1, _mm_or_si128(_mm_and_si128(pass_hi, d.hi), _mm_andnot_si128(pass_hi, e_hi)));
        const __m128i pass = _mm_packs_epi32(pass_lo, pass_hi);
        __m128i* pp = reinterpret_cast<__m128i*>(prow + x);
        const __m128i px = M::shade8(shade, v, keep_lo, keep_hi);
        // A block whose pixels all pass is stored without reading the row first.
        if (_mm_movemask_epi8(pass) == 0xFFFF)
            _mm_storeu_si128(pp, px);
        else
            _mm_storeu_si128(pp, _mm_or_si128(_mm_and_si128(pass, px), _mm_andnot_si128(pass, _mm_loadu_si128(pp))));
        for (int i = 0; i < Q; ++i) {
            v[i].lo = _mm_add_epi32(v[i].lo, step[i]);
            v[i].hi = _mm_add_epi32(v[i].hi, step[i]);
        }
        x += 8;
    } while (x <= x_end && x <= last);
    return past_blocks<Q>(q, s, x0, x, x_end);
}

// Block members whose pixels all take one colour (and that keep the default span): their spans of up
// to sixteen pixels (four without AVX2), nearly all of the flat member's, go as one or two blocks
// without the block loop's set-up or a division.
template <class M>
constexpr bool short_spans() {
    return block_span<M>() && M::N == 0;
}

// 1 / width rounded to the nearest double and moved up to the next: trunc(d * r) is d / width truncated
// toward zero for every 32-bit d and width 1 to 65535. d * r lies beyond d / width, away from zero, by
// under 2^-20, so a whole quotient k (a double) rounds to k or beyond and truncates to k; any other lies
// at least 1/width (2^-16) short of the next whole number, more than that and the product's rounding
// (under 2^-22 below 2^31) together.
constexpr double reciprocal_up(int32_t width) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(1.0 / width) + 1);
}

// What a short span of last + 1 pixels needs: the reciprocal of its width, so that trunc(d * recip) is
// the integer quotient d / width (a one-pixel span of width 0 never uses its step), and its lanes past
// the last pixel all ones, the depth that never passes; spans of 9 to 16 pixels take their second
// block's lanes from the entry 8 before theirs. An entry to a line, indexed by one shift.
struct alignas(64) ShortSpan {
    int32_t past[8];
    double recip[2];
};

template <bool INCLUSIVE>
constexpr std::array<ShortSpan, 16> short_span_table() {
    std::array<ShortSpan, 16> t{};
    for (int last = 0; last < 16; ++last) {
        const int width = INCLUSIVE ? last : last + 1;
        t[last].recip[0] = t[last].recip[1] = width > 0 ? reciprocal_up(width) : 0.0;
        for (int j = 0; j < 8; ++j) t[last].past[j] = j > last ? -1 : 0;
    }
    return t;
}

template <bool INCLUSIVE>
inline constexpr std::array<ShortSpan, 16> SHORT_SPANS = short_span_table<INCLUSIVE>();

// The span's step, from its edges' values t, [left x, left depth, right x, right depth], in the low lane.
inline __m128i short_step(__m128i t, const ShortSpan& row) {
    const __m128i dq =
        _mm_sub_epi32(_mm_shuffle_epi32(t, _MM_SHUFFLE(3, 3, 3, 3)), _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(dq), _mm_load_pd(row.recip)));
}

// A span of up to 8 * BLOCKS pixels at p and z from its edges' values t (columns rounded, depth biased),
// all 8 * BLOCKS pixels inside the clip columns; the lanes past its last pixel keep their entries. The new
// entry is the unsigned minimum, and the pixels whose entry it kept stay.
template <class M, int BLOCKS>
__attribute__((target("avx2"))) inline void walk_short_avx2(__m128i color, __m128i t, uint32_t last, uint16_t* p,
                                                            uint32_t* z) {
    const ShortSpan& row = SHORT_SPANS<M::INCLUSIVE>[last];
    const __m256i step = _mm256_broadcastd_epi32(short_step(t, row));
    __m256i v = _mm256_add_epi32(_mm256_broadcastd_epi32(_mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1))),
                                 _mm256_mullo_epi32(step, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    __m256i kept[BLOCKS];
    for (int b = 0; b < BLOCKS; ++b) {
        __m256i* zp = reinterpret_cast<__m256i*>(z + 8 * b);
        const __m256i e = _mm256_loadu_si256(zp);
        // Only the last block holds lanes past the span.
        const __m256i past = b + 1 < BLOCKS ? _mm256_setzero_si256()
                                            : _mm256_load_si256(reinterpret_cast<const __m256i*>((&row - 8 * b)->past));
        const __m256i m = _mm256_min_epu32(_mm256_or_si256(v, past), e);
        _mm256_storeu_si256(zp, m);
        kept[b] = _mm256_cmpeq_epi32(m, e);
        v = _mm256_add_epi32(v, _mm256_slli_epi32(step, 3));
    }
    if constexpr (BLOCKS == 1) {
        const __m128i keep = _mm_packs_epi32(_mm256_castsi256_si128(kept[0]), _mm256_extracti128_si256(kept[0], 1));
        __m128i* pp = reinterpret_cast<__m128i*>(p);
        _mm_storeu_si128(pp, _mm_blendv_epi8(color, _mm_loadu_si128(pp), keep));
    } else {
        const __m256i keep = _mm256_permute4x64_epi64(_mm256_packs_epi32(kept[0], kept[1]), _MM_SHUFFLE(3, 1, 2, 0));
        __m256i* pp = reinterpret_cast<__m256i*>(p);
        _mm256_storeu_si256(pp, _mm256_blendv_epi8(_mm256_broadcastsi128_si256(color), _mm256_loadu_si256(pp), keep));
    }
}

// The same without AVX2 for spans of up to four pixels: the depth lanes q + j * s, wrapping, and the
// linear rule with signed compares.
template <class M>
inline void walk_short(__m128i color, __m128i t, uint32_t last, uint16_t* p, uint32_t* z) {
    const ShortSpan& row = SHORT_SPANS<M::INCLUSIVE>[last];
    const __m128i s = _mm_shuffle_epi32(short_step(t, row), _MM_SHUFFLE(0, 0, 0, 0));
    const __m128i q = _mm_shuffle_epi32(t, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128i v = _mm_or_si128(
        _mm_add_epi32(q, _mm_add_epi32(_mm_and_si128(s, _mm_setr_epi32(0, -1, 0, -1)),
                                       _mm_and_si128(_mm_add_epi32(s, s), _mm_setr_epi32(0, 0, -1, -1)))),
        _mm_load_si128(reinterpret_cast<const __m128i*>(row.past)));
    const __m128i sign = _mm_set1_epi32(INT32_MIN);
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z));
    const __m128i pass = _mm_cmpgt_epi32(_mm_xor_si128(e, sign), _mm_xor_si128(v, sign));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(z), _mm_xor_si128(e, _mm_and_si128(_mm_xor_si128(e, v), pass)));
    const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     _mm_xor_si128(px, _mm_and_si128(_mm_xor_si128(px, color), _mm_packs_epi32(pass, pass))));
}

// Pixels x..x_end of a row one at a time, from the quantities q with steps s.
template <class M>
inline void walk_pixels(const typename M::Shade& shade, const typename M::Write::Rows& rows, int32_t* q,
                        const int32_t* s, int32_t x, int32_t x_end, uint16_t* prow, uint32_t* zrow) {
    constexpr int N = M::N;
    constexpr int Q = quantities<M>();
    uint16_t* p = prow + x;
    if constexpr (M::Depth::SLOTS == 0) {
        for (; x <= x_end; ++x) {
            M::Write::put(rows, p, M::shade(shade, q));
            ++p;
            for (int i = 0; i < Q; ++i) q[i] += s[i];
        }
    } else {
        uint32_t* z = zrow + x;
        for (; x <= x_end; ++x) {
            if (M::Depth::pass(z, q[N])) M::Write::put(rows, p, M::shade(shade, q));
            ++p;
            ++z;
            for (int i = 0; i < Q; ++i) q[i] += s[i];
        }
    }
}

template <class M>
inline void walk_span(const typename M::Shade& shade, const typename M::Write::Rows& rows, int32_t left_x,
                      const int32_t* left_q, int32_t right_x, const int32_t* right_q, uint16_t* prow, uint32_t* zrow,
                      bool clamp, int32_t pstride, int32_t zstride) {
    constexpr int N = M::N;
    constexpr int Q = quantities<M>();
    int32_t xl = (left_x + 0x8000) >> 16;
    const int32_t xr = (right_x + 0x8000) >> 16;
    int32_t ql[room(Q)], qr[room(Q)];
    for (int i = 0; i < Q; ++i) {
        ql[i] = left_q[i];
        qr[i] = right_q[i];
    }
    M::span(shade, ql, qr);
    // A span of one pixel or none never uses its steps, so its divisor may as well be 1.
    const int32_t width = xr > xl ? xr - xl : 1;
    int32_t q[room(Q)], s[room(Q)];
    for (int i = 0; i < Q; ++i) {
        q[i] = ql[i] + (i < N ? M::BIAS : M::Depth::BIAS);
        s[i] = (qr[i] - ql[i]) / width;
    }
    int32_t x_end = xr;
    if (clamp) {
        if (xl < clip_left) {
            for (int i = 0; i < Q; ++i) q[i] += s[i] * (clip_left - xl);
            xl = clip_left;
        }
        if (x_end > clip_right) x_end = clip_right;
    }
    if (!M::INCLUSIVE) --x_end;
    if (x_end < xl) return;
    if constexpr (block_span<M>()) {
        prefetch_below(prow, zrow, xl, x_end, pstride, zstride);
        xl = walk_blocks<M, Q>(shade, q, s, xl, x_end, prow, zrow);
        if (x_end < xl) return;
    }
    walk_pixels<M>(shade, rows, q, s, xl, x_end, prow, zrow);
}

// The pictures a dispatcher draws into, for drawing set-up triangles later, band by band.
struct BandTarget {
    uint16_t* dst;
    int32_t dst_pitch;
    uint32_t* zbuf;
    int32_t zbuf_pitch;
};

// Draws the rows of a recorded triangle's state down to row y_stop.
using BandRows = void (*)(void* state, const BandTarget& target, int32_t y_stop);

// Set-up triangles that the dispatcher collects while band_list is set (dispatch.cpp): band_reserve
// gives room for one state, band_commit keeps it with the rows it has left to draw.
struct BandList;
extern BandList* band_list;
void* band_reserve(BandList* list, size_t bytes);
void band_commit(BandList* list, BandRows rows, int32_t y_first, int32_t y_last);

// A triangle set up for drawing: what its rows need, and the next row to draw. The rows may be drawn
// in several calls of walk_rows, each going on where the last one stopped.
template <class M>
struct WalkState {
    typename M::Shade shade;
    typename M::Write::Rows rows;
    Edge<quantities<M>()> left, right;
    Edge<quantities<M>()> lower;  // middle to bottom: replaces the short edge after row y_turn
    int32_t y;                    // next row
    int32_t y_end;                // last row to draw
    int32_t y_turn;               // the short edge turns after this row; below the first row when it never does
    bool turn_left;               // the short edge is the left one
    bool clamp;
};

// Snaps tri (storing the snapped coordinates back into it), rejects, sorts and forms the edges of
// the first row. False: there is no row to draw.
template <class M>
bool walk_setup(QueuedTriangle* tri, int32_t level, WalkState<M>* s) {
    constexpr int N = M::N;
    constexpr int Q = quantities<M>();
    constexpr bool DEPTH = M::Depth::SLOTS > 0;
    if (!M::setup(tri, &s->shade)) return false;

    // Snap and store the snapped coordinates back into the copy; a NaN anywhere we read draws nothing.
    WalkVertex<Q> v[3];
    for (int k = 0; k < 3; ++k) {
        Vertex& src = tri->work_verts[k];
        const float sx = std::trunc(M::SNAP_HALF ? src.x + 0.5f : src.x);
        const float sy = std::trunc(M::SNAP_HALF ? src.y + 0.5f : src.y);
        src.x = sx;
        src.y = sy;
        if (std::isnan(sx) || std::isnan(sy) || (DEPTH && std::isnan(src.z))) return false;
        v[k].x = coord_to_int(sx);
        v[k].y = coord_to_int(sy);
    }

    // Wholly beyond one side of the clip rectangle; a vertex on a bound is inside.
    if (v[0].y < clip_top && v[1].y < clip_top && v[2].y < clip_top) return false;
    if (v[0].y > clip_bottom && v[1].y > clip_bottom && v[2].y > clip_bottom) return false;
    if (v[0].x < clip_left && v[1].x < clip_left && v[2].x < clip_left) return false;
    if (v[0].x > clip_right && v[1].x > clip_right && v[2].x > clip_right) return false;

    // All on one row or one column: nothing to draw.
    if (v[0].x == v[1].x && v[1].x == v[2].x) return false;
    if (v[0].y == v[1].y && v[1].y == v[2].y) return false;

    // Per-vertex quantities, formed before the sort so that colours travel with their vertex.
    for (int k = 0; k < 3; ++k) {
        M::vertex(tri, k, v[k].q);
        if constexpr (DEPTH) v[k].q[N] = M::Depth::vertex(tri->work_verts[k].z);
    }

    // Top, middle and bottom by row.
    const WalkVertex<Q>* top = &v[0];
    const WalkVertex<Q>* mid = &v[1];
    const WalkVertex<Q>* bot = &v[2];
    if (mid->y < top->y) std::swap(top, mid);
    if (bot->y < mid->y) std::swap(mid, bot);
    if (mid->y < top->y) std::swap(top, mid);

    const int32_t y_first = top->y > clip_top ? top->y : clip_top;
    const int32_t y_last = bot->y < clip_bottom ? bot->y : clip_bottom;
    s->y = y_first;
    s->y_end = M::INCLUSIVE ? y_last : y_last - 1;
    if (s->y_end < y_first) return false;

    // Flat top, flat bottom or general: the two edges of the first row.
    s->y_turn = y_first - 1;
    s->turn_left = false;
    if (top->y == mid->y) {
        const WalkVertex<Q>* p0 = top->x <= mid->x ? top : mid;
        const WalkVertex<Q>* p1 = top->x <= mid->x ? mid : top;
        edge_start(&s->left, *p0, *bot, y_first);
        edge_start(&s->right, *p1, *bot, y_first);
    } else if (mid->y == bot->y) {
        const WalkVertex<Q>* p1 = mid->x <= bot->x ? mid : bot;
        const WalkVertex<Q>* p2 = mid->x <= bot->x ? bot : mid;
        edge_start(&s->left, *top, *p1, y_first);
        edge_start(&s->right, *top, *p2, y_first);
    } else {
        Edge<Q> long_edge, short_start;
        edge_start(&long_edge, *top, *bot, y_first);
        bool long_left;
        if (mid->y < clip_top) {
            // The upper short edge lies wholly above the clip rectangle.
            edge_start(&short_start, *mid, *bot, y_first);
            long_left = short_start.dx < long_edge.dx;
        } else {
            edge_start(&short_start, *top, *mid, y_first);
            long_left = long_edge.dx < short_start.dx;
            // The values the short edge takes on row y_middle + 1.
            if (mid->y < s->y_end) {
                edge_start(&s->lower, *mid, *bot, mid->y + 1);
                s->y_turn = mid->y;
                s->turn_left = !long_left;
            }
        }
        s->left = long_left ? long_edge : short_start;
        s->right = long_left ? short_start : long_edge;
    }

    // The clamps cannot change a span whose vertices all lie inside the clip columns (and close
    // enough to the origin for the edge positions not to wrap).
    s->clamp = false;
    for (int k = 0; k < 3; ++k)
        if (v[k].x < clip_left || v[k].x > clip_right || v[k].x < -16383 || v[k].x > 16383) s->clamp = true;
    s->rows = M::Write::rows(level);
    return true;
}

// Where a triangle of a member with short spans lies against the clip columns. FREE: no vertex left of
// column 0 or past the last column where a one-block span may start, so its rows test no column (a
// span ends at or before the triangle's last column, so one of 9 to 16 pixels starts 8 or more before
// it and its two blocks stay inside too). NEAR_RIGHT: otherwise unclamped. CLAMPED: the clamps apply.
enum class ShortColumns : uint8_t { FREE, NEAR_RIGHT, CLAMPED };

// The state of a member with short spans, in the form its rows load: both edges' values side by
// side, their steps likewise, and the lower edge's values beside its steps.
template <class M>
    requires(short_spans<M>())
struct WalkState<M> {
    int32_t edges[4];  // left x, left depth, right x, right depth
    int32_t steps[4];
    int32_t lower[4];  // x, depth, their steps
    int32_t y, y_end, y_turn;
    typename M::Shade shade;
    bool turn_left;
    ShortColumns columns;
};

// trunc on each lane.
template <class M>
__attribute__((target("avx2"))) inline __m128 trunc_lanes_avx2(__m128 v) {
    return _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

template <class M>
inline __m128 trunc_lanes(__m128 v) {
    if constexpr (M::AVX2) return trunc_lanes_avx2<M>(v);
    // Below 2^23 through the integers, the sign kept for -0; from there on every float is whole.
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, v), _mm_set1_ps(8388608.0f));
    const __m128 t = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(v)), _mm_and_ps(v, sign));
    return _mm_or_ps(_mm_and_ps(small, t), _mm_andnot_ps(small, _mm_add_ps(v, _mm_setzero_ps())));
}

// The lanes' products, wrapping.
template <class M>
__attribute__((target("avx2"))) inline __m128i mul_lanes_avx2(__m128i a, __m128i b) {
    return _mm_mullo_epi32(a, b);
}

template <class M>
inline __m128i mul_lanes(__m128i a, __m128i b) {
    if constexpr (M::AVX2) return mul_lanes_avx2<M>(a, b);
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The integer quotients n / d of the lanes (d > 0). The double quotient of two 32-bit integers lies
// nearer its truncation than any rounding could carry it, so trunc of it is the integer quotient.
template <class M>
__attribute__((target("avx2"))) inline __m128i quotients_avx2(__m128i n, __m128i d) {
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(n), _mm256_cvtepi32_pd(d)));
}

template <class M>
inline __m128i quotients(__m128i n, __m128i d) {
    if constexpr (M::AVX2) return quotients_avx2<M>(n, d);
    const __m128i lo = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(n), _mm_cvtepi32_pd(d)));
    const __m128i hi = _mm_cvttpd_epi32(
        _mm_div_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(n, n)), _mm_cvtepi32_pd(_mm_unpackhi_epi64(d, d))));
    return _mm_unpacklo_epi64(lo, hi);
}

// walk_setup for members with short spans, whose one quantity is the linear depth: the three vertices
// go through the snap, the rejections and the depth one to a lane, and the edges of the first row
// are formed side by side.
template <class M>
    requires(short_spans<M>())
bool walk_setup(QueuedTriangle* tri, int32_t, WalkState<M>* s) {
    if (!M::setup(tri, &s->shade)) return false;
    Vertex* src = tri->work_verts;
    const __m128 r0 = _mm_loadu_ps(&src[0].x), r1 = _mm_loadu_ps(&src[1].x), r2 = _mm_loadu_ps(&src[2].x);
    const __m128 xy01 = _mm_unpacklo_ps(r0, r1), zw01 = _mm_unpackhi_ps(r0, r1);
    // The last lane repeats vertex 2, so that a test over four lanes is one over the three vertices.
    __m128 x = _mm_shuffle_ps(xy01, r2, _MM_SHUFFLE(0, 0, 1, 0));
    __m128 y = _mm_shuffle_ps(xy01, r2, _MM_SHUFFLE(1, 1, 3, 2));
    const __m128 z = _mm_shuffle_ps(zw01, r2, _MM_SHUFFLE(2, 2, 1, 0));
    const __m128 half = _mm_set1_ps(0.5f);
    if constexpr (M::SNAP_HALF) {
        x = _mm_add_ps(x, half);
        y = _mm_add_ps(y, half);
    }
    x = trunc_lanes<M>(x);
    y = trunc_lanes<M>(y);

    // The snapped coordinates go back into the copy up to the first vertex with a NaN, which draws nothing.
    const int nan = _mm_movemask_ps(_mm_or_ps(_mm_cmpunord_ps(x, y), _mm_cmpunord_ps(z, z)));
    const __m128 xy0 = _mm_unpacklo_ps(x, y);
    _mm_storel_pi(reinterpret_cast<__m64*>(&src[0].x), xy0);
    if (nan & 1) return false;
    _mm_storeh_pi(reinterpret_cast<__m64*>(&src[1].x), xy0);
    if (nan & 2) return false;
    _mm_storel_pi(reinterpret_cast<__m64*>(&src[2].x), _mm_unpackhi_ps(x, y));
    if (nan) return false;

    // coord_to_int and LinearDepth::vertex on each lane. The conversion gives INT32_MIN beyond either
    // end; past the top it has to be INT32_MAX.
    const __m128 limit = _mm_set1_ps(COORD_LIMIT);
    const __m128i xi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-COORD_LIMIT)), limit));
    const __m128i yi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, _mm_set1_ps(-COORD_LIMIT)), limit));
    const __m128 zh = _mm_add_ps(z, half);
    const __m128i top_end = _mm_castps_si128(_mm_cmpge_ps(zh, _mm_set1_ps(2147483648.0f)));
    const __m128i q = _mm_slli_epi32(_mm_xor_si128(_mm_cvttps_epi32(zh), top_end), 16);

    // Wholly beyond one side of the clip rectangle, or all on one row or one column.
    const auto all = [](__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)) == 15; };
    if (all(_mm_cmplt_epi32(yi, _mm_set1_epi32(clip_top))) || all(_mm_cmpgt_epi32(yi, _mm_set1_epi32(clip_bottom))) ||
        all(_mm_cmplt_epi32(xi, _mm_set1_epi32(clip_left))) || all(_mm_cmpgt_epi32(xi, _mm_set1_epi32(clip_right))))
        return false;
    if (all(_mm_cmpeq_epi32(xi, _mm_shuffle_epi32(xi, _MM_SHUFFLE(0, 0, 2, 1)))) ||
        all(_mm_cmpeq_epi32(yi, _mm_shuffle_epi32(yi, _MM_SHUFFLE(0, 0, 2, 1)))))
        return false;

    // Each vertex as [x * 65536, depth, y, y], so that one subtraction gives an edge's numerators and rows.
    const __m128i xq01 = _mm_unpacklo_epi32(_mm_slli_epi32(xi, 16), q);
    const __m128i xq2 = _mm_unpackhi_epi32(_mm_slli_epi32(xi, 16), q);
    const __m128i yy01 = _mm_unpacklo_epi32(yi, yi), yy2 = _mm_unpackhi_epi32(yi, yi);
    const __m128i v[3] = {_mm_unpacklo_epi64(xq01, yy01), _mm_unpackhi_epi64(xq01, yy01),
                          _mm_unpacklo_epi64(xq2, yy2)};
    alignas(16) int32_t vx[4], vy[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(vx), xi);
    _mm_store_si128(reinterpret_cast<__m128i*>(vy), yi);

    // The steps between every two vertices, taken downwards, begun before the sort so that the
    // divisions overlap it; the pair of vertices a and b is pair a + b - 1.
    const auto down = [](__m128i d) {
        const __m128i up = _mm_shuffle_epi32(_mm_srai_epi32(d, 31), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_sub_epi32(_mm_xor_si128(d, up), up);
    };
    const __m128i d01 = down(_mm_sub_epi32(v[1], v[0])), d02 = down(_mm_sub_epi32(v[2], v[0]));
    const __m128i d12 = down(_mm_sub_epi32(v[2], v[1]));
    alignas(16) int32_t pair_steps[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(pair_steps),
                    quotients<M>(_mm_unpacklo_epi64(d01, d02), _mm_unpackhi_epi64(d01, d02)));
    _mm_store_si128(reinterpret_cast<__m128i*>(pair_steps + 4),
                    _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(d12), _mm_cvtepi32_pd(_mm_unpackhi_epi64(d12, d12)))));
    const auto pair = [&](int a, int b) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair_steps + 2 * (a + b - 1)));
    };

    // Top, middle and bottom by row.
    int top = 0, mid = 1, bot = 2;
    if (vy[mid] < vy[top]) std::swap(top, mid);
    if (vy[bot] < vy[mid]) std::swap(mid, bot);
    if (vy[mid] < vy[top]) std::swap(top, mid);
    const int32_t y_top = vy[top], y_mid = vy[mid], y_bot = vy[bot];

    const int32_t y_first = y_top > clip_top ? y_top : clip_top;
    const int32_t y_last = y_bot < clip_bottom ? y_bot : clip_bottom;
    s->y = y_first;
    s->y_end = M::INCLUSIVE ? y_last : y_last - 1;
    if (s->y_end < y_first) return false;

    // The edges of the first row, a1 to b1 and a2 to b2. Flat top or bottom: the first is the left one;
    // otherwise the first is the long edge and the steps tell its side.
    s->y_turn = y_first - 1;
    s->turn_left = false;
    int a1 = top, b1 = bot, a2 = top, b2 = bot;
    const bool general = y_top != y_mid && y_mid != y_bot;
    if (y_top == y_mid) {
        a1 = vx[top] <= vx[mid] ? top : mid;
        a2 = top + mid - a1;
    } else if (y_mid == y_bot) {
        b1 = vx[mid] <= vx[bot] ? mid : bot;
        b2 = mid + bot - b1;
    } else if (y_mid < clip_top) {
        a2 = mid;  // the upper short edge lies wholly above the clip rectangle
    } else {
        b2 = mid;
    }
    __m128i steps = _mm_unpacklo_epi64(pair(a1, b1), pair(a2, b2));
    const __m128i k = _mm_sub_epi32(_mm_set1_epi32(y_first), _mm_unpackhi_epi64(v[a1], v[a2]));
    __m128i edges = _mm_add_epi32(_mm_unpacklo_epi64(v[a1], v[a2]), mul_lanes<M>(steps, k));
    if (general) {
        const int32_t dx_long = _mm_cvtsi128_si32(steps);
        const int32_t dx_short = _mm_cvtsi128_si32(_mm_unpackhi_epi64(steps, steps));
        const bool long_left = y_mid < clip_top ? dx_short < dx_long : dx_long < dx_short;
        // The values the short edge takes on row y_middle + 1.
        if (y_mid >= clip_top && y_mid < s->y_end) {
            const __m128i sl = pair(mid, bot);
            const __m128i lower = _mm_add_epi32(_mm_move_epi64(v[mid]), _mm_unpacklo_epi64(sl, sl));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s->lower), lower);
            s->y_turn = y_mid;
            s->turn_left = !long_left;
        }
        if (!long_left) {
            edges = _mm_shuffle_epi32(edges, _MM_SHUFFLE(1, 0, 3, 2));
            steps = _mm_shuffle_epi32(steps, _MM_SHUFFLE(1, 0, 3, 2));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->edges), edges);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->steps), steps);

    // The clamps cannot change a span whose vertices all lie inside the clip columns (and close
    // enough to the origin for the edge positions not to wrap).
    const __m128i lo = _mm_set1_epi32(clip_left > -16383 ? clip_left : -16383);
    const __m128i hi = _mm_set1_epi32(clip_right < 16383 ? clip_right : 16383);
    const __m128i near = _mm_or_si128(_mm_cmpgt_epi32(xi, _mm_set1_epi32(clip_right - (M::AVX2 ? 7 : 3))),
                                      _mm_cmplt_epi32(xi, _mm_setzero_si128()));
    s->columns = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmplt_epi32(xi, lo), _mm_cmpgt_epi32(xi, hi)))) != 0
                     ? ShortColumns::CLAMPED
                 : _mm_movemask_ps(_mm_castsi128_ps(near)) != 0 ? ShortColumns::NEAR_RIGHT
                                                                : ShortColumns::FREE;
    return true;
}

// Two lanes of a and two of b, as the selector picks them.
template <int PICK>
inline __m128i pairs(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), PICK));
}

// walk_rows for members with short spans. Both edges sit in one register, [left x, left depth, right x,
// right depth], beside their steps, so that a row steps them with one addition and a short span forms
// its depth lanes without a division. The loop is made twice: the triangles that lie well left of the
// last clip column (nearly all) test no row's column against it.
template <class M, bool NEAR>
inline void short_walk_rows(WalkState<M>* s, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                            int32_t y_end) {
    int32_t y = s->y;
    __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->edges));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->steps));
    const typename M::Shade shade = s->shade;
    const typename M::Write::Rows rows{};
    // These members give every pixel one colour: it is formed once a call.
    const Lanes none[1] = {};
    const __m128i color = M::shade8(shade, none, _mm_setzero_si128(), _mm_setzero_si128());
    const int32_t y_turn = s->y_turn;
    const bool clamp = NEAR && s->columns == ShortColumns::CLAMPED;
    // The last columns where a short span of one block and of two may start. Unclamped, every span lies
    // within the triangle's columns and so within the clip columns; clamped, none starts there, for no
    // column lies that far out.
    const int32_t short_from = clamp ? INT32_MIN : clip_right - (M::AVX2 ? 7 : 3);
    const int32_t wide_from = clamp ? INT32_MIN : clip_right - 15;
    // Columns rounded, and the depth's bias added, in one step.
    const __m128i round = _mm_setr_epi32(0x8000, M::Depth::BIAS, 0x8000, M::Depth::BIAS);
    const int32_t pstride = dst_pitch >> 1;
    const int32_t zstride = zbuf_pitch >> 2;
    uint16_t* prow = dst + static_cast<intptr_t>(y) * pstride;
    uint32_t* zrow = zbuf + static_cast<intptr_t>(y) * zstride;
    // The rows down to the short edge's turn, if it lies among them, then the rest.
    int32_t stop = y <= y_turn && y_turn <= y_end ? y_turn : y_end;
    bool turn = stop == y_turn;
    for (;;) {
        for (; y <= stop; ++y) {
            const __m128i t = _mm_add_epi32(e, round);
            const __m128i x = _mm_srai_epi32(t, 16);
            const int32_t xl = _mm_cvtsi128_si32(x);
            const int32_t width = _mm_cvtsi128_si32(_mm_shuffle_epi32(x, _MM_SHUFFLE(2, 2, 2, 2))) - xl;
            const int32_t last = M::INCLUSIVE ? width : width - 1;
            // In the free loop no span starts left of column 0.
            const intptr_t at_x = NEAR ? intptr_t{xl} : intptr_t{static_cast<uint32_t>(xl)};
            const auto long_span = [&] {
                alignas(16) int32_t at[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(at), e);
                walk_span<M>(shade, rows, at[0], &at[1], at[2], &at[3], prow, zrow, clamp, pstride, zstride);
            };
            if constexpr (M::AVX2) {
                if (static_cast<uint32_t>(last) < 8 && (!NEAR || xl <= short_from)) [[likely]]
                    walk_short_avx2<M, 1>(color, t, last, prow + at_x, zrow + at_x);
                else if (static_cast<uint32_t>(last) < 16 && (!NEAR || xl <= wide_from))
                    walk_short_avx2<M, 2>(color, t, last, prow + at_x, zrow + at_x);
                else
                    long_span();
            } else {
                if (static_cast<uint32_t>(last) < 4 && (!NEAR || xl <= short_from))
                    walk_short<M>(color, t, last, prow + at_x, zrow + at_x);
                else
                    long_span();
            }
            e = _mm_add_epi32(e, d);
            prow += pstride;
            zrow += zstride;
        }
        if (!turn) break;
        turn = false;
        stop = y_end;
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->lower));
        if (s->turn_left) {
            e = pairs<_MM_SHUFFLE(3, 2, 1, 0)>(w, e);
            d = pairs<_MM_SHUFFLE(3, 2, 3, 2)>(w, d);
        } else {
            e = _mm_unpacklo_epi64(e, w);
            d = pairs<_MM_SHUFFLE(3, 2, 1, 0)>(d, w);
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->edges), e);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s->steps), d);
    s->y = y;
}

template <class M>
    requires(short_spans<M>())
void walk_rows(WalkState<M>* s, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
               int32_t y_stop) {
    const int32_t y_end = s->y_end < y_stop ? s->y_end : y_stop;
    if (s->y > y_end) return;
    if (s->columns == ShortColumns::FREE)
        short_walk_rows<M, false>(s, dst, dst_pitch, zbuf, zbuf_pitch, y_end);
    else
        short_walk_rows<M, true>(s, dst, dst_pitch, zbuf, zbuf_pitch, y_end);
}

// Members whose blocks are AVX2 and that interpolate quantities of their own, with the default span
// and at most seven quantities: their rows keep an edge in one register of eight lanes.
template <class M>
constexpr bool lane_rows() {
    if constexpr (M::AVX2 && block_span<M>() && M::N > 0 && quantities<M>() <= 7)
        return &M::template span<typename M::Shade> == &WalkDefaults::template span<typename M::Shade>;
    return false;
}

// The edge as lanes [x, q[0..Q-1], ...] and its steps as [dx, dq[0..Q-1], ...]; the lanes past Q are unused.
template <int Q>
__attribute__((target("avx2"))) inline void edge_lanes(const Edge<Q>* e, __m256i* v, __m256i* d) {
    static_assert(sizeof(Edge<Q>) == 4 * (2 + 2 * Q));
    const int32_t* w = reinterpret_cast<const int32_t*>(e);  // x, dx, q[Q], dq[Q]
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i a = _mm256_maskload_epi32(w, _mm256_cmpgt_epi32(_mm256_set1_epi32(2 + Q), lane));
    const __m256i b = _mm256_maskload_epi32(
        w + 1 + Q, _mm256_andnot_si256(_mm256_cmpeq_epi32(lane, _mm256_setzero_si256()),
                                       _mm256_cmpgt_epi32(_mm256_set1_epi32(1 + Q), lane)));
    *v = _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 2, 3, 4, 5, 6, 7, 7));
    *d = _mm256_blend_epi32(b, _mm256_shuffle_epi32(a, _MM_SHUFFLE(1, 1, 1, 1)), 0x01);
}

// The edge's 2 + 2Q words back from lanes_edge's form, in two stores of eight that overlap, the second
// ending the edge: a masked store takes several times as long here.
template <int Q>
__attribute__((target("avx2"))) inline void lanes_edge(__m256i v, __m256i d, Edge<Q>* e) {
    static_assert(Q >= 3 && Q <= 6);
    constexpr int FIRST = 2 * Q - 6;  // the second store's first word
    constexpr auto lanes = [](int from_a, int from_d) {
        std::array<int32_t, 8> t{};
        for (int j = 0; j < 8; ++j) t[j] = FIRST + j < 2 + Q ? from_a * (FIRST + j) : from_d * (FIRST + j - 1 - Q);
        return t;
    };
    static constexpr std::array<int32_t, 8> FROM_A = lanes(1, 0), FROM_D = lanes(0, 1), TAKE_D = lanes(0, -1);
    int32_t* w = reinterpret_cast<int32_t*>(e);
    // x, dx, q[0..5]
    const __m256i a = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)),
                                         _mm256_permutevar8x32_epi32(d, _mm256_setzero_si256()), 0x02);
    const auto at = [](const std::array<int32_t, 8>& t) { return reinterpret_cast<const __m256i*>(t.data()); };
    const __m256i b = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(a, _mm256_loadu_si256(at(FROM_A))),
                                         _mm256_permutevar8x32_epi32(d, _mm256_loadu_si256(at(FROM_D))),
                                         _mm256_loadu_si256(at(TAKE_D)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + FIRST), b);
}

// The reciprocals of the widths most rows have, so that a row's steps wait for no division.
constexpr int32_t RECIPROCAL_WIDTHS = 1024;

constexpr std::array<double, RECIPROCAL_WIDTHS> reciprocal_table() {
    std::array<double, RECIPROCAL_WIDTHS> t{};
    for (int32_t w = 1; w < RECIPROCAL_WIDTHS; ++w) t[w] = reciprocal_up(w);
    return t;
}

inline constexpr std::array<double, RECIPROCAL_WIDTHS> RECIPROCALS = reciprocal_table();

// d / width truncated toward zero in every lane, width 1 to 65535.
__attribute__((target("avx2"))) inline __m256i lanes_quotient(__m256i d, int32_t width) {
    const __m256d r = _mm256_set1_pd(width < RECIPROCAL_WIDTHS ? RECIPROCALS[width] : reciprocal_up(width));
    const __m128i lo = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(d)), r));
    const __m128i hi = _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1)), r));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// The x lane's rounding and each quantity's bias, as the span adds them to its first values.
template <class M>
constexpr std::array<int32_t, 8> round_lanes() {
    std::array<int32_t, 8> t{};
    t[0] = 0x8000;
    for (int i = 0; i < quantities<M>(); ++i) t[1 + i] = i < M::N ? M::BIAS : M::Depth::BIAS;
    return t;
}

template <class M>
inline constexpr std::array<int32_t, 8> ROUND_LANES = round_lanes<M>();

// A row's span from its edges' lanes l and r: the first values q (biased) and steps s in lanes
// 1..Q, clamped to the clip columns; x_end < xl when it draws nothing.
struct LaneSpan {
    __m256i q, s;
    int32_t xl, x_end;
};

template <class M, bool CLAMP>
__attribute__((target("avx2"))) inline LaneSpan lane_span(__m256i l, __m256i r, __m256i round, int32_t left_clip,
                                                          int32_t right_clip) {
    l = _mm256_add_epi32(l, round);
    r = _mm256_add_epi32(r, round);
    LaneSpan sp;
    sp.xl = _mm256_cvtsi256_si32(l) >> 16;
    const int32_t xr = _mm256_cvtsi256_si32(r) >> 16;
    // A span of one pixel or none never uses its steps, so its divisor may as well be 1.
    sp.s = lanes_quotient(_mm256_sub_epi32(r, l), xr > sp.xl ? xr - sp.xl : 1);
    sp.q = l;
    sp.x_end = xr;
    if constexpr (CLAMP) {
        if (sp.xl < left_clip) {
            sp.q = _mm256_add_epi32(sp.q, _mm256_mullo_epi32(sp.s, _mm256_set1_epi32(left_clip - sp.xl)));
            sp.xl = left_clip;
        }
        if (sp.x_end > right_clip) sp.x_end = right_clip;
    }
    if (!M::INCLUSIVE) --sp.x_end;
    return sp;
}

// Lane k of a register in all eight lanes, from lo and hi, its low and high halves each copied to both.
__attribute__((target("avx2"))) inline __m256i lane_of(__m256i lo, __m256i hi, int k) {
    const __m256i h = k < 4 ? lo : hi;
    switch (k & 3) {
    case 0: return _mm256_shuffle_epi32(h, _MM_SHUFFLE(0, 0, 0, 0));
    case 1: return _mm256_shuffle_epi32(h, _MM_SHUFFLE(1, 1, 1, 1));
    case 2: return _mm256_shuffle_epi32(h, _MM_SHUFFLE(2, 2, 2, 2));
    default: return _mm256_shuffle_epi32(h, _MM_SHUFFLE(3, 3, 3, 3));
    }
}

// The span's pixels, as walk_span draws them.
template <class M>
__attribute__((target("avx2"))) inline void lane_span_draw(const typename M::Shade& shade,
                                                           const typename M::Write::Rows& rows, const LaneSpan& sp,
                                                           uint16_t* prow, uint32_t* zrow, int32_t right_clip,
                                                           int32_t pstride, int32_t zstride) {
    constexpr int Q = quantities<M>();
    if (sp.x_end < sp.xl) return;
    prefetch_below(prow, zrow, sp.xl, sp.x_end, pstride, zstride);
    int32_t x = sp.xl;
    __m256i q = sp.q;
    const int32_t last = right_clip - 7;
    if (x <= last) {
        // The first values and steps taken out of the registers, each from its half copied to both halves:
        // shorter than a broadcast from memory, which waits for the store. The block steps s << 3 come
        // through memory, from one shift; the empty asm keeps the compiler from taking them out of the
        // registers as well.
        alignas(32) int32_t sb8[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sb8), _mm256_slli_epi32(sp.s, 3));
        asm("" : "+m"(sb8));
        const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const __m256i q_lo = _mm256_permute4x64_epi64(q, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256i q_hi = _mm256_permute4x64_epi64(q, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256i s_lo = _mm256_permute4x64_epi64(sp.s, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256i s_hi = _mm256_permute4x64_epi64(sp.s, _MM_SHUFFLE(3, 2, 3, 2));
        __m256i v[Q], step[Q];
        for (int i = 0; i < Q; ++i)
            v[i] = _mm256_add_epi32(lane_of(q_lo, q_hi, 1 + i), _mm256_mullo_epi32(lane_of(s_lo, s_hi, 1 + i), lane));
        // A span of one block (a third of the rows) needs no steps.
        if (sp.x_end - x < 8) {
            block_avx2<M>(shade, v, _mm256_set1_epi32(sp.x_end - x), x, prow, zrow);
            return;
        }
        for (int i = 0; i < Q; ++i) step[i] = _mm256_set1_epi32(sb8[1 + i]);
        x = blocks_avx2<M, Q>(shade, v, step, x, sp.x_end, last, prow, zrow);
        if (x > sp.x_end) return;
        q = _mm256_add_epi32(q, _mm256_mullo_epi32(sp.s, _mm256_set1_epi32(x - sp.xl)));
    }
    alignas(32) int32_t qa[8], sa[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(qa), q);
    _mm256_store_si256(reinterpret_cast<__m256i*>(sa), sp.s);
    walk_pixels<M>(shade, rows, qa + 1, sa + 1, x, sp.x_end, prow, zrow);
}

// walk_rows for members with lane_rows. Each edge sits in one register beside its steps, so that a row
// steps it with one addition, and a row's span (differences, divisions, clamp) is formed before the row
// above is drawn, so that its divisions overlap with that row's blocks.
// The loop is made twice, with and without the clamps, since few triangles need them.
template <class M, bool CLAMP>
__attribute__((target("avx2"))) inline void lane_walk_rows(WalkState<M>* s, uint16_t* dst, int32_t dst_pitch,
                                                           uint32_t* zbuf, int32_t zbuf_pitch, int32_t y_end) {
    int32_t y = s->y;
    __m256i l, dl, r, dr;
    edge_lanes(&s->left, &l, &dl);
    edge_lanes(&s->right, &r, &dr);
    const typename M::Shade shade = s->shade;
    const typename M::Write::Rows rows = s->rows;
    const int32_t y_turn = s->y_turn;
    // Read once: the pixel and depth stores could otherwise alias them.
    const int32_t left_clip = clip_left, right_clip = clip_right;
    const __m256i round = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ROUND_LANES<M>.data()));
    const int32_t pstride = dst_pitch >> 1;
    const int32_t zstride = zbuf_pitch >> 2;
    uint16_t* prow = dst + static_cast<intptr_t>(y) * pstride;
    uint32_t* zrow = zbuf + static_cast<intptr_t>(y) * zstride;
    // The rows down to the short edge's turn, if it lies among them, then the rest.
    int32_t stop = y <= y_turn && y_turn <= y_end ? y_turn : y_end;
    bool turn = stop == y_turn;
    for (;;) {
        LaneSpan sp = lane_span<M, CLAMP>(l, r, round, left_clip, right_clip);
        for (; y <= stop; ++y) {
            l = _mm256_add_epi32(l, dl);
            r = _mm256_add_epi32(r, dr);
            // The next row's span (wasted after the last row and at the turn).
            const LaneSpan next = lane_span<M, CLAMP>(l, r, round, left_clip, right_clip);
            lane_span_draw<M>(shade, rows, sp, prow, zrow, right_clip, pstride, zstride);
            sp = next;
            prow += pstride;
            zrow += zstride;
        }
        if (!turn) break;
        turn = false;
        stop = y_end;
        if (s->turn_left)
            edge_lanes(&s->lower, &l, &dl);
        else
            edge_lanes(&s->lower, &r, &dr);
    }
    lanes_edge(l, dl, &s->left);
    lanes_edge(r, dr, &s->right);
    s->y = y;
}

template <class M>
    requires(lane_rows<M>())
__attribute__((target("avx2"))) void walk_rows(WalkState<M>* s, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                               int32_t zbuf_pitch, int32_t y_stop) {
    const int32_t y_end = s->y_end < y_stop ? s->y_end : y_stop;
    if (s->y > y_end) return;
    if (s->clamp)
        lane_walk_rows<M, true>(s, dst, dst_pitch, zbuf, zbuf_pitch, y_end);
    else
        lane_walk_rows<M, false>(s, dst, dst_pitch, zbuf, zbuf_pitch, y_end);
}

// Draws the rows of s from its next row through min(its last row, y_stop), each edge stepped after
// its span and the short edge turned after the middle row.
template <class M>
void walk_rows(WalkState<M>* s, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
               int32_t y_stop) {
    constexpr bool DEPTH = M::Depth::SLOTS > 0;
    const int32_t y_end = s->y_end < y_stop ? s->y_end : y_stop;
    int32_t y = s->y;
    if (y > y_end) return;
    // The edges are worked on in locals: the pixel and depth stores could otherwise alias the state.
    Edge<quantities<M>()> left = s->left, right = s->right;
    const typename M::Shade shade = s->shade;
    const typename M::Write::Rows rows = s->rows;
    const int32_t y_turn = s->y_turn;
    const bool clamp = s->clamp;
    const int32_t pstride = dst_pitch >> 1;
    uint16_t* prow = dst + static_cast<intptr_t>(y) * pstride;
    const int32_t zstride = DEPTH ? zbuf_pitch >> 2 : 0;
    uint32_t* zrow = DEPTH ? zbuf + static_cast<intptr_t>(y) * zstride : nullptr;
    for (; y <= y_end; ++y) {
        walk_span<M>(shade, rows, left.x, left.q, right.x, right.q, prow, zrow, clamp, pstride, zstride);
        edge_step(&left);
        edge_step(&right);
        if (y == y_turn) (s->turn_left ? left : right) = s->lower;
        prow += pstride;
        if constexpr (DEPTH) zrow += zstride;
    }
    s->left = left;
    s->right = right;
    s->y = y;
}

template <class M>
void band_rows(void* state, const BandTarget& t, int32_t y_stop) {
    walk_rows<M>(static_cast<WalkState<M>*>(state), t.dst, t.dst_pitch, t.zbuf, t.zbuf_pitch, y_stop);
}

// band_rows compiled for AVX2 with all that it calls, for members whose blocks use it.
template <class M>
__attribute__((target("avx2"), flatten)) void band_rows_avx2(void* state, const BandTarget& t, int32_t y_stop) {
    band_rows<M>(state, t, y_stop);
}

// Draws tri with member M; zbuf is not used (and may be null) when M has no depth. `level` is the
// blend level of a blended member. While the dispatcher collects triangles for drawing band by band
// (band_list set), the set-up triangle is handed to it instead of drawn.
template <class M>
void walk(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
          int32_t level = 0) {
    if (band_list != nullptr) {
        auto* s = new (band_reserve(band_list, sizeof(WalkState<M>))) WalkState<M>;
        BandRows rows = &band_rows<M>;
        if constexpr (M::AVX2) rows = &band_rows_avx2<M>;
        if (walk_setup<M>(tri, level, s)) band_commit(band_list, rows, s->y, s->y_end);
        return;
    }
    WalkState<M> s;
    if (walk_setup<M>(tri, level, &s)) walk_rows<M>(&s, dst, dst_pitch, zbuf, zbuf_pitch, s.y_end);
}

// walk for members with AVX2 blocks, compiled for AVX2 with all that it calls: only for processors
// that have it.
template <class M>
__attribute__((target("avx2"), flatten)) void walk_avx2(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch,
                                                        uint32_t* zbuf, int32_t zbuf_pitch, int32_t level = 0) {
    walk<M>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

inline bool have_avx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace raster_walk_detail
