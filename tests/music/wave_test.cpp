// The wave-output device on the null backend: header bookkeeping, looping playback against the clock,
// refusals while a buffer plays, and injected failures.
#include <atomic>
#include <cstring>
#include <thread>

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

// Waits end when the clock brings the bytes, whoever moves it, and otherwise at their deadline.
TEST_F(WaveOut, WaitsUntilTheClockBringsTheBytes) {
    host_null_set_clock_step(0);
    host_null_set_clock(0xFFFFFF00u);  // the clock wraps during the waits
    HostWaveOut* device = nullptr;
    ASSERT_TRUE(host_wave_out_open(&device, &STEREO));
    EXPECT_FALSE(host_wave_out_wait(device, 4, 1));  // nothing plays yet
    static int16_t ring[4410][2];
    HostWaveHeader header{ring, sizeof ring, HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP, 0xFFFFFFFFu};
    ASSERT_TRUE(host_wave_out_prepare(device, &header));
    ASSERT_TRUE(host_wave_out_write(device, &header));
    host_null_advance_clock(10);  // 441 frames
    EXPECT_TRUE(host_wave_out_wait(device, 441 * 4, 60000));
    EXPECT_TRUE(host_wave_out_wait(device, 100, 60000));  // passed long ago
    EXPECT_FALSE(host_wave_out_wait(device, 442 * 4, 1));
    const struct {
        const char* how;
        void (*move)();
    } movers[] = {
        {"set", [] { host_null_set_clock(host_tick_count() + 1); }},
        {"advanced", [] { host_null_advance_clock(1); }},
        {"read with a step", [] {
             host_null_set_clock_step(1);
             host_tick_count();
             host_null_set_clock_step(0);
         }},
    };
    uint32_t target = 441 * 4;
    for (const auto& mover : movers) {
        SCOPED_TRACE(mover.how);
        target += 20 * 441 * 4;  // 20 ms on
        std::atomic<bool> woken{false};
        std::thread clock([&] {
            while (!woken.load()) {
                mover.move();
                std::this_thread::yield();
            }
        });
        // A missed wake-up would show as the full minute and a false result.
        EXPECT_TRUE(host_wave_out_wait(device, target, 60000));
        woken = true;
        clock.join();
        uint32_t bytes = 0;
        ASSERT_TRUE(host_wave_out_position(device, &bytes));
        EXPECT_GE(bytes, target);
    }
    ASSERT_TRUE(host_wave_out_reset(device));
    EXPECT_TRUE(host_wave_out_unprepare(device, &header));
    EXPECT_TRUE(host_wave_out_close(device));
    EXPECT_FALSE(host_wave_out_wait(nullptr, 0, 1));
}

TEST_F(WaveOut, AWaitPastTheEndOfABufferEndsAtItsDeadline) {
    host_null_set_clock_step(0);
    HostWaveOut* device = nullptr;
    ASSERT_TRUE(host_wave_out_open(&device, &STEREO));
    int16_t buffer[50][2] = {};
    HostWaveHeader header{buffer, sizeof buffer, 0, 0};
    ASSERT_TRUE(host_wave_out_prepare(device, &header));
    ASSERT_TRUE(host_wave_out_write(device, &header));
    std::thread clock([] { host_null_advance_clock(100); });
    EXPECT_FALSE(host_wave_out_wait(device, sizeof buffer + 4, 20));
    clock.join();
    EXPECT_TRUE(host_wave_out_wait(device, sizeof buffer, 60000));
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
