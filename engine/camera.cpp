#include "engine/engine.h"

Camera camera;
