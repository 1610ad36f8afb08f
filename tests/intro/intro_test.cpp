// The show on the device-less backend.
#include <gtest/gtest.h>

#include <cmath>

#include "host/host.h"
#include "intro/intro.h"
#include "platform/platform.h"

namespace {

void backend_fresh() {
    host_select_null();
    host_null_reset();
    host_null_set_clock(5000);
}

// The window that the entry point opens before it starts the show.
void window_open() {
    HostWindowClass window_class{};
    window_class.proc = window_proc;
    window_class.instance = host_module_instance();
    window_class.name = "DEMOCLASS";
    ASSERT_TRUE(host_register_class(&window_class));
    main_hinstance = host_module_instance();
    main_hwnd = host_create_window(0, "DEMOCLASS", "Quorla'06 invitro", HOST_WS_POPUP | HOST_WS_VISIBLE, 0, 0, 640,
                                   480, nullptr, nullptr, main_hinstance, nullptr);
    ASSERT_NE(main_hwnd, nullptr);
}

TEST(Show, FirstFramePaintsTheWholeSkyInItsMorningColour) {
    backend_fresh();
    window_open();
    demo_init(0);
    demo_frame(0);
    const float s = std::sin(0.01f);
    const uint32_t sky = rgb_to_pixel(static_cast<int>(70 + 70 * s), static_cast<int>(91 + 90 * s),
                                      static_cast<int>(118 + 117 * s));
    const HostPicture picture = host_null_picture();
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_EQ(picture.pixels[0], sky);
    EXPECT_EQ(picture.pixels[640 * 480 - 1], sky);
}

TEST(ShowStartup, DisplayThatCannotOpenEndsTheProgramWithAReason) {
    backend_fresh();
    window_open();
    host_null_fail(HOST_OP_DISPLAY_CREATE, 1, -1);
    EXPECT_EXIT(demo_init(0), ::testing::ExitedWithCode(1), "quorla06: cannot open the display: .+");
}

TEST(ShowStartup, EscapeHeldForSeveralFramesShutsDownOnce) {
    backend_fresh();
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_EQ(win_main(host_module_instance(), nullptr, "", 0), 0);
    // One switch off at start-up, one back on at the shutdown.
    EXPECT_EQ(host_null_calls(HOST_OP_SCREEN_SAVER), 2);
    EXPECT_TRUE(host_null_screen_saver_active());
    EXPECT_GE(host_null_picture().shown, 2);
}

}  // namespace
