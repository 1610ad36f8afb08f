// Writes a few small modules into the directory given as the argument, for the fuzzer to start from.
#include <cstdio>
#include <string>

#include "tools/xmwriter/xm_writer.h"

namespace {

void save(const std::string& directory, const char* name, const XmModule& module) {
    std::vector<uint8_t> bytes = xm_write(module);
    std::FILE* f = std::fopen((directory + "/" + name).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

XmSample sample(bool sixteen, uint8_t loop_type, uint32_t frames) {
    XmSample s;
    s.is_16bit = sixteen;
    for (uint32_t i = 0; i < frames; ++i) s.data.push_back(static_cast<int32_t>((i * 37) % 200) - 100);
    s.loop_type = loop_type;
    s.loop_start = frames / 4;
    s.loop_length = frames / 2;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string dir = argv[1];
    XmModule m;
    m.channels = 4;
    m.orders = {0, 1, 0};
    XmPattern a;
    a.rows = 16;
    a.cells.resize(16 * 4);
    const uint8_t effects[][2] = {{0x0, 0x37},  {0x1, 0x04}, {0x3, 0x10}, {0x4, 0x46}, {0x7, 0x44},  {0x9, 0x01},
                                  {0xA, 0x0F},  {0xE, 0x62}, {0xE, 0xD1}, {0x14, 0},   {0x15, 0x05}, {0x1B, 0x32},
                                  {0x1D, 0x21}, {0xD, 0x02}, {0xB, 0x01}, {0xF, 0x80}};
    for (int r = 0; r < 16; ++r) {
        a.cells[r * 4 + r % 4] = XmCell{static_cast<uint8_t>(37 + r * 2), static_cast<uint8_t>(1 + r % 2),
                                        static_cast<uint8_t>(0x60 + r), effects[r][0], effects[r][1]};
    }
    a.cells[8 * 4 + 1].note = 97;
    XmPattern b = a;
    b.rows = 4;
    b.cells.resize(16);
    m.patterns = {a, b};
    XmInstrument one;
    one.samples = {sample(false, 1, 64), sample(true, 2, 100)};
    for (int n = 0; n < 96; ++n) one.note_map[n] = n % 2;
    one.volume.points = {{0, 64}, {8, 20}, {16, 50}, {30, 0}};
    one.volume.type = 7;
    one.volume.sustain = 2;
    one.volume.loop_start = 1;
    one.volume.loop_end = 2;
    one.panning.points = {{0, 0}, {10, 64}};
    one.panning.type = 1;
    one.vibrato_type = 2;
    one.vibrato_depth = 8;
    one.vibrato_sweep = 4;
    one.vibrato_rate = 20;
    one.fadeout = 0x300;
    XmInstrument two;
    two.samples = {sample(false, 0, 300)};
    m.instruments = {one, two};
    save(dir, "effects.xm", m);
    m.flags = 0;
    save(dir, "amiga.xm", m);
    XmModule small;
    small.channels = 1;
    small.patterns = {XmPattern{}};
    small.instruments = {two};
    save(dir, "small.xm", small);
    return 0;
}
