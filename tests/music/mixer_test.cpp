// The mixer: loops, the end of an unlooped sample, ramps, the 64-bit boundary count, and the four-frame path.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/music/music_test_util.h"

namespace {

struct SampleBlock {
    std::unique_ptr<uint8_t[]> bytes;
    SampleRecord* record;
};

// A sample whose frame i holds value(i); the guard frame as the loader would write it.
template <typename F>
SampleBlock make_sample(uint32_t length, uint8_t loop_type, uint32_t loop_start, uint32_t loop_length, F value) {
    SampleBlock s;
    s.bytes.reset(new uint8_t[offsetof(SampleRecord, frames) + (length + 1) * sizeof(int16_t)]());
    s.record = reinterpret_cast<SampleRecord*>(s.bytes.get());
    s.record->length = length;
    s.record->loop_type = loop_type;
    s.record->loop_start = loop_type == 0 ? 0 : loop_start;
    s.record->loop_length = loop_type == 0 ? length : loop_length;
    for (uint32_t i = 0; i < length; ++i) s.record->frames[i] = static_cast<int16_t>(value(i));
    s.record->frames[length] =
        loop_type == 1 ? s.record->frames[loop_start] : (length ? s.record->frames[length - 1] : 0);
    return s;
}

// Voice 0 plays the sample at full gain on the left, half on the right, with no ramp running.
MixVoice* steady_voice(const SampleRecord* sample, int32_t position, uint32_t frac, uint64_t step) {
    std::memset(static_cast<void*>(mix_voice), 0, sizeof mix_voice);
    for (int i = 0; i < VOICE_SLOTS; ++i) mix_voice[i].slot = i;
    MixVoice* v = &mix_voice[0];
    v->sample = sample;
    v->position = position;
    v->position_frac = frac;
    v->step_int = static_cast<uint32_t>(step >> 32);
    v->step_frac = static_cast<uint32_t>(step);
    v->target_left_gain = v->current_left_gain = v->ramp_target_left = 255;
    v->target_right_gain = v->current_right_gain = v->ramp_target_right = 128;
    return v;
}

constexpr uint64_t ONE = uint64_t{1} << 32;

TEST(Mixer, ForwardLoopWrapsToItsStart) {
    SampleBlock s = make_sample(10, 1, 0, 10, [](uint32_t i) { return 100 * static_cast<int>(i) + 100; });
    steady_voice(s.record, 0, 0, ONE);
    float out[2 * 25] = {};
    mix_voices(out, 25);
    for (int f = 0; f < 25; ++f) EXPECT_FLOAT_EQ(out[2 * f], 100.0f * (f % 10) + 100.0f) << f;
    EXPECT_EQ(mix_voice[0].position, 5);
    EXPECT_NE(mix_voice[0].sample, nullptr);
}

TEST(Mixer, ForwardLoopWithAStepLongerThanTheLoop) {
    SampleBlock s = make_sample(100, 1, 40, 3, [](uint32_t i) { return static_cast<int>(i); });
    steady_voice(s.record, 0, 0, 1000 * ONE);
    float out[2 * 4] = {};
    mix_voices(out, 4);
    EXPECT_GE(mix_voice[0].position, 40);
    EXPECT_LT(mix_voice[0].position, 43);
}

TEST(Mixer, PingPongMirrorsAtTheLoopEnd) {
    SampleBlock s = make_sample(300, 2, 100, 100, [](uint32_t i) { return static_cast<int>(i); });
    MixVoice* v = steady_voice(s.record, 199, 0x80000000u, ONE);  // 199.5
    float out[2 * 1] = {};
    mix_voices(out, 1);  // plays 199.5, reaches 200.5 and turns
    EXPECT_EQ(v->direction, 1);
    EXPECT_EQ(v->position, 199);
    EXPECT_EQ(v->position_frac, 0x7FFFFFFFu);  // 199.5 - 2^-32
}

TEST(Mixer, PingPongMovesBackOneFramePerFrame) {
    SampleBlock s = make_sample(300, 2, 100, 100, [](uint32_t i) { return 10 * static_cast<int>(i); });
    MixVoice* v = steady_voice(s.record, 150, 0, ONE);
    v->direction = 1;
    float out[2 * 3] = {};
    mix_voices(out, 3);
    EXPECT_FLOAT_EQ(out[0], 1500.0f);
    EXPECT_FLOAT_EQ(out[2], 1490.0f);
    EXPECT_FLOAT_EQ(out[4], 1480.0f);
    EXPECT_EQ(v->position, 147);
}

TEST(Mixer, PingPongTurnsAtTheStartAndStaysInside) {
    SampleBlock s = make_sample(64, 2, 0, 8, [](uint32_t i) { return static_cast<int>(i); });
    MixVoice* v = steady_voice(s.record, 2, 0, ONE);
    v->direction = 1;
    float out[2 * 40] = {};
    mix_voices(out, 40);  // hits the loop start exactly: turns without leaving the sample
    float expect[] = {2, 1, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int f = 0; f < 10; ++f) EXPECT_NEAR(out[2 * f], expect[f], 1e-3) << f;
    EXPECT_GE(v->position, 0);
    EXPECT_LT(v->position, 8);
    steady_voice(s.record, 3, 0, 37 * ONE + 12345);  // far larger than the loop
    mix_voices(out, 40);
    EXPECT_GE(mix_voice[0].position, 0);
    EXPECT_LT(mix_voice[0].position, 8);
}

TEST(Mixer, UnloopedSampleStopsMidBlock) {
    SampleBlock s = make_sample(10, 0, 0, 0, [](uint32_t) { return 1000; });
    MixVoice* v = steady_voice(s.record, 5, 0, ONE);
    float out[2 * 16] = {};
    mix_voices(out, 16);
    for (int f = 0; f < 5; ++f) EXPECT_FLOAT_EQ(out[2 * f], 1000.0f) << f;
    for (int f = 5; f < 16; ++f) EXPECT_EQ(out[2 * f], 0.0f) << f;
    EXPECT_EQ(v->sample, nullptr);
    EXPECT_EQ(v->position, 0);
}

TEST(Mixer, RampsFromSilenceAndRestartsOnNewTargets) {
    SampleBlock s = make_sample(16, 1, 0, 16, [](uint32_t) { return 1000; });
    MixVoice* v = steady_voice(s.record, 0, 0, ONE);
    v->current_left_gain = v->current_right_gain = 0;
    v->ramp_target_left = v->ramp_target_right = 0;
    v->target_left_gain = 255;
    v->target_right_gain = 0;  // this side does not move
    float out[2 * 64] = {};
    mix_voices(out, 64);
    EXPECT_EQ(v->ramp_frames, 64);
    EXPECT_FLOAT_EQ(v->ramp_increment_left, 255.0f * (1.0f / 32640.0f));
    EXPECT_EQ(v->ramp_increment_right, 0.0f);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_GT(out[2 * 63], out[2 * 62]);
    for (int f = 0; f < 64; ++f) EXPECT_EQ(out[2 * f + 1], 0.0f);
    EXPECT_EQ(v->current_left_gain, 128);  // 64 of 128 frames towards 255, rounded to whole units

    v->target_left_gain = 0;  // a new target mid-ramp starts a fresh ramp from there
    std::fill(out, out + 128, 0.0f);
    mix_voices(out, 1);
    EXPECT_EQ(v->ramp_frames, 127);
    EXPECT_FLOAT_EQ(v->ramp_increment_left, -128.0f * (1.0f / 32640.0f));
    std::fill(out, out + 128, 0.0f);
    mix_voices(out, 64);
    mix_voices(out, 63);
    EXPECT_EQ(v->ramp_frames, 0);
    EXPECT_EQ(v->current_left_gain, 0);
    EXPECT_EQ(v->ramp_increment_left, 0.0f);
}

TEST(Mixer, EmptyBlockChangesNothing) {
    SampleBlock s = make_sample(16, 1, 0, 16, [](uint32_t i) { return static_cast<int>(i); });
    MixVoice* v = steady_voice(s.record, 3, 77, ONE + 5);
    v->target_left_gain = 10;
    MixVoice before = *v;
    float out[2] = {1.0f, 2.0f};
    mix_voices(out, 0);
    EXPECT_EQ(std::memcmp(&before, v, sizeof before), 0);
    EXPECT_EQ(out[0], 1.0f);
}

TEST(Mixer, FarBoundariesDoNotOverflowTheFrameCount) {
    // Ten million frames at 100 Hz: the count to the end does not fit 32 bits.
    const uint32_t length = 10000000;
    SampleBlock s = make_sample(length, 0, 0, 0, [](uint32_t) { return 1; });
    uint64_t step = (uint64_t{100} << 32) / 44100;
    MixVoice* v = steady_voice(s.record, 0, 0, step);
    v->position = 100;
    std::vector<float> out(2 * 884);
    mix_voices(out.data(), 884);
    EXPECT_NE(v->sample, nullptr);
    EXPECT_FLOAT_EQ(out[2 * 883], 1.0f);
}

// Mixing a block in one call (four frames at a time) and frame by frame gives the same bits.
TEST(Mixer, FourFramePathMatchesSingleFrames) {
    SampleBlock s =
        make_sample(997, 2, 300, 411, [](uint32_t i) { return static_cast<int>((i * 7919u) % 65536u) - 32768; });
    SampleBlock t =
        make_sample(613, 1, 17, 500, [](uint32_t i) { return static_cast<int>((i * 104729u) % 30000u) - 15000; });
    auto set_up = [&]() {
        steady_voice(s.record, 5, 0x12345678u, ONE + 0x9ABCDEF0u);
        MixVoice* w = &mix_voice[33];
        *w = mix_voice[0];
        w->slot = 33;
        w->sample = t.record;
        w->position = 200;
        w->step_int = 3;
        w->step_frac = 0x0F0F0F0Fu;
        w->current_left_gain = w->target_left_gain = w->ramp_target_left = 77;
    };
    const int frames = 3001;
    std::vector<float> whole(2 * frames), single(2 * frames);
    set_up();
    mix_voices(whole.data(), frames);
    MixVoice after_whole[2] = {mix_voice[0], mix_voice[33]};
    set_up();
    for (int f = 0; f < frames; ++f) mix_voices(single.data() + 2 * f, 1);
    EXPECT_EQ(std::memcmp(whole.data(), single.data(), whole.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&after_whole[0], &mix_voice[0], sizeof(MixVoice)), 0);
    EXPECT_EQ(std::memcmp(&after_whole[1], &mix_voice[33], sizeof(MixVoice)), 0);
}

// A voice at zero gain adds nothing, yet it moves through its loops exactly as a heard one does, so a
// later note that ramps it up again finds it where it would have been.
TEST(Mixer, SilentVoicesKeepMoving) {
    struct Case {
        const char* what;
        uint8_t loop_type;
        uint64_t step;
    } cases[] = {
        {"forward loop", 1, ONE + 0x9ABCDEF0u},
        {"ping-pong loop", 2, 3 * ONE + 0x12345u},
        {"ping-pong loop, slow", 2, 0x0F0F0F0Fu},
        {"no loop: stops at the end", 0, 5 * ONE},
    };
    for (const Case& c : cases) {
        SampleBlock s =
            make_sample(400, c.loop_type, 100, 150, [](uint32_t i) { return static_cast<int>(i) * 50 - 10000; });
        MixVoice heard[2], silent[2];
        std::vector<float> heard_out(2 * 1000), silent_out(2 * 1000);
        for (int run = 0; run < 2; ++run) {
            MixVoice* v = steady_voice(s.record, 7, 0x40000000u, c.step);
            if (run == 1) {
                v->target_left_gain = v->current_left_gain = v->ramp_target_left = 0;
                v->target_right_gain = v->current_right_gain = v->ramp_target_right = 0;
            }
            std::vector<float>& out = run == 0 ? heard_out : silent_out;
            mix_voices(out.data(), 500);
            (run == 0 ? heard : silent)[0] = *v;
            mix_voices(out.data() + 1000, 500);
            (run == 0 ? heard : silent)[1] = *v;
        }
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(silent[b].sample, heard[b].sample) << c.what << " block " << b;
            EXPECT_EQ(silent[b].position, heard[b].position) << c.what << " block " << b;
            EXPECT_EQ(silent[b].position_frac, heard[b].position_frac) << c.what << " block " << b;
            EXPECT_EQ(silent[b].direction, heard[b].direction) << c.what << " block " << b;
        }
        EXPECT_NE(heard_out[2 * 10], 0.0f) << c.what;
        for (float f : silent_out) ASSERT_EQ(f, 0.0f) << c.what;
    }
}

}  // namespace
