// Any byte sequence: loaded or refused, then three seconds of chunks rendered from what loaded, with
// nothing read or written outside a buffer (the sanitizers watch) and everything given back.
#include <cstddef>
#include <cstdint>

#include "music/music_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool null_host = (host_select_null(), true);
    (void)null_host;
    if (xm_offline_start(data, size, SOURCE_MEMORY) == nullptr) {
        for (int chunk = 0; chunk < 150; ++chunk) xm_render_chunk();
    }
    xm_offline_stop();
    return 0;
}
