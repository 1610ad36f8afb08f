// Envelopes, modulation waveforms, both period tables and the voice update.
#include <cstring>

#include "tests/music/music_test_util.h"

namespace {

InstrumentRecord envelope_instrument(std::initializer_list<std::pair<uint16_t, uint16_t>> points, uint8_t type,
                                     uint8_t sustain = 0, uint8_t loop_start = 0, uint8_t loop_end = 0) {
    InstrumentRecord in{};
    int i = 0;
    for (auto [x, y] : points) {
        in.volume_envelope[i][0] = x;
        in.volume_envelope[i][1] = y;
        ++i;
    }
    in.num_volume_points = static_cast<uint8_t>(i);
    in.volume_type = type;
    in.volume_sustain = sustain;
    in.volume_loop_start = loop_start;
    in.volume_loop_end = loop_end;
    return in;
}

std::vector<int32_t> run_envelope(ChannelState* c, const InstrumentRecord& in, int ticks) {
    std::vector<int32_t> out;
    for (int t = 0; t < ticks; ++t) {
        if (c->volume_envelope_finished == 0) envelope_step(c, &in, ENVELOPE_VOLUME);
        out.push_back(c->envelope_volume);
    }
    return out;
}

TEST(Envelope, FallsAlongItsSlopeAndFinishes) {
    InstrumentRecord in = envelope_instrument({{0, 64}, {10, 0}}, 1);
    ChannelState c{};
    std::vector<int32_t> out = run_envelope(&c, in, 13);
    std::vector<int32_t> expect = {64, 57, 51, 44, 38, 32, 25, 19, 12, 6, 0, 0, 0};
    EXPECT_EQ(out, expect);
    EXPECT_EQ(c.volume_envelope_finished, 1);
    EXPECT_EQ(c.volume_envelope_slope, -419430);  // (0 - 64) x 65536 / 10, toward zero
    EXPECT_NE(c.flags & UPDATE_VOLUME, 0);
}

TEST(Envelope, HoldsAtTheSustainPointUntilKeyOff) {
    InstrumentRecord in = envelope_instrument({{0, 64}, {2, 32}, {4, 0}}, 3, 1);
    ChannelState c{};
    std::vector<int32_t> held = run_envelope(&c, in, 6);
    EXPECT_EQ(held, (std::vector<int32_t>{64, 48, 32, 32, 32, 32}));
    c.key_off = 1;
    std::vector<int32_t> released = run_envelope(&c, in, 4);
    EXPECT_EQ(released, (std::vector<int32_t>{32, 16, 0, 0}));
    EXPECT_EQ(c.volume_envelope_finished, 1);
}

TEST(Envelope, LoopsBackAlsoAfterKeyOff) {
    InstrumentRecord in = envelope_instrument({{0, 0}, {2, 64}, {4, 0}}, 5, 0, 1, 2);
    ChannelState c{};
    std::vector<int32_t> out = run_envelope(&c, in, 9);
    // From point 1 (x 2) to point 2 (x 4) and back to point 1: 64, 32, then 64 again.
    EXPECT_EQ(out[2], 64);
    EXPECT_EQ(out[3], 32);
    EXPECT_EQ(out[4], 64);
    EXPECT_EQ(out[6], 64);
    c.key_off = 1;
    std::vector<int32_t> after = run_envelope(&c, in, 4);
    EXPECT_EQ(after, (std::vector<int32_t>{32, 64, 32, 64}));
    EXPECT_EQ(c.volume_envelope_finished, 0);
}

TEST(Envelope, IsPlacedByEffectL) {
    InstrumentRecord in = envelope_instrument({{0, 64}, {10, 0}, {20, 40}}, 1);
    ChannelState c{};
    envelope_place(&c, &in, 5);
    EXPECT_EQ(c.envelope_volume, 32);
    EXPECT_EQ(c.volume_envelope_point, 1);
    EXPECT_EQ(c.volume_envelope_tick, 5);
    envelope_place(&c, &in, 15);
    EXPECT_EQ(c.envelope_volume, 20);
    envelope_place(&c, &in, 200);
    EXPECT_EQ(c.envelope_volume, 40);
    EXPECT_EQ(c.volume_envelope_finished, 1);
}

TEST(Modulation, VibratoValues) {
    struct Case {
        int8_t position;
        uint8_t waveform;
        int32_t offset;
    } cases[] = {{16, 0, -64}, {8, 0, -44}, {-16, 0, 64}, {0, 0, 0}, {4, 1, -8}, {-4, 1, 4}, {5, 2, -60}, {-5, 3, 60}};
    for (const Case& c : cases) {
        ChannelState ch{};
        ch.vibrato_depth = 8;
        ch.vibrato_position = c.position;
        ch.wave_control = c.waveform;
        apply_vibrato(&ch);
        EXPECT_EQ(ch.period_offset, c.offset)
            << static_cast<int>(c.position) << " wave " << static_cast<int>(c.waveform);
        EXPECT_EQ(ch.flags, UPDATE_FREQUENCY);
    }
}

TEST(Modulation, TremoloValuesAreLimitedByTheVolume) {
    struct Case {
        int8_t position;
        int32_t volume;
        int32_t offset;
        int8_t next;
    } cases[] = {{16, 60, 4, 20}, {-16, 60, -32, -12}, {-16, 10, -10, -12}, {30, 0, 6, -30}, {30, 62, 2, -30}};
    for (const Case& c : cases) {
        ChannelState ch{};
        ch.tremolo_depth = 8;
        ch.tremolo_speed = 4;
        ch.tremolo_position = c.position;
        ch.volume = c.volume;
        apply_tremolo(&ch);
        EXPECT_EQ(ch.volume_offset, c.offset) << static_cast<int>(c.position);
        EXPECT_EQ(ch.tremolo_position, c.next) << static_cast<int>(c.position);
    }
}

TEST(Modulation, AutoVibratoSweepsInAndFollowsItsWaveforms) {
    InstrumentRecord in{};
    in.vibrato_type = 1;  // square: 64 in the first half
    in.vibrato_depth = 16;
    in.vibrato_sweep = 9;
    in.vibrato_rate = 0;
    ChannelState ch{};
    std::vector<int32_t> offsets;
    for (int t = 0; t < 11; ++t) {
        ch.period_offset = 0;
        apply_auto_vibrato(&ch, &in);
        offsets.push_back(ch.period_offset);
    }
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 3, 5, 7, 8, 10, 12, 14, 16, 16}));
    struct Wave {
        uint8_t type;
        int32_t position, w;
    } waves[] = {{0, 64, 64},  {0, 192, -64}, {1, 128, -64}, {2, 0, 0},     {2, 64, -32},
                 {2, 192, 32}, {3, 0, 0},     {3, 128, 64},  {3, 129, -64}, {3, 255, -1}};
    for (const Wave& w : waves) {
        InstrumentRecord v{};
        v.vibrato_type = w.type;
        v.vibrato_depth = 64;
        v.vibrato_rate = 200;
        ChannelState c{};
        c.auto_vibrato_position = w.position;
        apply_auto_vibrato(&c, &v);
        EXPECT_EQ(c.period_offset, w.w) << static_cast<int>(w.type) << " at " << w.position;
        EXPECT_EQ(c.auto_vibrato_position, (w.position + 200) % 256);
    }
}

TEST(Pitch, PeriodTables) {
    EXPECT_EQ(amiga_period(48, 0), 1712);
    EXPECT_EQ(linear_period(48, 0), 4608);
    EXPECT_EQ(linear_period(48, -127), 4608 + 63);
    EXPECT_EQ(linear_period(0, 0), 7680);
    EXPECT_EQ(amiga_period(48, 64), 1712 + (1616 - 1712) * 64 / 128);    // finetune up: toward note 49
    EXPECT_EQ(amiga_period(48, -64), 1712 + (1712 - 1814) * -64 / 128);  // down: toward note 47
    EXPECT_EQ(amiga_period(0, -64), 28160);  // note 0 always takes its upper neighbour: 27392 + floor(768.5)
    EXPECT_EQ(amiga_period(72, 0), 428);
    EXPECT_EQ(linear_period(60, 64), 3840 - 32);
    EXPECT_EQ(amiga_period(60, 0), 856);
    EXPECT_EQ(amiga_period(48, 127), 1712 + ((1616 - 1712) * 127 - 127) / 128);  // floor of a negative
}

struct VoiceCase : ::testing::Test {
    ChannelState ch{};
    SongState song{};
    uint8_t sample_bytes[offsetof(SampleRecord, frames) + 4 * 2] = {};
    SampleRecord* sample = reinterpret_cast<SampleRecord*>(sample_bytes);
    void SetUp() override {
        std::memset(static_cast<void*>(mix_voice), 0, sizeof mix_voice);
        for (int i = 0; i < VOICE_SLOTS; ++i) mix_voice[i].slot = i;
        ch.voice = &mix_voice[3];
        song.flags = XM_FLAG_LINEAR;
        song.global_volume = 64;
        ch.volume = 64;
        ch.envelope_volume = 64;
        ch.fadeout_volume = 65536;
        ch.envelope_panning = 32;
        sample->length = 3;
        sample->loop_length = 3;
    }
};

TEST_F(VoiceCase, FrequencyOfBothTables) {
    ch.period = 4608;
    ch.flags = UPDATE_FREQUENCY;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_int, 0u);
    EXPECT_EQ(mix_voice[3].step_frac, static_cast<uint32_t>((uint64_t{8363} << 32) / 44100));
    song.flags = 0;
    ch.period = 1712;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_frac, static_cast<uint32_t>((uint64_t{8362} << 32) / 44100));
    ch.period = 200000;  // below 100 Hz counts as 100
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_frac, static_cast<uint32_t>((uint64_t{100} << 32) / 44100));
    ch.period = -5;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_frac, static_cast<uint32_t>((uint64_t{100} << 32) / 44100));
    song.flags = XM_FLAG_LINEAR;
    ch.period = 4608 - 768;  // an octave up
    ch.period_offset = 0;
    update_voice(&ch, sample, &song);
    uint64_t step = (uint64_t{mix_voice[3].step_int} << 32) | mix_voice[3].step_frac;
    EXPECT_EQ(step, (uint64_t{16726} << 32) / 44100);
    ch.period = -2000000000;  // far beyond any pitch: held at the top of the integer range
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_int, 2147483647u / 44100);
    ch.period = 0;  // no pitch yet: no update
    mix_voice[3].step_int = 7;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].step_int, 7u);
}

TEST_F(VoiceCase, VolumeAndPanningFormulas) {
    struct Case {
        int32_t volume, offset, envelope, fadeout, global, panning, envelope_panning;
        int32_t vol, pan, left, right;
    } cases[] = {
        {64, 0, 64, 65536, 64, 128, 32, 128, 128, 63, 64}, {64, 0, 64, 65536, 64, 128, 64, 128, 255, 0, 128},
        {64, 0, 64, 65536, 64, 0, 64, 128, 0, 128, 0},     {32, 0, 64, 65536, 64, 255, 0, 64, 255, 0, 64},
        {80, 0, 64, 65536, 64, 64, 32, 159, 64, 119, 39},  {40, -20, 64, 32768, 32, 128, 0, 10, 0, 10, 0},
    };
    for (const Case& c : cases) {
        ch.volume = c.volume;
        ch.volume_offset = c.offset;
        ch.envelope_volume = c.envelope;
        ch.fadeout_volume = c.fadeout;
        song.global_volume = c.global;
        ch.panning = c.panning;
        ch.envelope_panning = c.envelope_panning;
        ch.flags = UPDATE_VOLUME | UPDATE_PANNING;
        update_voice(&ch, sample, &song);
        EXPECT_EQ(mix_voice[3].volume, c.vol) << c.volume;
        EXPECT_EQ(mix_voice[3].panning, c.pan) << c.volume;
        EXPECT_EQ(mix_voice[3].target_left_gain, c.left) << c.volume;
        EXPECT_EQ(mix_voice[3].target_right_gain, c.right) << c.volume;
    }
}

TEST_F(VoiceCase, NewNotesAlternateBetweenTheChannelsTwoSlots) {
    ch.period = 4608;
    ch.flags = TRIGGER_NOTE | UPDATE_VOLUME | UPDATE_FREQUENCY;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(ch.voice, &mix_voice[3]);  // the slot was silent: the note starts there
    EXPECT_EQ(mix_voice[3].sample, sample);
    mix_voice[3].current_left_gain = 50;
    mix_voice[3].start_position = 2;  // a sample offset travels with the new note
    ch.flags = TRIGGER_NOTE | UPDATE_VOLUME;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(ch.voice, &mix_voice[35]);
    EXPECT_EQ(mix_voice[35].slot, 35);
    EXPECT_EQ(mix_voice[35].position, 2);
    EXPECT_EQ(mix_voice[35].start_position, 0u);
    EXPECT_EQ(mix_voice[35].current_left_gain, 0);
    EXPECT_EQ(mix_voice[3].sample, sample);  // the old note fades out in its slot
    EXPECT_EQ(mix_voice[3].target_left_gain, 0);
    EXPECT_EQ(mix_voice[3].target_right_gain, 0);
    EXPECT_EQ(mix_voice[3].current_left_gain, 50);
    ch.flags = TRIGGER_NOTE;
    mix_voice[35].start_position = 9;  // beyond the sample's loop end: from the start
    update_voice(&ch, sample, &song);
    EXPECT_EQ(ch.voice, &mix_voice[3]);
    EXPECT_EQ(mix_voice[3].slot, 3);
    EXPECT_EQ(mix_voice[3].position, 0);
    ch.flags = RESET_POSITION;
    mix_voice[3].position = 2;
    update_voice(&ch, sample, &song);
    EXPECT_EQ(mix_voice[3].position, 0);
}

}  // namespace
