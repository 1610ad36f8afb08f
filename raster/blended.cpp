// The blend table of the system.
#include "raster/raster.h"

BlendTable blend_table;
