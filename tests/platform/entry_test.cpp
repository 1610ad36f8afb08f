// The entry point and the message loop, driven by a stand-in intro.
#include "platform_fixture.h"

using EntryTest = PlatformTest;

namespace {

int run() { return win_main(host_module_instance(), nullptr, "", 1); }

// The stand-in for the intro's Escape test at the end of a frame.
void escape_check() {
    if ((host_async_key_state(HOST_VK_ESCAPE) & 0x8000) != 0) host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
}

}  // namespace

TEST_F(EntryTest, FailedRegistrationOrWindowEndsBeforeTheIntro) {
    host_null_fail(HOST_OP_REGISTER_CLASS, 1, 1);
    EXPECT_EQ(run(), 0);
    host_null_fail(HOST_OP_CREATE_WINDOW, 1, 1);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(demo_script.init_calls, 0);
    EXPECT_EQ(demo_script.frame_calls, 0);
}

TEST_F(EntryTest, WindowIsThePopUpOfTheScreen) {
    demo_script.on_frame = [](int) {
        EXPECT_STREQ(host_window_title(main_hwnd), "Quorla'06 invitro");
        HostRect rect;
        EXPECT_TRUE(host_window_rect(main_hwnd, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 640);
        EXPECT_EQ(rect.bottom, 480);
        EXPECT_EQ(main_hinstance, host_module_instance());
        host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(demo_script.init_calls, 1);
}

TEST_F(EntryTest, EmptyQueueRunsFrameAfterFrame) {
    demo_script.init_result = 0;  // a failed start-up does not stop the loop
    demo_script.on_frame = [](int frame) {
        if (frame == 50) host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
    };
    EXPECT_EQ(run(), 0);
    // Frame 50 posts the destroy message, 51 follows its dispatch, the quit pass runs no frame.
    EXPECT_EQ(demo_script.frame_calls, 51);
    EXPECT_EQ(demo_script.shutdown_calls, 1);
}

TEST_F(EntryTest, OneMessagePerPass) {
    demo_script.on_frame = [](int frame) {
        if (frame == 2) {
            for (int i = 0; i < 3; i++) host_post_message(main_hwnd, 0x0400, 0, 0);
            host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
        }
    };
    EXPECT_EQ(run(), 0);
    // Frames 3 to 5 follow the three messages, 6 the destroy message, and the quit pass has none.
    EXPECT_EQ(demo_script.frame_calls, 6);
}

TEST_F(EntryTest, PaintIsAnsweredWithoutDrawing) {
    demo_script.on_frame = [](int frame) {
        HostMessage message;
        if (frame == 1) {
            // The first pass took the window's paint request and validated it.
            EXPECT_FALSE(host_peek_message(&message, false));
            host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
        }
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(host_null_picture().shown, 0);
}

TEST_F(EntryTest, EscapeEndsTheProgramThroughDestroyAndQuit) {
    demo_script.on_frame = [](int frame) {
        if (frame == 5) host_null_key(HOST_DIK_ESCAPE, true);  // and held from then on
        escape_check();
    };
    EXPECT_EQ(run(), 0);
    // Frame 5 sees Escape and posts the destroy message behind the key message. Passes 6 to 9 take the
    // key message, the destroy message (which posts the quit message), the character message and the
    // destroy message of frame 6, one each; pass 10 removes the quit message and runs no frame.
    EXPECT_EQ(demo_script.frame_calls, 9);
    EXPECT_EQ(demo_script.shutdown_calls, 1);
    EXPECT_EQ(demo_script.frames_after_shutdown, 0);
}

TEST_F(EntryTest, ExitCodeIsTheQuitMessagesParameter) {
    demo_script.on_frame = [](int frame) {
        if (frame == 3) host_post_quit_message(7);
    };
    EXPECT_EQ(run(), 7);
    EXPECT_EQ(demo_script.frame_calls, 3);
    EXPECT_EQ(demo_script.shutdown_calls, 1);
}

TEST_F(EntryTest, CloseRequestEndsTheProgramTheSameWay) {
    demo_script.on_frame = [](int frame) {
        if (frame == 3) host_null_close_request();
    };
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(demo_script.frame_calls, 4);
    EXPECT_EQ(demo_script.shutdown_calls, 1);
    EXPECT_FALSE(host_window_alive(main_hwnd));
}
