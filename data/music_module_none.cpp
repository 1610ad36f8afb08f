// The music slot before the song builder fills it: no module. The player refuses an empty block, so the
// intro then runs without sound.
#include "data/data.h"

const unsigned char music_module[1] = {0};
const uint32_t music_module_size = 0;
