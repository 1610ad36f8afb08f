// xmrender FILE SECONDS OUT.wav: plays an XM file through the player's file source and its chunk
// rendering, and writes SECONDS of the output as a 44100 Hz 16-bit stereo WAV.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

    source_select(0, SOURCE_FILE);
    void* handle = source_io->open(path);
    if (handle == nullptr) {
        std::fprintf(stderr, "xmrender: %s: cannot read the file: %s\n", path, host_last_error());
        return 1;
    }
    int32_t loaded = load_xm(&xm_song, handle);
    source_io->close(handle);
    if (loaded == 0) {
        std::fprintf(stderr, "xmrender: %s: refused: %s\n", path, xm_load_error);
        xm_free_module(&xm_song);
        return 1;
    }
    xm_reset_playback();

    uint64_t frames = static_cast<uint64_t>(std::llround(seconds * MIX_RATE));
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * 4);
    for (uint64_t done = 0; done < frames;) {
        int32_t w = player_status.write_index.load();
        xm_render_chunk();
        uint64_t n = frames - done < uint64_t(CHUNK_FRAMES) ? frames - done : uint64_t(CHUNK_FRAMES);
        const uint8_t* chunk = reinterpret_cast<const uint8_t*>(output_ring[w]);
        pcm.insert(pcm.end(), chunk, chunk + n * 4);
        done += n;
    }
    xm_free_module(&xm_song);

    if (!wav_write_stereo16(argv[3], pcm.data(), pcm.size())) {
        std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
