// Clock and pacing, packers, tables, the approximate length, the log writer and the palette file.
#include <unistd.h>
#include <cmath>
#include <cstring>

#include "platform_fixture.h"

using CommonTest = PlatformTest;

TEST_F(CommonTest, PackersKeepTheTopBitsOfEachComponent) {
    struct Case {
        int32_t r, g, b;
        uint32_t p565, p555;
    } cases[] = {
        {255, 255, 255, 0xFFFF, 0x7FFF},
        {255, 0, 0, 0xF800, 0x7C00},
        {0, 255, 0, 0x07E0, 0x03E0},
        {0, 0, 255, 0x001F, 0x001F},
        {50, 100, 30, 6u << 11 | 25u << 5 | 3u, 6u << 10 | 12u << 5 | 3u},
        {7, 3, 7, 0, 0},  // below one step of each field: no rounding up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack_565(c.r, c.g, c.b), c.p565) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(pack_555(c.r, c.g, c.b), c.p555) << c.r << "," << c.g << "," << c.b;
    }
}

TEST_F(CommonTest, TablesUseThePiOfAFloat) {
    trig_tables_fill();
    EXPECT_EQ(sin_table[0], 0.0f);
    EXPECT_EQ(cos_table[0], 1.0f);
    EXPECT_EQ(sin_table[90], 1.0f);
    EXPECT_NEAR(cos_table[90], -4.371139e-8f, 1e-13f);
    EXPECT_EQ(cos_table[360], 1.0f);
    EXPECT_NEAR(sin_table[360], 1.7484555e-7f, 1e-12f);
    EXPECT_EQ(cos_table[180], -1.0f);
    for (int d = 0; d <= 360; d++) {
        EXPECT_NEAR(sin_table[d], std::sin(d * 3.14159265358979 / 180.0), 2e-7) << d;
        EXPECT_NEAR(cos_table[d], std::cos(d * 3.14159265358979 / 180.0), 2e-7) << d;
    }
}

TEST_F(CommonTest, ApproximateLengthIsWholeUnits) {
    struct Case {
        float x, y, z, length;
    } cases[] = {
        {3, 4, 0, 5}, {1, 1, 1, 1}, {0.5f, 0, 0, 0}, {100, 100, 100, 159}, {-3, 0, -4, 5}, {0, 0, -1000, 1000},
    };
    for (const Case& c : cases) EXPECT_EQ(approx_length3(c.x, c.y, c.z), c.length) << c.x << "," << c.y << "," << c.z;
}

TEST_F(CommonTest, FrameWaitEndsAfterTheGivenTime) {
    host_null_set_clock(1000);
    host_null_set_clock_step(1);
    uint32_t mark = frame_clock_mark();
    EXPECT_EQ(mark, 1000u);
    EXPECT_EQ(frame_start_ms, 1000u);
    uint32_t end = frame_wait_ms(25);
    EXPECT_GE(end - mark, 25u);
    EXPECT_LE(end - mark, 27u);

    frame_clock_mark();
    uint32_t now = clock_now_ms();
    EXPECT_LE(frame_wait_ms(0) - now, 2u);  // returns at once
}

TEST_F(CommonTest, FrameWaitSurvivesTheTickCountWrap) {
    host_null_set_clock(0xFFFFFFF0u);
    host_null_set_clock_step(1);
    frame_clock_mark();
    uint32_t end = frame_wait_ms(25);
    EXPECT_EQ(end - 0xFFFFFFF0u, 26u);  // 25 readings in the loop reach the limit, one more is returned
    EXPECT_LT(end, 100u);
}

TEST_F(CommonTest, LogWriterNeedsAStreamAndAFormat) {
    EXPECT_EQ(write_log("\nnothing %d", 1), 0);
    LogCapture log;
    log.start();
    EXPECT_EQ(write_log(nullptr), 0);
    EXPECT_EQ(write_log("\npixel format = %d", 16), 1);
    EXPECT_EQ(write_log("\n%s", "second"), 1);
    EXPECT_EQ(log.stop(), "\npixel format = 16\nsecond");
}

TEST_F(CommonTest, LongLogLinesAreCutToTheBuffer) {
    std::string long_text(3000, 'x');
    LogCapture log;
    log.start();
    EXPECT_EQ(write_log("\n%s", long_text.c_str()), 1);
    std::string written = log.stop();
    EXPECT_EQ(written.size(), static_cast<size_t>(LOG_LINE_BYTES - 1));
    EXPECT_EQ(written, "\n" + std::string(LOG_LINE_BYTES - 2, 'x'));
}

class PaletteFileTest : public PlatformTest {
  protected:
    char path[64] = "/tmp/quorla-palette-XXXXXX";
    void write(const char* text) {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text, strlen(text)), static_cast<ssize_t>(strlen(text)));
        close(fd);
    }
    void TearDown() override {
        unlink(path);
        PlatformTest::TearDown();
    }
};

TEST_F(PaletteFileTest, RecordsKeepTheLowEightBits) {
    std::string text = "300 20 30 4\n-1 256 65535 2\n";
    for (int i = 2; i < 256; i++) text += std::to_string(i) + " " + std::to_string(i) + " 0 0\n";
    write(text.c_str());
    HostPaletteEntry palette[256] = {};
    EXPECT_EQ(palette_read_text_file(path, palette), 1);
    EXPECT_EQ(palette[0].red, 44);
    EXPECT_EQ(palette[0].green, 20);
    EXPECT_EQ(palette[0].blue, 30);
    EXPECT_EQ(palette[0].flags, 4);
    EXPECT_EQ(palette[1].red, 255);
    EXPECT_EQ(palette[1].green, 0);
    EXPECT_EQ(palette[1].blue, 255);
    EXPECT_EQ(palette[1].flags, 2);
    EXPECT_EQ(palette[255].red, 255);
    EXPECT_EQ(palette[255].green, 255);
}

TEST_F(PaletteFileTest, AShortFileLeavesTheRestAsItWas) {
    write("1 2 3 4\n5 6");
    HostPaletteEntry palette[256];
    for (HostPaletteEntry& e : palette) e = HostPaletteEntry{9, 9, 9, 9};
    EXPECT_EQ(palette_read_text_file(path, palette), 1);
    EXPECT_EQ(palette[0].red, 1);
    EXPECT_EQ(palette[0].flags, 4);
    EXPECT_EQ(palette[1].red, 5);
    EXPECT_EQ(palette[1].green, 6);
    EXPECT_EQ(palette[1].blue, 9);
    EXPECT_EQ(palette[2].red, 9);
}

TEST_F(PaletteFileTest, AMissingFileChangesNothing) {
    HostPaletteEntry palette[256];
    for (HostPaletteEntry& e : palette) e = HostPaletteEntry{9, 9, 9, 9};
    EXPECT_EQ(palette_read_text_file("/nonexistent/PALDATA2.PAL", palette), 0);
    EXPECT_EQ(palette[0].red, 9);
}
