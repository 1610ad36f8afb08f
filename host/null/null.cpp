// The backend without devices: a clock the caller drives, pictures kept for inspection, keys and close
// requests made by the caller.
#include "host/host_internal.h"
#include "host/wave_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<uint32_t> clock_now{0};
std::atomic<uint32_t> clock_step{1};
uint32_t pixel_bits = 16;
bool window_in_front = true;

uint16_t* picture_pixels = nullptr;
int32_t picture_width = 0, picture_height = 0, pictures_shown = 0;
// The primary whose last presented picture has not been copied yet: it is copied when someone looks at
// it, or before the surface changes without being presented again.
const HostSurface* picture_pending = nullptr;

void picture_take() {
    const HostSurface* primary = picture_pending;
    if (primary == nullptr) return;
    picture_pending = nullptr;
    size_t count = static_cast<size_t>(primary->width) * primary->height;
    if (primary->width != picture_width || primary->height != picture_height) {
        uint16_t* pixels = static_cast<uint16_t*>(realloc(picture_pixels, count * sizeof(uint16_t)));
        if (pixels == nullptr) return;
        picture_pixels = pixels;
        picture_width = primary->width;
        picture_height = primary->height;
    }
    host_surface_to_565(primary, picture_pixels);
}

uint32_t null_tick_count() {
    const uint32_t step = clock_step.load();
    const uint32_t now = clock_now.fetch_add(step);
    if (step != 0) host_null_wave_clock_moved();
    return now;
}

bool null_video_open() { return true; }

void null_video_close() { picture_take(); }

bool null_window_show(HostWindow*, bool) { return true; }

void null_present(const HostSurface* primary) {
    picture_pending = primary;
    pictures_shown++;
}

void null_keep(const HostSurface* surface) {
    if (surface == picture_pending) picture_take();
}

void null_pump() {}

bool null_watches_keyboard() { return true; }

void null_cursor(bool) {}

void null_screen_saver(bool) {}

uint32_t null_reported_bits(int32_t bpp) { return bpp == 16 ? pixel_bits : static_cast<uint32_t>(bpp); }

// The music thread makes calls too.
constexpr int CALLS_KEPT = 4096;
std::mutex calls_mutex;
HostCall calls[CALLS_KEPT];
std::atomic<int> calls_made{0};

void null_note(int op, const void* object) {
    if (calls_made.load() >= CALLS_KEPT) return;  // full: the lock is not needed to know it
    std::lock_guard<std::mutex> lock(calls_mutex);
    const int made = calls_made.load();
    if (made < CALLS_KEPT) {
        calls[made] = HostCall{op, object};
        calls_made = made + 1;
    }
}

}  // namespace

const HostBackend host_null_backend = {
    null_tick_count, null_video_open, null_video_close,  null_window_show,   null_present,          null_keep,
    null_pump,       null_cursor,     null_screen_saver, null_reported_bits, null_watches_keyboard, null_note,
};

void host_null_reset() {
    host_windows_reset();
    host_keys_reset();
    host_faults_reset();
    host_resources_reset();
    host_null_wave_reset();
    clock_now = 0;
    clock_step = 1;
    pixel_bits = 16;
    window_in_front = true;
    free(picture_pixels);
    picture_pixels = nullptr;
    picture_pending = nullptr;
    picture_width = picture_height = pictures_shown = 0;
    std::lock_guard<std::mutex> lock(calls_mutex);
    calls_made = 0;
}

void host_null_set_clock(uint32_t now) {
    clock_now = now;
    host_null_wave_clock_moved();
}

// Wave-output hook: the device plays against the clock without moving it.
uint32_t host_null_clock_peek() { return clock_now.load(); }

void host_null_set_clock_step(uint32_t step) { clock_step = step; }

void host_null_advance_clock(uint32_t ms) {
    clock_now += ms;
    host_null_wave_clock_moved();
}

void host_null_set_pixel_bits(uint32_t bits) { pixel_bits = bits; }

void host_null_key(int32_t key_code, bool down) {
    host_keyboard_event(key_code, down);
    if (window_in_front) host_key_event(host_top_window(), key_code, down);
}

void host_null_window_in_front(bool in_front) { window_in_front = in_front; }

void host_null_close_request() {
    HostWindow* window = host_top_window();
    if (window != nullptr) host_post_message(window, HOST_WM_CLOSE, 0, 0);
}

int host_null_call_record(HostCall* out, int max) {
    std::lock_guard<std::mutex> lock(calls_mutex);
    const int made = calls_made.load();
    if (out != nullptr) std::memcpy(out, calls, sizeof(HostCall) * static_cast<size_t>(std::min(max, made)));
    return made;
}

HostPicture host_null_picture() {
    picture_take();
    return HostPicture{picture_width, picture_height, picture_pixels, pictures_shown};
}
