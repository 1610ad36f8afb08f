#include "platform_fixture.h"

#include <cstring>

#include "data/data.h"

DemoScript demo_script;

int demo_init(int) {
    demo_script.init_calls++;
    return demo_script.init_result;
}

int demo_frame(int) {
    if (demo_script.shutdown_calls > 0) demo_script.frames_after_shutdown++;
    int frame = ++demo_script.frame_calls;
    if (demo_script.on_frame) demo_script.on_frame(frame);
    // A loop that never ends would hang the suite: end it with an exit code no test expects.
    if (frame == 10000) host_post_quit_message(99);
    return 1;
}

int demo_shutdown(int) {
    demo_script.shutdown_calls++;
    return 1;
}

void LogCapture::start() { log_file = open_memstream(&text, &size); }

std::string LogCapture::stop() {
    fclose(log_file);
    log_file = nullptr;
    std::string result(text, size);
    free(text);
    text = nullptr;
    return result;
}

void PlatformTest::SetUp() {
    host_select_null();
    host_null_reset();
    demo_script = DemoScript{};
    main_hwnd = nullptr;
    main_hinstance = nullptr;
    video_buffer = nullptr;
    video_pitch = 0;
    rgb_to_pixel = nullptr;
    dinput = nullptr;
    keyboard_device = nullptr;
    memset(key_states, 0, sizeof key_states);
}

void PlatformTest::TearDown() {
    back_buffer_unlock();
    keyboard_close();
    dinput_close();
    dinput = nullptr;
    keyboard_device = nullptr;
    display_release();
    log_file = nullptr;
}

uint16_t sheet_pixel(int32_t x, int32_t y) { return static_cast<uint16_t>((x * 7 + y * 13) % 0xFFFF + 1); }

void make_bitmap(SyntheticBitmap* bitmap, int32_t width, int32_t height, int32_t bpp) {
    int32_t bytes = bpp / 8;
    bitmap->stored.assign(BITMAP_RECORD_BYTES + static_cast<size_t>(width) * height * bytes, 0);
    unsigned char* s = bitmap->stored.data();
    bitmap_record_store(s, width, height, bpp, BITMAP_PALETTE_NONE);
    unsigned char* pixels = s + BITMAP_RECORD_BYTES;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            uint16_t v = sheet_pixel(x, y);
            unsigned char* p = pixels + (static_cast<size_t>(y) * width + x) * bytes;
            p[0] = static_cast<unsigned char>(v);
            if (bytes == 2) p[1] = static_cast<unsigned char>(v >> 8);
        }
    }
    bitmap_record_load(&bitmap->record, s);
}
