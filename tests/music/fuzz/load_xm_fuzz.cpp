// Any byte sequence: loaded or refused, then three seconds of chunks rendered from what loaded, with
// nothing read or written outside a buffer (the sanitizers watch) and everything given back.
#include <cstddef>
#include <cstdint>

#include "music/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool null_host = (host_select_null(), true);
    (void)null_host;
    xm_song = SongState{};
    source_select(size, SOURCE_MEMORY);
    void* handle = source_io->open(data);
    if (load_xm(&xm_song, handle) != 0) {
        xm_reset_playback();
        for (int chunk = 0; chunk < 150; ++chunk) xm_render_chunk();
    }
    source_io->close(handle);
    xm_free_module(&xm_song);
    return 0;
}
