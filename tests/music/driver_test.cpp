// The driver: chunk rendering and its tick timing, rounding and clipping, start and stop, and the
// render thread keeping the null device's looping buffer ahead of what it plays.
#include <cmath>
#include <cstring>

#include "tests/music/music_test_util.h"

namespace {

using Driver = MusicTest;

XmModule song_module() {
    XmModule m;
    m.channels = 4;
    m.tempo = 3;
    m.bpm = 125;
    m.orders = {0, 1};
    XmPattern a = pattern_with(16, 4,
                               {{0, 0, note_cell(49, 1)},
                                {2, 1, note_cell(56, 2, 0x4, 0x46)},
                                {5, 2, note_cell(61, 1, 0xA, 0x02)},
                                {8, 0, {97}},
                                {9, 3, note_cell(37, 2, 0x8, 0x20)}});
    XmPattern b = pattern_with(8, 4, {{0, 0, note_cell(44, 2, 0x1, 0x03)}, {4, 1, note_cell(49, 1, 0xE, 0xC3)}});
    m.patterns = {a, b};
    XmSample saw;
    for (int i = 0; i < 100; ++i) saw.data.push_back(i * 2 - 100);
    saw.loop_type = 1;
    saw.loop_length = 100;
    XmSample ping;
    ping.is_16bit = true;
    for (int i = 0; i < 300; ++i) ping.data.push_back(static_cast<int32_t>(12000 * std::sin(i * 0.1)));
    ping.loop_type = 2;
    ping.loop_start = 50;
    ping.loop_length = 200;
    XmInstrument second = one_sample_instrument(ping);
    second.volume.points = {{0, 64}, {20, 16}, {40, 48}};
    second.volume.type = 3;
    second.volume.sustain = 2;
    second.fadeout = 0x400;
    m.instruments = {one_sample_instrument(saw), second};
    return m;
}

TEST_F(Driver, TicksDriftThroughTheChunks) {
    ASSERT_TRUE(play_module(song_module()));
    xm_render_chunk();
    EXPECT_EQ(xm_song.samples_left, 880);  // a tick of 882 frames, then 2 of the next
    EXPECT_EQ(xm_song.song_time_ms, 20u);
    EXPECT_EQ(xm_song.tick, 2);
    EXPECT_EQ(player_status.write_index.load(), 1);
    xm_render_chunk();
    EXPECT_EQ(xm_song.samples_left, 878);
    EXPECT_EQ(xm_song.song_time_ms, 39u);  // a split chunk gains only 19 ms
    PositionRecord p = chunk_positions[1].load();
    EXPECT_EQ(p.time_ms, 39u);
    EXPECT_EQ(p.row, 0);
    for (int i = 2; i < CHUNK_COUNT; ++i) xm_render_chunk();
    EXPECT_EQ(player_status.write_index.load(), 0);
}

TEST_F(Driver, SilenceRendersZeros) {
    ASSERT_TRUE(play_module(song_module()));
    for (MixVoice& v : mix_voice) v.sample = nullptr;
    xm_song.samples_left = 100000;  // no tick in this chunk
    std::memset(output_ring, 0x55, sizeof output_ring);
    xm_render_chunk();
    for (int i = 0; i < CHUNK_FRAMES; ++i) {
        ASSERT_EQ(output_ring[0][i][0], 0);
        ASSERT_EQ(output_ring[0][i][1], 0);
    }
}

TEST_F(Driver, RoundsAndClipsTheFloatSum) {
    ASSERT_TRUE(play_module(song_module()));
    static uint8_t bytes[offsetof(SampleRecord, frames) + 5 * 2];
    auto* sample = reinterpret_cast<SampleRecord*>(bytes);
    sample->length = 4;
    sample->loop_length = 4;
    sample->loop_type = 1;
    const int16_t frames[5] = {32767, -32768, 3, -3, 32767};
    std::memcpy(sample->frames, frames, sizeof frames);
    for (MixVoice& v : mix_voice) v.sample = nullptr;
    MixVoice& v = mix_voice[0];
    v.sample = sample;
    v.position = 0;
    v.step_int = 1;
    v.step_frac = 0;
    v.current_left_gain = v.target_left_gain = v.ramp_target_left = 317;    // 1.243: 40730.x
    v.current_right_gain = v.target_right_gain = v.ramp_target_right = 42;  // 0.1647
    xm_song.samples_left = 100000;
    xm_render_chunk();
    EXPECT_EQ(output_ring[0][0][0], 32767);
    EXPECT_EQ(output_ring[0][1][0], -32768);
    EXPECT_EQ(output_ring[0][2][0], 4);  // 3 x 1.2431 = 3.73
    EXPECT_EQ(output_ring[0][3][0], -4);
    EXPECT_EQ(output_ring[0][0][1], static_cast<int16_t>(std::nearbyint(32767.0f * (42 * (1.0f / 255.0f)))));
    EXPECT_EQ(output_ring[0][2][1], 0);  // 0.494
}

TEST_F(Driver, FollowsTheDevicePositionAcrossItsWrap) {
    DevicePosition position{};
    EXPECT_EQ(device_chunk(&position, 0), 0);
    EXPECT_EQ(device_chunk(&position, 884 * 4 * 3 + 8), 3);
    // Follow the count up to just below 2^32, then past it.
    uint32_t bytes = 884 * 4 * 3 + 8;
    uint64_t frames = (884 * 3 + 2);
    for (int i = 0; i < 15; ++i) {
        bytes += 0x10000000u;
        frames += 0x10000000u / 4;
        device_chunk(&position, bytes);
    }
    bytes += 0x0FFF0000u;
    frames += 0x0FFF0000u / 4;
    device_chunk(&position, bytes);
    uint32_t after = bytes + 884 * 4 * 50;  // wraps
    frames += 884 * 50;
    ASSERT_LT(after, bytes);
    EXPECT_EQ(device_chunk(&position, after), static_cast<int32_t>(frames % 88400 / 884));
    EXPECT_EQ(position.frames, frames);
}

TEST_F(Driver, StartWithoutSourceOnlyStops) {
    std::vector<uint8_t> bytes = xm_write(song_module());
    ASSERT_NE(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    EXPECT_EQ(render_thread_count.load(), 1);
    EXPECT_EQ(xm_start(nullptr, 0, SOURCE_MEMORY), nullptr);
    EXPECT_EQ(render_thread_count.load(), 0);
    EXPECT_EQ(xm_song.patterns, nullptr);
    EXPECT_EQ(player_status.device, nullptr);
}

TEST_F(Driver, StartPrerendersAndRestartStopsFirst) {
    std::vector<uint8_t> first = xm_write(song_module());
    XmModule other = song_module();
    other.channels = 6;
    other.patterns = {pattern_with(4, 6, {}), pattern_with(4, 6, {})};
    std::vector<uint8_t> second = xm_write(other);
    PlayerStatus* status = xm_start(first.data(), first.size(), SOURCE_MEMORY);
    ASSERT_EQ(status, &player_status);
    EXPECT_NE(status->device, nullptr);
    EXPECT_EQ(status->write_index.load(), 0);  // all 100 chunks rendered
    EXPECT_EQ(status->stop_request.load(), 0);
    EXPECT_GT(xm_song.song_time_ms, 1900u);  // 2005 ms, less the remainders dropped per block
    EXPECT_LT(xm_song.song_time_ms, 2006u);
    EXPECT_EQ(xm_get_time_ms(), chunk_positions[0].load().time_ms);
    EXPECT_EQ(xm_get_position(), 0u);  // order 0 row 0 at the end of the first chunk
    ASSERT_EQ(xm_start(second.data(), second.size(), SOURCE_MEMORY), &player_status);
    EXPECT_EQ(xm_song.num_channels, 6);
    EXPECT_EQ(host_null_calls(HOST_OP_WAVE_CLOSE), 1);
    EXPECT_EQ(render_thread_count.load(), 1);
    xm_stop();
    EXPECT_EQ(render_thread_count.load(), 0);
    EXPECT_EQ(host_null_calls(HOST_OP_WAVE_CLOSE), 2);
    EXPECT_EQ(xm_song.patterns, nullptr);  // everything given back (the sanitizer build checks for leaks)
    EXPECT_EQ(xm_get_time_ms(), 0u);
    xm_stop();  // nothing plays: nothing happens
    EXPECT_EQ(host_null_calls(HOST_OP_WAVE_CLOSE), 2);
}

TEST_F(Driver, StartFailures) {
    std::vector<uint8_t> bytes = xm_write(song_module());
    host_null_fail(HOST_OP_WAVE_OPEN, 1, 1);
    EXPECT_EQ(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    EXPECT_EQ(xm_song.patterns, nullptr);  // no module loaded
    EXPECT_EQ(host_null_calls(HOST_OP_LOCAL_ALLOC), 0);

    std::vector<uint8_t> refused = bytes;
    refused[68] = 40;  // channels
    EXPECT_EQ(xm_start(refused.data(), refused.size(), SOURCE_MEMORY), nullptr);
    EXPECT_EQ(host_null_calls(HOST_OP_WAVE_CLOSE), 1);  // the device is closed again

    host_null_fail(HOST_OP_LOCAL_ALLOC, 3, 1);  // a load that fails half way
    EXPECT_EQ(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    EXPECT_EQ(xm_song.patterns, nullptr);

    host_null_fail(HOST_OP_THREAD_CREATE, 1, 1);
    EXPECT_EQ(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    EXPECT_EQ(render_thread_count.load(), 0);
    EXPECT_EQ(xm_song.patterns, nullptr);
    EXPECT_EQ(player_status.device, nullptr);
    EXPECT_EQ(host_null_calls(HOST_OP_WAVE_CLOSE), 3);

    EXPECT_EQ(xm_start("/nonexistent/song.xm", 0, SOURCE_FILE), nullptr);
}

// What the device plays over several rounds of its ring is the song rendered chunk after chunk.
TEST_F(Driver, RenderThreadKeepsTheRingAheadOfTheDevice) {
    host_null_set_clock_step(0);
    std::vector<uint8_t> bytes = xm_write(song_module());
    ASSERT_NE(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    const int steps = 200;  // 5 s: two and a half rounds of the ring
    for (int i = 0; i < steps; ++i) {
        host_null_advance_clock(25);
        while (!xm_render_caught_up()) host_sleep(1);
    }
    size_t played = host_null_wave_played(0, nullptr, 0);
    EXPECT_EQ(played, size_t{steps} * 25 * 441 / 10 * 4);
    std::vector<int16_t> heard(played / 2);
    host_null_wave_played(0, heard.data(), played);
    xm_stop();

    ASSERT_TRUE(play_module(song_module()));
    std::vector<int16_t> expect;
    while (expect.size() < heard.size()) {
        int32_t w = player_status.write_index.load();
        xm_render_chunk();
        expect.insert(expect.end(), &output_ring[w][0][0], &output_ring[w][0][0] + 2 * CHUNK_FRAMES);
    }
    expect.resize(heard.size());
    EXPECT_TRUE(heard == expect);
    int16_t peak = 0;
    for (int16_t s : heard) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 1000);  // the song is not silence
}

}  // namespace
