// xmrender FILE SECONDS OUT.wav: plays an XM file through the player's file source and its chunk
// rendering, and writes SECONDS of the output as a 44100 Hz 16-bit stereo WAV.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host.h"
#include "music/music.h"
#include "tools/files/files.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: xmrender FILE SECONDS OUT.wav\n");
        return 2;
    }
    const char* path = argv[1];
    char* end = nullptr;
    double seconds = std::strtod(argv[2], &end);
    // A WAV's data must fit its 32-bit size field: at most 6 hours.
    if (end == argv[2] || *end != '\0' || !(seconds >= 0.0) || seconds > 6 * 3600.0) {
        std::fprintf(stderr, "xmrender: %s: SECONDS must be a number from 0 to 21600\n", argv[2]);
        return 2;
    }
    host_select_null();

    if (const char* reason = xm_offline_start(path, 0, SOURCE_FILE)) {
        std::fprintf(stderr, "xmrender: %s: %s\n", path, reason);
        return 1;
    }
    uint64_t frames = static_cast<uint64_t>(std::llround(seconds * MIX_RATE));
    std::vector<uint8_t> pcm(frames * 4);
    xm_offline_render(reinterpret_cast<int16_t*>(pcm.data()), frames);
    xm_offline_stop();

    if (!wav_write_stereo16(argv[3], pcm.data(), pcm.size())) {
        std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
