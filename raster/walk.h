// The one triangle walk that every rasterizer instantiates. A member is a record of properties:
//   SNAP_HALF  snap with trunc(v + 0.5) instead of trunc(v)
//   INCLUSIVE  draw the bottom row and the right end of every span
//   N          number of interpolated quantities besides x
//   Depth      the depth rule: start value of a vertex, and the test-and-write of one pixel
//   Shade      what the shade needs for the whole triangle, filled by setup()
//   setup(tri, shade)       false: draw nothing
//   vertex(tri, k, q)       the start values of vertex k's own quantities q[1..N-1]; q[0] is the depth
//   shade(shade, q)         the pixel at the current quantities
// All arithmetic after the snap is 32-bit and wraps (the build uses -fwrapv).
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "raster/raster.h"

namespace raster_walk_detail {

// Snapped coordinates are kept within +-2^29 so that every difference of two of them is a valid
// row count; beyond the 16.16 range the picture is wrong anyway, only the clip matters there.
constexpr float COORD_LIMIT = 536870912.0f;

inline int32_t coord_to_int(float v)
{
    if (v >= COORD_LIMIT) return 536870912;
    if (v <= -COORD_LIMIT) return -536870912;
    return static_cast<int32_t>(v);
}

// Truncation toward zero that saturates instead of overflowing (NaN gives 0).
inline int32_t float_to_i32(float v)
{
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v >= -2147483648.0f) return static_cast<int32_t>(v);
    return v < 0.0f ? INT32_MIN : 0;
}

template <int N>
struct WalkVertex {
    int32_t x, y;
    int32_t q[N];  // start values, already in the quantity's fixed-point format
};

template <int N>
struct Edge {
    int32_t x, dx;
    int32_t q[N], dq[N];
};

// Edge from a down to b, positioned on row y_start (at or below a's row). The quantities come
// scaled already: with wrapping arithmetic (b - a) / dy equals ((q_b - q_a) * 65536) / dy of the
// whole-number values.
template <int N>
inline void edge_start(Edge<N>* e, const WalkVertex<N>& a, const WalkVertex<N>& b, int32_t y_start)
{
    const int32_t dy = b.y - a.y;
    const int32_t k = y_start - a.y;
    e->dx = ((b.x - a.x) * 65536) / dy;
    e->x = a.x * 65536 + e->dx * k;
    for (int i = 0; i < N; ++i) {
        e->dq[i] = (b.q[i] - a.q[i]) / dy;
        e->q[i] = a.q[i] + e->dq[i] * k;
    }
}

template <int N>
inline void edge_step(Edge<N>* e)
{
    e->x += e->dx;
    for (int i = 0; i < N; ++i) e->q[i] += e->dq[i];
}

template <class M>
inline void walk_span(const typename M::Shade& shade, const Edge<M::N>& left, const Edge<M::N>& right,
                      uint16_t* prow, uint32_t* zrow, bool clamp)
{
    constexpr int N = M::N;
    int32_t xl = (left.x + 0x8000) >> 16;
    const int32_t xr = (right.x + 0x8000) >> 16;
    int32_t q[N], s[N];
    for (int i = 0; i < N; ++i) {
        q[i] = left.q[i] + 0x8000;
        s[i] = 0;
    }
    if (xr > xl)
        for (int i = 0; i < N; ++i) s[i] = (right.q[i] - left.q[i]) / (xr - xl);
    int32_t x_end = xr;
    if (clamp) {
        if (xl < clip_left) {
            for (int i = 0; i < N; ++i) q[i] += s[i] * (clip_left - xl);
            xl = clip_left;
        }
        if (x_end > clip_right) x_end = clip_right;
    }
    if (!M::INCLUSIVE) --x_end;
    if (x_end < xl) return;
    uint16_t* p = prow + xl;
    uint32_t* z = zrow + xl;
    for (int32_t x = xl; x <= x_end; ++x) {
        if (M::Depth::pass(z, q[0])) *p = M::shade(shade, q);
        ++p;
        ++z;
        for (int i = 0; i < N; ++i) q[i] += s[i];
    }
}

template <class M>
void walk(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch)
{
    constexpr int N = M::N;
    typename M::Shade shade;
    if (!M::setup(tri, &shade)) return;

    // 1. Snap, stored back into the copy; a NaN anywhere draws nothing.
    WalkVertex<N> v[3];
    for (int k = 0; k < 3; ++k) {
        Vertex& src = tri->work_verts[k];
        const float sx = std::trunc(M::SNAP_HALF ? src.x + 0.5f : src.x);
        const float sy = std::trunc(M::SNAP_HALF ? src.y + 0.5f : src.y);
        src.x = sx;
        src.y = sy;
        if (std::isnan(sx) || std::isnan(sy) || std::isnan(src.z)) return;
        v[k].x = coord_to_int(sx);
        v[k].y = coord_to_int(sy);
    }

    // 2. Trivial rejection; a vertex on a bound is inside.
    if (v[0].y < clip_top && v[1].y < clip_top && v[2].y < clip_top) return;
    if (v[0].y > clip_bottom && v[1].y > clip_bottom && v[2].y > clip_bottom) return;
    if (v[0].x < clip_left && v[1].x < clip_left && v[2].x < clip_left) return;
    if (v[0].x > clip_right && v[1].x > clip_right && v[2].x > clip_right) return;

    // 6. Degenerate: one row or one column.
    if (v[0].x == v[1].x && v[1].x == v[2].x) return;
    if (v[0].y == v[1].y && v[1].y == v[2].y) return;

    // 5. Per-vertex quantities, formed before the sort so that colours travel with their vertex.
    for (int k = 0; k < 3; ++k) {
        v[k].q[0] = M::Depth::vertex(tri->work_verts[k].z);
        M::vertex(tri, k, v[k].q);
    }

    // 3. Sort by row.
    const WalkVertex<N>* top = &v[0];
    const WalkVertex<N>* mid = &v[1];
    const WalkVertex<N>* bot = &v[2];
    if (mid->y < top->y) std::swap(top, mid);
    if (bot->y < mid->y) std::swap(mid, bot);
    if (mid->y < top->y) std::swap(top, mid);

    const int32_t y_first = top->y > clip_top ? top->y : clip_top;
    const int32_t y_last = bot->y < clip_bottom ? bot->y : clip_bottom;

    // 4 and 7. Classify and set up the two edges of the first row.
    Edge<N> left, right;
    Edge<N>* short_edge = nullptr;  // replaced by the edge from middle to bottom after row y_middle
    if (top->y == mid->y) {
        const WalkVertex<N>* p0 = top->x <= mid->x ? top : mid;
        const WalkVertex<N>* p1 = top->x <= mid->x ? mid : top;
        edge_start(&left, *p0, *bot, y_first);
        edge_start(&right, *p1, *bot, y_first);
    } else if (mid->y == bot->y) {
        const WalkVertex<N>* p1 = mid->x <= bot->x ? mid : bot;
        const WalkVertex<N>* p2 = mid->x <= bot->x ? bot : mid;
        edge_start(&left, *top, *p1, y_first);
        edge_start(&right, *top, *p2, y_first);
    } else {
        Edge<N> long_edge, short_start;
        edge_start(&long_edge, *top, *bot, y_first);
        bool long_left;
        if (mid->y < clip_top) {
            // The upper short edge lies wholly above the clip rectangle.
            edge_start(&short_start, *mid, *bot, y_first);
            long_left = short_start.dx < long_edge.dx;
        } else {
            edge_start(&short_start, *top, *mid, y_first);
            long_left = long_edge.dx < short_start.dx;
        }
        left = long_left ? long_edge : short_start;
        right = long_left ? short_start : long_edge;
        if (mid->y >= clip_top) short_edge = long_left ? &right : &left;
    }

    // The clamps cannot change a span whose vertices all lie inside the clip columns (and close
    // enough to the origin for the edge positions not to wrap).
    bool clamp = false;
    for (int k = 0; k < 3; ++k)
        if (v[k].x < clip_left || v[k].x > clip_right || v[k].x < -16383 || v[k].x > 16383) clamp = true;

    // 8 to 12. Rows.
    const int32_t pstride = dst_pitch >> 1;
    const int32_t zstride = zbuf_pitch >> 2;
    uint16_t* prow = dst + static_cast<intptr_t>(y_first) * pstride;
    uint32_t* zrow = zbuf + static_cast<intptr_t>(y_first) * zstride;
    const int32_t y_end = M::INCLUSIVE ? y_last : y_last - 1;
    for (int32_t y = y_first; y <= y_end; ++y) {
        walk_span<M>(shade, left, right, prow, zrow, clamp);
        edge_step(&left);
        edge_step(&right);
        if (short_edge && y == mid->y) edge_start(short_edge, *mid, *bot, mid->y + 1);
        prow += pstride;
        zrow += zstride;
    }
}

// The linear 16.16 depth rule: nearer is smaller, equal does not pass.
struct LinearDepth {
    static int32_t vertex(float z) { return float_to_i32(z + 0.5f) * 65536; }
    static bool pass(uint32_t* entry, int32_t d)
    {
        if (static_cast<uint32_t>(d) >= *entry) return false;
        *entry = static_cast<uint32_t>(d);
        return true;
    }
};

}  // namespace raster_walk_detail
