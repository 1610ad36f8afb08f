// The lettering of the central model: the title and the row beneath it, each as letters and as the
// rim layer that shows as their border.
#pragma once

#include "tools/meshgen/geometry.h"

struct Lettering {
    Mesh letters;
    Mesh outline;
    bool ok;
};

Lettering title_lettering();
Lettering subtitle_lettering();
