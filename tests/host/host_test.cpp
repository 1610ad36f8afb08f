// The host layer on the null backend: what each operation does and how it fails.
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"

namespace {

struct ProcLog {
    int creates = 0, destroys = 0, chars = 0;
    uintptr_t last_char = 0;
};
ProcLog proc_log;

intptr_t test_proc(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == HOST_WM_CREATE) proc_log.creates++;
    if (message == HOST_WM_DESTROY) proc_log.destroys++;
    if (message == HOST_WM_CHAR) {
        proc_log.chars++;
        proc_log.last_char = wparam;
    }
    return host_default_window_proc(window, message, wparam, lparam);
}

class HostTest : public ::testing::Test {
  protected:
    HostWindow* window = nullptr;
    void SetUp() override {
        host_select_null();
        host_null_reset();
        proc_log = ProcLog{};
        HostWindowClass window_class{};
        window_class.proc = test_proc;
        window_class.name = "TEST";
        ASSERT_TRUE(host_register_class(&window_class));
        window = host_create_window(0, "TEST", "test", HOST_WS_POPUP | HOST_WS_VISIBLE, 0, 0, 64, 32, nullptr, nullptr,
                                    host_module_instance(), nullptr);
        ASSERT_NE(window, nullptr);
    }
};

uint32_t add_one(void* arg) { return *static_cast<uint32_t*>(arg) + 1; }

}  // namespace

TEST_F(HostTest, FaultSwitchFailsTheChosenCalls) {
    host_null_fail(HOST_OP_LOCAL_ALLOC, 2, 2);
    bool results[5];
    for (bool& r : results) {
        void* block = host_local_alloc(16, true);
        r = block != nullptr;
        host_local_free(block);
    }
    EXPECT_TRUE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_FALSE(results[2]);
    EXPECT_TRUE(results[3]);
    EXPECT_TRUE(results[4]);
    EXPECT_EQ(host_null_calls(HOST_OP_LOCAL_ALLOC), 5);
    EXPECT_NE(strstr(host_last_error(), "local memory"), nullptr);

    host_null_fail(HOST_OP_ALLOC, 1, -1);
    for (int i = 0; i < 3; i++) EXPECT_EQ(host_malloc(8), nullptr);
    host_null_fail(HOST_OP_ALLOC, 0, 0);  // off again
    void* block = host_calloc(4, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[15], 0);
    host_free(block);
}

TEST_F(HostTest, ClockStepsOnEveryReading) {
    host_null_set_clock(500);
    host_null_set_clock_step(0);
    EXPECT_EQ(host_tick_count(), 500u);
    EXPECT_EQ(host_tick_count(), 500u);
    host_null_advance_clock(25);
    EXPECT_EQ(host_tick_count(), 525u);
    host_null_set_clock_step(3);
    EXPECT_EQ(host_tick_count(), 525u);
    EXPECT_EQ(host_tick_count(), 528u);
}

TEST_F(HostTest, ThreadsRunAndReturn) {
    uint32_t value = 41;
    HostThread* thread = host_thread_create(add_one, &value);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(host_thread_join(thread), 42u);
    host_null_fail(HOST_OP_THREAD_CREATE, 1, 1);
    EXPECT_EQ(host_thread_create(add_one, &value), nullptr);
    HostThread* detached = host_thread_create(add_one, &value);
    ASSERT_NE(detached, nullptr);
    host_thread_close(detached);
}

TEST_F(HostTest, ResourcesAreFoundByNameAndType) {
    static const unsigned char song[] = {1, 2, 3};
    ASSERT_TRUE(host_resource_add("SONG", "XM", song, sizeof song));
    const HostResource* found = host_resource_find("SONG", "XM");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(host_resource_load(found), song);
    EXPECT_EQ(host_resource_size(found), 3u);
    EXPECT_EQ(host_resource_find("SONG", "WAVE"), nullptr);
    EXPECT_EQ(host_resource_find("OTHER", "XM"), nullptr);
}

TEST_F(HostTest, FilesReadAndSeek) {
    char path[] = "/tmp/quorla-file-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abcdef", 6), 6);
    close(fd);
    HostFile* file = host_file_open(path);
    ASSERT_NE(file, nullptr);
    char buffer[8] = {};
    uint32_t got = 0;
    EXPECT_TRUE(host_file_read(file, buffer, 4, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(host_file_seek(file, -1, HOST_SEEK_END), 5);
    EXPECT_TRUE(host_file_read(file, buffer, 8, &got));
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 'f');
    EXPECT_TRUE(host_file_read(file, buffer, 8, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(host_file_seek(file, 0, 7), -1);
    host_file_close(file);
    unlink(path);
    EXPECT_EQ(host_file_open(path), nullptr);
    EXPECT_NE(strstr(host_last_error(), path), nullptr);
}

TEST_F(HostTest, ClassesAndWindows) {
    HostWindowClass again{};
    again.proc = test_proc;
    again.name = "TEST";
    EXPECT_FALSE(host_register_class(&again));
    EXPECT_EQ(host_create_window(0, "NONE", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(proc_log.creates, 1);
}

TEST_F(HostTest, CloseRequestDestroysTheWindow) {
    ASSERT_TRUE(host_post_message(window, HOST_WM_CLOSE, 0, 0));
    HostMessage message;
    ASSERT_TRUE(host_peek_message(&message, true));
    EXPECT_EQ(message.message, HOST_WM_CLOSE);
    host_dispatch_message(&message);
    EXPECT_EQ(proc_log.destroys, 1);
    EXPECT_FALSE(host_window_alive(window));
    EXPECT_FALSE(host_post_message(window, HOST_WM_CLOSE, 0, 0));
    EXPECT_FALSE(host_peek_message(&message, true));  // a destroyed window needs no paint
}

TEST_F(HostTest, PaintComesWhenNothingElseIsQueuedUntilValidated) {
    host_post_message(window, 0x0400, 0, 0);
    HostMessage message;
    ASSERT_TRUE(host_peek_message(&message, true));
    EXPECT_EQ(message.message, 0x0400u);
    ASSERT_TRUE(host_peek_message(&message, true));
    EXPECT_EQ(message.message, HOST_WM_PAINT);
    ASSERT_TRUE(host_peek_message(&message, true));  // still needed
    EXPECT_EQ(message.message, HOST_WM_PAINT);
    host_dispatch_message(&message);  // the default procedure validates
    EXPECT_FALSE(host_peek_message(&message, true));
}

TEST_F(HostTest, KeysReachStatesAndMessages) {
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_NE(host_async_key_state(HOST_VK_ESCAPE) & 0x8000, 0);
    HostMessage message;
    ASSERT_TRUE(host_peek_message(&message, true));
    EXPECT_EQ(message.message, HOST_WM_KEYDOWN);
    EXPECT_EQ(message.wparam, static_cast<uintptr_t>(HOST_VK_ESCAPE));
    EXPECT_TRUE(host_translate_message(&message));
    ASSERT_TRUE(host_peek_message(&message, true));
    host_dispatch_message(&message);
    EXPECT_EQ(proc_log.chars, 1);
    EXPECT_EQ(proc_log.last_char, 27u);
    host_null_key(HOST_DIK_ESCAPE, false);
    EXPECT_EQ(host_async_key_state(HOST_VK_ESCAPE), 0);
}

TEST_F(HostTest, ATapBetweenTwoReadsIsSeenOnce) {
    host_null_key(HOST_DIK_ESCAPE, true);
    host_null_key(HOST_DIK_ESCAPE, false);  // released before anything looked
    uint8_t state[256];
    HostInput* input = host_input_create(host_module_instance(), HOST_INPUT_VERSION);
    HostInputDevice* keyboard = host_input_create_keyboard(input);
    ASSERT_TRUE(host_input_set_keyboard_format(keyboard));
    ASSERT_TRUE(host_input_acquire(keyboard));
    ASSERT_TRUE(host_input_keyboard_state(keyboard, 256, state));
    EXPECT_EQ(state[HOST_DIK_ESCAPE], 0x80);
    EXPECT_EQ(host_async_key_state(HOST_VK_ESCAPE), 0);  // seen: the release now applies
    ASSERT_TRUE(host_input_keyboard_state(keyboard, 256, state));
    EXPECT_EQ(state[HOST_DIK_ESCAPE], 0);

    host_null_key(HOST_DIK_ESCAPE, true);
    host_null_key(HOST_DIK_ESCAPE, false);
    EXPECT_NE(host_async_key_state(HOST_VK_ESCAPE) & 0x8000, 0);
    EXPECT_EQ(host_async_key_state(HOST_VK_ESCAPE), 0);
    host_input_device_release(keyboard);
    host_input_release(input);
}

TEST_F(HostTest, CursorCounterAndScreenSaver) {
    EXPECT_EQ(host_show_cursor(false), -1);
    EXPECT_EQ(host_show_cursor(false), -2);
    EXPECT_EQ(host_show_cursor(true), -1);
    EXPECT_TRUE(host_set_screen_saver_active(false));
    EXPECT_FALSE(host_null_screen_saver_active());
    EXPECT_TRUE(host_set_screen_saver_active(true));
    EXPECT_TRUE(host_null_screen_saver_active());
}

TEST_F(HostTest, KeyboardStateNeedsAnAcquiredDevice) {
    EXPECT_EQ(host_input_create(nullptr, HOST_INPUT_VERSION), nullptr);
    HostInput* input = host_input_create(host_module_instance(), HOST_INPUT_VERSION);
    ASSERT_NE(input, nullptr);
    HostInputDevice* keyboard = host_input_create_keyboard(input);
    ASSERT_NE(keyboard, nullptr);
    uint8_t state[256];
    EXPECT_FALSE(host_input_keyboard_state(keyboard, 256, state));
    EXPECT_FALSE(host_input_acquire(keyboard));  // no data format yet
    EXPECT_TRUE(host_input_set_keyboard_format(keyboard));
    EXPECT_TRUE(host_input_acquire(keyboard));
    EXPECT_FALSE(host_input_keyboard_state(keyboard, 128, state));
    EXPECT_TRUE(host_input_keyboard_state(keyboard, 256, state));
    EXPECT_TRUE(host_input_unacquire(keyboard));
    EXPECT_FALSE(host_input_keyboard_state(keyboard, 256, state));
    EXPECT_EQ(host_input_device_release(keyboard), 0u);
    EXPECT_EQ(host_input_release(input), 0u);
}

// A background keyboard and the asynchronous key state see the whole keyboard; a foreground keyboard and
// the window's messages only what reaches the window while it is in front.
TEST_F(HostTest, BehindAnotherWindowOnlyTheWholeKeyboardSeesKeys) {
    HostInput* input = host_input_create(host_module_instance(), HOST_INPUT_VERSION);
    HostInputDevice* keyboards[2];
    const uint32_t levels[2] = {HOST_DISCL_BACKGROUND | HOST_DISCL_NONEXCLUSIVE,
                                HOST_DISCL_FOREGROUND | HOST_DISCL_NONEXCLUSIVE};
    for (int i = 0; i < 2; i++) {
        keyboards[i] = host_input_create_keyboard(input);
        ASSERT_TRUE(host_input_set_cooperative_level(keyboards[i], window, levels[i]));
        ASSERT_TRUE(host_input_set_keyboard_format(keyboards[i]));
        ASSERT_TRUE(host_input_acquire(keyboards[i]));
    }
    uint8_t background[256], foreground[256];
    host_begin_paint(window);  // nothing but key messages in the queue
    for (bool in_front : {true, false}) {
        host_null_window_in_front(in_front);
        host_null_key(HOST_DIK_ESCAPE, true);
        ASSERT_TRUE(host_input_keyboard_state(keyboards[0], 256, background));
        ASSERT_TRUE(host_input_keyboard_state(keyboards[1], 256, foreground));
        EXPECT_EQ(background[HOST_DIK_ESCAPE], 0x80) << in_front;
        EXPECT_EQ(foreground[HOST_DIK_ESCAPE], in_front ? 0x80 : 0) << in_front;
        EXPECT_NE(host_async_key_state(HOST_VK_ESCAPE) & 0x8000, 0) << in_front;
        HostMessage message;
        int key_downs = 0;
        while (host_peek_message(&message, true)) key_downs += message.message == HOST_WM_KEYDOWN ? 1 : 0;
        EXPECT_EQ(key_downs, in_front ? 1 : 0) << in_front;
        host_null_key(HOST_DIK_ESCAPE, false);
        while (host_peek_message(&message, true)) {}
        EXPECT_EQ(host_async_key_state(HOST_VK_ESCAPE), 0) << in_front;
    }
    for (HostInputDevice* keyboard : keyboards) host_input_device_release(keyboard);
    host_input_release(input);
}

TEST_F(HostTest, KeyboardCooperativeLevelNeedsOneOfEachPair) {
    struct Case {
        uint32_t flags;
        bool accepted;
    } cases[] = {
        {HOST_DISCL_BACKGROUND | HOST_DISCL_NONEXCLUSIVE, true},
        {HOST_DISCL_FOREGROUND | HOST_DISCL_NONEXCLUSIVE, true},
        {HOST_DISCL_FOREGROUND | HOST_DISCL_EXCLUSIVE, true},
        {HOST_DISCL_BACKGROUND | HOST_DISCL_EXCLUSIVE, false},  // a keyboard is never taken in the background
        {HOST_DISCL_NONEXCLUSIVE, false},
        {HOST_DISCL_BACKGROUND, false},
        {HOST_DISCL_BACKGROUND | HOST_DISCL_FOREGROUND | HOST_DISCL_NONEXCLUSIVE, false},
        {HOST_DISCL_BACKGROUND | HOST_DISCL_NONEXCLUSIVE | HOST_DISCL_EXCLUSIVE, false},
    };
    HostInput* input = host_input_create(host_module_instance(), HOST_INPUT_VERSION);
    HostInputDevice* keyboard = host_input_create_keyboard(input);
    for (const Case& c : cases) {
        EXPECT_EQ(host_input_set_cooperative_level(keyboard, window, c.flags), c.accepted) << std::hex << c.flags;
    }
    EXPECT_FALSE(host_input_set_cooperative_level(keyboard, nullptr, HOST_DISCL_BACKGROUND | HOST_DISCL_NONEXCLUSIVE));
    host_input_device_release(keyboard);
    host_input_release(input);
}

// ---- Display ------------------------------------------------------------------------------------------------

class HostDisplayTest : public HostTest {
  protected:
    HostDisplay* display = nullptr;
    HostSurface* primary = nullptr;
    void SetUp() override {
        HostTest::SetUp();
        open_display(64, 32, 16);
    }
    // A full-screen display in the given mode with its primary surface.
    void open_display(int32_t width, int32_t height, int32_t bits) {
        display = host_display_create();
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(host_display_set_cooperative_level(display, window, HOST_DDSCL_FULLSCREEN | HOST_DDSCL_EXCLUSIVE));
        ASSERT_TRUE(host_display_set_mode(display, width, height, bits));
        HostSurfaceDesc desc{};
        desc.size = sizeof desc;
        desc.flags = HOST_DDSD_CAPS;
        desc.caps = HOST_DDSCAPS_PRIMARYSURFACE;
        primary = host_surface_create(display, &desc);
        ASSERT_NE(primary, nullptr);
    }
    void TearDown() override {
        host_surface_release(primary);
        host_display_release(display);
    }
    HostSurface* plain(int32_t width, int32_t height) {
        HostSurfaceDesc desc{};
        desc.size = sizeof desc;
        desc.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
        desc.caps = HOST_DDSCAPS_OFFSCREENPLAIN;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        return host_surface_create(display, &desc);
    }
    // Writes value(x, y) into every pixel of a 16-bit surface of that size.
    void paint(HostSurface* surface, int32_t width, int32_t height, const std::function<uint16_t(int, int)>& value) {
        HostSurfaceDesc desc{};
        desc.size = sizeof desc;
        ASSERT_TRUE(host_surface_lock(surface, nullptr, &desc, 0));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                static_cast<uint16_t*>(desc.surface)[y * (desc.pitch / 2) + x] = value(x, y);
        host_surface_unlock(surface, nullptr);
    }
    uint16_t pixel(HostSurface* surface, int32_t x, int32_t y) {
        HostSurfaceDesc desc{};
        desc.size = sizeof desc;
        EXPECT_TRUE(host_surface_lock(surface, nullptr, &desc, 0));
        uint16_t v = static_cast<uint16_t*>(desc.surface)[y * (desc.pitch / 2) + x];
        host_surface_unlock(surface, nullptr);
        return v;
    }
};

// A windowed display's primary holds the window's part of the screen; blits onto it are placed in
// screen coordinates, keyed or not.
TEST_F(HostTest, WindowedPrimaryIsPlacedInScreenCoordinates) {
    HostWindow* away = host_create_window(0, "TEST", "away", HOST_WS_POPUP | HOST_WS_VISIBLE, 100, 50, 64, 32, nullptr,
                                          nullptr, host_module_instance(), nullptr);
    HostDisplay* display = host_display_create();
    ASSERT_TRUE(host_display_set_cooperative_level(display, away, HOST_DDSCL_NORMAL));
    HostSurfaceDesc desc{};
    desc.size = sizeof desc;
    desc.flags = HOST_DDSD_CAPS;
    desc.caps = HOST_DDSCAPS_PRIMARYSURFACE;
    HostSurface* primary = host_surface_create(display, &desc);
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
    desc.caps = HOST_DDSCAPS_OFFSCREENPLAIN;
    desc.width = 8;
    desc.height = 4;
    HostSurface* src = host_surface_create(display, &desc);
    ASSERT_TRUE(host_surface_set_color_key(src, HOST_DDCKEY_SRCBLT, 0, 0));
    host_surface_blit(src, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x1234);
    HostRect corner{0, 0, 1, 1};
    host_surface_blit(src, &corner, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0);
    for (uint32_t flags : {0u, static_cast<uint32_t>(HOST_DDBLT_KEYSRC)}) {
        ASSERT_TRUE(host_surface_blit(primary, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x7777));
        HostRect target{104, 52, 112, 56};
        ASSERT_TRUE(host_surface_blit(primary, &target, src, nullptr, flags, 0)) << flags;
        HostPicture picture = host_null_picture();
        ASSERT_EQ(picture.width, 64);
        EXPECT_EQ(picture.pixels[0], 0x7777) << flags;
        EXPECT_EQ(picture.pixels[2 * 64 + 4], flags != 0 ? 0x7777 : 0) << flags;
        EXPECT_EQ(picture.pixels[2 * 64 + 5], 0x1234) << flags;
        EXPECT_EQ(picture.pixels[5 * 64 + 11], 0x1234) << flags;
        EXPECT_EQ(picture.pixels[5 * 64 + 12], 0x7777) << flags;
        HostRect outside{96, 50, 104, 54};  // partly left of the window, and no clipper
        EXPECT_FALSE(host_surface_blit(primary, &outside, src, nullptr, flags, 0)) << flags;
    }
    host_surface_release(src);
    host_surface_release(primary);
    host_display_release(display);
}

TEST_F(HostDisplayTest, OneDisplayAtATimeAndModesNeedExclusiveLevel) {
    EXPECT_EQ(host_display_create(), nullptr);
    EXPECT_FALSE(host_display_set_cooperative_level(display, window, HOST_DDSCL_FULLSCREEN));
    EXPECT_FALSE(host_display_set_mode(display, 64, 32, 24));
    ASSERT_TRUE(host_display_set_cooperative_level(display, window, HOST_DDSCL_NORMAL));
    EXPECT_FALSE(host_display_set_mode(display, 64, 32, 16));
}

TEST_F(HostDisplayTest, CallRecordKeepsOperationsAndReleasesOfLiveObjectsInOrder) {
    const int before = host_null_call_record(nullptr, 0);
    HostSurface* surface = plain(4, 4);
    ASSERT_NE(surface, nullptr);
    host_surface_release(surface);
    host_palette_release(nullptr);  // nothing to release
    host_set_screen_saver_active(true);
    std::vector<HostCall> calls(static_cast<size_t>(host_null_call_record(nullptr, 0)));
    host_null_call_record(calls.data(), static_cast<int>(calls.size()));
    ASSERT_EQ(calls.size(), static_cast<size_t>(before) + 3);
    EXPECT_EQ(calls[0].op, HOST_OP_REGISTER_CLASS);  // the record starts at the fixture's reset
    const HostCall* made = &calls[static_cast<size_t>(before)];
    EXPECT_EQ(made[0].op, HOST_OP_SURFACE_CREATE);
    EXPECT_EQ(made[0].object, nullptr);
    EXPECT_EQ(made[1].op, HOST_CALL_RELEASE);
    EXPECT_EQ(made[1].object, surface);
    EXPECT_EQ(made[2].op, HOST_OP_SCREEN_SAVER);
}

TEST_F(HostDisplayTest, LockGivesThePitchOfPaddedRows) {
    HostSurface* surface = plain(10, 3);
    HostSurfaceDesc desc{};
    EXPECT_FALSE(host_surface_lock(surface, nullptr, &desc, 0));  // the size field must be set
    desc.size = sizeof desc;
    ASSERT_TRUE(host_surface_lock(surface, nullptr, &desc, 0));
    EXPECT_GT(desc.pitch, 20);
    EXPECT_EQ(desc.pitch % 2, 0);
    EXPECT_EQ(desc.width, 10u);
    EXPECT_EQ(desc.pixel_format.rgb_bit_count, 16u);
    EXPECT_FALSE(host_surface_lock(surface, nullptr, &desc, 0));
    EXPECT_FALSE(host_surface_blit(surface, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 1));  // locked
    EXPECT_TRUE(host_surface_unlock(surface, nullptr));
    EXPECT_FALSE(host_surface_unlock(surface, nullptr));
    host_surface_release(surface);
}

TEST_F(HostDisplayTest, BlitsOutsideNeedAClipper) {
    HostSurface* dst = plain(16, 16);
    HostSurface* src = plain(4, 4);
    host_surface_blit(src, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x7777);
    HostRect outside{14, 14, 18, 18};
    EXPECT_FALSE(host_surface_blit(dst, &outside, src, nullptr, 0, 0));
    HostRect stretched{0, 0, 8, 8};
    EXPECT_FALSE(host_surface_blit(dst, &stretched, src, nullptr, 0, 0));

    // Two clip rectangles: the left column band and the bottom-right corner.
    HostClipper* clipper = host_clipper_create(display, 0);
    struct {
        HostRegionHeader header;
        HostRect rects[2];
    } region = {{32, HOST_RDH_RECTANGLES, 2, 32, {0, 0, 16, 16}}, {{0, 0, 2, 16}, {15, 15, 16, 16}}};
    ASSERT_TRUE(host_clipper_set_clip_list(clipper, &region.header, 0));
    ASSERT_TRUE(host_surface_set_clipper(dst, clipper));
    EXPECT_EQ(host_clipper_release(clipper), 1u);  // the surface keeps its own reference
    HostRect corner{-2, 13, 2, 17};
    EXPECT_TRUE(host_surface_blit(dst, &outside, src, nullptr, 0, 0));
    EXPECT_TRUE(host_surface_blit(dst, &corner, src, nullptr, 0, 0));
    EXPECT_EQ(pixel(dst, 15, 15), 0x7777);
    EXPECT_EQ(pixel(dst, 14, 14), 0);
    EXPECT_EQ(pixel(dst, 1, 15), 0x7777);
    EXPECT_EQ(pixel(dst, 2, 15), 0);
    EXPECT_TRUE(host_surface_blit(dst, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x1111));
    EXPECT_EQ(pixel(dst, 5, 5), 0);  // fills are clipped too
    EXPECT_EQ(pixel(dst, 0, 5), 0x1111);
    HostRect far_away{100, 100, 104, 104};
    EXPECT_TRUE(host_surface_blit(dst, &far_away, src, nullptr, 0, 0));  // clipped away entirely
    host_surface_release(src);
    host_surface_release(dst);
}

// Keyed blits row by row: the bounds of the key range are keyed out, the neighbours shown, and a range
// that is empty or reaches past 16 bits keeps the plain rule.
TEST_F(HostDisplayTest, KeyedBlitDropsExactlyTheKeyRange) {
    const uint16_t row[10] = {0x0000, 0x00FE, 0x00FF, 0x0100, 0x0180, 0x01FF, 0x0200, 0x0201, 0xFFFF, 0x7777};
    struct Case {
        uint32_t low, high;
    } cases[] = {{0x00FF, 0x00FF}, {0x00FF, 0x0200},  {0x0000, 0x0000},  {0xFFFF, 0xFFFF},
                 {0x0200, 0x00FF}, {0x0100, 0x1FFFF}, {0x10000, 0x20000}};
    for (const Case& c : cases) {
        HostSurface* src = plain(10, 2);
        HostSurface* dst = plain(16, 2);
        paint(src, 10, 2, [&](int x, int) { return row[x]; });
        ASSERT_TRUE(host_surface_set_color_key(src, HOST_DDCKEY_SRCBLT, c.low, c.high));
        ASSERT_TRUE(host_surface_blit(dst, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x1234));
        HostRect target{3, 0, 13, 2};
        ASSERT_TRUE(host_surface_blit(dst, &target, src, nullptr, HOST_DDBLT_KEYSRC, 0));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 16; ++x) {
                uint16_t want = 0x1234;
                if (x >= 3 && x < 13 && (row[x - 3] < c.low || row[x - 3] > c.high)) want = row[x - 3];
                EXPECT_EQ(pixel(dst, x, y), want) << std::hex << c.low << "-" << c.high << " x " << x;
            }

        host_surface_release(src);
        host_surface_release(dst);
    }
}

// Keyed blits of a glyph-like source, clipped at each edge of the destination: only the pixels outside the
// key show, also after the source was written again or got another key.
TEST_F(HostDisplayTest, KeyedBlitsFollowTheSourceThroughRewritesAndKeyChanges) {
    HostSurface* src = plain(20, 7);
    HostSurface* dst = plain(24, 9);
    HostClipper* clipper = host_clipper_create(display, 0);
    struct {
        HostRegionHeader header;
        HostRect rects[1];
    } region = {{32, HOST_RDH_RECTANGLES, 1, 16, {0, 0, 22, 9}}, {{0, 0, 22, 9}}};  // two columns short
    ASSERT_TRUE(host_clipper_set_clip_list(clipper, &region.header, 0));
    ASSERT_TRUE(host_surface_set_clipper(dst, clipper));
    host_clipper_release(clipper);
    ASSERT_TRUE(host_surface_set_color_key(src, HOST_DDCKEY_SRCBLT, 0, 0));
    // Rows: empty, ink in the middle, ink at both ends, all ink, one pixel, one pixel further right, two.
    uint16_t glyph[7][20] = {};
    for (int x = 3; x < 6; ++x) glyph[1][x] = 0x0A0A;
    glyph[2][0] = 0x0B0B;
    glyph[2][19] = 0x0C0C;
    for (int x = 0; x < 20; ++x) glyph[3][x] = static_cast<uint16_t>(0x0100 + x);
    glyph[4][6] = 0x0D0D;
    glyph[5][13] = 0x0F0F;
    glyph[6][6] = glyph[6][10] = 0x0909;
    auto write_source = [&] { paint(src, 20, 7, [&](int x, int y) { return glyph[y][x]; }); };
    // Clipped to widths of 20 down to 3, so that rows go in whole blocks, with a block past their ink, with
    // an overlapping last block, and one pixel at a time; ink just past the clip must stay out.
    auto check = [&](const char* step, uint16_t low, uint16_t high) {
        const struct {
            int32_t x, y;
        } places[] = {{2, 1}, {-4, 0}, {-11, 2}, {10, -2}, {15, 5}, {0, -5}, {-15, 3}, {19, 0}, {13, 1}};
        for (const auto& at : places) {
            ASSERT_TRUE(host_surface_blit(dst, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x7777));
            HostRect target{at.x, at.y, at.x + 20, at.y + 7};
            ASSERT_TRUE(host_surface_blit(dst, &target, src, nullptr, HOST_DDBLT_KEYSRC, 0));
            int wrong = 0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 24; ++x) {
                    const int gx = x - at.x, gy = y - at.y;
                    uint16_t want = x < 22 ? 0x7777 : 0;  // the fill keeps to the clip too
                    if (x < 22 && gx >= 0 && gx < 20 && gy >= 0 && gy < 7 &&
                        (glyph[gy][gx] < low || glyph[gy][gx] > high)) {
                        want = glyph[gy][gx];
                    }
                    wrong += pixel(dst, x, y) != want ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0) << step << " at " << at.x << "," << at.y;
        }
    };
    write_source();
    check("first", 0, 0);
    check("again", 0, 0);
    glyph[0][2] = 0x0E0E;
    glyph[3][4] = 0;
    glyph[4][6] = 0;
    write_source();
    check("rewritten", 0, 0);
    ASSERT_TRUE(host_surface_set_color_key(src, HOST_DDCKEY_SRCBLT, 0x0104, 0x0104));
    check("new key", 0x0104, 0x0104);  // a key of 0x0104 shows the zeros
    ASSERT_TRUE(host_surface_set_color_key(src, HOST_DDCKEY_SRCBLT, 0x0102, 0x010D));
    check("key range", 0x0102, 0x010D);
    host_surface_release(src);
    host_surface_release(dst);
}

// A whole-surface copy onto a surface of the same shape is made only when one of the two is next written:
// whatever is done to either afterwards, each shows what a copy made at once would have left.
TEST_F(HostDisplayTest, WholeCopiesHoldTheirPictureWhateverIsWrittenAfter) {
    auto pattern = [](int x, int y) { return static_cast<uint16_t>(x * 3 + y * 101 + 7); };
    auto blank = [](int, int) { return uint16_t{0x1111}; };
    auto fill = [](HostSurface* s, const HostRect* rect, uint16_t color) {
        ASSERT_TRUE(host_surface_blit(s, rect, nullptr, nullptr, HOST_DDBLT_COLORFILL, color));
    };
    auto copy = [](HostSurface* to, HostSurface* from) {
        ASSERT_TRUE(host_surface_blit(to, nullptr, from, nullptr, 0, 0));
    };
    const HostRect corner{0, 0, 8, 8};
    auto in_corner = [](int x, int y) { return x < 8 && y < 8; };
    using Picture = std::function<uint16_t(int, int)>;
    struct Case {
        const char* name;
        // After a is copied onto b; c is a third surface of the same shape, filled blank.
        std::function<void(HostSurface*& a, HostSurface*& b, HostSurface* c)> act;
        Picture want_a, want_b, want_c;  // want_a and want_b are not looked at for a released surface
    } cases[] = {
        {"nothing after", [](HostSurface*&, HostSurface*&, HostSurface*) {}, pattern, pattern, blank},
        {"source filled whole", [&](HostSurface*& a, HostSurface*&, HostSurface*) { fill(a, nullptr, 0x2222); },
         [](int, int) { return uint16_t{0x2222}; }, pattern, blank},
        {"source filled in part", [&](HostSurface*& a, HostSurface*&, HostSurface*) { fill(a, &corner, 0x2222); },
         [&](int x, int y) { return in_corner(x, y) ? uint16_t{0x2222} : pattern(x, y); }, pattern, blank},
        {"copy filled in part", [&](HostSurface*&, HostSurface*& b, HostSurface*) { fill(b, &corner, 0x2222); },
         pattern, [&](int x, int y) { return in_corner(x, y) ? uint16_t{0x2222} : pattern(x, y); }, blank},
        {"source locked and written",
         [](HostSurface*& a, HostSurface*&, HostSurface*) {
             HostSurfaceDesc desc{};
             desc.size = sizeof desc;
             ASSERT_TRUE(host_surface_lock(a, nullptr, &desc, 0));
             static_cast<uint16_t*>(desc.surface)[desc.pitch / 2 + 1] = 0x3333;
             host_surface_unlock(a, nullptr);
         },
         [&](int x, int y) { return x == 1 && y == 1 ? uint16_t{0x3333} : pattern(x, y); }, pattern, blank},
        {"source released",
         [](HostSurface*& a, HostSurface*&, HostSurface*) {
             host_surface_release(a);
             a = nullptr;
         },
         pattern, pattern, blank},
        {"copy released, source filled",
         [&](HostSurface*& a, HostSurface*& b, HostSurface*) {
             host_surface_release(b);
             b = nullptr;
             fill(a, nullptr, 0x2222);
         },
         [](int, int) { return uint16_t{0x2222}; }, pattern, blank},
        {"copied back, then the copy filled",
         [&](HostSurface*& a, HostSurface*& b, HostSurface*) {
             copy(a, b);
             fill(b, nullptr, 0x2222);
         },
         pattern, [](int, int) { return uint16_t{0x2222}; }, blank},
        {"source copied again elsewhere, then filled",
         [&](HostSurface*& a, HostSurface*&, HostSurface* c) {
             copy(c, a);
             fill(a, nullptr, 0x2222);
         },
         [](int, int) { return uint16_t{0x2222}; }, pattern, pattern},
        {"copy copied onward, then the source filled",
         [&](HostSurface*& a, HostSurface*& b, HostSurface* c) {
             copy(c, b);
             fill(a, nullptr, 0x2222);
         },
         [](int, int) { return uint16_t{0x2222}; }, pattern, pattern},
        {"source drawn onto the copy with a key, shifted",
         [](HostSurface*& a, HostSurface*& b, HostSurface*) {
             ASSERT_TRUE(host_surface_set_color_key(a, HOST_DDCKEY_SRCBLT, 7, 7));  // pattern(0, 0)
             HostRect to{1, 0, 64, 32}, from{0, 0, 63, 32};
             ASSERT_TRUE(host_surface_blit(b, &to, a, &from, HOST_DDBLT_KEYSRC, 0));
         },
         pattern, [&](int x, int y) { return x == 0 || (x == 1 && y == 0) ? pattern(x, y) : pattern(x - 1, y); },
         blank},
    };
    for (const Case& c : cases) {
        HostSurface* a = plain(64, 32);
        HostSurface* b = plain(64, 32);
        HostSurface* third = plain(64, 32);
        paint(a, 64, 32, pattern);
        fill(b, nullptr, 0x1111);
        fill(third, nullptr, 0x1111);
        copy(b, a);
        c.act(a, b, third);
        struct {
            HostSurface* surface;
            const Picture& want;
            const char* which;
        } checks[] = {{a, c.want_a, "a"}, {b, c.want_b, "b"}, {third, c.want_c, "c"}};
        for (const auto& check : checks) {
            if (check.surface == nullptr) continue;
            HostSurfaceDesc desc{};
            desc.size = sizeof desc;
            ASSERT_TRUE(host_surface_lock(check.surface, nullptr, &desc, 0));
            const uint16_t* pixels = static_cast<const uint16_t*>(desc.surface);
            int wrong = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 64; ++x) wrong += pixels[y * (desc.pitch / 2) + x] != check.want(x, y) ? 1 : 0;
            host_surface_unlock(check.surface, nullptr);
            EXPECT_EQ(wrong, 0) << c.name << ": surface " << check.which;
        }
        host_surface_release(a);
        host_surface_release(b);
        host_surface_release(third);
    }
}

// The presented picture is the one the null backend keeps, whatever happens to the surfaces after it
// until the next present.
TEST_F(HostDisplayTest, PresentedPictureStaysUntilTheNextPresent) {
    struct Case {
        const char* name;
        int act;
    } cases[] = {{"source filled", 0},
                 {"primary locked and written", 1},
                 {"primary released", 2},
                 {"display released", 3},
                 {"source locked to be replaced, and written", 4}};
    for (const Case& c : cases) {
        HostSurface* src = plain(64, 32);
        ASSERT_TRUE(host_surface_blit(src, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x4321));
        const int shown = host_null_picture().shown + 1;
        ASSERT_TRUE(host_surface_blit(primary, nullptr, src, nullptr, 0, 0));
        HostSurfaceDesc desc{};
        desc.size = sizeof desc;
        switch (c.act) {
        case 0: ASSERT_TRUE(host_surface_blit(src, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x0F0F)); break;
        case 1:
            ASSERT_TRUE(host_surface_lock(primary, nullptr, &desc, 0));
            static_cast<uint16_t*>(desc.surface)[5] = 0x0F0F;
            break;
        case 2:
            host_surface_release(primary);
            primary = nullptr;
            break;
        case 3:
            host_display_release(display);
            display = nullptr;
            ASSERT_TRUE(host_surface_blit(primary, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x0F0F));
            break;
        default:
            ASSERT_TRUE(host_surface_lock(src, nullptr, &desc, HOST_DDLOCK_OVERWRITE));
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 64; ++x) static_cast<uint16_t*>(desc.surface)[y * (desc.pitch / 2) + x] = 0x0F0F;
            host_surface_unlock(src, nullptr);
            break;
        }
        const HostPicture picture = host_null_picture();
        EXPECT_EQ(picture.shown, shown) << c.name;
        ASSERT_EQ(picture.width, 64) << c.name;
        int wrong = 0;
        for (int i = 0; i < 64 * 32; ++i) wrong += picture.pixels[i] != 0x4321 ? 1 : 0;
        EXPECT_EQ(wrong, 0) << c.name;
        if (c.act == 1) host_surface_unlock(primary, nullptr);
        host_surface_release(src);
        host_surface_release(primary);
        host_display_release(display);
        ASSERT_NO_FATAL_FAILURE(open_display(64, 32, 16));
    }
}

TEST_F(HostDisplayTest, WindowClipperKeepsBlitsInTheWindow) {
    HostClipper* clipper = host_clipper_create(display, 0);
    ASSERT_TRUE(host_clipper_set_window(clipper, 0, window));
    ASSERT_TRUE(host_surface_set_clipper(primary, clipper));
    host_clipper_release(clipper);
    HostSurface* src = plain(64, 32);
    host_surface_blit(src, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x2222);
    HostRect shifted{10, 10, 74, 42};
    EXPECT_TRUE(host_surface_blit(primary, &shifted, src, nullptr, 0, 0));
    HostPicture picture = host_null_picture();
    ASSERT_EQ(picture.width, 64);
    EXPECT_EQ(picture.pixels[31 * 64 + 63], 0x2222);
    EXPECT_EQ(picture.pixels[9 * 64 + 9], 0);
    host_surface_release(src);
}

TEST_F(HostDisplayTest, FlipShowsTheBackBuffer) {
    host_surface_release(primary);
    HostSurfaceDesc desc{};
    desc.size = sizeof desc;
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_BACKBUFFERCOUNT;
    desc.caps = HOST_DDSCAPS_PRIMARYSURFACE | HOST_DDSCAPS_FLIP | HOST_DDSCAPS_COMPLEX;
    desc.back_buffer_count = 1;
    primary = host_surface_create(display, &desc);
    ASSERT_NE(primary, nullptr);
    HostSurface* back = host_surface_attached(primary, HOST_DDSCAPS_BACKBUFFER);
    ASSERT_NE(back, nullptr);
    host_surface_blit(back, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 0x3333);
    ASSERT_TRUE(host_surface_flip(primary, nullptr, HOST_DDFLIP_WAIT));
    EXPECT_EQ(host_null_picture().pixels[0], 0x3333);
    EXPECT_EQ(pixel(back, 0, 0), 0);  // the old front is now behind
    host_surface_release(back);
}

TEST_F(HostDisplayTest, PixelFormatReportsTheSwitchedBitCount) {
    HostPixelFormat format{};
    format.size = sizeof format;
    ASSERT_TRUE(host_surface_pixel_format(primary, &format));
    EXPECT_EQ(format.rgb_bit_count, 16u);
    EXPECT_EQ(format.green_mask, 0x7E0u);
    host_null_set_pixel_bits(15);
    ASSERT_TRUE(host_surface_pixel_format(primary, &format));
    EXPECT_EQ(format.rgb_bit_count, 15u);
    EXPECT_EQ(format.red_mask, 0x7C00u);
}

TEST_F(HostDisplayTest, EightBitPictureIsShownThroughItsPalette) {
    host_surface_release(primary);
    host_display_release(display);
    ASSERT_NO_FATAL_FAILURE(open_display(4, 4, 8));
    HostPaletteEntry entries[256] = {};
    entries[5] = HostPaletteEntry{255, 0, 255, 0};
    EXPECT_EQ(host_palette_create(display, 0, entries), nullptr);  // 8-bit capability required
    HostPalette* palette = host_palette_create(display, HOST_DDPCAPS_8BIT, entries);
    ASSERT_TRUE(host_surface_set_palette(primary, palette));
    host_palette_release(palette);
    host_surface_blit(primary, nullptr, nullptr, nullptr, HOST_DDBLT_COLORFILL, 5);
    EXPECT_EQ(host_null_picture().pixels[15], 0xF81F);

    // New colours show at once, without another blit; entries beyond the 256 are refused.
    int shown = host_null_picture().shown;
    HostPaletteEntry green{0, 255, 0, 0};
    ASSERT_TRUE(host_palette_set_entries(palette, 5, 1, &green));
    EXPECT_EQ(host_null_picture().shown, shown + 1);
    EXPECT_EQ(host_null_picture().pixels[15], 0x07E0);
    HostPaletteEntry back[2];
    ASSERT_TRUE(host_palette_get_entries(palette, 4, 2, back));
    EXPECT_EQ(back[0].green, 0);
    EXPECT_EQ(back[1].green, 255);
    EXPECT_FALSE(host_palette_set_entries(palette, 255, 2, entries));
    EXPECT_FALSE(host_palette_get_entries(palette, 257, 0, back));
    EXPECT_TRUE(host_palette_get_entries(palette, 0, 256, entries));
}
