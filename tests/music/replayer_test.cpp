// The replayer: tick timing, row and order sequencing, and the pattern and volume-column commands.
#include <climits>

#include "tests/music/music_test_util.h"

namespace {

using Replayer = MusicTest;

// A module of `channels` channels whose orders name the given patterns, with one looped instrument.
XmModule module_of(uint16_t channels, std::vector<XmPattern> patterns, std::vector<uint8_t> orders = {0}) {
    XmModule m;
    m.channels = channels;
    m.tempo = 4;
    m.bpm = 125;
    m.orders = std::move(orders);
    m.patterns = std::move(patterns);
    XmSample s = looped_sample(2000, 60);
    s.volume = 48;
    m.instruments = {one_sample_instrument(s)};
    return m;
}

// Runs ticks until the song is about to start a new row; returns the ticks that row lasted.
int run_row() {
    int ticks = 0;
    do {
        xm_tick(&xm_song);
        ++ticks;
    } while (xm_song.tick != 0 && ticks < 1000);
    return ticks;
}

void run_ticks(int n) {
    for (int i = 0; i < n; ++i) xm_tick(&xm_song);
}

TEST_F(Replayer, TempoSetsTheTickLength) {
    SongState song{};
    EXPECT_EQ(xm_set_bpm(&song, 125), 882);
    EXPECT_EQ(xm_set_bpm(&song, 0), 110250);
    EXPECT_EQ(xm_set_bpm(&song, 255), 432);
    EXPECT_EQ(song.samples_per_tick, 432);
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{1, 0, {0, 0, 0, 0xF, 0x40}}})})));
    EXPECT_EQ(xm_song.samples_per_tick, 882);
    run_row();
    run_row();  // row 1: F40 = 64 BPM
    EXPECT_EQ(xm_song.samples_per_tick, 110250 / 64);
}

TEST_F(Replayer, RowLengthsFollowSpeedAndPatternDelay) {
    XmPattern p = pattern_with(8, 1, {{1, 0, {0, 0, 0, 0xE, 0xE2}}, {2, 0, {0, 0, 0, 0xF, 0x00}}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    EXPECT_EQ(run_row(), 4);   // speed 4
    EXPECT_EQ(run_row(), 12);  // EE2: two more rows' worth
    EXPECT_EQ(xm_song.row, 1);
    xm_tick(&xm_song);  // F00: every tick starts a row
    EXPECT_EQ(xm_song.row, 2);
    EXPECT_EQ(xm_song.tick, 0);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_song.row, 3);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_song.row, 4);
}

TEST_F(Replayer, OrdersAdvanceAndRestart) {
    XmModule m = module_of(1, {pattern_with(2, 1, {}), pattern_with(3, 1, {})}, {0, 1, 0});
    m.restart_position = 1;
    ASSERT_TRUE(play_module(m));
    std::vector<std::pair<int, int>> seen;
    for (int r = 0; r < 10; ++r) {
        run_row();
        seen.push_back({xm_song.order, xm_song.row});
    }
    std::vector<std::pair<int, int>> expect = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2},
                                               {2, 0}, {2, 1}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(seen, expect);
}

TEST_F(Replayer, RestartBeyondTheSongGoesToTheFirstOrder) {
    XmModule m = module_of(1, {pattern_with(1, 1, {})}, {0, 0});
    m.restart_position = 9;
    ASSERT_TRUE(play_module(m));
    run_row();
    run_row();
    run_row();
    EXPECT_EQ(xm_song.order, 0);
}

TEST_F(Replayer, JumpsAndBreaksInChannelOrder) {
    struct Case {
        const char* what;
        XmCell first, second;
        int order, row;
    } cases[] = {
        {"B then D", {0, 0, 0, 0xB, 5}, {0, 0, 0, 0xD, 0x10}, 5, 10},
        {"D then B", {0, 0, 0, 0xD, 0x10}, {0, 0, 0, 0xB, 5}, 5, 0},
        {"D1A", {0, 0, 0, 0xD, 0x1A}, {}, 1, 20},
        {"D70", {0, 0, 0, 0xD, 0x70}, {}, 1, 0},
        {"B beyond the song", {0, 0, 0, 0xB, 40}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<XmPattern> patterns(7, pattern_with(64, 2, {}));
        patterns[0] = pattern_with(64, 2, {{0, 0, c.first}, {0, 1, c.second}});
        ASSERT_TRUE(play_module(module_of(2, patterns, {0, 1, 2, 3, 4, 5, 6})));
        run_row();
        run_row();
        EXPECT_EQ(xm_song.order, c.order) << c.what;
        EXPECT_EQ(xm_song.row, c.row) << c.what;
    }
}

TEST_F(Replayer, BreakToARowBeyondThePatternStartsItFromTheTop) {
    ASSERT_TRUE(play_module(
        module_of(1, {pattern_with(4, 1, {{0, 0, {0, 0, 0, 0xD, 0x30}}}), pattern_with(8, 1, {})}, {0, 1})));
    run_row();
    run_row();
    EXPECT_EQ(xm_song.order, 1);
    EXPECT_EQ(xm_song.row, 0);
}

TEST_F(Replayer, PatternLoopPlaysTheRowsThreeTimes) {
    XmPattern p = pattern_with(8, 1, {{1, 0, {0, 0, 0, 0xE, 0x60}}, {3, 0, {0, 0, 0, 0xE, 0x62}}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    std::vector<int> rows;
    for (int r = 0; r < 10; ++r) {
        run_row();
        rows.push_back(xm_song.row);
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    run_row();
    EXPECT_EQ(xm_song.row, 4);
}

TEST_F(Replayer, NotesTriggerWithTheSamplesVolumeAndPitch) {
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49)}})})));
    xm_tick(&xm_song);
    ChannelState& c = xm_channels[0];
    EXPECT_EQ(c.note, 48);
    EXPECT_EQ(c.period, 4608);
    EXPECT_EQ(c.volume, 48);
    ASSERT_NE(c.voice->sample, nullptr);
    EXPECT_EQ(c.voice->sample, xm_song.instruments[0].samples[0]);
    EXPECT_EQ(c.voice->volume, 96);  // 48 of 64
    EXPECT_EQ(c.voice->step_frac, static_cast<uint32_t>((uint64_t{8363} << 32) / 44100));
}

TEST_F(Replayer, SampleOffsetIsKeptForTheNextNote) {
    XmPattern p =
        pattern_with(4, 1, {{0, 0, {0, 0, 0, 0x9, 0x02}}, {1, 0, note_cell(49)}, {2, 0, note_cell(49, 1, 0x9, 0x50)}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    run_row();
    EXPECT_EQ(xm_channels[0].voice->start_position, 512u);  // stored, no note to take it yet
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].voice->position, 512);
    run_ticks(3);
    MixVoice* playing = xm_channels[0].voice;
    playing->position = 700;  // as if it had played on
    xm_tick(&xm_song);        // 0x50 x 256 lies beyond the 2000 frames: no new note, the voice restarts at 0
    EXPECT_EQ(xm_channels[0].voice, playing);
    EXPECT_EQ(playing->position, 0);
    EXPECT_EQ(playing->start_position, 0u);
}

TEST_F(Replayer, VolumeSlidesOfColumnAndEffect) {
    XmPattern p = pattern_with(4, 2,
                               {{0, 0, note_cell(49, 1, 0, 0, 0x61)},
                                {0, 1, note_cell(49, 1, 0xA, 0x01)},
                                {1, 0, {0, 0, 0x61, 0, 0}},
                                {1, 1, {0, 0, 0, 0xA, 0}}});
    ASSERT_TRUE(play_module(module_of(2, {p})));
    run_row();
    EXPECT_EQ(xm_channels[0].volume, 44);  // 61 slides on all four ticks
    EXPECT_EQ(xm_channels[1].volume, 45);  // A01 on the three later ones
    run_row();
    EXPECT_EQ(xm_channels[0].volume, 40);
    EXPECT_EQ(xm_channels[1].volume, 42);  // A00 uses the memory
}

TEST_F(Replayer, VolumeColumnCommands) {
    struct Case {
        uint8_t byte;
        int32_t volume, panning;
        uint8_t speed, depth;
    } cases[] = {
        {0x10, 0, 128, 0, 0},  {0x50, 64, 128, 0, 0}, {0x55, 48, 128, 0, 0},
        {0x83, 45, 128, 0, 0}, {0x9F, 63, 128, 0, 0}, {0xA5, 48, 128, 5, 0},
        {0xC4, 48, 64, 0, 0},  {0xD3, 48, 116, 0, 0}, {0xE3, 48, 140, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0, 0, c.byte)}})})));
        run_row();
        EXPECT_EQ(xm_channels[0].volume, c.volume) << std::hex << static_cast<int>(c.byte);
        EXPECT_EQ(xm_channels[0].panning, c.panning) << std::hex << static_cast<int>(c.byte);
        EXPECT_EQ(xm_channels[0].vibrato_speed, c.speed) << std::hex << static_cast<int>(c.byte);
    }
}

TEST_F(Replayer, SetVolumeIsNotLimited) {
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0xC, 0x50)}})})));
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].volume, 80);
    EXPECT_EQ(xm_channels[0].voice->volume, 159);  // 80/64 of 127.5
}

TEST_F(Replayer, NoteDelayAndCut) {
    XmPattern p = pattern_with(4, 3,
                               {{0, 0, note_cell(49, 1, 0xE, 0xD2)},
                                {0, 1, note_cell(49, 1, 0xE, 0xD0)},
                                {0, 2, note_cell(49, 1, 0xE, 0xC2)}});
    ASSERT_TRUE(play_module(module_of(3, {p})));
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].voice->sample, nullptr);  // ED2: not yet
    EXPECT_EQ(xm_channels[1].voice->sample, nullptr);
    EXPECT_NE(xm_channels[2].voice->sample, nullptr);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].voice->sample, nullptr);
    EXPECT_EQ(xm_channels[2].volume, 48);
    xm_tick(&xm_song);
    EXPECT_NE(xm_channels[0].voice->sample, nullptr);  // starts on tick 2
    EXPECT_EQ(xm_channels[0].period, 4608);
    EXPECT_EQ(xm_channels[2].volume, 0);  // EC2 cuts on tick 2
    EXPECT_EQ(xm_channels[2].voice->target_left_gain, 0);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[1].voice->sample, nullptr);  // ED0 never plays its note
}

TEST_F(Replayer, KeyOffWithAndWithoutEnvelope) {
    XmModule m = module_of(
        2, {pattern_with(4, 2, {{0, 0, note_cell(49, 1)}, {0, 1, note_cell(49, 2)}, {1, 0, {97}}, {1, 1, {97}}})});
    XmInstrument enveloped = one_sample_instrument(looped_sample(2000, 60));
    enveloped.volume.points = {{0, 64}, {100, 64}};
    enveloped.volume.type = 1;
    enveloped.fadeout = 0x1000;  // 0x2000 per tick once doubled
    m.instruments.push_back(enveloped);
    ASSERT_TRUE(play_module(m));
    run_row();
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].envelope_volume, 0);  // no envelope: silent at once
    EXPECT_EQ(xm_channels[0].voice->volume, 0);
    EXPECT_EQ(xm_channels[1].fadeout_volume, 65536 - 0x2000);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[1].fadeout_volume, 65536 - 0x4000);
    EXPECT_GT(xm_channels[1].voice->volume, 0);
    run_ticks(10);
    EXPECT_EQ(xm_channels[1].fadeout_volume, 0);
}

TEST_F(Replayer, PortamentoEffects) {
    XmPattern p = pattern_with(8, 3,
                               {{0, 0, note_cell(49, 1, 0x1, 0x10)},
                                {0, 1, note_cell(49, 1, 0x2, 0x10)},
                                {0, 2, note_cell(49)},
                                {1, 2, note_cell(61, 0, 0x3, 0x20)},
                                {1, 0, {0, 0, 0, 0xE, 0x12}},
                                {1, 1, {0, 0, 0, 0x21, 0x13}},
                                {2, 2, {0, 0, 0, 0x3, 0}},
                                {3, 2, {0, 0, 0, 0x3, 0}}});
    ASSERT_TRUE(play_module(module_of(3, {p})));
    run_row();
    EXPECT_EQ(xm_channels[0].period, 4608 - 3 * 64);
    EXPECT_EQ(xm_channels[1].period, 4608 + 3 * 64);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].period, 4608 - 3 * 64 - 8);  // E12: fine, once
    EXPECT_EQ(xm_channels[1].period, 4608 + 3 * 64 - 3);  // X13: extra fine up by 3
    EXPECT_EQ(xm_channels[2].period, 4608);               // tone portamento: the note only sets the target
    EXPECT_EQ(xm_channels[2].tone_portamento_target, 4608 - 768);
    run_ticks(3);
    EXPECT_EQ(xm_channels[2].period, 4608 - 3 * 128);
    run_row();
    run_row();
    EXPECT_EQ(xm_channels[2].period, 4608 - 768);  // stops at the target
}

TEST_F(Replayer, ArpeggioCyclesThroughItsNotes) {
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(8, 1, {{0, 0, note_cell(49, 1, 0x0, 0x47)}})})));
    std::vector<int32_t> offsets;
    for (int t = 0; t < 4; ++t) {
        xm_tick(&xm_song);
        offsets.push_back(xm_channels[0].period_offset);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 4 * 64, 7 * 64, 0}));
}

TEST_F(Replayer, TremoloLeavesItsLastOffsetWhenItEnds) {
    XmPattern p = pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0x7, 0x48)}, {1, 0, {0, 0, 0, 0, 0}}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    run_row();
    int32_t offset = xm_channels[0].volume_offset;
    EXPECT_NE(offset, 0);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].volume, 48 + offset);
}

TEST_F(Replayer, GlobalVolumeAndPanningSlides) {
    XmPattern p = pattern_with(
        4, 2,
        {{0, 0, note_cell(49, 1, 0x10, 0x30)}, {1, 0, {0, 0, 0, 0x11, 0x05}}, {0, 1, note_cell(49, 1, 0x19, 0x20)}});
    ASSERT_TRUE(play_module(module_of(2, {p})));
    run_row();
    EXPECT_EQ(xm_song.global_volume, 48);
    EXPECT_EQ(xm_channels[1].panning, 128 + 3 * 2);
    run_row();
    EXPECT_EQ(xm_song.global_volume, 48 - 15);
}

TEST_F(Replayer, MultiRetriggerAndRetrigger) {
    XmPattern p = pattern_with(4, 2, {{0, 0, note_cell(49, 1, 0x1B, 0x22)}, {0, 1, note_cell(49, 1, 0xE, 0x92)}});
    ASSERT_TRUE(play_module(module_of(2, {p})));
    MixVoice* first0 = xm_channels[0].voice;
    MixVoice* first1 = xm_channels[1].voice;
    xm_tick(&xm_song);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].voice, first0);
    xm_tick(&xm_song);  // tick 2: both retrigger into the partner slot
    EXPECT_NE(xm_channels[0].voice, first0);
    EXPECT_NE(xm_channels[1].voice, first1);
    EXPECT_EQ(xm_channels[0].volume, 46);  // R2x: -2
}

TEST_F(Replayer, TremorMutesAfterItsOnTicks) {
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(8, 1, {{0, 0, note_cell(49, 1, 0x1D, 0x11)}})})));
    std::vector<int32_t> offsets;
    for (int t = 0; t < 6; ++t) {
        xm_tick(&xm_song);
        offsets.push_back(xm_channels[0].volume_offset);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 0, -48, -48, 0, 0}));
}

TEST_F(Replayer, MissingInstrumentsAndSamplesPlaySilence) {
    XmModule m = module_of(2, {pattern_with(4, 2, {{0, 0, note_cell(49, 9)}, {0, 1, note_cell(49, 2)}})});
    XmInstrument mapped = one_sample_instrument(looped_sample(16));
    mapped.note_map[48] = 40;  // beyond the 16 slots
    m.instruments.push_back(mapped);
    ASSERT_TRUE(play_module(m));
    run_row();
    EXPECT_EQ(xm_channels[0].volume, 0);
    EXPECT_EQ(xm_channels[0].voice->sample, &empty_sample);
    EXPECT_EQ(xm_channels[1].voice->sample, &empty_sample);
    float out[2 * 16] = {};
    mix_voices(out, 16);  // the empty sample stops at once
    EXPECT_EQ(xm_channels[0].voice->sample, nullptr);
    EXPECT_EQ(xm_channels[1].voice->sample, nullptr);
    for (float f : out) EXPECT_EQ(f, 0.0f);
}

TEST_F(Replayer, FirstTickCommands) {
    struct Case {
        const char* what;
        XmCell cell;
        int32_t volume, panning, period;
        uint8_t wave_control;
    } cases[] = {
        {"EA3 fine volume up", note_cell(49, 1, 0xE, 0xA3), 51, 128, 4608, 0},
        {"EB5 fine volume down", note_cell(49, 1, 0xE, 0xB5), 43, 128, 4608, 0},
        {"E83 coarse panning", note_cell(49, 1, 0xE, 0x83), 48, 48, 4608, 0},
        {"E42 vibrato waveform", note_cell(49, 1, 0xE, 0x42), 48, 128, 4608, 0x02},
        {"E73 tremolo waveform", note_cell(49, 1, 0xE, 0x73), 48, 128, 4608, 0x30},
        {"E12 fine portamento up", note_cell(49, 1, 0xE, 0x12), 48, 128, 4600, 0},
        {"E23 fine portamento down", note_cell(49, 1, 0xE, 0x23), 48, 128, 4620, 0},
        {"X25 extra fine down", note_cell(49, 1, 0x21, 0x25), 48, 128, 4613, 0},
        {"8C0 panning", note_cell(49, 1, 0x8, 0xC0), 48, 0xC0, 4608, 0},
        {"volume column 0x30", note_cell(49, 1, 0, 0, 0x30), 32, 128, 4608, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, c.cell}})})));
        xm_tick(&xm_song);
        EXPECT_EQ(xm_channels[0].volume, c.volume) << c.what;
        EXPECT_EQ(xm_channels[0].panning, c.panning) << c.what;
        EXPECT_EQ(xm_channels[0].period, c.period) << c.what;
        EXPECT_EQ(xm_channels[0].wave_control, c.wave_control) << c.what;
    }
}

TEST_F(Replayer, VolumeColumnOnLaterTicks) {
    struct Case {
        const char* what;
        uint8_t byte;
        int32_t panning, period, period_offset;
    } cases[] = {
        // The first tick slides too: three ticks, three steps.
        {"Dy slides panning left", 0xD2, 128 - 6, 4608, 0},
        {"Ey slides panning right", 0xE2, 128 + 6, 4608, 0},
        // By: depth 8 and a vibrato step of its own on tick 1 (position 0) and tick 2 (16), beside the
        // effect's steps at 8 and 24 (wave value 181).
        {"By vibrates", 0xB8, 128, 4608, -44},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0x4, 0x80, c.byte)}})})));
        run_ticks(3);
        EXPECT_EQ(xm_channels[0].panning, c.panning) << c.what;
        EXPECT_EQ(xm_channels[0].period, c.period) << c.what;
        EXPECT_EQ(xm_channels[0].period_offset, c.period_offset) << c.what;
        EXPECT_EQ(xm_channels[0].vibrato_position, c.byte == 0xB8 ? -32 : 16) << c.what;
    }
    // Fy slides towards the row's note at 16 x y per tick.
    XmPattern p = pattern_with(4, 1, {{0, 0, note_cell(49)}, {1, 0, {61, 0, 0xF2, 0, 0}}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    run_row();
    run_ticks(2);
    EXPECT_EQ(xm_channels[0].tone_portamento_target, 3840);
    EXPECT_EQ(xm_channels[0].period, 3840);  // a note on the row sets its period at once
}

// What a channel and its voice hold after some ticks; ANY is not looked at.
constexpr int32_t ANY = INT32_MIN;

struct StateAfter {
    int32_t period = ANY, period_offset = ANY, volume = ANY, volume_offset = ANY, panning = ANY;
    int32_t key_off = ANY, envelope_volume = ANY, envelope_panning = ANY;
    int32_t vibrato_position = ANY, tremolo_position = ANY, finetune = ANY;
    int32_t slot = ANY, voice_position = ANY, voice_volume = ANY, voice_panning = ANY;
    int32_t target_left = ANY, target_right = ANY;
    int64_t step_frac = ANY;
};

struct RowCase {
    const char* what;
    std::vector<PlacedCell> cells;  // on channel 0; the sample: 2000 frames looped, volume 48, panning 128
    int ticks;                      // at speed 4
    StateAfter expect;
    void (*shape)(XmModule&) = nullptr;  // instrument or song settings of the case
    int32_t moved_to = ANY;              // the voice's position just before the last tick, as if it had played
};

uint32_t step_of(uint32_t hz) { return static_cast<uint32_t>((uint64_t{hz} << 32) / 44100); }

void check_state(const char* what, const StateAfter& e) {
    const ChannelState& c = xm_channels[0];
    const MixVoice& v = *c.voice;
    auto check = [&](const char* field, int64_t expected, int64_t actual) {
        if (expected != ANY) {
            EXPECT_EQ(actual, expected) << what << ": " << field;
        }
    };
    check("period", e.period, c.period);
    check("period offset", e.period_offset, c.period_offset);
    check("volume", e.volume, c.volume);
    check("volume offset", e.volume_offset, c.volume_offset);
    check("panning", e.panning, c.panning);
    check("key off", e.key_off, c.key_off);
    check("envelope volume", e.envelope_volume, c.envelope_volume);
    check("envelope panning", e.envelope_panning, c.envelope_panning);
    check("vibrato position", e.vibrato_position, c.vibrato_position);
    check("tremolo position", e.tremolo_position, c.tremolo_position);
    check("sample finetune", e.finetune, xm_song.instruments[0].samples[0]->finetune);
    check("voice slot", e.slot, v.slot);
    check("voice position", e.voice_position, v.position);
    check("voice volume", e.voice_volume, v.volume);
    check("voice panning", e.voice_panning, v.panning);
    check("target left gain", e.target_left, v.target_left_gain);
    check("target right gain", e.target_right, v.target_right_gain);
    check("step fraction", e.step_frac, v.step_frac);
    if (e.slot != ANY) {
        EXPECT_NE(v.sample, nullptr) << what << ": the voice sounds";
    }
}

// Rows of a few cells and the state they leave, worked out by hand from the rules of the row and tick
// processing. Linear periods: note 49 is 4608, note 61 3840; Amiga: note 49 is 1712, note 61 856.
TEST_F(Replayer, RowsLeaveTheStateTheirCommandsDescribe) {
    const RowCase cases[] = {
        // 5xy: the slide toward note 61 goes on at the stored speed 16 (64 units a tick), and so does the
        // volume slide: three later ticks, 2 down each.
        {.what = "5 slides pitch and volume",
         .cells = {{0, 0, note_cell(49)}, {1, 0, note_cell(61, 0, 0x3, 0x10)}, {2, 0, {0, 0, 0, 0x5, 0x02}}},
         .ticks = 12,
         .expect = {.period = 4608 - 6 * 64, .volume = 42, .slot = 0}},
        // 6xy: the vibrato of row 0 (speed 4, depth 8) stands at 12 (wave value 237: -56) on row 1's
        // first tick and moves on; the volume slides up 2 on each later tick.
        {.what = "6 vibrates and slides the volume",
         .cells = {{0, 0, note_cell(49, 1, 0x4, 0x48)}, {1, 0, {0, 0, 0, 0x6, 0x20}}},
         .ticks = 8,
         .expect = {.period = 4608, .period_offset = -56, .volume = 54, .vibrato_position = 24}},
        {.what = "K keys off on its first tick whatever its parameter",
         .cells = {{0, 0, note_cell(49)}, {1, 0, {0, 0, 0, 0x14, 0x05}}},
         .ticks = 5,
         .expect = {.key_off = 1, .envelope_volume = 0, .voice_volume = 0}},
        // L05 on the envelope (0, 64), (10, 0): value 64 x 65536 + 5 x slope, then one more slope: 25.
        {.what = "L places the volume envelope, which runs on from there",
         .cells = {{0, 0, note_cell(49)}, {1, 0, {0, 0, 0, 0x15, 0x05}}},
         .ticks = 6,
         .expect = {.envelope_volume = 25},
         .shape =
             [](XmModule& m) {
                 m.instruments[0].volume.points = {{0, 64}, {10, 0}};
                 m.instruments[0].volume.type = 1;
             }},
        {.what = "E58 leaves this row's note as it is",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x58)}},
         .ticks = 1,
         .expect = {.period = 4608, .finetune = 8}},
        {.what = "E58 gives the sample's later notes finetune 8",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x58)}, {1, 0, note_cell(49)}},
         .ticks = 5,
         .expect = {.period = 4608 - 4, .finetune = 8}},
        // The vibrato 48 after three later ticks stands at position 8.
        {.what = "vibrato waveform 0: sine",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x40)}, {1, 0, {0, 0, 0, 0x4, 0x48}}},
         .ticks = 8,
         .expect = {.period_offset = -44, .vibrato_position = 12}},
        {.what = "vibrato waveform 1: ramp",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x41)}, {1, 0, {0, 0, 0, 0x4, 0x48}}},
         .ticks = 8,
         .expect = {.period_offset = -16}},
        {.what = "vibrato waveform 2: square",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x42)}, {1, 0, {0, 0, 0, 0x4, 0x48}}},
         .ticks = 8,
         .expect = {.period_offset = -60}},
        {.what = "vibrato waveform 3: square",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x43)}, {1, 0, {0, 0, 0, 0x4, 0x48}}},
         .ticks = 8,
         .expect = {.period_offset = -60}},
        // The tremolo 44 after three later ticks was last applied at position 8: depth 4 x wave value >> 6.
        {.what = "tremolo waveform 0: sine",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x70)}, {1, 0, {0, 0, 0, 0x7, 0x44}}},
         .ticks = 8,
         .expect = {.volume_offset = 11, .tremolo_position = 12}},
        {.what = "tremolo waveform 1: ramp",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x71)}, {1, 0, {0, 0, 0, 0x7, 0x44}}},
         .ticks = 8,
         .expect = {.volume_offset = 4}},
        {.what = "tremolo waveform 2: square",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x72)}, {1, 0, {0, 0, 0, 0x7, 0x44}}},
         .ticks = 8,
         .expect = {.volume_offset = 15}},
        {.what = "tremolo waveform 3: sine",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x73)}, {1, 0, {0, 0, 0, 0x7, 0x44}}},
         .ticks = 8,
         .expect = {.volume_offset = 11}},
        // A new note on row 2 (in the other slot) keeps or restarts the modulation's position.
        {.what = "E44 keeps the vibrato position across a note",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x44)}, {1, 0, {0, 0, 0, 0x4, 0x48}}, {2, 0, note_cell(49, 1, 0x4, 0)}},
         .ticks = 9,
         .expect = {.period_offset = -56, .vibrato_position = 12, .slot = 32}},
        {.what = "E40: a note restarts the vibrato",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x40)}, {1, 0, {0, 0, 0, 0x4, 0x48}}, {2, 0, note_cell(49, 1, 0x4, 0)}},
         .ticks = 9,
         .expect = {.period_offset = 0, .vibrato_position = 0, .slot = 32}},
        {.what = "E75 (wave control 0x50) keeps the tremolo position across a note",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x75)}, {1, 0, {0, 0, 0, 0x7, 0x44}}, {2, 0, note_cell(49, 1, 0x7, 0)}},
         .ticks = 9,
         .expect = {.tremolo_position = 12, .slot = 32}},
        {.what = "E74 (wave control 0x40, below 0x4F): a note restarts the tremolo",
         .cells = {{0, 0, note_cell(49, 1, 0xE, 0x74)}, {1, 0, {0, 0, 0, 0x7, 0x44}}, {2, 0, note_cell(49, 1, 0x7, 0)}},
         .ticks = 9,
         .expect = {.tremolo_position = 0, .slot = 32}},
        // Row 0 sets volume 32 and panning 64; row 1's note, instrument and volume column are held back
        // by ED2 until its tick 2.
        {.what = "ED2 on a sounding channel: period, volume and panning as before",
         .cells = {{0, 0, note_cell(49, 1, 0x8, 0x40, 0x30)}, {1, 0, note_cell(61, 1, 0xE, 0xD2, 0x20)}},
         .ticks = 5,
         .expect = {.period = 4608, .volume = 32, .panning = 64, .slot = 0}},
        {.what = "ED2 on a sounding channel: the note starts on tick 2",
         .cells = {{0, 0, note_cell(49, 1, 0x8, 0x40, 0x30)}, {1, 0, note_cell(61, 1, 0xE, 0xD2, 0x20)}},
         .ticks = 7,
         .expect = {.period = 3840, .volume = 16, .panning = 128, .slot = 32}},
        // 0x50 x 256 frames lie beyond the loop end of 2000: no new note, the playing voice goes back to
        // its start, and the row's note still sets the pitch (16726 Hz for period 3840).
        {.what = "9xx past the loop end",
         .cells = {{0, 0, note_cell(49)}, {1, 0, note_cell(61, 1, 0x9, 0x50)}},
         .ticks = 5,
         .expect = {.period = 3840, .slot = 0, .voice_position = 0, .step_frac = step_of(16726)},
         .moved_to = 700},
        // 1FF takes 1020 a tick off 4608: 3588, 2568, 1548, 528, then the floor.
        {.what = "portamento up stops at 56",
         .cells = {{0, 0, note_cell(49, 1, 0x1, 0xFF)}, {1, 0, {0, 0, 0, 0x1, 0}}},
         .ticks = 8,
         .expect = {.period = 56}},
        // Envelope (0, 32), (8, 48): 40 on tick 4, so pan = 128 + (40 - 32) x 4; the voice's volume 96.
        {.what = "the panning envelope reaches the voice",
         .cells = {{0, 0, note_cell(49)}},
         .ticks = 5,
         .expect = {.panning = 128,
                    .envelope_panning = 40,
                    .voice_volume = 96,
                    .voice_panning = 160,
                    .target_left = 96 * 95 / 255,
                    .target_right = 96 * 160 / 255},
         .shape =
             [](XmModule& m) {
                 m.instruments[0].panning.points = {{0, 32}, {8, 48}};
                 m.instruments[0].panning.type = 1;
             }},
        {.what = "Amiga: note 73",
         .cells = {{0, 0, note_cell(73)}},
         .ticks = 1,
         .expect = {.period = 428, .step_frac = step_of(14317056 / 428)},
         .shape = [](XmModule& m) { m.flags = 0; }},
        // p0 214, upper neighbour 202: 214 + floor(32 x -12 / 128).
        {.what = "Amiga: note 85 with finetune 32",
         .cells = {{0, 0, note_cell(85)}},
         .ticks = 1,
         .expect = {.period = 211},
         .shape =
             [](XmModule& m) {
                 m.flags = 0;
                 m.instruments[0].samples[0].finetune = 32;
             }},
        // Note 0 takes its upper neighbour even with a negative finetune: 27392 + floor(-64 x -1537 / 128).
        {.what = "Amiga: note 1 with finetune -64",
         .cells = {{0, 0, note_cell(1)}},
         .ticks = 1,
         .expect = {.period = 28160},
         .shape =
             [](XmModule& m) {
                 m.flags = 0;
                 m.instruments[0].samples[0].finetune = -64;
             }},
        // Arpeggio 37 on note 61 (856): 3 semitones up is 720, 7 up 571.
        {.what = "Amiga: arpeggio, first step",
         .cells = {{0, 0, note_cell(61, 1, 0x0, 0x37)}},
         .ticks = 2,
         .expect = {.period = 856, .period_offset = 720 - 856},
         .shape = [](XmModule& m) { m.flags = 0; }},
        {.what = "Amiga: arpeggio, second step",
         .cells = {{0, 0, note_cell(61, 1, 0x0, 0x37)}},
         .ticks = 3,
         .expect = {.period = 856, .period_offset = 571 - 856},
         .shape = [](XmModule& m) { m.flags = 0; }},
        {.what = "Amiga: portamento down lowers the frequency",
         .cells = {{0, 0, note_cell(61, 1, 0x2, 0x04)}},
         .ticks = 4,
         .expect = {.period = 856 + 3 * 16, .step_frac = step_of(14317056 / 904)},
         .shape = [](XmModule& m) { m.flags = 0; }},
    };
    for (const RowCase& c : cases) {
        XmModule m = module_of(1, {pattern_with(8, 1, std::initializer_list<PlacedCell>{})});
        m.patterns[0].cells.assign(8, XmCell{});
        for (const PlacedCell& placed : c.cells) m.patterns[0].cells[placed.row] = placed.cell;
        if (c.shape != nullptr) c.shape(m);
        ASSERT_TRUE(play_module(m)) << c.what;
        run_ticks(c.ticks - 1);
        if (c.moved_to != ANY) xm_channels[0].voice->position = c.moved_to;
        xm_tick(&xm_song);
        check_state(c.what, c.expect);
    }
}

}  // namespace
