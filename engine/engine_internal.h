// The engine's per-triangle steps that more than one of its files needs. Not for use outside engine/.
#pragma once

#include <vector>

#include "engine/engine.h"

// A polygon's state after object_clear_flags: a live one loses the marks of the last frame's stages.
inline uint32_t poly_state_cleared(uint32_t state) {
    return (state & POLY_LIVE) ? state & ~(POLY_OUTSIDE | POLY_FACING_AWAY | POLY_SHADED) : state;
}

// The lighting of the queue, a few triangles at a time. A triangle for which triangle_face_lit holds
// (active, not yet lit, face-lit) goes to triangles_shade_faces, best FACE_BATCH of them at once, side by
// side; one for which triangle_vertex_lit holds (the same, vertex-lit and not face-lit) to
// triangles_shade_vertices, best VERTEX_BATCH at once; every other one to triangle_shade_other, which gives
// the rest their colour and leaves inactive or already lit ones alone.
bool triangle_face_lit(const QueuedTriangle* r);
bool triangle_vertex_lit(const QueuedTriangle* r);
constexpr int FACE_BATCH = 8;
constexpr int VERTEX_BATCH = 8;
// The projection and viewport mapping of the stages after the lighting: with one given, a batch's work
// vertices are projected (x = d x / z, y = d y aspect / z) and mapped (x = a + a x, y = b - b y) in the
// lighting's lanes, as the two stages would do them; with none, the batch is only lit.
struct ViewMapping {
    float d, aspect;
    float a, b;
};
// A light that is on, as the lighting reads it: made once for a pass over the queue, rather than decoded
// again for every batch. Its kind is the first kind bit it has; the ambient colour's channels stay whole
// numbers, the diffuse ones are floats; power is the cone's whole power, at least 1.
struct ShadingLight {
    uint32_t kind;
    int32_t ambient[3];
    float diffuse[3];
    float px, py, pz, dx, dy, dz;
    float atten_const, atten_linear, atten_quad;
    int power;
};
// The lights of light_array[0..count) that light anything, in their order.
std::vector<ShadingLight> lights_on(const Light* light_array, int count);
void triangles_shade_faces(QueuedTriangle* const* faces, int n, const ShadingLight* on, int on_count,
                           const ViewMapping* map);
void triangles_shade_vertices(QueuedTriangle* const* tris, int n, const ShadingLight* on, int on_count,
                              const ViewMapping* map);
void triangle_shade_other(QueuedTriangle* r);
