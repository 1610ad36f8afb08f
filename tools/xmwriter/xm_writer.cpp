#include "tools/xmwriter/xm_writer.h"

namespace {

void xm_put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void xm_put32(std::vector<uint8_t>& out, uint32_t v) {
    xm_put16(out, v & 0xFFFF);
    xm_put16(out, v >> 16);
}

void xm_put_text(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

std::vector<uint8_t> xm_pack_pattern(const XmPattern& pattern, uint16_t channels) {
    if (!pattern.raw.empty()) return pattern.raw;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size_t{pattern.rows} * channels; ++i) {
        XmCell c = i < pattern.cells.size() ? pattern.cells[i] : XmCell{};
        uint8_t fields[5] = {c.note, c.instrument, c.volume, c.type, c.parameter};
        bool full = c.note != 0 && c.instrument != 0 && c.volume != 0 && c.type != 0 && c.parameter != 0;
        if (pattern.plain || full) {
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

std::vector<uint8_t> xm_sample_bytes(const XmSample& s) {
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

void xm_put_envelope_points(std::vector<uint8_t>& out, const XmEnvelope& e) {
    for (size_t p = 0; p < 12; ++p) {
        uint16_t x = p < e.points.size() ? e.points[p].first : 0;
        uint16_t y = p < e.points.size() ? e.points[p].second : 0;
        xm_put16(out, x);
        xm_put16(out, y);
    }
}

}  // namespace

std::vector<uint8_t> xm_write(const XmModule& m) {
    std::vector<uint8_t> out;
    xm_put_text(out, "Extended Module: ", 17);
    xm_put_text(out, m.name, 20);
    out.push_back(0x1A);
    xm_put_text(out, m.tracker, 20);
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
        xm_put_text(out, in.name, 22);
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
            xm_put_text(out, s.name, 22);
        }
        for (const XmSample& s : in.samples) {
            std::vector<uint8_t> bytes = xm_sample_bytes(s);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}
