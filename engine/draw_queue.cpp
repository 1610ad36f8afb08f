#include "engine/engine.h"

DrawQueue draw_queue;
