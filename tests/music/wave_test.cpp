// The wave-output device on the null backend: header bookkeeping, looping playback against the clock,
// refusals while a buffer plays, and injected failures.
#include <cstring>

#include "tests/music/music_test_util.h"

namespace {

using WaveOut = MusicTest;

const HostWaveFormat STEREO = {HOST_WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16};

TEST_F(WaveOut, PlaysALoopingBufferAgainstTheClock) {
    host_null_set_clock_step(0);
    host_null_set_clock(1000);
    HostWaveOut* device = nullptr;
    ASSERT_TRUE(host_wave_out_open(&device, &STEREO));
    int16_t ring[100][2];
    for (int i = 0; i < 100; ++i) ring[i][0] = ring[i][1] = static_cast<int16_t>(i);
    HostWaveHeader header{ring, sizeof ring, HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP, 0xFFFFFFFFu};
    EXPECT_FALSE(host_wave_out_write(device, &header));  // not prepared
    ASSERT_TRUE(host_wave_out_prepare(device, &header));
    EXPECT_NE(header.flags & HOST_WAVE_PREPARED, 0u);
    ASSERT_TRUE(host_wave_out_write(device, &header));
    EXPECT_FALSE(host_wave_out_write(device, &header));  // one buffer at a time
    uint32_t bytes = 1;
    ASSERT_TRUE(host_wave_out_position(device, &bytes));
    EXPECT_EQ(bytes, 0u);
    host_null_advance_clock(10);  // 441 frames: four rounds of the ring and 41 frames
    ASSERT_TRUE(host_wave_out_position(device, &bytes));
    EXPECT_EQ(bytes, 441u * 4);
    std::vector<int16_t> played(441 * 2);
    EXPECT_EQ(host_null_wave_played(0, played.data(), played.size() * 2), 441u * 4);
    for (int f = 0; f < 441; ++f) ASSERT_EQ(played[2 * f], f % 100) << f;

    EXPECT_FALSE(host_wave_out_unprepare(device, &header));  // still plays
    EXPECT_FALSE(host_wave_out_close(device));
    ASSERT_TRUE(host_wave_out_reset(device));
    EXPECT_NE(header.flags & HOST_WAVE_DONE, 0u);
    EXPECT_EQ(header.flags & HOST_WAVE_IN_QUEUE, 0u);
    ASSERT_TRUE(host_wave_out_position(device, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(host_wave_out_unprepare(device, &header));
    EXPECT_EQ(header.flags & HOST_WAVE_PREPARED, 0u);
    EXPECT_TRUE(host_wave_out_close(device));
}

TEST_F(WaveOut, ABufferWithoutLoopFlagsPlaysOnce) {
    host_null_set_clock_step(0);
    HostWaveOut* device = nullptr;
    ASSERT_TRUE(host_wave_out_open(&device, &STEREO));
    int16_t buffer[50][2] = {};
    buffer[49][0] = 7;
    HostWaveHeader header{buffer, sizeof buffer, 0, 0};
    ASSERT_TRUE(host_wave_out_prepare(device, &header));
    ASSERT_TRUE(host_wave_out_write(device, &header));
    host_null_advance_clock(100);
    uint32_t bytes = 0;
    ASSERT_TRUE(host_wave_out_position(device, &bytes));
    EXPECT_EQ(bytes, sizeof buffer);
    EXPECT_NE(header.flags & HOST_WAVE_DONE, 0u);
    EXPECT_EQ(host_null_wave_played(0, nullptr, 0), sizeof buffer);
    EXPECT_TRUE(host_wave_out_unprepare(device, &header));
    EXPECT_TRUE(host_wave_out_close(device));
}

TEST_F(WaveOut, RefusesOtherFormatsAndInjectedFaults) {
    HostWaveOut* device = nullptr;
    HostWaveFormat eight = STEREO;
    eight.bits_per_sample = 8;
    EXPECT_FALSE(host_wave_out_open(&device, &eight));
    EXPECT_EQ(device, nullptr);
    host_null_fail(HOST_OP_WAVE_OPEN, 1, 1);
    EXPECT_FALSE(host_wave_out_open(&device, &STEREO));
    EXPECT_STRNE(host_last_error(), "");
    ASSERT_TRUE(host_wave_out_open(&device, &STEREO));
    uint32_t bytes = 0;
    host_null_fail(HOST_OP_WAVE_POSITION, 1, 1);
    EXPECT_FALSE(host_wave_out_position(device, &bytes));
    EXPECT_FALSE(host_wave_out_position(nullptr, &bytes));
    EXPECT_TRUE(host_wave_out_close(device));
}

}  // namespace
