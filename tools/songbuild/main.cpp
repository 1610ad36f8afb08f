// songbuild OUT.xm: writes the intro's song as an XM module.
#include "tools/songbuild/songbuild.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: songbuild OUT.xm\n");
        return 1;
    }
    Module module{};
    module.name = "Quorla'06 invitro";
    module.channels = SONG_CHANNELS;
    module.tempo = 4;
    module.bpm = 125;
    module.instruments = song_instruments();
    song_compose(module);
    const std::vector<uint8_t> bytes = xm_write(xm_module(module));
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "songbuild: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
