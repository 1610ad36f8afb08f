// The voice mixer: linear interpolation at a 32.32 step, exact forward and ping-pong loops, and
// 128-frame gain ramps. A voice's block is cut into segments that end at a loop boundary or at the end
// of a ramp, so the inner loops test nothing per frame.
#include <cmath>
#include <cstring>

#include "music/music_internal.h"

MixVoice mix_voice[VOICE_SLOTS];

namespace {

constexpr float GAIN_UNIT = 1.0f / 255.0f;
constexpr float RAMP_UNIT = 1.0f / 32640.0f;  // 1 / (RAMP_FRAMES x 255)
constexpr float FRACTION_UNIT = 1.0f / 2147483648.0f;
constexpr int64_t ONE = int64_t{1} << 32;

uint64_t position_word(const MixVoice* voice) {
    return static_cast<uint64_t>(static_cast<uint32_t>(voice->position)) << 32 | voice->position_frac;
}

void store_position(MixVoice* voice, uint64_t position) {
    voice->position = static_cast<int32_t>(position >> 32);
    voice->position_frac = static_cast<uint32_t>(position);
}

int64_t voice_position(const MixVoice* voice) { return static_cast<int64_t>(position_word(voice)); }

void set_voice_position(MixVoice* voice, int64_t position) { store_position(voice, static_cast<uint64_t>(position)); }

// The step as one 32.32 word, negated while the voice moves backward (the additions wrap).
uint64_t delta_word(const MixVoice* voice) {
    uint64_t step = static_cast<uint64_t>(voice->step_int) << 32 | voice->step_frac;
    return voice->direction == 0 ? step : 0 - step;
}

// The interpolated sample value at a 32.32 position.
inline float interpolate(const int16_t* samples, uint64_t position) {
    int32_t p = static_cast<int32_t>(position >> 32);
    float t = static_cast<float>(static_cast<uint32_t>(position) >> 1) * FRACTION_UNIT;
    float s0 = samples[p];
    return s0 + t * (static_cast<float>(samples[p + 1]) - s0);
}

// Whole frames the voice needs to reach or pass its next loop boundary; -1 when it is too far away to
// matter (2^24 frames or more). Computed exactly in 64 bits, so the segment always reaches the boundary.
int64_t frames_to_boundary(const MixVoice* voice) {
    const SampleRecord* sample = voice->sample;
    int64_t position = voice_position(voice);
    int64_t loop_end = int64_t{sample->loop_start} + sample->loop_length;
    int64_t distance;
    if (voice->direction == 0) {
        int64_t boundary = voice->position <= loop_end ? loop_end : int64_t{sample->length};
        distance = boundary * ONE - position;
    } else {
        distance = position - int64_t{sample->loop_start} * ONE;
    }
    if ((distance >> 32) >= (int64_t{1} << 24)) return -1;
    if (distance <= 0) return 0;
    uint64_t step = (static_cast<uint64_t>(voice->step_int) << 32) | voice->step_frac;
    if (step == 0) return -1;
    uint64_t d = static_cast<uint64_t>(distance);
    return static_cast<int64_t>(d / step + (d % step != 0));
}

// Reflects a ping-pong voice back into [loop start, loop end). Two reflections in a row move it by
// exactly twice the loop length, so whole rounds are taken off first and a huge step costs nothing.
void ping_pong(MixVoice* voice) {
    const SampleRecord* sample = voice->sample;
    int64_t start = int64_t{sample->loop_start} * ONE;
    int64_t end = (int64_t{sample->loop_start} + sample->loop_length) * ONE;
    int64_t round = 2 * int64_t{sample->loop_length} * ONE;
    int64_t position = voice_position(voice);
    bool at_end = voice->direction == 0;
    for (;;) {
        if (at_end) {
            if (position >= end) position -= (position - end) / round * round;
            position = 2 * end - position - 1;
            voice->direction = 1;
        } else {
            if (position < start) position += (start - position) / round * round;
            position = 2 * start - position - 1;
            voice->direction = 0;
        }
        int64_t whole = position >> 32;
        if (whole >= (end >> 32)) {
            at_end = true;
        } else if (whole < (start >> 32)) {
            at_end = false;
        } else {
            break;
        }
    }
    set_voice_position(voice, position);
}

// The voice has reached its boundary: loop it, or stop it.
void apply_loop(MixVoice* voice) {
    const SampleRecord* sample = voice->sample;
    int64_t loop_end = int64_t{sample->loop_start} + sample->loop_length;
    switch (sample->loop_type) {
    case 1: {
        int64_t whole = voice->position;
        if (whole >= loop_end) {
            whole -= ((whole - loop_end) / sample->loop_length + 1) * sample->loop_length;
        }
        voice->position = static_cast<int32_t>(whole);
        break;
    }
    case 2: ping_pong(voice); break;
    default:
        voice->sample = nullptr;
        voice->position = 0;
        voice->position_frac = 0;
        break;
    }
}

// Starts a fresh ramp unless the running one still heads for the voice's targets.
void set_up_ramp(MixVoice* voice) {
    if (voice->ramp_frames > 0 && voice->target_left_gain == voice->ramp_target_left &&
        voice->target_right_gain == voice->ramp_target_right) {
        return;
    }
    voice->ramp_target_left = voice->target_left_gain;
    voice->ramp_target_right = voice->target_right_gain;
    int32_t left = voice->target_left_gain - voice->current_left_gain;
    int32_t right = voice->target_right_gain - voice->current_right_gain;
    voice->ramp_increment_left = left != 0 ? static_cast<float>(left) * RAMP_UNIT : 0.0f;
    voice->ramp_increment_right = right != 0 ? static_cast<float>(right) * RAMP_UNIT : 0.0f;
    voice->ramp_frames = (left != 0 || right != 0) ? RAMP_FRAMES : 0;
}

// Four frames side by side: their positions one after the other, then their sample reads, values and
// sums as four-lane vectors. Every output sample still gets this voice's share in one addition, so the
// sum over the voices keeps its order, and each lane does exactly what one frame on its own would do.
struct Quad {
    FloatLanes value;
    uint64_t next;  // the position after the four frames
};

// Frames p and p + 1 in one read: the low half holds frame p (the guard frame makes p + 1 safe).
inline int32_t frame_pair(const int16_t* samples, int32_t p) {
    int32_t pair;
    std::memcpy(&pair, samples + p, sizeof pair);
    return pair;
}

inline Quad interpolate_quad(const int16_t* samples, uint64_t position, uint64_t delta) {
    uint64_t at1 = position + delta;
    uint64_t at2 = at1 + delta;
    uint64_t at3 = at2 + delta;
    Lanes pairs = {
        frame_pair(samples, static_cast<int32_t>(position >> 32)), frame_pair(samples, static_cast<int32_t>(at1 >> 32)),
        frame_pair(samples, static_cast<int32_t>(at2 >> 32)), frame_pair(samples, static_cast<int32_t>(at3 >> 32))};
    Lanes first = (pairs << 16) >> 16;
    Lanes second = pairs >> 16;
    UnsignedLanes low_words = {static_cast<uint32_t>(position), static_cast<uint32_t>(at1), static_cast<uint32_t>(at2),
                               static_cast<uint32_t>(at3)};
    Lanes fraction = reinterpret_cast<Lanes>(low_words >> 1);
    FloatLanes t = __builtin_convertvector(fraction, FloatLanes) * FRACTION_UNIT;
    FloatLanes s0 = __builtin_convertvector(first, FloatLanes);
    FloatLanes s1 = __builtin_convertvector(second, FloatLanes);
    return {s0 + t * (s1 - s0), at3 + delta};
}

// Adds four frames' values times their gains into out[0..7].
inline void add_quad(float* out, FloatLanes value, FloatLanes left_gain, FloatLanes right_gain) {
    FloatLanes left = value * left_gain;
    FloatLanes right = value * right_gain;
    FloatLanes low = __builtin_shufflevector(left, right, 0, 4, 1, 5);
    FloatLanes high = __builtin_shufflevector(left, right, 2, 6, 3, 7);
    FloatLanes out_low, out_high;
    std::memcpy(&out_low, out, sizeof out_low);
    std::memcpy(&out_high, out + 4, sizeof out_high);
    out_low = out_low + low;
    out_high = out_high + high;
    std::memcpy(out, &out_low, sizeof out_low);
    std::memcpy(out + 4, &out_high, sizeof out_high);
}

// Mixes a run of frames at the given gains. During a ramp the gains grow by their increments after
// every frame, a chain that alone goes frame by frame; without one they hold for the whole run.
template <bool Ramp>
void mix_frames(const int16_t* samples, uint64_t* position, uint64_t delta, float* out, int32_t frames,
                float* left_gain, float* right_gain, float left_increment, float right_increment) {
    uint64_t at = *position;
    float left_now = *left_gain;
    float right_now = *right_gain;
    int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        FloatLanes left = {left_now, left_now, left_now, left_now};
        FloatLanes right = {right_now, right_now, right_now, right_now};
        if (Ramp) {
            for (int32_t k = 0; k < 4; ++k) {
                left[k] = left_now;
                right[k] = right_now;
                left_now = left_now + left_increment;
                right_now = right_now + right_increment;
            }
        }
        Quad quad = interpolate_quad(samples, at, delta);
        add_quad(out + 2 * i, quad.value, left, right);
        at = quad.next;
    }
    for (; i < frames; ++i) {
        float v = interpolate(samples, at);
        out[2 * i] = out[2 * i] + v * left_now;
        out[2 * i + 1] = out[2 * i + 1] + v * right_now;
        at += delta;
        if (Ramp) {
            left_now = left_now + left_increment;
            right_now = right_now + right_increment;
        }
    }
    *position = at;
    *left_gain = left_now;
    *right_gain = right_now;
}

void mix_ramp_segment(MixVoice* voice, float* out, int32_t frames) {
    float left_gain = static_cast<float>(voice->current_left_gain) * GAIN_UNIT;
    float right_gain = static_cast<float>(voice->current_right_gain) * GAIN_UNIT;
    uint64_t position = position_word(voice);
    mix_frames<true>(voice->sample->frames, &position, delta_word(voice), out, frames, &left_gain, &right_gain,
                     voice->ramp_increment_left, voice->ramp_increment_right);
    store_position(voice, position);
    voice->current_left_gain = static_cast<int32_t>(std::lrint(left_gain / GAIN_UNIT));
    voice->current_right_gain = static_cast<int32_t>(std::lrint(right_gain / GAIN_UNIT));
    voice->ramp_frames -= frames;
    if (voice->ramp_frames == 0) {
        voice->ramp_increment_left = 0.0f;
        voice->ramp_increment_right = 0.0f;
        voice->current_left_gain = voice->ramp_target_left;
        voice->current_right_gain = voice->ramp_target_right;
    }
}

void mix_steady_segment(MixVoice* voice, float* out, int32_t frames) {
    uint64_t position = position_word(voice);
    const uint64_t delta = delta_word(voice);
    // A voice at zero gain adds nothing to the sum, but it goes on moving through its sample.
    if (voice->current_left_gain == 0 && voice->current_right_gain == 0) {
        store_position(voice, position + static_cast<uint64_t>(frames) * delta);
        return;
    }
    float left_gain = static_cast<float>(voice->current_left_gain) * GAIN_UNIT;
    float right_gain = static_cast<float>(voice->current_right_gain) * GAIN_UNIT;
    mix_frames<false>(voice->sample->frames, &position, delta, out, frames, &left_gain, &right_gain, 0.0f, 0.0f);
    store_position(voice, position);
}

void mix_voice_block(MixVoice* voice, float* out, int32_t frames) {
    int32_t done = 0;
    while (done < frames && voice->sample != nullptr) {
        int32_t length = frames - done;
        bool at_boundary = false;
        int64_t to_boundary = frames_to_boundary(voice);
        if (to_boundary >= 0 && to_boundary <= length) {
            length = static_cast<int32_t>(to_boundary);
            at_boundary = true;
        }
        set_up_ramp(voice);
        bool ramping = voice->ramp_frames > 0;
        if (ramping && voice->ramp_frames < length) {
            length = voice->ramp_frames;
            at_boundary = false;
        }
        if (ramping) {
            mix_ramp_segment(voice, out + 2 * done, length);
        } else {
            mix_steady_segment(voice, out + 2 * done, length);
        }
        done += length;
        if (at_boundary) apply_loop(voice);
    }
}

}  // namespace

void mix_voices(float* out, int32_t frames) {
    for (int32_t slot = 0; slot < MIXED_VOICES; ++slot) mix_voice_block(&mix_voice[slot], out, frames);
}
