// Display set-up and its failures, the back-surface lock, present, fills and clip lists.
#include <unistd.h>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "platform_fixture.h"

class DisplayTest : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
    }
    uint16_t back_pixel(int32_t x, int32_t y) {
        uint16_t* pixels = back_buffer_lock();
        uint16_t v = pixels[y * (video_pitch / 2) + x];
        back_buffer_unlock();
        return v;
    }
};

TEST_F(DisplayTest, FullScreenSetUp) {
    LogCapture log;
    log.start();
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    EXPECT_EQ(log.stop(), "\npixel format = 16\npixel format = 5.6.5");
    EXPECT_EQ(rgb_to_pixel, &pack_565);
    EXPECT_EQ(pixel_format_bits, 16u);
    EXPECT_EQ(display_width, 640);
    EXPECT_EQ(display_height, 480);
    EXPECT_EQ(display_bits, 16);
    EXPECT_EQ(clip_left, 0);
    EXPECT_EQ(clip_top, 0);
    EXPECT_EQ(clip_right, 639);
    EXPECT_EQ(clip_bottom, 479);
    EXPECT_NE(back_clipper, nullptr);
    EXPECT_EQ(window_clipper, nullptr);
    EXPECT_EQ(ddraw_palette, nullptr);
    EXPECT_EQ(video_buffer, nullptr);
    EXPECT_STREQ(display_error, "");
    EXPECT_EQ(host_null_display_cooperative_level(), HOST_DDSCL_FULLSCREEN | HOST_DDSCL_ALLOWREBOOT |
                                                         HOST_DDSCL_EXCLUSIVE | HOST_DDSCL_ALLOWMODEX |
                                                         HOST_DDSCL_MULTITHREADED);
}

TEST_F(DisplayTest, FifteenBitDisplayChoosesThe555Packer) {
    host_null_set_pixel_bits(15);
    LogCapture log;
    log.start();
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    EXPECT_EQ(log.stop(), "\npixel format = 15\npixel format = 5.5.5");
    EXPECT_EQ(rgb_to_pixel, &pack_555);
    EXPECT_EQ(rgb_to_pixel(255, 255, 255), 0x7FFFu);
}

TEST_F(DisplayTest, FailedPixelFormatProbeChoosesThe565Packer) {
    host_null_fail(HOST_OP_SURFACE_PIXEL_FORMAT, 1, 1);
    LogCapture log;
    log.start();
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    EXPECT_EQ(log.stop(), "\npixel format = 0\npixel format = 5.6.5");
    EXPECT_EQ(rgb_to_pixel, &pack_565);
}

// Every step of the set-up that fails ends it with 0; the release afterwards is safe.
TEST_F(DisplayTest, EachFailingStepEndsTheSetUp) {
    struct Case {
        const char* name;
        int op, nth;
        int32_t bpp, windowed_mode, flipping;
    } cases[] = {
        {"display object", HOST_OP_DISPLAY_CREATE, 1, 16, 0, 0},
        {"cooperative level", HOST_OP_DISPLAY_COOPERATIVE, 1, 16, 0, 0},
        {"windowed cooperative level", HOST_OP_DISPLAY_COOPERATIVE, 1, 16, 1, 0},
        {"display mode", HOST_OP_DISPLAY_MODE, 1, 16, 0, 0},
        {"primary surface", HOST_OP_SURFACE_CREATE, 1, 16, 0, 0},
        {"off-screen back surface", HOST_OP_SURFACE_CREATE, 2, 16, 0, 0},
        {"attached back buffer", HOST_OP_SURFACE_ATTACHED, 1, 16, 0, 1},
        {"palette", HOST_OP_PALETTE_CREATE, 1, 8, 0, 0},
        {"palette attach", HOST_OP_SURFACE_PALETTE, 1, 8, 0, 0},
        {"window clipper", HOST_OP_CLIPPER_CREATE, 2, 16, 1, 0},
        {"window clipper binding", HOST_OP_CLIPPER_WINDOW, 1, 16, 1, 0},
        {"window clipper attach", HOST_OP_SURFACE_CLIPPER, 2, 16, 1, 0},
    };
    char directory[] = "/tmp/quorla-display-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);  // where no palette file lies
    char previous[512];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    for (const Case& c : cases) {
        host_null_reset();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
        host_null_fail(c.op, c.nth, 1);
        EXPECT_EQ(init_display(640, 480, c.bpp, c.windowed_mode, c.flipping), 0) << c.name;
        EXPECT_STRNE(display_error, "") << c.name;
        EXPECT_EQ(display_release(), 1) << c.name;
        EXPECT_EQ(display_release(), 1) << c.name;
        // Nothing is left in use: the next set-up succeeds.
        EXPECT_EQ(init_display(640, 480, c.bpp, c.windowed_mode, c.flipping), 1) << c.name;
        display_release();
    }
    ASSERT_EQ(chdir(previous), 0);
    rmdir(directory);
}

TEST_F(DisplayTest, NoDisplayGivesTheReason) {
    host_null_fail(HOST_OP_DISPLAY_CREATE, 1, 1);
    EXPECT_EQ(init_display(640, 480, 16, 0, 0), 0);
    EXPECT_NE(strstr(display_error, "display creation"), nullptr) << display_error;
}

TEST_F(DisplayTest, FailedBackClipperLeavesNoClipper) {
    host_null_fail(HOST_OP_CLIPPER_LIST, 1, 1);
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    EXPECT_EQ(back_clipper, nullptr);
}

TEST_F(DisplayTest, EightBitModeWithoutPaletteFileIsBlack) {
    char directory[] = "/tmp/quorla-display-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    char previous[512];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    ASSERT_EQ(init_display(640, 480, 8, 0, 0), 1);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(palette_shadow[i].red | palette_shadow[i].green | palette_shadow[i].blue, 0) << i;
        EXPECT_EQ(palette_shadow[i].flags, 0) << i;
    }
    EXPECT_NE(ddraw_palette, nullptr);
    display_release();

    // Windowed, the reserved entries keep the system's colours; the 16-bit desktop takes no palette.
    EXPECT_EQ(init_display(640, 480, 8, 1, 0), 0);
    for (int i = 0; i < 256; i++) {
        bool reserved = i < 10 || i >= 246;
        EXPECT_EQ(palette_shadow[i].flags, reserved ? static_cast<int>(HOST_PC_EXPLICIT) : 0) << i;
    }
    ASSERT_EQ(chdir(previous), 0);
    rmdir(directory);
}

TEST_F(DisplayTest, LockingTwiceLocksOnce) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    int locks = host_null_calls(HOST_OP_SURFACE_LOCK);
    uint16_t* first = back_buffer_lock();
    ASSERT_NE(first, nullptr);
    EXPECT_GE(video_pitch, 640 * 2);
    EXPECT_EQ(back_buffer_lock(), first);
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_LOCK), locks + 1);
    EXPECT_EQ(back_buffer_unlock(), 1);
    EXPECT_EQ(video_buffer, nullptr);
    EXPECT_EQ(video_pitch, 0);
    EXPECT_EQ(back_buffer_unlock(), 0);
}

TEST_F(DisplayTest, FailedLockGivesNoBuffer) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    host_null_fail(HOST_OP_SURFACE_LOCK, 1, 1);
    EXPECT_EQ(back_buffer_lock(), nullptr);
    EXPECT_EQ(video_pitch, 0);
    EXPECT_EQ(back_buffer_unlock(), 0);
}

TEST_F(DisplayTest, PresentCopiesEveryPixelOneToOne) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    uint16_t* pixels = back_buffer_lock();
    ASSERT_NE(pixels, nullptr);
    int32_t row = video_pitch / 2;
    pixels[0] = 0x1111;
    pixels[639] = 0x2222;
    pixels[479 * row] = 0x3333;
    pixels[479 * row + 639] = 0x4444;
    int shown = host_null_picture().shown;
    EXPECT_EQ(present_frame(), 0);  // while locked nothing is shown
    EXPECT_EQ(host_null_picture().shown, shown);
    back_buffer_unlock();
    EXPECT_EQ(present_frame(), 1);
    HostPicture picture = host_null_picture();
    ASSERT_EQ(picture.shown, shown + 1);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    EXPECT_EQ(picture.pixels[0], 0x1111);
    EXPECT_EQ(picture.pixels[639], 0x2222);
    EXPECT_EQ(picture.pixels[479 * 640], 0x3333);
    EXPECT_EQ(picture.pixels[479 * 640 + 639], 0x4444);
}

// The windowed present blits at the window's screen corner; the picture lands in the window, one to
// one, wherever the window stands.
TEST_F(DisplayTest, WindowedPresentLandsInTheWindow) {
    struct Case {
        int32_t x, y;
    } cases[] = {{0, 0}, {100, 50}, {-30, 20}};
    for (const Case& c : cases) {
        host_null_reset();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
        main_hwnd = host_create_window(0, window_class_name, window_title, HOST_WS_POPUP | HOST_WS_VISIBLE, c.x, c.y,
                                       640, 480, nullptr, nullptr, main_hinstance, nullptr);
        ASSERT_NE(main_hwnd, nullptr);
        ASSERT_EQ(init_display(640, 480, 16, 1, 0), 1);
        EXPECT_EQ(host_null_display_cooperative_level(), HOST_DDSCL_NORMAL);
        uint16_t* pixels = back_buffer_lock();
        ASSERT_NE(pixels, nullptr);
        int32_t row = video_pitch / 2;
        for (int32_t y = 0; y < 480; y++) {
            for (int32_t x = 0; x < 640; x++) pixels[y * row + x] = static_cast<uint16_t>(x * 3 + y * 7 + 1);
        }
        back_buffer_unlock();
        ASSERT_EQ(present_frame(), 1);
        HostPicture picture = host_null_picture();
        ASSERT_EQ(picture.width, 640);
        ASSERT_EQ(picture.height, 480);
        for (int32_t y = 0; y < 480; y++) {
            for (int32_t x = 0; x < 640; x++) {
                if (picture.pixels[y * 640 + x] != static_cast<uint16_t>(x * 3 + y * 7 + 1)) {
                    ADD_FAILURE() << "window at " << c.x << "," << c.y << ": pixel " << x << "," << y;
                    y = 480;
                    break;
                }
            }
        }
        display_release();
    }
}

TEST_F(DisplayTest, FailedPresentBlitLosesTheFrame) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    host_null_fail(HOST_OP_SURFACE_BLIT, 1, 1);
    EXPECT_EQ(present_frame(), 0);
    EXPECT_EQ(present_frame(), 1);
}

TEST_F(DisplayTest, PageFlipRetriesAndThenDropsTheFrame) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 1), 1);
    host_null_fail(HOST_OP_SURFACE_FLIP, 1, 3);
    int flips = host_null_calls(HOST_OP_SURFACE_FLIP);
    EXPECT_EQ(present_frame(), 1);  // the fourth try succeeds
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_FLIP), flips + 4);

    host_null_fail(HOST_OP_SURFACE_FLIP, 1, -1);  // lost for good
    flips = host_null_calls(HOST_OP_SURFACE_FLIP);
    EXPECT_EQ(present_frame(), 0);
    EXPECT_EQ(host_null_calls(HOST_OP_SURFACE_FLIP), flips + PRESENT_FLIP_TRIES);
}

TEST_F(DisplayTest, PageFlipShowsTheBackBuffer) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 1), 1);
    rect_fill(0, 0, 640, 480, 0x1234, back_surface);
    EXPECT_EQ(present_frame(), 1);
    EXPECT_EQ(host_null_picture().pixels[320 * 640 + 100], 0x1234);
}

TEST_F(DisplayTest, RectFillExcludesRightAndBottom) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    EXPECT_EQ(rect_fill(0, 0, 639, 479, 0xABCD, back_surface), 1);
    EXPECT_EQ(back_pixel(0, 0), 0xABCD);
    EXPECT_EQ(back_pixel(638, 478), 0xABCD);
    EXPECT_EQ(back_pixel(639, 0), 0);
    EXPECT_EQ(back_pixel(0, 479), 0);
    EXPECT_EQ(surface_fill(back_surface, 0x0F0F, nullptr), 1);
    EXPECT_EQ(back_pixel(639, 479), 0x0F0F);
}

TEST_F(DisplayTest, ClipListBoundsItsRectangles) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    struct Case {
        std::vector<HostRect> rects;
        HostRect bound;
    } cases[] = {
        {{{0, 0, 640, 480}}, {0, 0, 640, 480}},
        {{{10, 20, 30, 40}, {-5, 25, 15, 90}, {100, 0, 120, 10}}, {-5, 0, 120, 90}},
        {{}, {64000, 64000, -64000, -64000}},
    };
    for (const Case& c : cases) {
        HostSurface* surface = offscreen_surface_create(64, 64, HOST_DDSCAPS_SYSTEMMEMORY, 0);
        ASSERT_NE(surface, nullptr);
        HostClipper* clipper = surface_clip_to_rects(surface, static_cast<int32_t>(c.rects.size()), c.rects.data());
        ASSERT_NE(clipper, nullptr);
        HostRegionHeader header;
        HostRect rects[4];
        ASSERT_TRUE(host_clipper_get_clip_list(clipper, &header, rects, 4));
        EXPECT_EQ(header.size, 32u);
        EXPECT_EQ(header.type, static_cast<uint32_t>(HOST_RDH_RECTANGLES));
        EXPECT_EQ(header.count, c.rects.size());
        EXPECT_EQ(header.region_size, 16 * c.rects.size());
        EXPECT_EQ(header.bound.left, c.bound.left);
        EXPECT_EQ(header.bound.top, c.bound.top);
        EXPECT_EQ(header.bound.right, c.bound.right);
        EXPECT_EQ(header.bound.bottom, c.bound.bottom);
        for (size_t i = 0; i < c.rects.size(); i++) EXPECT_EQ(rects[i].right, c.rects[i].right);
        host_clipper_release(clipper);
        host_surface_release(surface);
    }
}

TEST_F(DisplayTest, ClipListFailuresGiveNoClipper) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    HostRect whole{0, 0, 64, 64};
    HostSurface* surface = offscreen_surface_create(64, 64, HOST_DDSCAPS_SYSTEMMEMORY, 0);
    for (int op : {HOST_OP_CLIPPER_CREATE, HOST_OP_ALLOC, HOST_OP_CLIPPER_LIST, HOST_OP_SURFACE_CLIPPER}) {
        host_null_fail(op, 1, 1);
        EXPECT_EQ(surface_clip_to_rects(surface, 1, &whole), nullptr) << op;
    }
    host_surface_release(surface);
}

TEST_F(DisplayTest, OffscreenSurfaceCarriesItsColourKey) {
    ASSERT_EQ(init_display(640, 480, 16, 0, 0), 1);
    HostSurface* sprite = offscreen_surface_create(2, 1, HOST_DDSCAPS_SYSTEMMEMORY, 0x00FF);
    ASSERT_NE(sprite, nullptr);
    HostSurfaceDesc desc{};
    desc.size = sizeof desc;
    ASSERT_TRUE(host_surface_lock(sprite, nullptr, &desc, HOST_DDLOCK_WAIT));
    static_cast<uint16_t*>(desc.surface)[0] = 0x00FF;  // keyed out
    static_cast<uint16_t*>(desc.surface)[1] = 0x5555;
    host_surface_unlock(sprite, nullptr);
    rect_fill(0, 0, 640, 480, 0x1111, back_surface);
    HostRect target{10, 10, 12, 11};
    ASSERT_TRUE(host_surface_blit(back_surface, &target, sprite, nullptr, HOST_DDBLT_KEYSRC, 0));
    EXPECT_EQ(back_pixel(10, 10), 0x1111);
    EXPECT_EQ(back_pixel(11, 10), 0x5555);
    host_surface_release(sprite);
}
