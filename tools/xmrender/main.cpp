// xmrender FILE SECONDS OUT.wav: plays an XM file through the player's file source and its chunk
// rendering, and writes SECONDS of the output as a 44100 Hz 16-bit stereo WAV.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/music.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<uint8_t> wav_header(uint32_t data_bytes) {
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(h, 36 + data_bytes);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, 16);
    put16(h, xm_wave_format.format_tag);
    put16(h, xm_wave_format.channels);
    put32(h, xm_wave_format.samples_per_second);
    put32(h, xm_wave_format.bytes_per_second);
    put16(h, xm_wave_format.block_align);
    put16(h, xm_wave_format.bits_per_sample);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, data_bytes);
    return h;
}

}  // namespace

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
    std::vector<uint8_t> out = wav_header(static_cast<uint32_t>(frames * 4));
    out.reserve(out.size() + frames * 4);
    for (uint64_t done = 0; done < frames;) {
        int32_t w = player_status.write_index.load();
        xm_render_chunk();
        uint64_t n = frames - done < uint64_t(CHUNK_FRAMES) ? frames - done : uint64_t(CHUNK_FRAMES);
        for (uint64_t f = 0; f < n; ++f) {
            put16(out, static_cast<uint16_t>(output_ring[w][f][0]));
            put16(out, static_cast<uint16_t>(output_ring[w][f][1]));
        }
        done += n;
    }
    xm_free_module(&xm_song);

    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0) written = false;
    if (!written) {
        std::fprintf(stderr, "xmrender: %s: cannot write: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
