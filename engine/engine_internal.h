// The engine's per-triangle steps that more than one of its files needs. Not for use outside engine/.
#pragma once

#include "engine/engine.h"

// Lights one queued triangle when it is active and not yet lit.
void triangle_shade(QueuedTriangle* r, const Light* light_array, int count);
// Whether the lighting is still to give the triangle one face colour. Such triangles are best lit
// FACE_BATCH at a time, side by side, with triangles_shade_faces; each comes out as triangle_shade gives it.
bool triangle_face_lit(const QueuedTriangle* r);
constexpr int FACE_BATCH = 4;
void triangles_shade_faces(QueuedTriangle* const* faces, int n, const Light* light_array, int count);
