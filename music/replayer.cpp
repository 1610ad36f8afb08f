// The replayer: one tick at a time, the row's cells on the first tick of a row and the running effects
// on the others, then the voice update for every channel.
#include <algorithm>

#include "music/music_internal.h"

namespace {

struct Lookup {
    const InstrumentRecord* instrument;
    SampleRecord* sample;
};

Lookup look_up(const SongState* song, const ChannelState* channel) {
    if (channel->instrument >= song->num_instruments) return {&empty_instrument, &empty_sample};
    const InstrumentRecord* instrument = &song->instruments[channel->instrument];
    uint8_t slot = instrument->note_map[channel->note];
    return {instrument, slot < 16 ? instrument->samples[slot] : &empty_sample};
}

const PatternRecord* current_pattern(const SongState* song) { return &song->patterns[song->order_table[song->order]]; }

const uint8_t* current_row_cells(const SongState* song) {
    const PatternRecord* pattern = current_pattern(song);
    return pattern->cells + static_cast<size_t>(song->row) * song->num_channels * 5;
}

int32_t note_period(const SongState* song, int32_t real_note, int32_t finetune) {
    return (song->flags & XM_FLAG_LINEAR) != 0 ? linear_period(real_note, finetune) : amiga_period(real_note, finetune);
}

void volume_slide(ChannelState* channel) {
    int32_t x = channel->volume_slide_memory >> 4;
    int32_t y = channel->volume_slide_memory & 15;
    if (x != 0) {
        channel->volume = std::min(channel->volume + x, 64);
    } else {
        channel->volume = std::max(channel->volume - y, 0);
    }
    channel->flags |= UPDATE_VOLUME;
}

void vibrato_tick(ChannelState* channel) {
    apply_vibrato(channel);
    int32_t position = channel->vibrato_position + channel->vibrato_speed;
    if (position > 31) position -= 64;
    channel->vibrato_position = static_cast<int8_t>(position);
}

void fade_out(ChannelState* channel, const InstrumentRecord* instrument) {
    channel->fadeout_volume -= instrument->fadeout;
    channel->fadeout_volume = std::max(channel->fadeout_volume, 0);
    channel->flags |= UPDATE_VOLUME;
}

int32_t retrigger_volume(int32_t volume, int32_t change) {
    switch (change) {
    case 1: return volume - 1;
    case 2: return volume - 2;
    case 3: return volume - 4;
    case 4: return volume - 8;
    case 5: return volume - 16;
    case 6: return volume * 2 / 3;
    case 7: return volume >> 1;
    case 9: return volume + 1;
    case 10: return volume + 2;
    case 11: return volume + 4;
    case 12: return volume + 8;
    case 13: return volume + 16;
    case 14: return volume * 3 / 2;
    case 15: return volume * 2;
    default: return volume;
    }
}

// What the row remembers of a channel before its cell is applied, for the note delay.
struct Remembered {
    int32_t period, volume, panning;
};

struct Cell {
    uint8_t note, instrument, volume, type, parameter;
};

Cell cell_at(const uint8_t* cells, int32_t channel) {
    const uint8_t* c = cells + 5 * channel;
    return {c[0], c[1], c[2], c[3], c[4]};
}

void extended_first_tick(SongState* song, ChannelState* channel, SampleRecord* sample, int32_t x, int32_t y,
                         const Remembered& before) {
    switch (x) {
    case EXTENDED_FINE_PORTAMENTO_UP:
        if (y != 0) channel->fine_portamento_up_memory = static_cast<uint8_t>(y);
        channel->period -= 4 * channel->fine_portamento_up_memory;
        break;
    case EXTENDED_FINE_PORTAMENTO_DOWN:
        if (y != 0) channel->fine_portamento_down_memory = static_cast<uint8_t>(y);
        channel->period += 4 * channel->fine_portamento_down_memory;
        break;
    case EXTENDED_VIBRATO_WAVEFORM:
        channel->wave_control = static_cast<uint8_t>((channel->wave_control & 0xF0) | y);
        break;
    case EXTENDED_SET_FINETUNE:
        // The shared empty sample stays all zeros.
        if (sample != &empty_sample) sample->finetune = static_cast<int8_t>(y);
        break;
    case EXTENDED_PATTERN_LOOP:
        if (y == 0) {
            channel->pattern_loop_row = song->row;
        } else {
            channel->pattern_loop_counter = channel->pattern_loop_counter == 0 ? y : channel->pattern_loop_counter - 1;
            if (channel->pattern_loop_counter != 0) song->next_row = channel->pattern_loop_row;
        }
        break;
    case EXTENDED_TREMOLO_WAVEFORM:
        channel->wave_control = static_cast<uint8_t>((channel->wave_control & 0x0F) | y << 4);
        break;
    case EXTENDED_COARSE_PANNING:
        channel->panning = 16 * y;
        channel->flags |= UPDATE_PANNING;
        break;
    case EXTENDED_FINE_VOLUME_UP:
        if (y != 0) channel->fine_volume_slide_memory = static_cast<uint8_t>(y);
        channel->volume = std::min(channel->volume + channel->fine_volume_slide_memory, 64);
        channel->flags |= UPDATE_VOLUME;
        break;
    case EXTENDED_FINE_VOLUME_DOWN:
        if (y != 0) channel->fine_volume_slide_memory = static_cast<uint8_t>(y);
        channel->volume = std::max(channel->volume - channel->fine_volume_slide_memory, 0);
        channel->flags |= UPDATE_VOLUME;
        break;
    case EXTENDED_NOTE_DELAY:
        channel->period = before.period;
        channel->volume = before.volume;
        channel->panning = before.panning;
        channel->flags &= ~(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PANNING | TRIGGER_NOTE);
        break;
    case EXTENDED_PATTERN_DELAY: song->pattern_delay = y * song->speed; break;
    default: break;
    }
}

void effect_first_tick(SongState* song, ChannelState* channel, const Lookup& lookup, const Cell& cell,
                       const Remembered& before, bool* jumped) {
    int32_t parameter = cell.parameter;
    int32_t x = parameter >> 4;
    int32_t y = parameter & 15;
    switch (cell.type) {
    case EFFECT_PORTAMENTO_UP:
        if (parameter != 0) channel->portamento_up_memory = cell.parameter;
        break;
    case EFFECT_PORTAMENTO_DOWN:
        if (parameter != 0) channel->portamento_down_memory = cell.parameter;
        break;
    case EFFECT_TONE_PORTAMENTO:
        if (parameter != 0) channel->tone_portamento_speed = cell.parameter;
        channel->tone_portamento_target = channel->note_period;
        channel->flags &= ~(TRIGGER_NOTE | UPDATE_FREQUENCY);
        break;
    case EFFECT_VIBRATO:
        if (x != 0) channel->vibrato_speed = static_cast<uint8_t>(x);
        if (y != 0) channel->vibrato_depth = static_cast<uint8_t>(y);
        apply_vibrato(channel);
        break;
    case EFFECT_TONE_PORTAMENTO_VOLUME_SLIDE:
        channel->tone_portamento_target = channel->note_period;
        if (parameter != 0) channel->volume_slide_memory = cell.parameter;
        channel->flags &= ~(TRIGGER_NOTE | UPDATE_FREQUENCY);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        if (parameter != 0) channel->volume_slide_memory = cell.parameter;
        apply_vibrato(channel);
        break;
    case EFFECT_TREMOLO:
        if (x != 0) channel->tremolo_speed = static_cast<uint8_t>(x);
        if (y != 0) channel->tremolo_depth = static_cast<uint8_t>(y);
        break;
    case EFFECT_SET_PANNING:
        channel->panning = parameter;
        channel->flags |= UPDATE_PANNING;
        break;
    case EFFECT_SAMPLE_OFFSET: {
        if (parameter != 0) channel->sample_offset_memory = parameter;
        uint32_t offset = static_cast<uint32_t>(channel->sample_offset_memory) * 256;
        const SampleRecord* sample = lookup.sample;
        if (int64_t{offset} < int64_t{sample->loop_start} + sample->loop_length) {
            channel->voice->start_position = offset;
        } else {
            channel->flags &= ~TRIGGER_NOTE;
            channel->flags |= RESET_POSITION;
        }
        break;
    }
    case EFFECT_VOLUME_SLIDE:
        if (parameter != 0) channel->volume_slide_memory = cell.parameter;
        break;
    case EFFECT_POSITION_JUMP:
        song->next_order = parameter >= song->song_length ? 0 : parameter;
        song->next_row = 0;
        *jumped = true;
        break;
    case EFFECT_SET_VOLUME:
        channel->volume = parameter;
        channel->flags |= UPDATE_VOLUME;
        break;
    case EFFECT_PATTERN_BREAK:
        song->next_row = 10 * x + y;
        if (song->next_row > 63) song->next_row = 0;
        if (!*jumped) song->next_order = song->order + 1 >= song->song_length ? 0 : song->order + 1;
        break;
    case EFFECT_EXTENDED: extended_first_tick(song, channel, lookup.sample, x, y, before); break;
    case EFFECT_SPEED_OR_TEMPO:
        if (parameter < 0x20) {
            song->speed = parameter;
        } else {
            xm_set_bpm(song, parameter);
        }
        break;
    case EFFECT_GLOBAL_VOLUME:
        song->global_volume = std::min(parameter, 64);
        channel->flags |= UPDATE_VOLUME;
        break;
    case EFFECT_GLOBAL_VOLUME_SLIDE:
        if (parameter != 0) song->global_slide_memory = cell.parameter;
        break;
    case EFFECT_KEY_OFF: channel->key_off = 1; break;
    case EFFECT_ENVELOPE_POSITION:
        if ((lookup.instrument->volume_type & 1) != 0) envelope_place(channel, lookup.instrument, parameter);
        break;
    case EFFECT_PANNING_SLIDE:
        if (parameter != 0) {
            channel->panning_slide_memory = cell.parameter;
            channel->flags |= UPDATE_PANNING;
        }
        break;
    case EFFECT_MULTI_RETRIGGER:
        if (parameter != 0) {
            channel->retrigger_volume_change = static_cast<uint8_t>(x);
            channel->retrigger_interval = static_cast<uint8_t>(y);
        }
        break;
    case EFFECT_TREMOR:
        if (parameter != 0) {
            channel->tremor_on = static_cast<uint8_t>(x + 1);
            channel->tremor_off = static_cast<uint8_t>(y + 1);
        }
        tremor_step(channel);
        break;
    case EFFECT_EXTRA_FINE_PORTAMENTO:
        if (x == 1) {  // X1y: up
            if (y != 0) channel->extra_fine_up_memory = static_cast<uint8_t>(y);
            channel->period -= channel->extra_fine_up_memory;
        } else if (x == 2) {  // X2y: down
            if (y != 0) channel->extra_fine_down_memory = static_cast<uint8_t>(y);
            channel->period += channel->extra_fine_down_memory;
        }
        break;
    default: break;
    }
}

void extended_later_tick(const SongState* song, ChannelState* channel, SampleRecord* sample, int32_t x, int32_t y,
                         uint8_t volume_byte) {
    switch (x) {
    case EXTENDED_RETRIGGER:
        if (y != 0 && song->tick % y == 0) channel->flags |= TRIGGER_NOTE | UPDATE_VOLUME | UPDATE_FREQUENCY;
        break;
    case EXTENDED_NOTE_CUT:
        if (song->tick == y) {
            channel->volume = 0;
            channel->flags |= UPDATE_VOLUME;
        }
        break;
    case EXTENDED_NOTE_DELAY:
        if (song->tick == y) {
            reset_channel_from_sample(channel, sample);
            channel->period = channel->note_period;
            channel->flags |= TRIGGER_NOTE | UPDATE_FREQUENCY;
            volume_column_tick0(channel, volume_byte);
        } else {
            channel->flags &= ~(UPDATE_FREQUENCY | UPDATE_VOLUME | UPDATE_PANNING | TRIGGER_NOTE);
        }
        break;
    default: break;
    }
}

void effect_later_tick(SongState* song, ChannelState* channel, const Lookup& lookup, const Cell& cell) {
    int32_t parameter = cell.parameter;
    int32_t x = parameter >> 4;
    int32_t y = parameter & 15;
    switch (cell.type) {
    case EFFECT_ARPEGGIO:
        if (parameter != 0) {
            int32_t phase = song->tick % 3;
            int32_t semitones = phase == 1 ? x : (phase == 2 ? y : 0);
            if (semitones != 0) {
                if ((song->flags & XM_FLAG_LINEAR) != 0) {
                    channel->period_offset = 64 * semitones;
                } else {
                    int32_t finetune = lookup.sample->finetune;
                    channel->period_offset = amiga_period(channel->real_note + semitones, finetune) -
                                             amiga_period(channel->real_note, finetune);
                }
            }
            channel->flags |= UPDATE_FREQUENCY;
        }
        break;
    case EFFECT_PORTAMENTO_UP:
        channel->period -= 4 * channel->portamento_up_memory;
        channel->period = std::max(channel->period, 56);
        channel->period_offset = 0;
        channel->flags |= UPDATE_FREQUENCY;
        break;
    case EFFECT_PORTAMENTO_DOWN:
        channel->period += 4 * channel->portamento_down_memory;
        channel->period_offset = 0;
        channel->flags |= UPDATE_FREQUENCY;
        break;
    case EFFECT_TONE_PORTAMENTO:
        channel->period_offset = 0;
        tone_portamento_step(channel);
        break;
    case EFFECT_VIBRATO: vibrato_tick(channel); break;
    case EFFECT_TONE_PORTAMENTO_VOLUME_SLIDE:
        channel->period_offset = 0;
        tone_portamento_step(channel);
        volume_slide(channel);
        break;
    case EFFECT_VIBRATO_VOLUME_SLIDE:
        vibrato_tick(channel);
        volume_slide(channel);
        break;
    case EFFECT_TREMOLO: apply_tremolo(channel); break;
    case EFFECT_VOLUME_SLIDE: volume_slide(channel); break;
    case EFFECT_EXTENDED: extended_later_tick(song, channel, lookup.sample, x, y, cell.volume); break;
    case EFFECT_GLOBAL_VOLUME_SLIDE: {
        int32_t sx = song->global_slide_memory >> 4;
        int32_t sy = song->global_slide_memory & 15;
        if (sx != 0) {
            song->global_volume = std::min(song->global_volume + sx, 64);
        } else if (sy != 0) {
            song->global_volume = std::max(song->global_volume - sy, 0);
        }
        break;
    }
    case EFFECT_PANNING_SLIDE: {
        int32_t sx = channel->panning_slide_memory >> 4;
        int32_t sy = channel->panning_slide_memory & 15;
        if (sx != 0) {
            channel->panning = std::min(channel->panning + sx, 255);
        } else if (sy != 0) {
            channel->panning = std::max(channel->panning - sy, 0);
        }
        channel->flags |= UPDATE_PANNING;
        break;
    }
    case EFFECT_MULTI_RETRIGGER:
        if (channel->retrigger_interval != 0 && song->tick % channel->retrigger_interval == 0) {
            if (channel->retrigger_volume_change != 0) {
                channel->volume = clamp(retrigger_volume(channel->volume, channel->retrigger_volume_change), 0, 64);
                channel->flags |= UPDATE_VOLUME;
            }
            channel->flags |= TRIGGER_NOTE;
        }
        break;
    case EFFECT_TREMOR: tremor_step(channel); break;
    default: break;
    }
}

void volume_column_later_tick(ChannelState* channel, uint8_t volume_byte) {
    int32_t y = volume_byte & 15;
    switch (volume_byte >> 4) {
    case VOLUME_COLUMN_SLIDE_DOWN:
        channel->volume = std::max(channel->volume - y, 0);
        channel->flags |= UPDATE_VOLUME;
        break;
    case VOLUME_COLUMN_SLIDE_UP:
        channel->volume = std::min(channel->volume + y, 64);
        channel->flags |= UPDATE_VOLUME;
        break;
    case VOLUME_COLUMN_VIBRATO_DEPTH:
        channel->vibrato_depth = static_cast<uint8_t>(y);
        vibrato_tick(channel);
        break;
    case VOLUME_COLUMN_PANNING_LEFT:
        channel->panning -= y;
        channel->flags |= UPDATE_PANNING;
        break;
    case VOLUME_COLUMN_PANNING_RIGHT:
        channel->panning += y;
        channel->flags |= UPDATE_PANNING;
        break;
    case VOLUME_COLUMN_TONE_PORTAMENTO: tone_portamento_step(channel); break;
    default: break;
    }
}

void step_envelopes(ChannelState* channel, const InstrumentRecord* instrument) {
    if ((instrument->volume_type & 1) != 0 && channel->volume_envelope_finished == 0) {
        envelope_step(channel, instrument, ENVELOPE_VOLUME);
    }
    if ((instrument->panning_type & 1) != 0 && channel->panning_envelope_finished == 0) {
        envelope_step(channel, instrument, ENVELOPE_PANNING);
    }
}

}  // namespace

int32_t xm_set_bpm(SongState* song, int32_t bpm) {
    song->samples_per_tick = bpm > 0 ? 110250 / bpm : 110250;
    return song->samples_per_tick;
}

void volume_column_tick0(ChannelState* channel, uint8_t volume_byte) {
    int32_t y = volume_byte & 15;
    if (volume_byte >= VOLUME_COLUMN_SET_LOW && volume_byte <= VOLUME_COLUMN_SET_HIGH) {
        channel->volume = volume_byte - VOLUME_COLUMN_SET_LOW;
        return;
    }
    switch (volume_byte >> 4) {
    case VOLUME_COLUMN_SLIDE_DOWN:
    case VOLUME_COLUMN_FINE_DOWN: channel->volume = std::max(channel->volume - y, 0); break;
    case VOLUME_COLUMN_SLIDE_UP:
    case VOLUME_COLUMN_FINE_UP: channel->volume = std::min(channel->volume + y, 64); break;
    case VOLUME_COLUMN_VIBRATO_SPEED: channel->vibrato_speed = static_cast<uint8_t>(y); break;
    case VOLUME_COLUMN_VIBRATO_DEPTH: channel->vibrato_depth = static_cast<uint8_t>(y); break;
    case VOLUME_COLUMN_SET_PANNING:
        channel->panning = 16 * y;
        channel->flags |= UPDATE_PANNING;
        break;
    case VOLUME_COLUMN_PANNING_LEFT:
        channel->panning -= y;
        channel->flags |= UPDATE_PANNING;
        break;
    case VOLUME_COLUMN_PANNING_RIGHT:
        channel->panning += y;
        channel->flags |= UPDATE_PANNING;
        break;
    case VOLUME_COLUMN_TONE_PORTAMENTO:
        if (y != 0) channel->tone_portamento_speed = static_cast<uint8_t>(16 * y);
        channel->tone_portamento_target = channel->note_period;
        channel->flags &= ~TRIGGER_NOTE;
        break;
    default: break;
    }
}

void reset_channel_from_sample(ChannelState* channel, const SampleRecord* sample) {
    channel->volume = sample->volume;
    channel->panning = sample->panning;
    channel->envelope_volume = 64;
    channel->envelope_panning = 32;
    channel->fadeout_volume = 65536;
    channel->volume_envelope_tick = 0;
    channel->volume_envelope_point = 0;
    channel->volume_envelope_slope = 0;
    channel->panning_envelope_tick = 0;
    channel->panning_envelope_point = 0;
    channel->panning_envelope_slope = 0;
    channel->auto_vibrato_sweep = 0;
    channel->auto_vibrato_position = 0;
    channel->key_off = 0;
    channel->volume_envelope_finished = 0;
    channel->panning_envelope_finished = 0;
    channel->tremor_counter = 0;
    if (static_cast<int8_t>(channel->wave_control) < 0x4F) channel->tremolo_position = 0;
    if ((channel->wave_control & 0x0C) == 0) channel->vibrato_position = 0;
    channel->flags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void tremor_step(ChannelState* channel) {
    channel->flags |= UPDATE_VOLUME;
    if (channel->tremor_counter >= channel->tremor_on) channel->volume_offset = -channel->volume;
    channel->tremor_counter = static_cast<uint8_t>(channel->tremor_counter + 1);
    if (channel->tremor_counter == channel->tremor_on + channel->tremor_off) channel->tremor_counter = 0;
}

void tone_portamento_step(ChannelState* channel) {
    channel->flags |= UPDATE_FREQUENCY;
    int32_t speed = 4 * channel->tone_portamento_speed;
    int32_t target = channel->tone_portamento_target;
    if (channel->period < target) {
        channel->period = std::min(channel->period + speed, target);
    } else {
        channel->period = std::max(channel->period - speed, target);
    }
}

void process_row(SongState* song) {
    song->next_order = -1;
    song->next_row = -1;
    const uint8_t* cells = current_row_cells(song);
    bool jumped = false;
    for (int32_t c = 0; c < song->num_channels; ++c) {
        ChannelState* channel = &xm_channels[c];
        Cell cell = cell_at(cells, c);
        bool portamento = cell.type == EFFECT_TONE_PORTAMENTO || cell.type == EFFECT_TONE_PORTAMENTO_VOLUME_SLIDE;
        bool has_note = cell.note != 0 && cell.note != NOTE_KEY_OFF;
        if (cell.instrument != 0 && !portamento) channel->instrument = static_cast<uint8_t>(cell.instrument - 1);
        if (has_note && !portamento) channel->note = static_cast<uint8_t>(cell.note - 1);
        Lookup lookup = look_up(song, channel);
        Remembered before{channel->period, channel->volume, channel->panning};

        // A tremolo that ends leaves its last offset in the volume.
        if (channel->last_effect == EFFECT_TREMOLO && cell.type != EFFECT_TREMOLO)
            channel->volume += channel->volume_offset;
        channel->last_effect = cell.type;
        channel->volume_offset = 0;
        channel->flags = 0;

        if (has_note) {
            channel->real_note = static_cast<uint8_t>(cell.note - 1 + lookup.sample->relative_note);
            channel->note_period = note_period(song, channel->real_note, lookup.sample->finetune);
            if (!portamento) channel->period = channel->note_period;
            channel->flags = TRIGGER_NOTE;
        }
        channel->period_offset = 0;
        channel->flags |= UPDATE_FREQUENCY | UPDATE_VOLUME;
        if (cell.instrument != 0) reset_channel_from_sample(channel, lookup.sample);
        volume_column_tick0(channel, cell.volume);
        if (cell.note == NOTE_KEY_OFF || cell.type == EFFECT_KEY_OFF) channel->key_off = 1;

        const InstrumentRecord* instrument = lookup.instrument;
        if ((instrument->volume_type & 1) != 0) {
            if (channel->volume_envelope_finished == 0) envelope_step(channel, instrument, ENVELOPE_VOLUME);
        } else if (channel->key_off != 0) {
            channel->envelope_volume = 0;
        }
        if ((instrument->panning_type & 1) != 0 && channel->panning_envelope_finished == 0) {
            envelope_step(channel, instrument, ENVELOPE_PANNING);
        }
        if (channel->key_off != 0) fade_out(channel, instrument);

        effect_first_tick(song, channel, lookup, cell, before, &jumped);
        apply_auto_vibrato(channel, instrument);
        update_voice(channel, lookup.sample, song);
    }
}

void process_tick_effects(SongState* song) {
    const uint8_t* cells = current_row_cells(song);
    for (int32_t c = 0; c < song->num_channels; ++c) {
        ChannelState* channel = &xm_channels[c];
        Cell cell = cell_at(cells, c);
        Lookup lookup = look_up(song, channel);
        channel->volume_offset = 0;
        channel->period_offset = 0;
        channel->flags = 0;
        step_envelopes(channel, lookup.instrument);
        if (channel->key_off != 0) fade_out(channel, lookup.instrument);
        volume_column_later_tick(channel, cell.volume);
        effect_later_tick(song, channel, lookup, cell);
        apply_auto_vibrato(channel, lookup.instrument);
        update_voice(channel, lookup.sample, song);
    }
}

void xm_tick(SongState* song) {
    if (song->tick == 0) {
        if (song->next_order >= 0) song->order = song->next_order;
        if (song->next_row >= 0) song->row = song->next_row;
        if (song->order >= song->song_length) song->order = 0;
        // A pending row beyond the pattern it lands in starts that pattern from the top.
        if (song->row >= current_pattern(song)->rows) song->row = 0;
        process_row(song);
        if (song->next_row == -1) {
            song->next_row = song->row + 1;
            if (song->next_row >= current_pattern(song)->rows) {
                song->next_row = 0;
                int32_t next = song->order + 1;
                if (next >= song->song_length)
                    next = song->restart_position < song->song_length ? song->restart_position : 0;
                song->next_order = next;
            }
        }
    } else {
        process_tick_effects(song);
    }
    song->tick += 1;
    if (song->tick >= song->speed + song->pattern_delay) {
        song->tick = 0;
        song->pattern_delay = 0;
    }
}
