#include "tools/songbuild/songbuild.h"

#include <cstring>

namespace {

void put_u8(std::vector<uint8_t>& out, int v) { out.push_back(uint8_t(v)); }

void put_u16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A text field padded with zeros (or cut) to its fixed width.
void put_text(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void put_pattern(std::vector<uint8_t>& out, const Pattern& pattern) {
    std::vector<uint8_t> packed;
    for (const Cell& c : pattern.cells) {
        const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
        int mask = 0;
        for (int i = 0; i < 5; ++i)
            if (fields[i]) mask |= 1 << i;
        // A full cell is shorter unpacked: the note byte itself, then the other four.
        if (mask == 0x1F) {
            packed.insert(packed.end(), fields, fields + 5);
            continue;
        }
        packed.push_back(uint8_t(0x80 | mask));
        for (int i = 0; i < 5; ++i)
            if (fields[i]) packed.push_back(fields[i]);
    }
    put_u32(out, 9);
    put_u8(out, 0);
    put_u16(out, pattern.rows);
    put_u16(out, int(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void put_envelope(std::vector<uint8_t>& out, const Envelope& env) {
    for (size_t i = 0; i < 12; ++i) {
        put_u16(out, i < env.points.size() ? env.points[i].x : 0);
        put_u16(out, i < env.points.size() ? env.points[i].y : 0);
    }
}

void put_instrument(std::vector<uint8_t>& out, const Instrument& ins) {
    const size_t start = out.size();
    put_u32(out, 263);
    put_text(out, ins.name, 22);
    put_u8(out, 0);
    put_u16(out, 1);  // one sample
    put_u32(out, 40);
    for (int i = 0; i < 96; ++i) put_u8(out, 0);  // every note plays sample 0
    put_envelope(out, ins.volume_envelope);
    put_envelope(out, Envelope{});
    const Envelope& env = ins.volume_envelope;
    put_u8(out, int(env.points.size()));
    put_u8(out, 0);
    put_u8(out, env.sustain < 0 ? 0 : env.sustain);
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    int env_type = 0;
    if (env.points.size() >= 2) env_type = 1 | (env.sustain >= 0 ? 2 : 0);
    put_u8(out, env_type);
    put_u8(out, 0);
    put_u8(out, 0);  // no auto-vibrato
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    put_u16(out, ins.fadeout);
    while (out.size() < start + 263) put_u8(out, 0);

    const uint32_t bytes_per_frame = ins.sixteen_bit ? 2 : 1;
    put_u32(out, uint32_t(ins.frames.size()) * bytes_per_frame);
    put_u32(out, ins.looped ? ins.loop_start * bytes_per_frame : 0);
    put_u32(out, ins.looped ? ins.loop_length * bytes_per_frame : 0);
    put_u8(out, ins.volume);
    put_u8(out, uint8_t(ins.finetune));
    put_u8(out, (ins.looped ? 1 : 0) | (ins.sixteen_bit ? 0x10 : 0));
    put_u8(out, ins.panning);
    put_u8(out, uint8_t(ins.relative_note));
    put_u8(out, 0);
    put_text(out, ins.name, 22);

    // Sample data as differences from the previous value, wrapping in the stored width.
    int previous = 0;
    for (int16_t frame : ins.frames) {
        const int value = ins.sixteen_bit ? frame : frame >> 8;
        if (ins.sixteen_bit)
            put_u16(out, value - previous);
        else
            put_u8(out, value - previous);
        previous = value;
    }
}

}  // namespace

std::vector<uint8_t> xm_write(const Module& module) {
    std::vector<uint8_t> out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, module.name, 20);
    put_u8(out, 0x1A);
    put_text(out, "songbuild", 20);
    put_u16(out, 0x0104);
    put_u32(out, 276);  // header size from here: this word, 16 bytes of figures, the order table
    put_u16(out, int(module.orders.size()));
    put_u16(out, module.restart_position);
    put_u16(out, module.channels);
    put_u16(out, int(module.patterns.size()));
    put_u16(out, int(module.instruments.size()));
    put_u16(out, 1);  // linear frequency table
    put_u16(out, module.tempo);
    put_u16(out, module.bpm);
    for (int i = 0; i < 256; ++i) put_u8(out, i < int(module.orders.size()) ? module.orders[i] : 0);
    for (const Pattern& p : module.patterns) put_pattern(out, p);
    for (const Instrument& ins : module.instruments) put_instrument(out, ins);
    return out;
}
