// The voice mixer: linear interpolation at a 32.32 step, exact forward and ping-pong loops, and
// 128-frame gain ramps. A voice's block is cut into segments that end at a loop boundary or at the end
// of a ramp, so the inner loops test nothing per frame.
#include <cmath>

#include "music/music_internal.h"

MixVoice mix_voice[VOICE_SLOTS];

namespace {

constexpr float GAIN_UNIT = 1.0f / 255.0f;
constexpr float RAMP_UNIT = 1.0f / 32640.0f;  // 1 / (RAMP_FRAMES x 255)
constexpr float FRACTION_UNIT = 1.0f / 2147483648.0f;
constexpr int64_t ONE = int64_t{1} << 32;

int64_t voice_position(const MixVoice* voice) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(voice->position)) << 32) |
                                voice->position_frac);
}

void set_voice_position(MixVoice* voice, int64_t position) {
    voice->position = static_cast<int32_t>(position >> 32);
    voice->position_frac = static_cast<uint32_t>(position);
}

int64_t voice_delta(const MixVoice* voice) {
    int64_t step = static_cast<int64_t>((static_cast<uint64_t>(voice->step_int) << 32) | voice->step_frac);
    return voice->direction == 0 ? step : -step;
}

// One interpolated frame at the voice's position, added into out[0..1]; the voice moves on by one step.
inline void interpolate_frame(MixVoice* voice, float* out, float left_gain, float right_gain) {
    const int16_t* frames = voice->sample->frames;
    int64_t position = voice_position(voice);
    int32_t p = static_cast<int32_t>(position >> 32);
    float t = static_cast<float>(static_cast<uint32_t>(position) >> 1) * FRACTION_UNIT;
    float s0 = frames[p];
    float v = s0 + t * (static_cast<float>(frames[p + 1]) - s0);
    out[0] = out[0] + v * left_gain;
    out[1] = out[1] + v * right_gain;
    set_voice_position(voice, static_cast<int64_t>(static_cast<uint64_t>(position) +
                                                   static_cast<uint64_t>(voice_delta(voice))));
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
    case 2:
        ping_pong(voice);
        break;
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

void mix_ramp_segment(MixVoice* voice, float* out, int32_t frames) {
    float left_gain = static_cast<float>(voice->current_left_gain) * GAIN_UNIT;
    float right_gain = static_cast<float>(voice->current_right_gain) * GAIN_UNIT;
    MixVoice local = *voice;  // kept in registers, as in the steady segments
    for (int32_t i = 0; i < frames; ++i) {
        interpolate_frame(&local, out + 2 * i, left_gain, right_gain);
        left_gain = left_gain + local.ramp_increment_left;
        right_gain = right_gain + local.ramp_increment_right;
    }
    voice->position = local.position;
    voice->position_frac = local.position_frac;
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
    float left_gain = static_cast<float>(voice->current_left_gain) * GAIN_UNIT;
    float right_gain = static_cast<float>(voice->current_right_gain) * GAIN_UNIT;
    // A local copy that the inner loop can keep in registers: nothing it writes can touch it.
    MixVoice local = *voice;
    int32_t i = 0;
    for (; i + 2 <= frames; i += 2) interpolate_frame_pair(&local, out + 2 * i, left_gain, right_gain);
    if (i < frames) interpolate_frame(&local, out + 2 * i, left_gain, right_gain);
    voice->position = local.position;
    voice->position_frac = local.position_frac;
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

void interpolate_frame_pair(MixVoice* voice, float* out, float left_gain, float right_gain) {
    const int16_t* frames = voice->sample->frames;
    uint64_t delta = static_cast<uint64_t>(voice_delta(voice));
    int64_t first = voice_position(voice);
    int64_t second = static_cast<int64_t>(static_cast<uint64_t>(first) + delta);
    int32_t p0 = static_cast<int32_t>(first >> 32);
    int32_t p1 = static_cast<int32_t>(second >> 32);
    float t0 = static_cast<float>(static_cast<uint32_t>(first) >> 1) * FRACTION_UNIT;
    float t1 = static_cast<float>(static_cast<uint32_t>(second) >> 1) * FRACTION_UNIT;
    float a0 = frames[p0];
    float a1 = frames[p1];
    float v0 = a0 + t0 * (static_cast<float>(frames[p0 + 1]) - a0);
    float v1 = a1 + t1 * (static_cast<float>(frames[p1 + 1]) - a1);
    out[0] = out[0] + v0 * left_gain;
    out[1] = out[1] + v0 * right_gain;
    out[2] = out[2] + v1 * left_gain;
    out[3] = out[3] + v1 * right_gain;
    set_voice_position(voice, static_cast<int64_t>(static_cast<uint64_t>(second) + delta));
}

void mix_voices(float* out, int32_t frames) {
    for (int32_t slot = 0; slot < MIXED_VOICES; ++slot) mix_voice_block(&mix_voice[slot], out, frames);
}
