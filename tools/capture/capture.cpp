// quorla06-capture --frames N --out DIR [--save F1,F2,...] [--wav]
//
// Runs the program's own start-up and N frames on the device-less backend, each frame starting exactly
// 25 ms after the one before (the tool's clock stands in for the frame's pacing wait), and writes the presented
// pictures of the listed frames as PNG files and, with --wav, what the wave device played during those frames. The same
// arguments give the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/capture/capture_show.h"
#include "tools/files/files.h"

namespace {

struct Options {
    long frames = -1;
    std::string out;
    std::vector<long> save;
    bool wav = false;
};

void usage() { std::fprintf(stderr, "usage: quorla06-capture --frames N --out DIR [--save F1,F2,...] [--wav]\n"); }

bool number_parse(const char* text, long* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0) {
        return false;
    }
    *out = value;
    return true;
}

bool options_parse(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--frames" && has_value) {
            if (!number_parse(argv[++i], &options->frames)) {
                return false;
            }
        } else if (arg == "--out" && has_value) {
            options->out = argv[++i];
        } else if (arg == "--save" && has_value) {
            std::string list = argv[++i];
            size_t start = 0;
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                long frame = 0;
                if (!number_parse(item.c_str(), &frame)) {
                    return false;
                }
                options->save.push_back(frame);
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (arg == "--wav") {
            options->wav = true;
        } else {
            return false;
        }
    }
    return options->frames >= 0 && !options->out.empty();
}

bool frame_listed(const Options& options, long frame) {
    for (long f : options.save) {
        if (f == frame) {
            return true;
        }
    }
    return false;
}

bool music_save(const std::string& path) {
    std::vector<uint8_t> pcm(host_null_wave_played(0, nullptr, 0));
    host_null_wave_played(0, pcm.data(), pcm.size());
    return wav_write_stereo16(path.c_str(), pcm.data(), pcm.size());
}

bool picture_save(const std::string& path) {
    const HostPicture picture = host_null_picture();
    if (picture.pixels == nullptr) {
        return false;
    }
    return png_write_565(path.c_str(), picture.pixels, picture.width, picture.height, picture.width * 2);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!options_parse(argc, argv, &options)) {
        usage();
        return 2;
    }
    if (mkdir(options.out.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "quorla06-capture: cannot create %s: %s\n", options.out.c_str(), std::strerror(errno));
        return 1;
    }

    if (!capture_show_start()) {
        std::fprintf(stderr, "quorla06-capture: cannot open the window: %s\n", host_last_error());
        return 1;
    }

    for (long frame = 0; frame < options.frames; ++frame) {
        capture_show_frame(frame);
        if (frame_listed(options, frame)) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%05ld.png", frame);
            const std::string path = options.out + name;
            if (!picture_save(path)) {
                std::fprintf(stderr, "quorla06-capture: cannot write %s\n", path.c_str());
                return 1;
            }
            std::printf("%s\n", path.c_str());
        }
    }

    if (options.wav) {
        capture_show_sound_until(options.frames);
        const std::string path = options.out + "/music.wav";
        if (!music_save(path)) {
            std::fprintf(stderr, "quorla06-capture: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
