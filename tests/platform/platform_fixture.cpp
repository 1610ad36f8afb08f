#include "platform_fixture.h"

#include <cstring>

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

// The data image's font sheet: the record of an 800 x 694 16-bit bitmap, every pixel 0.
constexpr uint32_t SHEET_BYTES = BITMAP_RECORD_STORED_BYTES + 800 * 694 * 2;
extern const unsigned char font_sheet[SHEET_BYTES] = {
    'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0x38, 0x04, 0, 0, 0, 0,  // file header, pixels at 1080
    40, 0, 0, 0, 0x20, 0x03, 0, 0, 0xB6, 0x02, 0, 0, 1, 0, 16, 0,  // 40-byte header, 800 x 694, 1 plane, 16 bits
};

void open_main_window() {
    HostWindowClass window_class{};
    window_class.proc = window_proc;
    window_class.name = "DEMOCLASS";
    ASSERT_TRUE(host_register_class(&window_class));
    main_hwnd = host_create_window(0, "DEMOCLASS", "Quorla'06 invitro", HOST_WS_POPUP | HOST_WS_VISIBLE, 0, 0, 640,
                                   480, nullptr, nullptr, host_module_instance(), nullptr);
    main_hinstance = host_module_instance();
    ASSERT_NE(main_hwnd, nullptr);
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
    bitmap->stored.assign(BITMAP_RECORD_STORED_BYTES + static_cast<size_t>(width) * height * bytes, 0);
    unsigned char* s = bitmap->stored.data();
    s[0] = 'B';
    s[1] = 'M';
    auto put32 = [](unsigned char* p, uint32_t v) {
        for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
    };
    put32(s + 16, 40);
    put32(s + 20, static_cast<uint32_t>(width));
    put32(s + 24, static_cast<uint32_t>(height));
    s[28] = 1;
    s[30] = static_cast<unsigned char>(bpp);
    unsigned char* pixels = s + BITMAP_RECORD_STORED_BYTES;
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
