// One frame: sky, keyboard, present, pacing, Escape.
#include <cmath>

#include "host/host.h"
#include "intro/intro.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t FRAME_MS = 25;

void sky_paint() {
    surface_fill(back_surface, 0, nullptr);
    sky_phase += 0.01f;
    const float s = std::sin(sky_phase);
    const int r = static_cast<int>(70.0f + 70.0f * s);
    const int g = static_cast<int>(91.0f + 90.0f * s);
    const int b = static_cast<int>(118.0f + 117.0f * s);
    rect_fill(0, 0, 640, 480, static_cast<uint16_t>(rgb_to_pixel(r, g, b)), back_surface);
}

}  // namespace

float sky_phase;

void demo_frame_draw() {
    frame_clock_mark();
    sky_paint();
    keyboard_poll();
    if (back_buffer_lock() != nullptr) {
        back_buffer_unlock();
    }
}

int demo_frame(int) {
    demo_frame_draw();
    present_frame();
    frame_wait_ms(FRAME_MS);
    if ((host_async_key_state(HOST_VK_ESCAPE) & 0x8000) != 0 || key_states[HOST_DIK_ESCAPE] != 0) {
        host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
    }
    return 1;
}
