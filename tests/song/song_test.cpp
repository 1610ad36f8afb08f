// The intro's song, played by our own player: its shape, the commands it uses, and how it sounds
// when the driver renders one whole pass of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "data/data.h"
#include "music/music_internal.h"

namespace {

// The module as the data image embeds it.
const std::vector<uint8_t>& song_bytes() {
    static const std::vector<uint8_t> bytes(music_module, music_module + music_module_size);
    return bytes;
}

bool load_song() {
    const std::vector<uint8_t>& bytes = song_bytes();
    const char* refused = xm_offline_start(bytes.data(), bytes.size(), SOURCE_MEMORY);
    EXPECT_EQ(refused, nullptr) << refused;
    return refused == nullptr;
}

// One pass of the song through the driver's chunk rendering, with the orders it went through.
struct Render {
    std::vector<int16_t> samples;  // left, right
    std::vector<int> orders;       // each order as it was entered
};

// 25 orders of 64 rows, 4 ticks a row, 110250 / 125 frames a tick.
constexpr int LOOP_ROWS = 25 * 64;
constexpr long LOOP_FRAMES = static_cast<long>(LOOP_ROWS) * 4 * (110250 / 125);

Render render_loop() {
    Render r;
    if (!load_song()) return r;
    const long chunks = LOOP_FRAMES / CHUNK_FRAMES + 2;
    r.samples.reserve(static_cast<size_t>(chunks) * CHUNK_FRAMES * 2);
    for (long c = 0; c < chunks; ++c) {
        const int w = player_status.write_index;
        xm_render_chunk();
        const int16_t* out = &output_ring[w][0][0];
        r.samples.insert(r.samples.end(), out, out + CHUNK_FRAMES * 2);
        if (r.orders.empty() || r.orders.back() != xm_song.order) r.orders.push_back(xm_song.order);
    }
    r.samples.resize(static_cast<size_t>(LOOP_FRAMES) * 2);
    return r;
}

double dbfs(double value) { return 20.0 * std::log10(value / 32768.0); }

class SongRender : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pass = new Render(render_loop()); }
    static void TearDownTestSuite() {
        delete pass;
        xm_free_module(&xm_song);
    }
    static Render* pass;
};
Render* SongRender::pass = nullptr;

TEST(Song, HeaderFiguresAsTheIntroExpects) {
    const std::vector<uint8_t>& bytes = song_bytes();
    ASSERT_GE(bytes.size(), 336u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Extended Module: ", 17), 0);
    EXPECT_EQ(bytes[58] | bytes[59] << 8, 0x0104);
    EXPECT_LE(bytes.size(), 65536u);
    ASSERT_TRUE(load_song());
    EXPECT_EQ(xm_song.song_length, 25);
    EXPECT_EQ(xm_song.restart_position, 0);
    EXPECT_EQ(xm_song.num_channels, 12);
    EXPECT_EQ(xm_song.num_patterns, 13);
    EXPECT_EQ(xm_song.num_instruments, 8);
    EXPECT_EQ(xm_song.flags & XM_FLAG_LINEAR, XM_FLAG_LINEAR);
    EXPECT_EQ(xm_song.default_tempo, 4);
    EXPECT_EQ(xm_song.default_bpm, 125);
    std::set<int> used;
    for (int i = 0; i < xm_song.song_length; ++i) used.insert(xm_song.order_table[i]);
    EXPECT_EQ(used.size(), 13u) << "every pattern is played";
    for (int i = 0; i < xm_song.num_instruments; ++i) {
        const InstrumentRecord& ins = xm_song.instruments[i];
        EXPECT_EQ(ins.num_samples, 1u) << "instrument " << i;
        EXPECT_GT(ins.samples[0]->length, 0u) << "instrument " << i;
    }
}

TEST(Song, UsesExactlyTheListedCommands) {
    ASSERT_TRUE(load_song());
    std::set<int> effects, volume_commands;
    int key_offs = 0, jumps = 0;
    for (int p = 0; p < xm_song.num_patterns; ++p) {
        const PatternRecord& pattern = xm_song.patterns[p];
        for (int i = 0; i < pattern.rows * xm_song.num_channels; ++i) {
            const uint8_t* cell = pattern.cells + 5 * i;
            if (cell[0] == NOTE_KEY_OFF) ++key_offs;
            if (cell[2] >= 0x10) volume_commands.insert(cell[2] >> 4);
            if (cell[3] || cell[4]) effects.insert(cell[3]);
            if (cell[3] == 0xB) ++jumps;
        }
    }
    EXPECT_EQ(effects, (std::set<int>{0x0, 0x1, 0x2, 0x3, 0x4, 0x8, 0xA, 0xB}));
    EXPECT_EQ(volume_commands, (std::set<int>{0x1, 0x2, 0x3, 0x4, 0x6, 0x8}));
    EXPECT_GT(key_offs, 0);
    // The one jump, B00 on the last row of the last order, closes the loop.
    const PatternRecord& last = xm_song.patterns[xm_song.order_table[xm_song.song_length - 1]];
    const uint8_t* jump = last.cells + 5 * ((last.rows - 1) * xm_song.num_channels);
    bool found = false;
    for (int ch = 0; ch < xm_song.num_channels; ++ch)
        if (jump[5 * ch + 3] == 0xB && jump[5 * ch + 4] == 0) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(jumps, 1);
}

TEST_F(SongRender, PlaysEveryOrderOnceAndComesBackToTheStart) {
    std::vector<int> expected;
    for (int i = 0; i < 25; ++i) expected.push_back(i);
    expected.push_back(0);
    EXPECT_EQ(pass->orders, expected);
}

TEST_F(SongRender, NeverClipsAndPeaksJustBelowFullScale) {
    int peak = 0;
    long clipped = 0;
    double sum = 0.0;
    for (int16_t s : pass->samples) {
        if (s == 32767 || s == -32768) ++clipped;
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        sum += static_cast<double>(s) * static_cast<double>(s);
    }
    const double rms = std::sqrt(sum / static_cast<double>(pass->samples.size()));
    EXPECT_EQ(clipped, 0);
    EXPECT_GE(dbfs(peak), -3.0);
    EXPECT_LE(dbfs(peak), -1.0);
    EXPECT_NEAR(dbfs(rms), -16.0, 1.5);
}

TEST_F(SongRender, HasNoSilenceLongerThanASecond) {
    const int window = MIX_RATE / 20;  // 50 ms of frames
    int silent_run = 0, longest = 0;
    for (size_t start = 0; start + static_cast<size_t>(window) * 2 <= pass->samples.size();
         start += static_cast<size_t>(window) * 2) {
        double sum = 0.0;
        for (int i = 0; i < window * 2; ++i)
            sum += static_cast<double>(pass->samples[start + i]) * pass->samples[start + i];
        const bool silent = dbfs(std::sqrt(sum / (window * 2)) + 1e-9) < -60.0;
        silent_run = silent ? silent_run + 1 : 0;
        longest = std::max(longest, silent_run);
    }
    EXPECT_LE(longest * window, MIX_RATE);
}

TEST_F(SongRender, RendersTheSameSamplesEveryTime) {
    const Render again = render_loop();
    ASSERT_FALSE(pass->samples.empty());
    EXPECT_TRUE(again.samples == pass->samples);
}

}  // namespace
