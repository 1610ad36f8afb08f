// The wave-output device on SDL, with SDL's dummy audio driver standing in for a sound card: its
// callback plays the looping buffer and the play position follows it, and the whole player runs on it.
#include <cstdlib>

#include "tests/music/music_test_util.h"

namespace {

class SdlWave : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlWave, PlaysTheLoopingBufferFromTheCallback) {
    HostWaveOut* device = nullptr;
    ASSERT_TRUE(host_wave_out_open(&device, &xm_wave_format)) << host_last_error();
    static int16_t ring[4410][2];
    HostWaveHeader header{ring, sizeof ring, HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP, 0xFFFFFFFFu};
    ASSERT_TRUE(host_wave_out_prepare(device, &header));
    ASSERT_TRUE(host_wave_out_write(device, &header));
    host_sleep(300);
    uint32_t bytes = 0;
    ASSERT_TRUE(host_wave_out_position(device, &bytes));
    EXPECT_GT(bytes, sizeof ring);  // round the ring at least once
    EXPECT_EQ(bytes % 4, 0u);
    EXPECT_FALSE(host_wave_out_unprepare(device, &header));
    EXPECT_TRUE(host_wave_out_reset(device));
    EXPECT_TRUE(host_wave_out_unprepare(device, &header));
    EXPECT_TRUE(host_wave_out_close(device));
}

TEST_F(SdlWave, ThePlayerKeepsUpWithTheDevice) {
    XmModule m;
    m.patterns = {pattern_with(8, 4, {{0, 0, note_cell(49)}})};
    m.instruments = {one_sample_instrument(looped_sample(100))};
    std::vector<uint8_t> bytes = xm_write(m);
    ASSERT_NE(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
    host_sleep(400);  // the device has left the first chunks: the thread has rendered them again
    int32_t index = player_status.write_index.load();
    EXPECT_GT(index, 2);  // about 20 chunks have been played
    EXPECT_LT(index, 60);
    xm_stop();
    EXPECT_EQ(render_thread_count.load(), 0);
    EXPECT_EQ(xm_song.patterns, nullptr);
}

TEST_F(SdlWave, NoSoundCardMeansNoMusic) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    HostWaveOut* device = nullptr;
    EXPECT_FALSE(host_wave_out_open(&device, &xm_wave_format));
    EXPECT_NE(std::string(host_last_error()).find("no sound card"), std::string::npos);
    XmModule m;
    m.patterns.resize(1);
    std::vector<uint8_t> bytes = xm_write(m);
    EXPECT_EQ(xm_start(bytes.data(), bytes.size(), SOURCE_MEMORY), nullptr);
}

}  // namespace
