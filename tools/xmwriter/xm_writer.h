// Writes XM module bytes from a plain description: the song builder's module and the small modules of
// the tests and benchmarks. Header, packed patterns, instruments with envelopes, and delta-coded 8- or
// 16-bit samples.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct XmCell {
    uint8_t note = 0;  // 1 to 96, 97 key-off
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t type = 0;
    uint8_t parameter = 0;
};

struct XmPattern {
    uint16_t rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row by row; missing cells are empty
    bool plain = false;         // write every cell as five plain bytes instead of packing it
    std::vector<uint8_t> raw;   // when not empty: written as the packed data as it stands
};

struct XmSample {
    std::vector<int32_t> data;  // sample values (-128..127 for 8-bit); written as differences
    bool is_16bit = false;
    uint8_t loop_type = 0;     // 0 none, 1 forward, 2 ping-pong
    uint32_t loop_start = 0;   // frames
    uint32_t loop_length = 0;  // frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relative_note = 0;
    std::vector<uint8_t> raw;  // when not empty: these bytes as the data, and the header lengths in bytes below
    uint32_t raw_length = 0, raw_loop_start = 0, raw_loop_length = 0;
    std::string name;
};

struct XmEnvelope {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (x, y)
    uint8_t sustain = 0, loop_start = 0, loop_end = 0;
    uint8_t type = 0;  // bit 0 on, bit 1 sustain, bit 2 loop
};

struct XmInstrument {
    std::vector<XmSample> samples;
    uint8_t note_map[96] = {};
    XmEnvelope volume, panning;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    uint16_t fadeout = 0;
    uint32_t header_size = 263;
    uint16_t declared_samples = 0xFFFF;  // 0xFFFF: the number of samples given
    std::string name;
};

struct XmModule {
    std::string name;
    std::string tracker;
    uint16_t channels = 4;
    std::vector<uint8_t> orders = {0};
    uint16_t song_length = 0xFFFF;        // 0xFFFF: the number of orders
    uint16_t declared_patterns = 0xFFFF;  // 0xFFFF: the number of patterns given
    uint16_t restart_position = 0;
    uint16_t version = 0x0104;
    uint16_t flags = 1;  // linear frequencies
    uint16_t tempo = 6;
    uint16_t bpm = 125;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// The module as XM bytes. A cell with all five fields is written plain, the shorter form.
std::vector<uint8_t> xm_write(const XmModule& module);
