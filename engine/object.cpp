// Mesh objects: their arrays, the local-to-world steps, radius, face and vertex normals, and painting.
#include "engine/engine_internal.h"

#include <cstring>

#include "host/host.h"
#include "platform/platform.h"

static Vec4 vertex_position(const Vertex* vtx) { return {vtx->x, vtx->y, vtx->z, vtx->w}; }

static void vertex_set_position(Vertex* vtx, const Vec4* p) {
    vtx->x = p->x;
    vtx->y = p->y;
    vtx->z = p->z;
    vtx->w = p->w;
}

static Vec4 vertex_normal(const Vertex* vtx) { return {vtx->nx, vtx->ny, vtx->nz, vtx->nw}; }

static void vertex_set_normal(Vertex* vtx, const Vec4* n) {
    vtx->nx = n->x;
    vtx->ny = n->y;
    vtx->nz = n->z;
    vtx->nw = n->w;
}

int object_alloc(Object3D* obj, int num_vertices, int num_polys, int num_frames, int destroy_first) {
    if (destroy_first) object_free(obj);
    size_t vertex_total = static_cast<size_t>(num_vertices) * static_cast<size_t>(num_frames);
    obj->local_verts = static_cast<Vertex*>(host_calloc(vertex_total, sizeof(Vertex)));
    if (!obj->local_verts) return 0;
    obj->xform_verts = static_cast<Vertex*>(host_calloc(vertex_total, sizeof(Vertex)));
    if (!obj->xform_verts) return 0;
    obj->tex_coords = static_cast<TexCoord*>(host_calloc(static_cast<size_t>(num_polys) * 3, sizeof(TexCoord)));
    if (!obj->tex_coords) return 0;
    obj->average_radius = static_cast<float*>(host_calloc(static_cast<size_t>(num_frames), sizeof(float)));
    if (!obj->average_radius) return 0;
    obj->max_radius = static_cast<float*>(host_calloc(static_cast<size_t>(num_frames), sizeof(float)));
    if (!obj->max_radius) return 0;
    obj->polys = static_cast<Poly*>(host_calloc(static_cast<size_t>(num_polys), sizeof(Poly)));
    if (!obj->polys) return 0;

    obj->local_verts_base = obj->local_verts;
    obj->xform_verts_base = obj->xform_verts;
    obj->num_frames = num_frames;
    obj->num_polys = num_polys;
    obj->num_vertices = num_vertices;
    obj->vertex_total = num_vertices * num_frames;
    return 1;
}

int object_free(Object3D* obj) {
    // The base pointers own the vertex blocks; a failed allocation may have
    // left a block only in the current-frame pointer.
    Vertex* local = obj->local_verts_base ? obj->local_verts_base : obj->local_verts;
    Vertex* xform = obj->xform_verts_base ? obj->xform_verts_base : obj->xform_verts;
    host_free(local);
    host_free(xform);
    host_free(obj->tex_coords);
    host_free(obj->polys);
    host_free(obj->average_radius);
    host_free(obj->max_radius);
    memset(obj, 0, sizeof(*obj));
    return 1;
}

// The lists an operation works on: every frame, or the current one.
static int object_lists(Object3D* obj, int all_frames, Vertex** local, Vertex** xform) {
    if (all_frames) {
        *local = obj->local_verts_base;
        *xform = obj->xform_verts_base;
        return obj->vertex_total;
    }
    *local = obj->local_verts;
    *xform = obj->xform_verts;
    return obj->num_vertices;
}

// to = from x m: the position, and the normal when the vertex has one; to may be from.
[[gnu::always_inline]] static inline void vertex_apply_matrix(const Vertex* from, Vertex* to, const Mat4* m) {
    const bool has_normal = (from->attr & VTX_HAS_NORMAL) != 0;
    Vec4 p = vertex_position(from), out;
    vec4_mul_mat4(&p, m, &out);
    Vec4 n = vertex_normal(from), turned;
    if (has_normal) vec4_mul_mat4(&n, m, &turned);
    vertex_set_position(to, &out);
    if (has_normal) vertex_set_normal(to, &turned);
}

[[gnu::always_inline]] static inline void vertex_move(Vertex* vtx, const Vec4* at) {
    vtx->x += at->x;
    vtx->y += at->y;
    vtx->z += at->z;
    vtx->w = 1.0f;
}

static void basis_apply_matrix(Object3D* obj, const Mat4* m) {
    Vec4* axes[3] = {&obj->axis_x, &obj->axis_y, &obj->axis_z};
    for (Vec4* axis : axes) {
        Vec4 out;
        vec4_mul_mat4(axis, m, &out);
        *axis = out;
    }
}

void object_apply_matrix(Object3D* obj, const Mat4* m, int select, int transform_basis, int all_frames) {
    Vertex *local, *xform;
    int count = object_lists(obj, all_frames, &local, &xform);
    switch (select) {
    case XFORM_LOCAL_IN_PLACE:
        for (int i = 0; i < count; i++) vertex_apply_matrix(&local[i], &local[i], m);
        break;
    case XFORM_XFORMED_IN_PLACE:
        for (int i = 0; i < count; i++) vertex_apply_matrix(&xform[i], &xform[i], m);
        break;
    case XFORM_LOCAL_TO_XFORMED:
        for (int i = 0; i < count; i++) vertex_apply_matrix(&local[i], &xform[i], m);
        break;
    default: break;
    }
    if (transform_basis) basis_apply_matrix(obj, m);
}

// How many vertices ahead the placement asks for the vertex it reads and the one it writes.
constexpr int VERTEX_AHEAD = 16;

// Both lists have left the caches since the last frame, and the arithmetic per vertex is too short for the
// loads of the next ones to overlap it without asking for them ahead. The AVX2 copy (with the per-vertex
// steps inlined into it) does the same float operations in the same order, with three-operand forms.
__attribute__((target_clones("avx2", "default"))) void object_transform_to_world(Object3D* obj, const Mat4* m) {
    Vertex *local, *xform;
    int count = object_lists(obj, 0, &local, &xform);
    for (int i = 0; i < count; i++) {
        if (i + VERTEX_AHEAD < count) {
            __builtin_prefetch(&local[i + VERTEX_AHEAD]);
            __builtin_prefetch(&xform[i + VERTEX_AHEAD], 1);
        }
        vertex_apply_matrix(&local[i], &xform[i], m);
        vertex_move(&xform[i], &obj->position);
    }
    basis_apply_matrix(obj, m);
}

void object_move_to_world(Object3D* obj, int select, int all_frames) {
    Vertex *local, *xform;
    int count = object_lists(obj, all_frames, &local, &xform);
    const Vec4* at = &obj->position;
    if (select == XFORM_LOCAL_TO_XFORMED) {
        for (int i = 0; i < count; i++) {
            xform[i].x = local[i].x + at->x;
            xform[i].y = local[i].y + at->y;
            xform[i].z = local[i].z + at->z;
            xform[i].w = 1.0f;
            xform[i].nx = local[i].nx;
            xform[i].ny = local[i].ny;
            xform[i].nz = local[i].nz;
            xform[i].nw = local[i].nw;
        }
    } else {
        for (int i = 0; i < count; i++) vertex_move(&xform[i], at);
    }
}

void object_clear_flags(Object3D* obj) {
    obj->state &= ~OBJ_REJECTED;
    for (int i = 0; i < obj->num_polys; i++) obj->polys[i].state = poly_state_cleared(obj->polys[i].state);
}

float object_measure_radius(Object3D* obj) {
    int f = obj->frame;
    float sum = 0.0f, largest = 0.0f;
    for (int i = 0; i < obj->num_vertices; i++) {
        Vec4 p = vertex_position(&obj->local_verts[i]);
        float d = vec3_length(&p);
        sum += d;
        if (largest < d) largest = d;
    }
    // An object without vertices has no mean distance; call it 0.
    obj->average_radius[f] = obj->num_vertices > 0 ? sum / static_cast<float>(obj->num_vertices) : 0.0f;
    obj->max_radius[f] = largest;
    return largest;
}

// (L[i1] - L[i0]) x (L[i2] - L[i0]), unnormalised.
static Vec4 face_normal(const Vertex* list, const int32_t* index) {
    Vec4 a = vertex_position(&list[index[0]]);
    Vec4 b = vertex_position(&list[index[1]]);
    Vec4 c = vertex_position(&list[index[2]]);
    Vec4 ab, ac, n;
    vec4_from_to(&a, &b, &ab);
    vec4_from_to(&a, &c, &ac);
    vec4_cross(&ab, &ac, &n);
    return n;
}

int object_face_normal_lengths(Object3D* obj) {
    if (!obj) return 0;
    for (int i = 0; i < obj->num_polys; i++) {
        Poly* poly = &obj->polys[i];
        Vec4 n = face_normal(obj->local_verts, poly->vert_index);
        poly->normal_length = vec3_length(&n);
    }
    return 1;
}

int object_average_vertex_normals(Object3D* obj) {
    if (!obj) return 0;
    // The contributor table has one entry per vertex; refuse larger meshes.
    if (obj->num_vertices > MAX_NORMAL_VERTICES) return 0;
    int contributors[MAX_NORMAL_VERTICES] = {};
    Vertex* list = obj->local_verts;

    for (int k = 0; k < obj->num_polys; k++) {
        write_log("\nprocessing poly %d", k);
        const Poly* poly = &obj->polys[k];
        if (!(poly->attr & POLY_VERTEX_LIT)) continue;
        const int32_t* idx = poly->vert_index;
        write_log("\nTouches vertices: %d, %d, %d", idx[0], idx[1], idx[2]);
        Vec4 n = face_normal(list, idx);
        for (int j = 0; j < 3; j++) contributors[idx[j]]++;
        write_log("\nPoly touch array v[%d] = %d,  v[%d] = %d,  v[%d] = %d", idx[0], contributors[idx[0]], idx[1],
                  contributors[idx[1]], idx[2], contributors[idx[2]]);
        for (int j = 0; j < 3; j++) {
            Vertex* vtx = &list[idx[j]];
            vtx->nx += n.x;
            vtx->ny += n.y;
            vtx->nz += n.z;
            vtx->nw = 1.0f;
        }
    }

    for (int i = 0; i < obj->num_vertices; i++) {
        Vertex* vtx = &list[i];
        write_log("\nProcessing vertex: %d, attr: %d, contributors: %d", i, static_cast<int>(vtx->attr),
                  contributors[i]);
        if (contributors[i] <= 0) continue;
        float count = static_cast<float>(contributors[i]);
        vtx->nx /= count;
        vtx->ny /= count;
        vtx->nz /= count;
        Vec4 n = vertex_normal(vtx);
        vec4_normalize(&n);
        vertex_set_normal(vtx, &n);
        write_log("\nAvg Vertex normal: [%f, %f, %f]", vtx->nx, vtx->ny, vtx->nz);
    }
    return 1;
}

int object_paint(Object3D* obj, uint16_t color) {
    for (int i = 0; i < obj->num_polys; i++) {
        Poly* poly = &obj->polys[i];
        if ((poly->state & (POLY_LIVE | POLY_OUTSIDE | POLY_FACING_AWAY)) == POLY_LIVE) poly->color = color;
    }
    return 1;
}
