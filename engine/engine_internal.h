// The engine's per-triangle steps that more than one of its files needs. Not for use outside engine/.
#pragma once

#include "engine/engine.h"

// The lighting of the queue, one triangle or a few at a time. A triangle for which triangle_face_lit
// holds (active, not yet lit, face-lit) goes to triangles_shade_faces, best FACE_BATCH of them at once,
// side by side; every other one to triangle_shade_other, which lights the vertex-lit ones, gives the rest
// their colour and leaves inactive or already lit ones alone.
bool triangle_face_lit(const QueuedTriangle* r);
constexpr int FACE_BATCH = 4;
void triangles_shade_faces(QueuedTriangle* const* faces, int n, const Light* light_array, int count);
void triangle_shade_other(QueuedTriangle* r, const Light* light_array, int count);
