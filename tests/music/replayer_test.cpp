// The replayer: tick timing, row and order sequencing, and the pattern and volume-column commands.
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
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, {0, 0, 0, 0xD, 0x30}}}), pattern_with(8, 1, {})},
                                      {0, 1})));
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
    XmPattern p = pattern_with(4, 1, {{0, 0, {0, 0, 0, 0x9, 0x02}}, {1, 0, note_cell(49)}, {2, 0, note_cell(49, 1, 0x9, 0x50)}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    run_row();
    EXPECT_EQ(xm_channels[0].voice->start_position, 512u);  // stored, no note to take it yet
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].voice->position, 512);
    run_ticks(3);
    xm_tick(&xm_song);  // 0x50 x 256 lies beyond the 2000 frames: no new note, the voice restarts at 0
    EXPECT_EQ(xm_channels[0].voice->position, 0);
}

TEST_F(Replayer, VolumeSlidesOfColumnAndEffect) {
    XmPattern p = pattern_with(4, 2, {{0, 0, note_cell(49, 1, 0, 0, 0x61)}, {0, 1, note_cell(49, 1, 0xA, 0x01)},
                                      {1, 0, {0, 0, 0x61, 0, 0}}, {1, 1, {0, 0, 0, 0xA, 0}}});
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
        {0x10, 0, 128, 0, 0},  {0x50, 64, 128, 0, 0}, {0x55, 48, 128, 0, 0}, {0x83, 45, 128, 0, 0},
        {0x9F, 63, 128, 0, 0}, {0xA5, 48, 128, 5, 0}, {0xC4, 48, 64, 0, 0},  {0xD3, 48, 116, 0, 0},
        {0xE3, 48, 140, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0, 0, c.byte)}})})));
        run_row();
        EXPECT_EQ(xm_channels[0].volume, c.volume) << std::hex << int(c.byte);
        EXPECT_EQ(xm_channels[0].panning, c.panning) << std::hex << int(c.byte);
        EXPECT_EQ(xm_channels[0].vibrato_speed, c.speed) << std::hex << int(c.byte);
    }
}

TEST_F(Replayer, SetVolumeIsNotLimited) {
    ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0xC, 0x50)}})})));
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].volume, 80);
    EXPECT_EQ(xm_channels[0].voice->volume, 159);  // 80/64 of 127.5
}

TEST_F(Replayer, NoteDelayAndCut) {
    XmPattern p = pattern_with(4, 3, {{0, 0, note_cell(49, 1, 0xE, 0xD2)}, {0, 1, note_cell(49, 1, 0xE, 0xD0)},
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
    XmModule m = module_of(2, {pattern_with(4, 2, {{0, 0, note_cell(49, 1)}, {0, 1, note_cell(49, 2)},
                                                   {1, 0, {97}},
                                                   {1, 1, {97}}})});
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
    XmPattern p = pattern_with(8, 3, {{0, 0, note_cell(49, 1, 0x1, 0x10)}, {0, 1, note_cell(49, 1, 0x2, 0x10)},
                                      {0, 2, note_cell(49)}, {1, 2, note_cell(61, 0, 0x3, 0x20)},
                                      {1, 0, {0, 0, 0, 0xE, 0x12}}, {1, 1, {0, 0, 0, 0x21, 0x13}},
                                      {2, 2, {0, 0, 0, 0x3, 0}}, {3, 2, {0, 0, 0, 0x3, 0}}});
    ASSERT_TRUE(play_module(module_of(3, {p})));
    run_row();
    EXPECT_EQ(xm_channels[0].period, 4608 - 3 * 64);
    EXPECT_EQ(xm_channels[1].period, 4608 + 3 * 64);
    xm_tick(&xm_song);
    EXPECT_EQ(xm_channels[0].period, 4608 - 3 * 64 - 8);  // E12: fine, once
    EXPECT_EQ(xm_channels[1].period, 4608 + 3 * 64 - 3);  // X13: extra fine up by 3
    EXPECT_EQ(xm_channels[2].period, 4608);                // tone portamento: the note only sets the target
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
    XmPattern p = pattern_with(4, 2, {{0, 0, note_cell(49, 1, 0x10, 0x30)}, {1, 0, {0, 0, 0, 0x11, 0x05}},
                                      {0, 1, note_cell(49, 1, 0x19, 0x20)}});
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
        int32_t panning, period;
        bool vibrato;
    } cases[] = {
        // The first tick slides too: three ticks, three steps.
        {"Dy slides panning left", 0xD2, 128 - 6, 4608, false},
        {"Ey slides panning right", 0xE2, 128 + 6, 4608, false},
        {"By vibrates", 0xB8, 128, 4608, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(play_module(module_of(1, {pattern_with(4, 1, {{0, 0, note_cell(49, 1, 0x4, 0x80, c.byte)}})})));
        run_ticks(3);
        EXPECT_EQ(xm_channels[0].panning, c.panning) << c.what;
        EXPECT_EQ(xm_channels[0].period, c.period) << c.what;
        EXPECT_EQ(xm_channels[0].period_offset != 0, c.vibrato) << c.what;
    }
    // Fy slides towards the row's note at 16 x y per tick.
    XmPattern p = pattern_with(4, 1, {{0, 0, note_cell(49)}, {1, 0, {61, 0, 0xF2, 0, 0}}});
    ASSERT_TRUE(play_module(module_of(1, {p})));
    run_row();
    run_ticks(2);
    EXPECT_EQ(xm_channels[0].tone_portamento_target, 3840);
    EXPECT_EQ(xm_channels[0].period, 3840);  // a note on the row sets its period at once
}

}  // namespace
