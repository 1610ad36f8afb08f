// The song as the shared XM writer describes a module.
#include "tools/songbuild/songbuild.h"

namespace {

XmInstrument xm_instrument(const Instrument& ins) {
    XmInstrument out;
    out.name = ins.name;
    const Envelope& env = ins.volume_envelope;
    for (const EnvelopePoint& p : env.points) out.volume.points.push_back({p.x, p.y});
    out.volume.sustain = static_cast<uint8_t>(env.sustain < 0 ? 0 : env.sustain);
    if (env.points.size() >= 2) out.volume.type = static_cast<uint8_t>(1 | (env.sustain >= 0 ? 2 : 0));
    out.fadeout = ins.fadeout;

    XmSample s;
    s.name = ins.name;
    s.is_16bit = ins.sixteen_bit;
    // Eight-bit samples keep the high byte of each frame.
    for (int16_t frame : ins.frames) s.data.push_back(ins.sixteen_bit ? frame : frame >> 8);
    if (ins.looped) {
        s.loop_type = 1;
        s.loop_start = ins.loop_start;
        s.loop_length = ins.loop_length;
    }
    s.volume = ins.volume;
    s.finetune = ins.finetune;
    s.panning = ins.panning;
    s.relative_note = ins.relative_note;
    out.samples.push_back(s);
    return out;
}

}  // namespace

XmModule xm_module(const Module& module) {
    XmModule out;
    out.name = module.name;
    out.tracker = "songbuild";
    out.channels = static_cast<uint16_t>(module.channels);
    out.orders = module.orders;
    out.restart_position = static_cast<uint16_t>(module.restart_position);
    out.tempo = static_cast<uint16_t>(module.tempo);
    out.bpm = static_cast<uint16_t>(module.bpm);
    for (const Pattern& p : module.patterns) {
        XmPattern pattern;
        pattern.rows = static_cast<uint16_t>(p.rows);
        for (const Cell& c : p.cells)
            pattern.cells.push_back(XmCell{c.note, c.instrument, c.volume, c.effect, c.param});
        out.patterns.push_back(pattern);
    }
    for (const Instrument& ins : module.instruments) out.instruments.push_back(xm_instrument(ins));
    return out;
}
