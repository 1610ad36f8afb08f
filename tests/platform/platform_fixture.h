// Shared set-up of the platform tests: the null backend, a fresh window, and the intro's three entry
// points replaced by a script that the test writes.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

// What the stand-in intro did and what it does next.
struct DemoScript {
    int init_calls = 0;
    int frame_calls = 0;
    int shutdown_calls = 0;
    int frames_after_shutdown = 0;
    int init_result = 1;
    std::function<void(int frame)> on_frame;  // called with the 1-based frame number
};
extern DemoScript demo_script;

// Reads back what write_log wrote.
struct LogCapture {
    char* text = nullptr;
    size_t size = 0;
    void start();
    std::string stop();
};

class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A synthetic 16-bit bitmap whose pixel (x, y) is sheet_pixel(x, y), rows top first.
uint16_t sheet_pixel(int32_t x, int32_t y);
struct SyntheticBitmap {
    std::basic_string<unsigned char> stored;  // record and pixels
    BitmapRecord record;
};
void make_bitmap(SyntheticBitmap* bitmap, int32_t width, int32_t height, int32_t bpp);
