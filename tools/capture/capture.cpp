// quorla06-capture --frames N --out DIR [--save F1,F2,...] [--wav]
//
// Runs the program's own start-up and N frames on the device-less backend, each frame starting exactly
// 25 ms after the one before (the tool's clock stands in for the frame's pacing wait), and writes the presented pictures of the listed frames as PNG files and,
// with --wav, what the wave device played during those frames. The same arguments give the same bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "intro/intro.h"
#include "music/music.h"
#include "platform/platform.h"
#include "tools/files/files.h"

namespace {

constexpr uint32_t FRAME_MS = 25;
// The null clock starts here rather than at 0, like a machine that has been up for a while.
constexpr uint32_t CLOCK_START_MS = 1000;

struct Options {
    long frames = -1;
    std::string out;
    std::vector<long> save;
    bool wav = false;
};

void usage() {
    std::fprintf(stderr, "usage: quorla06-capture --frames N --out DIR [--save F1,F2,...] [--wav]\n");
}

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
                const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos
                                                                                         : comma - start);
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

// The clock runs far faster than real time: before the device may move on, the render thread must have
// refilled every chunk the device has left, or the recording would hold chunks of the ring's last turn.
void music_follow() {
    if (player_status.device == nullptr) {
        return;
    }
    while (!xm_render_caught_up()) {
        host_sleep(1);
    }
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

    // The clock moves only when this tool moves it, so every reading inside a frame sees the frame's start,
    // and the music thread cannot disturb it. The tool's clock takes the place of the frame's pacing wait.
    host_select_null();
    host_null_reset();
    host_null_set_clock_step(0);
    host_null_set_clock(CLOCK_START_MS);
    if (!main_window_open(host_module_instance())) {
        std::fprintf(stderr, "quorla06-capture: cannot open the window: %s\n", host_last_error());
        return 1;
    }
    demo_init(0);

    for (long frame = 0; frame < options.frames; ++frame) {
        host_null_set_clock(CLOCK_START_MS + static_cast<uint32_t>(frame) * FRAME_MS);
        music_follow();
        demo_frame_draw();
        present_frame();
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
        host_null_set_clock(CLOCK_START_MS + static_cast<uint32_t>(options.frames) * FRAME_MS);
        music_follow();
        const std::string path = options.out + "/music.wav";
        if (!music_save(path)) {
            std::fprintf(stderr, "quorla06-capture: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
