// Lights: the ten records, their move into camera space, and the shading of the queued polygons
// by ambient, directional, point and spot lights.
#include "engine/engine_internal.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/platform.h"

Light lights[LIGHT_SLOTS];

int lights_clear(Light* light_array, int count) {
    if (count > 0) memset(light_array, 0, sizeof(Light) * static_cast<size_t>(count));
    return 1;
}

int light_set(Light* light_array, int index, uint32_t state, uint32_t attr, uint32_t ambient, uint32_t diffuse,
              uint32_t specular, const Vec4* position, const Vec4* direction, float atten_const, float atten_linear,
              float atten_quad, float cone_inner, float cone_outer, float spot_power) {
    if (index < 0 || index >= LIGHT_SLOTS) return 0;
    Light* l = &light_array[index];
    l->state = state;
    l->id = index;
    l->attr = attr;
    l->ambient = ambient;
    l->diffuse = diffuse;
    l->specular = specular;
    l->atten_const = atten_const;
    l->atten_linear = atten_linear;
    l->atten_quad = atten_quad;
    if (position) {
        l->pos = *position;
        l->cam_pos = *position;
    }
    if (direction) {
        l->dir = *direction;
        vec4_normalize(&l->dir);
        l->cam_dir = l->dir;
    }
    l->cone_inner = cone_inner;
    l->cone_outer = cone_outer;
    l->spot_power = spot_power;
    return index;
}

void lights_to_view(Light* light_array, int count, const Mat4* m, int select) {
    // Directions turn with the rotation only.
    Mat4 rotation = {};
    if (m) {
        rotation = *m;
        rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    }
    for (int i = 0; i < count; i++) {
        Light* l = &light_array[i];
        Vec4 p, d;
        switch (select) {
        case XFORM_LOCAL_IN_PLACE:
            vec4_mul_mat4(&l->pos, m, &p);
            vec4_mul_mat4(&l->dir, &rotation, &d);
            l->pos = p;
            l->dir = d;
            break;
        case XFORM_XFORMED_IN_PLACE:
            vec4_mul_mat4(&l->cam_pos, m, &p);
            vec4_mul_mat4(&l->cam_dir, &rotation, &d);
            l->cam_pos = p;
            l->cam_dir = d;
            break;
        case XFORM_LOCAL_TO_XFORMED:
            vec4_mul_mat4(&l->pos, m, &l->cam_pos);
            vec4_mul_mat4(&l->dir, &rotation, &l->cam_dir);
            break;
        case XFORM_COPY_LOCAL:
            l->cam_pos = l->pos;
            l->cam_dir = l->dir;
            break;
        default: break;
        }
    }
}

// ---------------------------------------------------------------- shading

static uint32_t channel(uint32_t word, int shift) { return (word >> shift) & 0xff; }

static uint32_t pack_sums(const uint32_t sums[3]) {
    int32_t rgb[3];
    for (int c = 0; c < 3; c++) rgb[c] = sums[c] > 255 ? 255 : static_cast<int32_t>(sums[c]);
    return rgb_to_pixel(rgb[0], rgb[1], rgb[2]);
}

static uint32_t kind_of(const Light* l) {
    const uint32_t kinds[] = {LIGHT_KIND_AMBIENT, LIGHT_KIND_DIRECTIONAL, LIGHT_KIND_POINT, LIGHT_KIND_BEAM,
                              LIGHT_KIND_CONE};
    for (uint32_t kind : kinds)
        if (l->attr & kind) return kind;
    return 0;
}

std::vector<ShadingLight> lights_on(const Light* light_array, int count) {
    std::vector<ShadingLight> on;
    if (count > 0) on.reserve(static_cast<size_t>(count));  // one allocation a pass, not one per doubling
    for (int j = 0; j < count; j++) {
        const Light* l = &light_array[j];
        if (l->state == LIGHT_DISABLED) continue;
        const uint32_t kind = kind_of(l);
        if (kind == 0) continue;
        int power = 1;
        if (kind == LIGHT_KIND_CONE && static_cast<int>(l->spot_power) > 1) power = static_cast<int>(l->spot_power);
        on.push_back({kind,
                      {static_cast<int32_t>(channel(l->ambient, 24)), static_cast<int32_t>(channel(l->ambient, 16)),
                       static_cast<int32_t>(channel(l->ambient, 8))},
                      {static_cast<float>(channel(l->diffuse, 24)), static_cast<float>(channel(l->diffuse, 16)),
                       static_cast<float>(channel(l->diffuse, 8))},
                      l->cam_pos.x,
                      l->cam_pos.y,
                      l->cam_pos.z,
                      l->cam_dir.x,
                      l->cam_dir.y,
                      l->cam_dir.z,
                      l->atten_const,
                      l->atten_linear,
                      l->atten_quad,
                      power});
    }
    return on;
}

// Eight faces, or one vertex of each of eight triangles, side by side: each lane does the arithmetic of one
// face or vertex, operation for operation in the same order and precision, so that each comes out as it
// would on its own.
constexpr int LANES = 8;
typedef float LaneFloats __attribute__((vector_size(4 * LANES)));
typedef int32_t LaneInts __attribute__((vector_size(4 * LANES)));
// The helpers below are inlined into each copy of the lane functions, so that they work in that copy's
// registers: a call would pass eight lanes differently with AVX2 and without (no lanes cross a call, so
// the build turns off the compiler's note on that difference for this file).

// A cast between lane types of one size keeps the bits (std::bit_cast, not inlined, would take the lanes in
// memory).
[[gnu::always_inline]] static inline LaneFloats lanes_abs(LaneFloats x) {
    return reinterpret_cast<LaneFloats>(reinterpret_cast<LaneInts>(x) & 0x7fffffff);
}

// Written as a comparison and a choice each, so that the compiler takes them for a minimum and a maximum.
[[gnu::always_inline]] static inline LaneInts lanes_min(LaneInts a, LaneInts b) { return a < b ? a : b; }
[[gnu::always_inline]] static inline LaneInts lanes_max(LaneInts a, LaneInts b) { return a > b ? a : b; }

// approx_length3 in every lane: the swaps of its sort are a minimum and a maximum.
[[gnu::always_inline]] static inline LaneFloats lanes_approx_length(LaneFloats x, LaneFloats y, LaneFloats z) {
    LaneInts lo = __builtin_convertvector(lanes_abs(x) * 1024.0f, LaneInts);
    LaneInts mid = __builtin_convertvector(lanes_abs(y) * 1024.0f, LaneInts);
    LaneInts hi = __builtin_convertvector(lanes_abs(z) * 1024.0f, LaneInts);
    LaneInts t = lanes_min(lo, mid);
    mid = lanes_max(lo, mid);
    lo = t;
    t = lanes_min(mid, hi);
    hi = lanes_max(mid, hi);
    mid = t;
    t = lanes_min(lo, mid);
    mid = lanes_max(lo, mid);
    lo = t;
    return __builtin_convertvector((hi + (lo >> 2) + 11 * (mid >> 5)) >> 10, LaneFloats);
}

[[gnu::always_inline]] static inline LaneFloats lanes_attenuation(const ShadingLight& l, LaneFloats d) {
    return l.atten_const + l.atten_linear * d + l.atten_quad * d * d;
}

// A batch's channel sums, in signed lanes: a diffuse light leaves at most 255 and an ambient one adds at most
// 254, so they stay far below 2^31 and turn into floats in one instruction, where unsigned lanes take several.
// Named rather than an array, so that they stay in registers.
struct LaneSums {
    LaneInts r, g, b;
};

// A batch's base colour, as integers for the ambient lights and as floats for the others.
struct LaneBase {
    LaneInts r, g, b;
    LaneFloats fr, fg, fb;
};

[[gnu::always_inline]] static inline LaneInts lane_add_diffuse(LaneInts sum, float diffuse, LaneFloats base,
                                                               LaneInts lit, LaneFloats intensity) {
    const LaneFloats x = __builtin_convertvector(sum, LaneFloats) + diffuse * base * intensity / 32768.0f;
    const LaneInts kept = x >= 0.0f ? __builtin_convertvector(x, LaneInts) : sum;
    const LaneInts capped = x >= 255.0f ? LaneInts{} + 255 : kept;
    return lit ? capped : sum;
}

// add_diffuse in every lane that the light reaches.
[[gnu::always_inline]] static inline void lanes_add_diffuse(LaneSums& sums, const ShadingLight& l,
                                                            const LaneBase& base, LaneInts lit, LaneFloats intensity) {
    sums.r = lane_add_diffuse(sums.r, l.diffuse[0], base.fr, lit, intensity);
    sums.g = lane_add_diffuse(sums.g, l.diffuse[1], base.fg, lit, intensity);
    sums.b = lane_add_diffuse(sums.b, l.diffuse[2], base.fb, lit, intensity);
}

[[gnu::always_inline]] static inline void lanes_add_ambient(LaneSums& sums, const ShadingLight& l,
                                                            const LaneBase& base) {
    sums.r += (l.ambient[0] * base.r) >> 8;
    sums.g += (l.ambient[1] * base.g) >> 8;
    sums.b += (l.ambient[2] * base.b) >> 8;
}

[[gnu::always_inline]] static inline LaneFloats lanes_power(LaneFloats q, int p) {
    LaneFloats r = q;
    for (int i = 1; i < p; i++) r *= q;
    return r;
}

// What the lights read of the lanes' surfaces, for K groups of eight lanes whose lanes i share a triangle:
// a, its first vertex, the point that point and beam lights measure from, and nl, the length that the face
// normal is divided by (a vertex normal is divided by nothing, so its nl is 1: a product or quotient by 1
// is exact, and its result is unchanged); and for each group its normals n and the points p that the cone
// measures from. A point or beam light's distance from a is measured once for all groups.
struct LitShared {
    LaneFloats ax, ay, az, nl;
};
struct LitGroup {
    LaneFloats nx, ny, nz, px, py, pz;
};

template <int K>
[[gnu::always_inline]] static inline void lanes_add_lights(LaneSums (&sums)[K], const LaneBase& base,
                                                           const LitShared& s, const LitGroup (&g)[K],
                                                           const ShadingLight* on, int on_count) {
    for (int j = 0; j < on_count; j++) {
        const ShadingLight& l = on[j];
        if (l.kind == LIGHT_KIND_AMBIENT) {
            for (int k = 0; k < K; k++) lanes_add_ambient(sums[k], l, base);
            continue;
        }
        LaneFloats vx = {}, vy = {}, vz = {}, d = {}, divisor = {};
        if (l.kind == LIGHT_KIND_POINT) {
            vx = l.px - s.ax, vy = l.py - s.ay, vz = l.pz - s.az;
            d = lanes_approx_length(vx, vy, vz);
            divisor = s.nl * d * lanes_attenuation(l, d);
        } else if (l.kind == LIGHT_KIND_BEAM) {
            d = lanes_approx_length(l.px - s.ax, l.py - s.ay, l.pz - s.az);
            divisor = s.nl * lanes_attenuation(l, d);
        }
        for (int k = 0; k < K; k++) {
            const LitGroup& n = g[k];
            LaneInts lit;
            LaneFloats intensity;
            if (l.kind == LIGHT_KIND_DIRECTIONAL) {
                const LaneFloats dp = n.nx * l.dx + n.ny * l.dy + n.nz * l.dz;
                lit = (dp > 0) & (s.nl != 0.0f);
                intensity = 128.0f * dp / s.nl;
            } else if (l.kind == LIGHT_KIND_POINT) {
                const LaneFloats dp = n.nx * vx + n.ny * vy + n.nz * vz;
                lit = (dp > 0) & (divisor != 0.0f);
                intensity = 128.0f * dp / divisor;
            } else if (l.kind == LIGHT_KIND_BEAM) {
                const LaneFloats dp = n.nx * l.dx + n.ny * l.dy + n.nz * l.dz;
                lit = (dp > 0) & (d != 0.0f) & (divisor != 0.0f);
                intensity = 128.0f * dp / divisor;
            } else {
                const LaneFloats dp = n.nx * l.dx + n.ny * l.dy + n.nz * l.dz;
                const LaneFloats sx = n.px - l.px, sy = n.py - l.py, sz = n.pz - l.pz;
                const LaneFloats dc = lanes_approx_length(sx, sy, sz);
                const LaneFloats q = (sx * l.dx + sy * l.dy + sz * l.dz) / dc;
                const LaneFloats divisor_c = s.nl * lanes_attenuation(l, dc);
                lit = (dp > 0) & (dc != 0.0f) & (q > 0) & (divisor_c != 0.0f);
                intensity = 128.0f * dp * lanes_power(q, l.power) / divisor_c;
            }
            lanes_add_diffuse(sums[k], l, base, lit, intensity);
        }
    }
}

// pack_sums in every lane, for the show's usual 5.6.5 packer: the capped sums packed as pack_565 packs them,
// instead of one call through rgb_to_pixel for each face or vertex. Any other packer is still called.
[[gnu::always_inline]] static inline LaneInts lanes_pack_565(const LaneSums& sums) {
    const LaneInts cap = LaneInts{} + 255;
    const LaneInts r = sums.r > cap ? cap : sums.r, g = sums.g > cap ? cap : sums.g, b = sums.b > cap ? cap : sums.b;
    return ((r >> 3) & 31) << 11 | ((g >> 2) & 63) << 5 | ((b >> 3) & 31);
}

// pack_sums for lane i, through the packer. It takes the sums by value: a lane picked by a variable index
// would keep the batch's own sums in memory, zeroed there for every batch.
[[gnu::always_inline]] static inline uint32_t lane_pack_sums(LaneSums sums, int i) {
    const uint32_t lane[3] = {static_cast<uint32_t>(sums.r[i]), static_cast<uint32_t>(sums.g[i]),
                              static_cast<uint32_t>(sums.b[i])};
    return pack_sums(lane);
}

// The base colours, 5.6.5 words, one a lane, turned into their channels.
[[gnu::always_inline]] static inline LaneBase lanes_base(LaneInts color) {
    LaneBase base;
    base.r = ((color >> 11) & 31) * 8;
    base.g = ((color >> 5) & 63) * 4;
    base.b = (color & 31) * 8;
    base.fr = __builtin_convertvector(base.r, LaneFloats);
    base.fg = __builtin_convertvector(base.g, LaneFloats);
    base.fb = __builtin_convertvector(base.b, LaneFloats);
    return base;
}

// The first three of four floats at each of eight places, one place a lane: two places' four floats go in
// each row and the rows are transposed, rather than each float put into its lane on its own.
typedef float QuadFloats __attribute__((vector_size(16)));
[[gnu::always_inline]] static inline LaneFloats lanes_row(const void* lo, const void* hi) {
    QuadFloats a, b;
    memcpy(&a, lo, sizeof a);
    memcpy(&b, hi, sizeof b);
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] static inline void lanes_gather_xyz(const void* p0, const void* p1, const void* p2,
                                                           const void* p3, const void* p4, const void* p5,
                                                           const void* p6, const void* p7, LaneFloats* x, LaneFloats* y,
                                                           LaneFloats* z) {
    const LaneFloats r0 = lanes_row(p0, p4), r1 = lanes_row(p1, p5), r2 = lanes_row(p2, p6), r3 = lanes_row(p3, p7);
    const LaneFloats t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const LaneFloats t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const LaneFloats t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    const LaneFloats t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    *x = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    *y = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    *z = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
}

// The word at offset `at` of each of eight records, one record a lane: read with the three words after it
// (all within the record) and taken as lanes_gather_xyz takes its x.
[[gnu::always_inline]] static inline LaneFloats lanes_gather_first(const QueuedTriangle* const r[LANES], size_t at) {
    const auto p = [&](int i) { return reinterpret_cast<const char*>(r[i]) + at; };
    const LaneFloats r0 = lanes_row(p(0), p(4)), r1 = lanes_row(p(1), p(5));
    const LaneFloats r2 = lanes_row(p(2), p(6)), r3 = lanes_row(p(3), p(7));
    const LaneFloats t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
    const LaneFloats t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
    return __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
}

// Writes lane i's x and y as the first two floats at p[i], unless p[i] is null: the two interleaved, so that
// each lane's pair goes as one 8-byte store rather than each float moved out of its lane on its own.
typedef float PairFloats __attribute__((vector_size(8)));
[[gnu::always_inline]] static inline void lanes_store_xy(LaneFloats x, LaneFloats y, float* const p[LANES]) {
    const LaneFloats lo = __builtin_shufflevector(x, y, 0, 8, 1, 9, 4, 12, 5, 13);
    const LaneFloats hi = __builtin_shufflevector(x, y, 2, 10, 3, 11, 6, 14, 7, 15);
    const QuadFloats q[4] = {__builtin_shufflevector(lo, lo, 0, 1, 2, 3), __builtin_shufflevector(hi, hi, 0, 1, 2, 3),
                             __builtin_shufflevector(lo, lo, 4, 5, 6, 7), __builtin_shufflevector(hi, hi, 4, 5, 6, 7)};
    const PairFloats pairs[LANES] = {
        __builtin_shufflevector(q[0], q[0], 0, 1), __builtin_shufflevector(q[0], q[0], 2, 3),
        __builtin_shufflevector(q[1], q[1], 0, 1), __builtin_shufflevector(q[1], q[1], 2, 3),
        __builtin_shufflevector(q[2], q[2], 0, 1), __builtin_shufflevector(q[2], q[2], 2, 3),
        __builtin_shufflevector(q[3], q[3], 0, 1), __builtin_shufflevector(q[3], q[3], 2, 3),
    };
    for (int i = 0; i < LANES; i++)
        if (p[i]) memcpy(p[i], &pairs[i], sizeof pairs[i]);
}

// Projects and maps the vertex in each lane (what triangle_project and triangle_viewport_map do to one).
[[gnu::always_inline]] static inline void lanes_project(LaneFloats x, LaneFloats y, LaneFloats z, const ViewMapping& m,
                                                        LaneFloats* sx, LaneFloats* sy) {
    *sx = m.a + m.a * (m.d * x / z);
    *sy = m.b - m.b * (m.d * y * m.aspect / z);
}

// A batch of up to eight triangles, one a lane; lanes past n repeat the first, and what they give is dropped.
[[gnu::always_inline]] static inline void lanes_records(QueuedTriangle* const* tris, int n,
                                                        const QueuedTriangle* r[LANES]) {
    for (int i = 0; i < LANES; i++) r[i] = tris[i < n ? i : 0];
}

// Vertex k of each lane's triangle: its position, and its normal when `normals`.
[[gnu::always_inline]] static inline void lanes_gather_vertex(const QueuedTriangle* const r[LANES], int k, bool normals,
                                                              LitGroup* g) {
    const auto w = [&](int i) { return &r[i]->work_verts[k]; };
    lanes_gather_xyz(w(0), w(1), w(2), w(3), w(4), w(5), w(6), w(7), &g->px, &g->py, &g->pz);
    if (normals)
        lanes_gather_xyz(&w(0)->nx, &w(1)->nx, &w(2)->nx, &w(3)->nx, &w(4)->nx, &w(5)->nx, &w(6)->nx, &w(7)->nx,
                         &g->nx, &g->ny, &g->nz);
}

// The lit colour of lane i into shaded_color[k] of the first n triangles.
[[gnu::always_inline]] static inline void lanes_store_color(QueuedTriangle* const* tris, int n, int k,
                                                            const LaneSums& sums) {
    if (rgb_to_pixel == pack_565) {
        const LaneInts px = lanes_pack_565(sums);
        for (int i = 0; i < n; i++) tris[i]->shaded_color[k] = static_cast<uint32_t>(px[i]);
    } else {
        for (int i = 0; i < n; i++) tris[i]->shaded_color[k] = lane_pack_sums(sums, i);
    }
}

// Projects and maps vertex k, given in the lanes, of the first n triangles.
[[gnu::always_inline]] static inline void lanes_store_projected(QueuedTriangle* const* tris, int n, int k,
                                                                const LitGroup& g, const ViewMapping& map) {
    LaneFloats sx, sy;
    lanes_project(g.px, g.py, g.pz, map, &sx, &sy);
    float* xy[LANES];
    for (int i = 0; i < LANES; i++) xy[i] = i < n ? &tris[i]->work_verts[k].x : nullptr;
    lanes_store_xy(sx, sy, xy);
}

// With AVX2 present the eight lanes are one register and the integer minimum and maximum single
// instructions; every operation is the same either way.
__attribute__((target_clones("avx2", "default"))) static void shade_faces(QueuedTriangle* const* faces, int n,
                                                                          const ShadingLight* on, int on_count,
                                                                          const ViewMapping* map) {
    const QueuedTriangle* r[LANES];
    lanes_records(faces, n, r);
    const LaneFloats nl = lanes_gather_first(r, offsetof(QueuedTriangle, normal_length));
    const LaneBase base = lanes_base(reinterpret_cast<LaneInts>(lanes_gather_first(r, offsetof(QueuedTriangle, color))));
    LitGroup v[3];
    for (int k = 0; k < 3; k++) lanes_gather_vertex(r, k, false, &v[k]);
    // The face normal (B - A) x (C - A), which only the lights other than ambient read; the cone measures
    // from A.
    const LaneFloats abx = v[1].px - v[0].px, aby = v[1].py - v[0].py, abz = v[1].pz - v[0].pz;
    const LaneFloats acx = v[2].px - v[0].px, acy = v[2].py - v[0].py, acz = v[2].pz - v[0].pz;
    const LitGroup face[1] = {{aby * acz - abz * acy, -(abx * acz - abz * acx), abx * acy - aby * acx, v[0].px,
                               v[0].py, v[0].pz}};
    LaneSums sums[1] = {};
    lanes_add_lights(sums, base, {v[0].px, v[0].py, v[0].pz, nl}, face, on, on_count);
    lanes_store_color(faces, n, 0, sums[0]);
    if (!map) return;
    for (int k = 0; k < 3; k++) lanes_store_projected(faces, n, k, v[k], *map);
}

// Eight triangles' vertices side by side, vertex k of each in group k, so that a point or beam light
// measures its distance from a triangle's first vertex once for its three vertices.
__attribute__((target_clones("avx2", "default"))) static void shade_vertices(QueuedTriangle* const* tris, int n,
                                                                             const ShadingLight* on, int on_count,
                                                                             const ViewMapping* map) {
    const QueuedTriangle* r[LANES];
    lanes_records(tris, n, r);
    const LaneBase base = lanes_base(reinterpret_cast<LaneInts>(lanes_gather_first(r, offsetof(QueuedTriangle, color))));
    LitGroup v[3];
    for (int k = 0; k < 3; k++) lanes_gather_vertex(r, k, true, &v[k]);
    LaneSums sums[3] = {};
    lanes_add_lights(sums, base, {v[0].px, v[0].py, v[0].pz, LaneFloats{} + 1.0f}, v, on, on_count);
    for (int k = 0; k < 3; k++) lanes_store_color(tris, n, k, sums[k]);
    if (!map) return;
    for (int k = 0; k < 3; k++) lanes_store_projected(tris, n, k, v[k], *map);
}

// Two statements, not one test: folded into one, the two words would be loaded as one wide word, which
// waits for the state just stored by the clipper.
static bool active_unlit(const QueuedTriangle* r) {
    return (r->state & (POLY_LIVE | POLY_OUTSIDE | POLY_FACING_AWAY | POLY_SHADED)) == POLY_LIVE;
}

bool triangle_face_lit(const QueuedTriangle* r) {
    if (!(r->attr & POLY_FACE_LIT)) return false;
    return active_unlit(r);
}

bool triangle_vertex_lit(const QueuedTriangle* r) {
    if ((r->attr & (POLY_FACE_LIT | POLY_VERTEX_LIT)) != POLY_VERTEX_LIT) return false;
    return active_unlit(r);
}

void triangles_shade_faces(QueuedTriangle* const* faces, int n, const ShadingLight* on, int on_count,
                           const ViewMapping* map) {
    if (n <= 0) return;
    for (int i = 0; i < n; i++) faces[i]->state |= POLY_SHADED;
    shade_faces(faces, n, on, on_count, map);
}

void triangles_shade_vertices(QueuedTriangle* const* tris, int n, const ShadingLight* on, int on_count,
                              const ViewMapping* map) {
    if (n <= 0) return;
    for (int i = 0; i < n; i++) tris[i]->state |= POLY_SHADED;
    shade_vertices(tris, n, on, on_count, map);
}

void triangle_shade_other(QueuedTriangle* r) {
    if (!active_unlit(r)) return;
    r->state |= POLY_SHADED;
    r->shaded_color[0] = r->color;
}

int draw_queue_shade(DrawQueue* queue, const Camera* cam, const Light* light_array, int count) {
    (void)cam;
    const std::vector<ShadingLight> on = lights_on(light_array, count);
    const int on_count = static_cast<int>(on.size());
    QueuedTriangle* faces[FACE_BATCH];
    QueuedTriangle* tris[VERTEX_BATCH];
    int nf = 0, nt = 0;
    for (int i = 0; i < queue->num_polys; i++) {
        QueuedTriangle* r = queue->poly_ptrs[i];
        if (triangle_face_lit(r)) {
            faces[nf++] = r;
            if (nf == FACE_BATCH) {
                triangles_shade_faces(faces, nf, on.data(), on_count, nullptr);
                nf = 0;
            }
        } else if (triangle_vertex_lit(r)) {
            tris[nt++] = r;
            if (nt == VERTEX_BATCH) {
                triangles_shade_vertices(tris, nt, on.data(), on_count, nullptr);
                nt = 0;
            }
        } else {
            triangle_shade_other(r);
        }
    }
    triangles_shade_faces(faces, nf, on.data(), on_count, nullptr);
    triangles_shade_vertices(tris, nt, on.data(), on_count, nullptr);
    return 1;
}
