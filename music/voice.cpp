// Per-tick channel arithmetic: envelopes, vibrato, tremolo, auto-vibrato, note periods of both
// frequency tables, and the voice update that turns a channel into its mixer voice's step and gains.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "music/music_internal.h"

SongState xm_song;
ChannelState xm_channels[MAX_CHANNELS];

namespace {

constexpr float PI_OVER_32 = 0.09817475f;
constexpr float PI_OVER_128 = 0.024543688f;
constexpr float ONE_TWELFTH = 0.083333336f;
constexpr long double LINEAR_BASE_HZ = 625.2710571289062L;  // nearest float to 8363 / 13.375
constexpr double VOLUME_SCALE = 255.0 / 34359738368.0;      // 255 / 2^35

struct EnvelopeView {
    const uint16_t (*points)[2];
    int32_t count;
    int32_t sustain, loop_start, loop_end;
    uint8_t type;
    int32_t* tick;
    int32_t* point;
    int32_t* slope;
    int32_t* value;
    int32_t* output;
    uint8_t* finished;
};

EnvelopeView envelope_view(ChannelState* channel, const InstrumentRecord* instrument, int32_t which) {
    if (which == ENVELOPE_VOLUME) {
        return {instrument->volume_envelope,     instrument->num_volume_points,   instrument->volume_sustain,
                instrument->volume_loop_start,   instrument->volume_loop_end,     instrument->volume_type,
                &channel->volume_envelope_tick,  &channel->volume_envelope_point, &channel->volume_envelope_slope,
                &channel->volume_envelope_value, &channel->envelope_volume,       &channel->volume_envelope_finished};
    }
    return {instrument->panning_envelope,     instrument->num_panning_points,   instrument->panning_sustain,
            instrument->panning_loop_start,   instrument->panning_loop_end,     instrument->panning_type,
            &channel->panning_envelope_tick,  &channel->panning_envelope_point, &channel->panning_envelope_slope,
            &channel->panning_envelope_value, &channel->envelope_panning,       &channel->panning_envelope_finished};
}

int32_t segment_slope(const uint16_t (*points)[2], int32_t i) {
    int32_t dx = points[i + 1][0] - points[i][0];
    if (dx == 0) return 0;
    // In 64 bits: y spans of 2^15 or more must wrap, not trap.
    return static_cast<int32_t>(int64_t{points[i + 1][1] - points[i][1]} * 65536 / dx);
}

int32_t sine_wave_value(int32_t position) {
    return static_cast<int32_t>(std::lrint(std::fabs(std::sin(static_cast<float>(position) * PI_OVER_32)) * 256.0f));
}

int32_t auto_vibrato_sine(int32_t p) {
    return static_cast<int32_t>(std::lrint(std::sin(static_cast<float>(p) * PI_OVER_128) * 64.0f));
}

// The sine values of the positions the channels reach, worked out once with the same arithmetic.
struct SineTables {
    int32_t wave[64];           // positions -32 to 31
    int32_t auto_vibrato[256];  // positions 0 to 255
};

const SineTables& sine_tables() {
    static const SineTables tables = [] {
        SineTables t{};
        for (int32_t i = 0; i < 64; ++i) t.wave[i] = sine_wave_value(i - 32);
        for (int32_t i = 0; i < 256; ++i) t.auto_vibrato[i] = auto_vibrato_sine(i);
        return t;
    }();
    return tables;
}

// Sine, ramp or square of a signed position -32..31, 0 to 256.
int32_t wave_value(int32_t waveform, int32_t position) {
    switch (waveform) {
    case 0: return position >= -32 && position < 32 ? sine_tables().wave[position + 32] : sine_wave_value(position);
    case 1: return position >= 0 ? (8 * position) & 255 : 255 - ((8 * position) & 255);
    default: return 255;
    }
}

// Rounds a frequency in Hz to an integer, keeping impossible values out of the integer range.
int64_t round_frequency(long double hz) {
    if (!(hz > 0.0L)) return 0;
    if (hz > 2147483647.0L) return 2147483647;
    return static_cast<int64_t>(std::rint(hz));
}

int64_t linear_frequency_of(int32_t units) {
    return round_frequency(semitone_scale(static_cast<long double>(units) / 64.0L) * LINEAR_BASE_HZ);
}

// The frequency of linear period units. Channels come back to the same units again and again (held
// notes, a vibrato's cycle, the slides between notes), so each result inside the window that notes and
// their slides reach is kept the first time it is worked out (stored plus one: 0 is not known yet).
constexpr int32_t KEPT_UNITS_LOW = -16384;
constexpr int32_t KEPT_UNITS = 32768;
uint32_t kept_frequency[KEPT_UNITS];

int64_t linear_frequency(int32_t units) {
    if (units < KEPT_UNITS_LOW || units >= KEPT_UNITS_LOW + KEPT_UNITS) return linear_frequency_of(units);
    uint32_t& kept = kept_frequency[units - KEPT_UNITS_LOW];
    if (kept == 0) kept = static_cast<uint32_t>(linear_frequency_of(units)) + 1;
    return kept - 1;
}

}  // namespace

void envelope_step(ChannelState* channel, const InstrumentRecord* instrument, int32_t which) {
    EnvelopeView e = envelope_view(channel, instrument, which);
    channel->flags |= which == ENVELOPE_VOLUME ? UPDATE_VOLUME : UPDATE_PANNING;
    int32_t i = *e.point;
    if (*e.tick == e.points[i][0]) {
        if ((e.type & 4) != 0 && i == e.loop_end) {
            i = e.loop_start;
            *e.tick = e.points[i][0];
        }
        *e.output = e.points[i][1];
        if (i == e.count - 1) {
            *e.point = i;
            *e.finished = 1;
            return;
        }
        if ((e.type & 2) != 0 && i == e.sustain && channel->key_off == 0) {
            *e.point = i;
            return;
        }
        *e.slope = segment_slope(e.points, i);
        *e.value = e.points[i][1] * 65536;
        *e.point = i + 1;
        *e.output = *e.value >> 16;
        *e.tick += 1;
        return;
    }
    *e.value += *e.slope;
    *e.output = *e.value >> 16;
    *e.tick += 1;
}

void envelope_place(ChannelState* channel, const InstrumentRecord* instrument, int32_t p) {
    EnvelopeView e = envelope_view(channel, instrument, ENVELOPE_VOLUME);
    int32_t i = 0;
    while (i + 1 < e.count && p > e.points[i + 1][0]) ++i;
    if (i >= e.count - 1) {
        *e.output = e.points[e.count - 1][1];
        *e.finished = 1;
        return;
    }
    *e.finished = 0;
    *e.tick = p;
    *e.slope = segment_slope(e.points, i);
    *e.point = i + 1;
    *e.value = e.points[i][1] * 65536 + (p - e.points[i][0]) * *e.slope;
    *e.output = *e.value >> 16;
}

void apply_vibrato(ChannelState* channel) {
    int32_t position = channel->vibrato_position;
    int32_t v = wave_value(channel->wave_control & 3, position);
    int32_t m = ((channel->vibrato_depth * v) >> 5) & ~3;
    channel->period_offset = position >= 0 ? -m : m;
    channel->flags |= UPDATE_FREQUENCY;
}

void apply_tremolo(ChannelState* channel) {
    int32_t position = channel->tremolo_position;
    int32_t waveform = (channel->wave_control >> 4) & 3;
    int32_t v = wave_value(waveform == 3 ? 0 : waveform, position);
    int32_t m = (channel->tremolo_depth * v) >> 6;
    if (position >= 0) {
        channel->volume_offset = std::min(m, 64 - channel->volume);
    } else {
        channel->volume_offset = std::max(-m, -channel->volume);
    }
    position += channel->tremolo_speed;
    if (position > 31) position -= 64;
    channel->tremolo_position = static_cast<int8_t>(position);
    channel->flags |= UPDATE_VOLUME;
}

void apply_auto_vibrato(ChannelState* channel, const InstrumentRecord* instrument) {
    int32_t p = channel->auto_vibrato_position;
    int32_t w;
    switch (instrument->vibrato_type) {
    case 0: w = p >= 0 && p < 256 ? sine_tables().auto_vibrato[p] : auto_vibrato_sine(p); break;
    case 1: w = p < 128 ? 64 : -64; break;
    case 2: w = (128 - ((p - 128) & 255)) >> 1; break;
    default: w = (128 - ((-128 - p) & 255)) >> 1; break;
    }
    int32_t a = instrument->vibrato_depth * w;
    if (instrument->vibrato_sweep != 0) a = channel->auto_vibrato_sweep * a / instrument->vibrato_sweep;
    a >>= 6;
    channel->period_offset += a;
    if (channel->auto_vibrato_sweep < instrument->vibrato_sweep) channel->auto_vibrato_sweep += 1;
    channel->flags |= UPDATE_FREQUENCY;
    p += instrument->vibrato_rate;
    if (p >= 256) p -= 256;
    channel->auto_vibrato_position = p;
}

long double semitone_scale(long double x) {
    return 13.375L * std::pow(2.0L, x * static_cast<long double>(ONE_TWELFTH));
}

namespace {

int32_t semitone_period_of(int32_t k) { return static_cast<int32_t>(std::rint(semitone_scale(k))); }

// round(semitone_scale(k)) for the semitones that notes reach (real notes are 8-bit, arpeggios add up
// to 15), worked out once.
constexpr int32_t SEMITONE_LOW = 131 - 255 - 15;
constexpr int32_t SEMITONE_HIGH = 133;

int32_t semitone_period(int32_t k) {
    static const std::array<int32_t, SEMITONE_HIGH - SEMITONE_LOW + 1> periods = [] {
        std::array<int32_t, SEMITONE_HIGH - SEMITONE_LOW + 1> table{};
        for (int32_t i = SEMITONE_LOW; i <= SEMITONE_HIGH; ++i) table[i - SEMITONE_LOW] = semitone_period_of(i);
        return table;
    }();
    return k >= SEMITONE_LOW && k <= SEMITONE_HIGH ? periods[k - SEMITONE_LOW] : semitone_period_of(k);
}

}  // namespace

int32_t amiga_period(int32_t note, int32_t finetune) {
    int32_t p0 = semitone_period(132 - note);
    bool up = finetune >= 0 || note == 0;
    int32_t p1 = semitone_period(up ? 131 - note : 133 - note);
    int32_t d = up ? p1 - p0 : p0 - p1;
    int32_t product = finetune * d;
    int32_t step = product >= 0 ? product / 128 : -((-product + 127) / 128);
    return p0 + step;
}

int32_t linear_period(int32_t note, int32_t finetune) { return 7680 - 64 * note - finetune / 2; }

void update_voice(ChannelState* channel, const SampleRecord* sample, const SongState* song) {
    MixVoice* voice = channel->voice;
    if (channel->period + channel->period_offset == 0) channel->flags &= ~UPDATE_FREQUENCY;

    if ((channel->flags & TRIGGER_NOTE) != 0) {
        if (voice->sample != nullptr) {
            int32_t slot = voice->slot;
            MixVoice* partner = &mix_voice[slot < 32 ? slot + 32 : slot - 32];
            int32_t partner_slot = partner->slot;
            *partner = *voice;
            partner->slot = partner_slot;
            voice->volume = 0;
            voice->target_left_gain = 0;
            voice->target_right_gain = 0;
            voice = partner;
            channel->voice = partner;
        }
        voice->sample = sample;
        if (int64_t{voice->start_position} >= int64_t{sample->loop_start} + sample->loop_length) {
            voice->start_position = 0;
        }
        voice->position = static_cast<int32_t>(voice->start_position);
        voice->position_frac = 0;
        voice->direction = 0;
        voice->start_position = 0;
        voice->current_left_gain = 0;
        voice->current_right_gain = 0;
        voice->ramp_frames = 0;
    }

    if ((channel->flags & UPDATE_VOLUME) != 0) {
        double full = static_cast<double>(channel->volume + channel->volume_offset) * channel->envelope_volume *
                      channel->fadeout_volume * song->global_volume * VOLUME_SCALE;
        int32_t vol = static_cast<int32_t>(std::rint(full));
        voice->volume = vol;
        voice->target_left_gain = vol * (255 - voice->panning) / 255;
        voice->target_right_gain = vol * voice->panning / 255;
    }

    if ((channel->flags & UPDATE_PANNING) != 0) {
        int32_t q = (128 - std::abs(channel->panning - 128)) / 32;
        int32_t pan = channel->panning + (channel->envelope_panning - 32) * q;
        pan = clamp(pan, 0, 255);
        voice->target_left_gain = voice->volume * (255 - pan) / 255;
        voice->target_right_gain = voice->volume * pan / 255;
        voice->panning = pan;
    }

    if ((channel->flags & UPDATE_FREQUENCY) != 0) {
        int64_t hz;
        if ((song->flags & XM_FLAG_LINEAR) != 0) {
            hz = linear_frequency(4608 - channel->period + channel->period_offset);
        } else {
            hz = 14317056 / (channel->period + channel->period_offset);
        }
        if (hz < 100) hz = 100;
        if (hz > 2147483647) hz = 2147483647;
        voice->step_int = static_cast<uint32_t>(hz / MIX_RATE);
        voice->step_frac = static_cast<uint32_t>(((hz % MIX_RATE) << 32) / MIX_RATE);
    }

    if ((channel->flags & RESET_POSITION) != 0) {
        voice->position = 0;
        voice->position_frac = 0;
        voice->start_position = 0;
    }
}
