// The real program on a private X server: its picture, and its ending by Escape and by a close request.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "session.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int MAX_FRAMES = 240;  // 6 s at 40 frames per second: past the last screenshot
// A loaded machine or a sanitizer build starts the program late: the start-up builds the scene and
// renders two seconds of music before the first frame. Waits poll until these deadlines.
constexpr int SHOW_WAIT_MS = 90000;
constexpr char TITLE[] = "Quorla'06 invitro";

class EndToEndTest : public ::testing::Test {
  protected:
    X11Session session;
    void SetUp() override { start(WIDTH, HEIGHT); }
    void start(int width, int height) {
        std::string error;
        ASSERT_TRUE(session_start_server(&session, width, height, &error)) << error;
        ASSERT_TRUE(session_start_program(&session, &error)) << error;
    }
    void TearDown() override { session_stop(&session); }

    // The first frame (from 1 to the most that fit in the time since the start) whose sky the picture
    // shows at every sample point, or 0. The scene fills the middle and the bottom; in the first shot the
    // top corners show the sky.
    int sky_frame(const XwdImage& image) {
        const int points[][2] = {{0, 0}, {4, 2}, {WIDTH - 1, 0}, {WIDTH - 5, 2}};
        for (int frame = 1; frame <= MAX_FRAMES; frame++) {
            int r, g, b;
            sky_fields(frame, &r, &g, &b);
            bool all = true;
            for (const auto& p : points) {
                uint32_t rgb = xwd_pixel(image, p[0], p[1]);
                all = all && static_cast<int>(rgb >> 19) == r && static_cast<int>((rgb >> 10) & 63) == g &&
                      static_cast<int>((rgb >> 3) & 31) == b;
            }
            if (all) return frame;
        }
        return 0;
    }

    // Screenshots, once the window is up, until one shows the sky of a frame (in *frame, 0 when none
    // did in time).
    void wait_for_the_sky(XwdImage* image, int* frame) {
        std::string error;
        ASSERT_TRUE(session_wait_window(&session, TITLE, SHOW_WAIT_MS, &error)) << error;
        int status = 0;
        *frame = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
        for (;;) {
            ASSERT_TRUE(session_screenshot(session, image, &error)) << error;
            ASSERT_EQ(image->width, WIDTH);
            ASSERT_EQ(image->height, HEIGHT);
            *frame = sky_frame(*image);
            if (*frame != 0 || std::chrono::steady_clock::now() > deadline) return;
            ASSERT_FALSE(session_wait_program(&session, 200, &status)) << "ended with status " << status;
        }
    }

    // The program ends with 0, within the bound of this build, after what `request` names.
    void expect_end(const char* request) {
        int status = 0;
        const long ms = session_time_to_end(&session, 10 * SESSION_END_BOUND_MS, &status);
        ASSERT_GE(ms, 0) << "still running " << 10 * SESSION_END_BOUND_MS << " ms after " << request;
        std::printf("ended %ld ms after %s\n", ms, request);
        EXPECT_LE(ms, SESSION_END_BOUND_MS) << "after " << request;
        EXPECT_EQ(status, 0);
    }
};

}  // namespace

TEST_F(EndToEndTest, ShowsTheSkyAndEndsOnEscape) {
    XwdImage image;
    int frame = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_the_sky(&image, &frame));
    EXPECT_NE(xwd_pixel(image, 0, 0), 0u) << "the picture is black";
    EXPECT_GT(frame, 0) << "top left pixel " << std::hex << xwd_pixel(image, 0, 0);

    ASSERT_EQ(session_run(session, {"xdotool", "key", "Escape"}), 0);
    expect_end("Escape");
}

// The keyboard is watched whatever window has the focus: Escape ends the show behind another window.
TEST_F(EndToEndTest, EndsOnEscapeWhileAnotherWindowIsInFront) {
    XwdImage image;
    int frame = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_the_sky(&image, &frame));
    ASSERT_GT(frame, 0) << "the show did not start";
    OtherWindow other;
    std::string error;
    ASSERT_TRUE(session_open_window_in_front(session, &other, &error)) << error;
    ASSERT_TRUE(session_screenshot(session, &image, &error)) << error;
    for (const auto& p : {std::pair{0, 0}, std::pair{WIDTH / 2, HEIGHT / 2}, std::pair{WIDTH - 1, HEIGHT - 1}}) {
        ASSERT_EQ(xwd_pixel(image, p.first, p.second), 0xFFFFFFu)
            << "the show is in front at " << p.first << "," << p.second;
    }
    ASSERT_EQ(session_run(session, {"xdotool", "key", "Escape"}), 0);
    expect_end("Escape");
    session_close_window(&other);
}

TEST_F(EndToEndTest, EndsOnTheWindowsCloseRequest) {
    // Once the show runs, so that the time to the end is not the start-up's.
    XwdImage image;
    int frame = 0;
    ASSERT_NO_FATAL_FAILURE(wait_for_the_sky(&image, &frame));
    ASSERT_GT(frame, 0) << "the show did not start";
    std::string error;
    ASSERT_TRUE(session_send_delete_window(session, TITLE, &error)) << error;
    expect_end("the close request");
}

// On a wide screen the picture fills the height and keeps its aspect: black bars left and right.
class WideScreenTest : public EndToEndTest {
  protected:
    void SetUp() override { start(1280, 720); }
};

TEST_F(WideScreenTest, ScalesThePictureWithItsAspectKept) {
    int status = 0;
    std::string error;
    ASSERT_TRUE(session_wait_window(&session, TITLE, SHOW_WAIT_MS, &error)) << error;
    XwdImage image;
    ASSERT_TRUE(session_screenshot(session, &image, &error)) << error;
    ASSERT_EQ(image.width, 1280);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
    while (xwd_pixel(image, 640, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_FALSE(session_wait_program(&session, 200, &status)) << "ended early with status " << status;
        ASSERT_TRUE(session_screenshot(session, &image, &error)) << error;
    }
    // The top rows show the sky, edge to edge; lower down the scene may be black at the edges.
    for (int y : {0, 3}) {
        EXPECT_EQ(xwd_pixel(image, 159, y), 0u) << y;
        EXPECT_NE(xwd_pixel(image, 160, y), 0u) << y;
        EXPECT_NE(xwd_pixel(image, 1119, y), 0u) << y;
        EXPECT_EQ(xwd_pixel(image, 1120, y), 0u) << y;
    }
}
