#include "engine/engine.h"

Light lights[LIGHT_SLOTS];
