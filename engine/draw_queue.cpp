// The draw queue and the pipeline stages that work on it: insertion, back faces, view transform,
// frustum clipping with the near-plane split, projection and the viewport mapping.
#include "engine/engine_internal.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

DrawQueue draw_queue;

static bool is_active(uint32_t state) { return (state & (POLY_LIVE | POLY_OUTSIDE | POLY_FACING_AWAY)) == POLY_LIVE; }

// What the last stage pass left active; `queue` is null when nothing is known.
static struct {
    const DrawQueue* queue;
    int32_t num_polys;
    int32_t count;
    const QueuedTriangle* records[DRAW_QUEUE_CAPACITY];
} active_list;

const QueuedTriangle* const* draw_queue_active_records(const DrawQueue* queue, int32_t* count) {
    if (active_list.queue != queue || active_list.num_polys != queue->num_polys) return nullptr;
    *count = active_list.count;
    return active_list.records;
}

static Vec4 position_of(const Vertex* vtx) { return {vtx->x, vtx->y, vtx->z, vtx->w}; }

// The queue is far larger than the caches, so its records come from memory and go back there between
// frames. Asking for a record's lines some way ahead, for every cache line of [p, p + bytes), lets their
// loads overlap the work on the records before it.
static void prefetch_range(const void* p, int bytes) {
    const char* c = static_cast<const char*>(p);
    for (int b = 0; b < bytes; b += 64) __builtin_prefetch(c + b, 1);
    __builtin_prefetch(c + bytes - 1, 1);
}

// Takes the next free record, sets its pointer entry and links it after the
// previous one.
static QueuedTriangle* queue_append(DrawQueue* queue) {
    int i = queue->num_polys;
    QueuedTriangle* r = &queue->polys[i];
    queue->poly_ptrs[i] = r;
    r->next = nullptr;
    if (i == 0) {
        r->prev = nullptr;
    } else {
        r->prev = &queue->polys[i - 1];
        r->prev->next = r;
    }
    queue->num_polys = i + 1;
    return r;
}

void draw_queue_clear(DrawQueue* queue) {
    queue->num_polys = 0;
    active_list.queue = nullptr;
}

void draw_queue_prepare(DrawQueue* queue, int records) {
    const size_t n = static_cast<size_t>(records < DRAW_QUEUE_CAPACITY ? records : DRAW_QUEUE_CAPACITY);
    std::memset(queue->polys, 0, n * sizeof(QueuedTriangle));
    std::memset(queue->poly_ptrs, 0, n * sizeof(QueuedTriangle*));
    std::memset(active_list.records, 0, n * sizeof(QueuedTriangle*));
}

// Fills the next record from a polygon whose vertices are read from `list`. Each vertex is gathered
// once and stored into the work copy and, with `source_copy`, the source copy, so the record is written
// a single time. This and the other per-record steps marked always_inline are built into each
// processor's copy of the passes that use them; called, they would run as built for the baseline
// processor.
[[gnu::always_inline]] static inline void record_fill(QueuedTriangle* r, const Poly* poly, const Vertex* list,
                                                      bool source_copy) {
    r->state = poly->state;
    r->attr = poly->attr;
    r->color = poly->color;
    r->normal_length = poly->normal_length;
    r->texture = poly->texture;
    for (int k = 0; k < 3; k++) r->shaded_color[k] = poly->shaded_color[k];
    const bool textured = (poly->attr & POLY_HAS_TEXTURE) != 0;
    for (int k = 0; k < 3; k++) {
        Vertex v = list[poly->vert_index[k]];
        if (textured) {
            const TexCoord* tc = &poly->tex_coords[poly->tex_index[k]];
            v.u = tc->u;
            v.v = tc->v;
        }
        r->work_verts[k] = v;
        if (source_copy) r->src_verts[k] = v;
    }
}

int draw_queue_add_poly(DrawQueue* queue, const Poly* poly) {
    if (queue->num_polys >= DRAW_QUEUE_CAPACITY) return 0;
    record_fill(&queue->polys[queue->num_polys], poly, poly->verts, true);
    queue_append(queue);
    return 1;
}

int draw_queue_add_copy(DrawQueue* queue, const QueuedTriangle* record) {
    if (queue->num_polys >= DRAW_QUEUE_CAPACITY) return 0;
    queue->polys[queue->num_polys] = *record;
    queue_append(queue);
    return 1;
}

// How many records ahead the insertion asks for the lines it is going to fill.
constexpr int FILL_AHEAD = 16;

// Queues an object's polygon; the queue has room for it.
[[gnu::always_inline]] static inline void queue_object_poly(DrawQueue* queue, const Poly* poly, const Vertex* list,
                                                            bool source_copy) {
    if (queue->num_polys + FILL_AHEAD < DRAW_QUEUE_CAPACITY) {
        const QueuedTriangle* ahead = &queue->polys[queue->num_polys + FILL_AHEAD];
        if (source_copy) {
            prefetch_range(ahead, static_cast<int>(sizeof(QueuedTriangle)));
        } else {
            prefetch_range(ahead, static_cast<int>(offsetof(QueuedTriangle, src_verts)));
            prefetch_range(ahead->work_verts,
                           static_cast<int>(sizeof(QueuedTriangle) - offsetof(QueuedTriangle, work_verts)));
        }
    }
    record_fill(&queue->polys[queue->num_polys], poly, list, source_copy);
    queue_append(queue);
}

static bool object_shown(const Object3D* obj) {
    return (obj->state & (OBJ_LIVE | OBJ_SHOWN | OBJ_REJECTED)) == (OBJ_LIVE | OBJ_SHOWN);
}

int draw_queue_add_object(DrawQueue* queue, Object3D* obj, int use_local) {
    if (!object_shown(obj)) return 0;
    Vertex* list = use_local ? obj->local_verts : obj->xform_verts;
    for (int i = 0; i < obj->num_polys; i++) {
        Poly* poly = &obj->polys[i];
        if (!is_active(poly->state)) continue;
        if (queue->num_polys >= DRAW_QUEUE_CAPACITY) return 0;
        queue_object_poly(queue, poly, list, true);
    }
    return 1;
}

// How many polygons ahead the one-pass clear and insertion asks for the polygon it is going to read.
constexpr int POLY_AHEAD = 8;

// Each polygon's lines come in once, while the records before it are filled. As two passes, the clearing
// pass waited on every polygon's lines with nothing to overlap them with. With AVX2 a vertex is copied in
// wider moves; the pass has no float arithmetic of its own. Nothing after insertion reads the source copies,
// so the show's insertion leaves them out: over a third of every record's bytes are neither fetched nor
// written.
__attribute__((target_clones("avx2", "default"))) int object_clear_and_queue(Object3D* obj, DrawQueue* queue) {
    obj->state &= ~OBJ_REJECTED;
    bool queueing = object_shown(obj);
    int result = queueing ? 1 : 0;
    const int n = obj->num_polys;
    Poly* polys = obj->polys;
    for (int i = 0; i < n; i++) {
        if (i + POLY_AHEAD < n) prefetch_range(&polys[i + POLY_AHEAD], static_cast<int>(sizeof(Poly)));
        Poly* poly = &polys[i];
        const uint32_t state = poly_state_cleared(poly->state);
        poly->state = state;
        if (!queueing || !is_active(state)) continue;
        if (queue->num_polys >= DRAW_QUEUE_CAPACITY) {
            queueing = false;
            result = 0;
            continue;
        }
        queue_object_poly(queue, poly, obj->xform_verts, false);
    }
    return result;
}

// One triangle's back-face test, in world space.
[[gnu::always_inline]] static inline void triangle_cull(QueuedTriangle* r, const Camera* cam) {
    if (!is_active(r->state) || (r->attr & POLY_DOUBLE_SIDED)) return;
    Vec4 a = position_of(&r->work_verts[0]);
    Vec4 b = position_of(&r->work_verts[1]);
    Vec4 c = position_of(&r->work_verts[2]);
    Vec4 ab, ac, n, e;
    vec4_from_to(&a, &b, &ab);
    vec4_from_to(&a, &c, &ac);
    vec4_cross(&ab, &ac, &n);
    vec4_from_to(&a, &cam->pos, &e);
    if (vec3_dot(&n, &e) <= 0.0f) r->state |= POLY_FACING_AWAY;
}

void draw_queue_cull_back_faces(DrawQueue* queue, const Camera* cam) {
    active_list.queue = nullptr;
    for (int i = 0; i < queue->num_polys; i++) triangle_cull(queue->poly_ptrs[i], cam);
}

static void triangle_view_transform(QueuedTriangle* r, const Camera* cam) {
    if (!is_active(r->state)) return;
    for (Vertex& vtx : r->work_verts) {
        Vec4 p = position_of(&vtx), out;
        vec4_mul_mat4(&p, &cam->world_to_camera, &out);
        vtx.x = out.x;
        vtx.y = out.y;
        vtx.z = out.z;
        vtx.w = out.w;
    }
}

void draw_queue_view_transform(DrawQueue* queue, const Camera* cam) {
    for (int i = 0; i < queue->num_polys; i++) triangle_view_transform(queue->poly_ptrs[i], cam);
}

// Side of a vertex against a pair of planes: beyond the upper bound, below
// the lower one, or between.
enum : int { CODE_ABOVE = 1, CODE_BELOW = 2, CODE_INSIDE = 4 };

static bool outside_pair(const int codes[3]) {
    return (codes[0] == CODE_ABOVE && codes[1] == CODE_ABOVE && codes[2] == CODE_ABOVE) ||
           (codes[0] == CODE_BELOW && codes[1] == CODE_BELOW && codes[2] == CODE_BELOW);
}

// The point where the edge from `from` to `to` meets z = near_z, written
// into out's x, y, z (and u, v when textured); out may be `to`.
static void cut_near(const Vertex* from, const Vertex* to, float near_z, bool textured, Vertex* out) {
    float t = (near_z - from->z) / (to->z - from->z);
    float x = from->x + t * (to->x - from->x);
    float y = from->y + t * (to->y - from->y);
    float u = from->u + t * (to->u - from->u);
    float v = from->v + t * (to->v - from->v);
    out->x = x;
    out->y = y;
    out->z = near_z;
    if (textured) {
        out->u = u;
        out->v = v;
    }
}

static float approx_normal_length(const Vertex* a, const Vertex* b, const Vertex* c) {
    Vec4 pa = position_of(a), pb = position_of(b), pc = position_of(c);
    Vec4 ab, ac, n;
    vec4_from_to(&pa, &pb, &ab);
    vec4_from_to(&pa, &pc, &ac);
    vec4_cross(&ab, &ac, &n);
    return vec3_approx_length(&n);
}

// Cuts a triangle that reaches in front of the near plane. Vertices at or
// beyond near_z count as kept, whether or not they are past the far plane,
// so no vertex in front of the near plane survives.
static void clip_near(DrawQueue* queue, QueuedTriangle* r, float near_z) {
    Vertex* w = r->work_verts;
    bool textured = (r->attr & POLY_HAS_TEXTURE) != 0;
    int kept = 0;
    for (int k = 0; k < 3; k++)
        if (w[k].z >= near_z) kept++;

    if (kept == 1) {
        int i = w[0].z >= near_z ? 0 : (w[1].z >= near_z ? 1 : 2);
        Vertex* in = &w[i];
        Vertex* p = &w[(i + 1) % 3];
        Vertex* q = &w[(i + 2) % 3];
        cut_near(in, p, near_z, textured, p);
        cut_near(in, q, near_z, textured, q);
        r->normal_length = approx_normal_length(in, p, q);
    } else if (kept == 2) {
        int o = w[0].z < near_z ? 0 : (w[1].z < near_z ? 1 : 2);
        int ia = (o + 1) % 3, ib = (o + 2) % 3;
        QueuedTriangle copy = *r;
        Vertex m1 = w[o], m2 = w[o];
        cut_near(&w[o], &w[ia], near_z, textured, &m1);
        cut_near(&w[o], &w[ib], near_z, textured, &m2);

        // Record: (M1, A, B). Copy: (M2, M1, B). Moved vertices keep the
        // other fields of the slot they take.
        Vertex* cw = copy.work_verts;
        cw[o].x = m2.x, cw[o].y = m2.y, cw[o].z = m2.z;
        cw[ia].x = m1.x, cw[ia].y = m1.y, cw[ia].z = m1.z;
        if (textured) {
            cw[o].u = m2.u, cw[o].v = m2.v;
            cw[ia].u = m1.u, cw[ia].v = m1.v;
        }
        w[o].x = m1.x, w[o].y = m1.y, w[o].z = m1.z;
        if (textured) w[o].u = m1.u, w[o].v = m1.v;

        r->normal_length = approx_normal_length(&w[o], &w[ia], &w[ib]);
        copy.normal_length = approx_normal_length(&cw[o], &cw[ia], &cw[ib]);
        draw_queue_add_copy(queue, &copy);  // dropped when the queue is full
    }
}

// Whether all three vertices lie beyond the same one of the two side planes x = +-z k (or, by y, y = +-z k).
static bool outside_sides(const Vertex* w, float k, bool by_y) {
    int codes[3];
    for (int j = 0; j < 3; j++) {
        float t = w[j].z * k;
        float c = by_y ? w[j].y : w[j].x;
        codes[j] = c > t ? CODE_ABOVE : (c < -t ? CODE_BELOW : CODE_INSIDE);
    }
    return outside_pair(codes);
}

// The frustum tests of one triangle, with the near-plane cut; k is the side planes' slope.
[[gnu::always_inline]] static inline void triangle_clip(DrawQueue* queue, QueuedTriangle* r, const Camera* cam, float k,
                                                        int flags) {
    if (!is_active(r->state)) return;
    const Vertex* w = r->work_verts;
    // The vertical bound uses the view-plane width too; the rasterizers clip what it lets through.
    if (((flags & CLIP_X) && outside_sides(w, k, false)) || ((flags & CLIP_Y) && outside_sides(w, k, true))) {
        r->state |= POLY_OUTSIDE;
        return;
    }
    if (flags & CLIP_Z) {
        int codes[3];
        bool near_cut = false;
        for (int j = 0; j < 3; j++) {
            codes[j] = w[j].z > cam->far_z ? CODE_ABOVE : (w[j].z < cam->near_z ? CODE_BELOW : CODE_INSIDE);
            if (codes[j] == CODE_BELOW) near_cut = true;
        }
        if (outside_pair(codes)) {
            r->state |= POLY_OUTSIDE;
            return;
        }
        if (near_cut) clip_near(queue, r, cam->near_z);
    }
}

static float side_slope(const Camera* cam) { return 0.5f * cam->viewplane_width / cam->view_distance; }

void draw_queue_clip_frustum(DrawQueue* queue, const Camera* cam, int flags) {
    const float k = side_slope(cam);
    active_list.queue = nullptr;
    const int count = queue->num_polys;  // records appended here are not examined again
    for (int i = 0; i < count; i++) triangle_clip(queue, queue->poly_ptrs[i], cam, k, flags);
}

static void triangle_project(QueuedTriangle* r, float d, float aspect) {
    if (!is_active(r->state)) return;
    for (Vertex& vtx : r->work_verts) {
        vtx.x = d * vtx.x / vtx.z;
        vtx.y = d * vtx.y * aspect / vtx.z;
    }
}

void draw_queue_project(DrawQueue* queue, const Camera* cam) {
    for (int i = 0; i < queue->num_polys; i++)
        triangle_project(queue->poly_ptrs[i], cam->view_distance, cam->aspect_ratio);
}

// Maps -1..1 onto the pixel centres 0..extent-1.
static float viewport_scale(float extent) { return 0.5f * extent - 0.5f; }

static void triangle_viewport_map(QueuedTriangle* r, float a, float b) {
    if (!is_active(r->state)) return;
    for (Vertex& vtx : r->work_verts) {
        vtx.x = a + a * vtx.x;
        vtx.y = b - b * vtx.y;
    }
}

void draw_queue_viewport_map(DrawQueue* queue, const Camera* cam) {
    const float a = viewport_scale(cam->viewport_width);
    const float b = viewport_scale(cam->viewport_height);
    for (int i = 0; i < queue->num_polys; i++) triangle_viewport_map(queue->poly_ptrs[i], a, b);
}

// Triangles waiting for the lighting that lights several at once; their later stages wait with them.
struct HeldFaces {
    QueuedTriangle* faces[FACE_BATCH];
    int faces_n;
    QueuedTriangle* tris[VERTEX_BATCH];
    int tris_n;
};

struct LaterStages {
    const ShadingLight* on;
    int on_count;
    ViewMapping map;
};

static void finish_held_faces(HeldFaces* held, const LaterStages& s) {
    triangles_shade_faces(held->faces, held->faces_n, s.on, s.on_count, &s.map);
    held->faces_n = 0;
}

static void finish_held_tris(HeldFaces* held, const LaterStages& s) {
    triangles_shade_vertices(held->tris, held->tris_n, s.on, s.on_count, &s.map);
    held->tris_n = 0;
}

// The stages from the lighting on, for one triangle; a lit one is projected and mapped with its batch.
[[gnu::always_inline]] static inline void triangle_finish(QueuedTriangle* r, HeldFaces* held, const LaterStages& s) {
    if (triangle_face_lit(r)) {
        held->faces[held->faces_n++] = r;
        if (held->faces_n == FACE_BATCH) finish_held_faces(held, s);
        return;
    }
    if (triangle_vertex_lit(r)) {
        held->tris[held->tris_n++] = r;
        if (held->tris_n == VERTEX_BATCH) finish_held_tris(held, s);
        return;
    }
    triangle_shade_other(r);
    triangle_project(r, s.map.d, s.map.aspect);
    triangle_viewport_map(r, s.map.a, s.map.b);
}

// How many records ahead the stages ask for the fields they read.
constexpr int PREFETCH_AHEAD = 6;

// The words before the reserved ones (state to normal length) and the working vertices: what the stages read.
static void prefetch_stage_fields(const QueuedTriangle* r) {
    prefetch_range(r, static_cast<int>(offsetof(QueuedTriangle, reserved2)));
    prefetch_range(r->work_verts, static_cast<int>(sizeof r->work_verts));
}

// Every stage only reads and writes its own record, so taking each record through all of them in turn
// gives what the stage calls one after another give, while the record is still in the cache. The second
// half of a near cut is appended right behind the others, as the clipper would append it, and goes
// through the stages after the clipper at once. Lit triangles wait for their lighting in small batches.
// The AVX2 copy does every float operation of the other, in the same order (no contraction); its
// three-operand forms save the register copies.
__attribute__((target_clones("avx2", "default"))) void draw_queue_run_stages(DrawQueue* queue, const Camera* cam,
                                                                             int flags, const Light* light_array,
                                                                             int count) {
    const float k = side_slope(cam);
    const std::vector<ShadingLight> on = lights_on(light_array, count);
    const LaterStages later = {on.data(),
                               static_cast<int>(on.size()),
                               {cam->view_distance, cam->aspect_ratio, viewport_scale(cam->viewport_width),
                                viewport_scale(cam->viewport_height)}};
    HeldFaces held = {{}, 0, {}, 0};
    const QueuedTriangle** active = active_list.records;
    int32_t n = 0;
    const int inserted = queue->num_polys;
    for (int i = 0; i < inserted; i++) {
        QueuedTriangle* r = queue->poly_ptrs[i];
        if (i + PREFETCH_AHEAD < inserted) prefetch_stage_fields(queue->poly_ptrs[i + PREFETCH_AHEAD]);
        triangle_cull(r, cam);
        if (!is_active(r->state)) continue;  // no later stage touches it
        triangle_view_transform(r, cam);
        const int before = queue->num_polys;
        triangle_clip(queue, r, cam, k, flags);
        active[n] = r;
        n += is_active(r->state) ? 1 : 0;
        triangle_finish(r, &held, later);
        if (queue->num_polys > before) triangle_finish(queue->poly_ptrs[before], &held, later);
    }
    finish_held_faces(&held, later);
    finish_held_tris(&held, later);
    // The second halves of near cuts stand behind every record of the pass in the queue.
    for (int i = inserted; i < queue->num_polys; i++) {
        active[n] = queue->poly_ptrs[i];
        n += is_active(queue->poly_ptrs[i]->state) ? 1 : 0;
    }
    active_list.queue = queue;
    active_list.num_polys = queue->num_polys;
    active_list.count = n;
}
