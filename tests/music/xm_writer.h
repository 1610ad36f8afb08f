// Writes XM module bytes from a plain description, for tests and tools that need small modules:
// header, packed patterns, instruments with envelopes, and delta-coded 8- or 16-bit samples.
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
};

struct XmModule {
    uint16_t channels = 4;
    std::vector<uint8_t> orders = {0};
    uint16_t song_length = 0xFFFF;       // 0xFFFF: the number of orders
    uint16_t declared_patterns = 0xFFFF;  // 0xFFFF: the number of patterns given
    uint16_t restart_position = 0;
    uint16_t version = 0x0104;
    uint16_t flags = 1;  // linear frequencies
    uint16_t tempo = 6;
    uint16_t bpm = 125;
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

inline void xm_put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void xm_put32(std::vector<uint8_t>& out, uint32_t v) {
    xm_put16(out, v & 0xFFFF);
    xm_put16(out, v >> 16);
}

inline void xm_put_text(std::vector<uint8_t>& out, const char* text, size_t size) {
    size_t n = std::strlen(text);
    for (size_t i = 0; i < size; ++i) out.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
}

inline std::vector<uint8_t> xm_pack_pattern(const XmPattern& pattern, uint16_t channels) {
    if (!pattern.raw.empty()) return pattern.raw;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size_t{pattern.rows} * channels; ++i) {
        XmCell c = i < pattern.cells.size() ? pattern.cells[i] : XmCell{};
        uint8_t fields[5] = {c.note, c.instrument, c.volume, c.type, c.parameter};
        if (pattern.plain) {
            out.insert(out.end(), fields, fields + 5);
            continue;
        }
        uint8_t mask = 0x80;
        for (int f = 0; f < 5; ++f) {
            if (fields[f] != 0) mask |= static_cast<uint8_t>(1 << f);
        }
        out.push_back(mask);
        for (int f = 0; f < 5; ++f) {
            if (fields[f] != 0) out.push_back(fields[f]);
        }
    }
    return out;
}

inline std::vector<uint8_t> xm_sample_bytes(const XmSample& s) {
    if (!s.raw.empty()) return s.raw;
    std::vector<uint8_t> out;
    int32_t previous = 0;
    for (int32_t v : s.data) {
        int32_t delta = v - previous;
        previous = v;
        if (s.is_16bit) {
            xm_put16(out, static_cast<uint16_t>(delta));
        } else {
            out.push_back(static_cast<uint8_t>(delta));
        }
    }
    return out;
}

inline void xm_put_envelope_points(std::vector<uint8_t>& out, const XmEnvelope& e) {
    for (size_t p = 0; p < 12; ++p) {
        uint16_t x = p < e.points.size() ? e.points[p].first : 0;
        uint16_t y = p < e.points.size() ? e.points[p].second : 0;
        xm_put16(out, x);
        xm_put16(out, y);
    }
}

inline std::vector<uint8_t> xm_write(const XmModule& m) {
    std::vector<uint8_t> out;
    xm_put_text(out, "Extended Module: ", 17);
    xm_put_text(out, "test", 20);
    out.push_back(0x1A);
    xm_put_text(out, "xm_writer", 20);
    xm_put16(out, m.version);
    xm_put32(out, 276);
    xm_put16(out, m.song_length == 0xFFFF ? m.orders.size() : m.song_length);
    xm_put16(out, m.restart_position);
    xm_put16(out, m.channels);
    xm_put16(out, m.declared_patterns == 0xFFFF ? m.patterns.size() : m.declared_patterns);
    xm_put16(out, m.instruments.size());
    xm_put16(out, m.flags);
    xm_put16(out, m.tempo);
    xm_put16(out, m.bpm);
    for (size_t i = 0; i < 256; ++i) out.push_back(i < m.orders.size() ? m.orders[i] : 0);

    for (const XmPattern& pattern : m.patterns) {
        std::vector<uint8_t> packed = xm_pack_pattern(pattern, m.channels);
        xm_put32(out, 9);
        out.push_back(0);
        xm_put16(out, pattern.rows);
        xm_put16(out, packed.size());
        out.insert(out.end(), packed.begin(), packed.end());
    }

    for (const XmInstrument& in : m.instruments) {
        size_t start = out.size();
        xm_put32(out, in.header_size);
        xm_put_text(out, "instrument", 22);
        out.push_back(0);
        xm_put16(out, in.declared_samples == 0xFFFF ? in.samples.size() : in.declared_samples);
        xm_put32(out, 40);
        out.insert(out.end(), in.note_map, in.note_map + 96);
        xm_put_envelope_points(out, in.volume);
        xm_put_envelope_points(out, in.panning);
        out.push_back(static_cast<uint8_t>(in.volume.points.size()));
        out.push_back(static_cast<uint8_t>(in.panning.points.size()));
        out.push_back(in.volume.sustain);
        out.push_back(in.volume.loop_start);
        out.push_back(in.volume.loop_end);
        out.push_back(in.panning.sustain);
        out.push_back(in.panning.loop_start);
        out.push_back(in.panning.loop_end);
        out.push_back(in.volume.type);
        out.push_back(in.panning.type);
        out.push_back(in.vibrato_type);
        out.push_back(in.vibrato_sweep);
        out.push_back(in.vibrato_depth);
        out.push_back(in.vibrato_rate);
        xm_put16(out, in.fadeout);
        while (out.size() < start + in.header_size) out.push_back(0);
        out.resize(start + in.header_size);

        for (const XmSample& s : in.samples) {
            uint32_t unit = s.is_16bit ? 2 : 1;
            bool raw = !s.raw.empty();
            xm_put32(out, raw ? s.raw_length : static_cast<uint32_t>(s.data.size()) * unit);
            xm_put32(out, raw ? s.raw_loop_start : s.loop_start * unit);
            xm_put32(out, raw ? s.raw_loop_length : s.loop_length * unit);
            out.push_back(s.volume);
            out.push_back(static_cast<uint8_t>(s.finetune));
            out.push_back(static_cast<uint8_t>(s.loop_type | (s.is_16bit ? 0x10 : 0)));
            out.push_back(s.panning);
            out.push_back(static_cast<uint8_t>(s.relative_note));
            out.push_back(0);
            xm_put_text(out, "sample", 22);
        }
        for (const XmSample& s : in.samples) {
            std::vector<uint8_t> bytes = xm_sample_bytes(s);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}
