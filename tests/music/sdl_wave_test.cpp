// The wave-output device on SDL, with SDL's dummy audio driver standing in for a sound card: its
// callback plays the looping buffer and the play position follows it, and the whole player runs on it.
#include <cstdlib>

#include "tests/music/music_test_util.h"

namespace {

// Polls `done` every few milliseconds for up to 10 s, however slowly a loaded machine runs the device.
template <typename Done>
bool wait_until(Done done) {
    for (int waited = 0; waited < 10000; waited += 5) {
        if (done()) return true;
        host_sleep(5);
    }
    return done();
}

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
    uint32_t bytes = 0;
    EXPECT_TRUE(wait_until([&] { return host_wave_out_position(device, &bytes) && bytes > sizeof ring; }))
        << "the device never went round the ring: at byte " << bytes;
    EXPECT_EQ(bytes % 4, 0u);
    // The callback wakes a wait: the deadline is far beyond what the device needs for two more rounds.
    EXPECT_TRUE(host_wave_out_wait(device, bytes + 2 * sizeof ring, 60000));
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
    // Once the device has left the first chunks, the thread renders them again, and no further.
    EXPECT_TRUE(wait_until([] { return player_status.write_index.load() > 2; }));
    EXPECT_LT(player_status.write_index.load(), 60);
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
