// Shared helpers for the music tests: modules loaded through the offline entry, from memory.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "music/music_internal.h"
#include "tools/xmwriter/xm_writer.h"

// Loads module bytes and sets up playback as the start call does, without device or thread; 1 when
// loaded, 0 when refused.
inline int32_t load_module_bytes(const std::vector<uint8_t>& bytes) {
    return xm_offline_start(bytes.data(), bytes.size(), SOURCE_MEMORY) == nullptr ? 1 : 0;
}

inline bool play_module(const XmModule& module) { return load_module_bytes(xm_write(module)) == 1; }

// One instrument with one sample on every note.
inline XmInstrument one_sample_instrument(XmSample sample) {
    XmInstrument instrument;
    instrument.samples.push_back(std::move(sample));
    return instrument;
}

inline XmSample looped_sample(uint32_t frames, int32_t value = 64) {
    XmSample s;
    s.data.assign(frames, value);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = frames;
    return s;
}

inline XmCell note_cell(uint8_t note, uint8_t instrument = 1, uint8_t type = 0, uint8_t parameter = 0,
                        uint8_t volume = 0) {
    return XmCell{note, instrument, volume, type, parameter};
}

// A pattern of `rows` rows with the given cells at (row, channel).
struct PlacedCell {
    int row, channel;
    XmCell cell;
};

inline XmPattern pattern_with(uint16_t rows, uint16_t channels, std::initializer_list<PlacedCell> cells) {
    XmPattern p;
    p.rows = rows;
    p.cells.resize(size_t{rows} * channels);
    for (const PlacedCell& c : cells) p.cells[static_cast<size_t>(c.row) * channels + c.channel] = c.cell;
    return p;
}

class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_select_null();
        host_null_reset();
    }
    void TearDown() override {
        xm_stop();
        xm_free_module(&xm_song);
    }
};
