// The engine's per-triangle steps that more than one of its files needs. Not for use outside engine/.
#pragma once

#include "engine/engine.h"

// Lights one queued triangle when it is active and not yet lit; the body of draw_queue_shade.
void triangle_shade(QueuedTriangle* r, const Light* light_array, int count);
