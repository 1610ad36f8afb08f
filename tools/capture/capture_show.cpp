#include "tools/capture/capture_show.h"

#include "host/host.h"
#include "intro/intro.h"
#include "music/music.h"
#include "platform/platform.h"

namespace {

// The null clock starts here rather than at 0, like a machine that has been up for a while.
constexpr uint32_t CLOCK_START_MS = 1000;
constexpr long MUSIC_FOLLOW_FRAMES = 40;

// The clock runs far faster than real time: the render thread must refill every chunk the device has left
// before the device comes back to it, or the recording would hold chunks of the ring's last turn.
void music_follow() {
    while (!xm_render_caught_up()) {
        host_sleep(1);
    }
}

void clock_at_frame(long frame) {
    host_null_set_clock(CLOCK_START_MS + static_cast<uint32_t>(frame) * CAPTURE_FRAME_MS);
}

}  // namespace

bool capture_show_start() {
    // The clock moves only when the caller moves it, so every reading inside a frame sees the frame's
    // start, and the music thread cannot disturb it. This clock takes the place of the frame's pacing wait.
    host_select_null();
    host_null_reset();
    host_null_set_clock_step(0);
    host_null_set_clock(CLOCK_START_MS);
    if (!main_window_open(host_module_instance())) {
        return false;
    }
    demo_init(0);
    return true;
}

void capture_show_frame(long frame) {
    clock_at_frame(frame);
    // The device comes back to a chunk after the whole ring, 100 chunks of 884 frames (80 frames of the
    // show): waiting for the render thread every 40th frame keeps it well within that, and the waits,
    // each a run of wake-ups, are far fewer.
    if (frame % MUSIC_FOLLOW_FRAMES == 0) {
        music_follow();
    }
    demo_frame_draw();
    present_frame();
}

void capture_show_sound_until(long frames) {
    clock_at_frame(frames);
    music_follow();
}
