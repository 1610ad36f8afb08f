#include "tools/songbuild/notation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A mistake in the score stops the build with the offending text.
[[noreturn]] void fail(const char* what, const char* text) {
    std::fprintf(stderr, "songbuild: %s: \"%s\"\n", what, text);
    std::exit(1);
}

std::vector<std::string> split(const char* text) {
    std::vector<std::string> tokens;
    std::string current;
    for (const char* c = text; *c; ++c) {
        if (std::isspace(static_cast<uint8_t>(*c))) {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

// The figure for the whole pattern: one bar repeated, or the pattern's rows written out.
std::string expand_figure(const char* figure, int rows) {
    std::string compact;
    for (const char* c = figure; *c; ++c)
        if (!std::isspace(static_cast<uint8_t>(*c))) compact += *c;
    if (static_cast<int>(compact.size()) == rows) return compact;
    if (compact.size() != static_cast<size_t>(BAR_ROWS)) fail("a figure is one bar or one pattern long", figure);
    std::string whole;
    for (int bar = 0; bar < rows / BAR_ROWS; ++bar) whole += compact;
    return whole;
}

int hex_digit(char c, const char* token) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    fail("expected a hex digit", token);
}

struct Chord {
    int pitch_class;  // 0 = C
    bool minor;
};

std::vector<Chord> parse_chords(const char* chords, int rows) {
    static const int letter_class[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    std::vector<Chord> out;
    for (const std::string& t : split(chords)) {
        if (t[0] < 'A' || t[0] > 'G') fail("not a chord", chords);
        Chord ch{letter_class[t[0] - 'A'], false};
        size_t i = 1;
        if (i < t.size() && t[i] == '#') ch.pitch_class = (ch.pitch_class + 1) % 12, ++i;
        if (i < t.size() && t[i] == 'm') ch.minor = true, ++i;
        if (i != t.size()) fail("not a chord", chords);
        out.push_back(ch);
    }
    if (static_cast<int>(out.size()) * BAR_ROWS != rows) fail("one chord per bar", chords);
    return out;
}

// The note of a pitch class inside the octave that starts at `low`.
int place(int pitch_class, int low) {
    int n = low;
    while ((n - 1) % 12 != pitch_class) ++n;
    return n;
}

int chord_tone(const Chord& ch, int degree, int low) {
    static const int steps[3] = {0, 0, 7};
    const int third = ch.minor ? 3 : 4;
    const int root = place(ch.pitch_class, low);
    const int within = degree % 3;
    const int interval = within == 1 ? third : steps[within];
    return root + interval + 12 * (degree / 3);
}

void set_volume(Cell& c, int volume, const char* token) {
    if (volume < 0 || volume > 63) fail("volume must be 0..63", token);
    c.volume = static_cast<uint8_t>(0x10 + volume);
}

void set_effect(Cell& c, int effect, int param) {
    c.effect = static_cast<uint8_t>(effect);
    c.param = static_cast<uint8_t>(param);
}

// The note a diatonic third below in A minor; the raised seventh (G#) takes a major third.
int third_below(int note) {
    static const int scale[7] = {9, 11, 0, 2, 4, 5, 7};
    const int pc = (note - 1) % 12;
    for (int i = 0; i < 7; ++i) {
        if (scale[i] != pc) continue;
        const int target = scale[(i + 5) % 7];
        int n = note - 1;
        while ((n - 1) % 12 != target) --n;
        return n;
    }
    return note - 4;
}

}  // namespace

Cell& cell_at(Pattern& p, int channel, int row) {
    return p.cells[static_cast<size_t>(row) * SONG_CHANNELS + static_cast<size_t>(channel)];
}

int note_from_text(const char* text) {
    static const int letter_class[7] = {9, 11, 0, 2, 4, 5, 7};
    if (text[0] < 'A' || text[0] > 'G' || (text[1] != '-' && text[1] != '#') || text[2] < '0' || text[2] > '7')
        fail("not a note", text);
    const int pc = letter_class[text[0] - 'A'] + (text[1] == '#' ? 1 : 0);
    const int note = 12 * (text[2] - '0') + pc + 1;
    if (note < 1 || note > 96) fail("note out of range", text);
    return note;
}

void write_line(Pattern& p, int channel, const char* line, const LineStyle& style) {
    int row = 0;
    for (const std::string& token : split(line)) {
        const char* t = token.c_str();
        if (token == "|") {
            if (row % BAR_ROWS) fail("bar line off the bar", line);
            continue;
        }
        const char* colon = std::strchr(t, ':');
        if (!colon) fail("a token needs :rows", t);
        const int length = std::atoi(colon + 1);
        if (length < 1) fail("a token lasts a row or more", t);
        const int at = row + style.delay;
        row += length;
        if (at >= p.rows) continue;
        Cell& c = cell_at(p, channel, at);
        if (t[0] == '-') continue;
        if (t[0] == '^') {
            c.note = NOTE_OFF;
            continue;
        }
        const bool glide = t[0] == '>' && !style.plain;
        const char* n = t[0] == '>' ? t + 1 : t;
        int note = note_from_text(n);
        if (style.harmony) note = third_below(note);
        c.note = static_cast<uint8_t>(note);
        if (!glide) c.instrument = static_cast<uint8_t>(style.instrument);
        if (style.volume >= 0) set_volume(c, style.volume, t);
        int held_effect = -1, held_param = 0, held_volume = 0;
        for (const char* m = n + 3; m < colon; ++m) {
            if (*m == '~') {
                held_effect = 4, held_param = style.vibrato;
            } else if (*m == 'v') {
                set_volume(c, std::atoi(m + 1), t);
                while (m + 1 < colon && std::isdigit(static_cast<uint8_t>(m[1]))) ++m;
            } else if (*m == 's' || *m == 'f') {
                c.volume = static_cast<uint8_t>((*m == 's' ? 0x60 : 0x80) + hex_digit(m[1], t));
                ++m;
            } else if (*m == '=') {
                if (colon - m < 3) fail("a held volume is two hex digits", t);
                held_volume = hex_digit(m[1], t) * 16 + hex_digit(m[2], t);
                m += 2;
            } else if (*m == '@' || *m == '&') {
                if (colon - m < 4) fail("an effect is three hex digits", t);
                const int e = hex_digit(m[1], t), param = hex_digit(m[2], t) * 16 + hex_digit(m[3], t);
                if (*m == '@' && !style.plain) set_effect(c, e, param);
                if (*m == '&') held_effect = e, held_param = param;
                m += 3;
            } else {
                fail("unknown modifier", t);
            }
        }
        if (glide) set_effect(c, 3, style.glide);
        if (!c.effect && style.pan >= 0) set_effect(c, 8, style.pan);
        if (style.plain) continue;
        for (int r = 1; r < length && at + r < p.rows; ++r)
            if (held_volume) cell_at(p, channel, at + r).volume = static_cast<uint8_t>(held_volume);
        if (held_effect < 0) continue;
        // Vibrato waits a row or two, so short notes stay clean and long ones start to sing.
        const int first = held_effect == 4 ? (length >= 4 ? 2 : 1) : 1;
        for (int r = first; r < length && at + r < p.rows; ++r) {
            Cell& h = cell_at(p, channel, at + r);
            if (!h.effect) set_effect(h, held_effect, held_param);
        }
    }
    if (row % BAR_ROWS) fail("line does not fill its bars", line);
}

void write_grid(Pattern& p, int channel, const char* grid, const GridStyle& style) {
    const std::string rows = expand_figure(grid, p.rows);
    bool other = false;
    for (int r = 0; r < p.rows; ++r) {
        const char g = rows[static_cast<size_t>(r)];
        if (g == '.') continue;
        if (g != 'x' && g != 'o' && g != ',') fail("drum grid takes x o , .", grid);
        Cell& c = cell_at(p, channel, r);
        c.note = static_cast<uint8_t>(style.note);
        c.instrument = static_cast<uint8_t>(style.instrument);
        if (g == 'o') set_volume(c, style.softer, grid);
        if (g == ',') set_volume(c, style.soft, grid);
        if (style.pan_a >= 0) set_effect(c, 8, other ? style.pan_b : style.pan_a);
        other = !other;
    }
}

// Writes a figure row by row: '.' leaves the cell as it is, '^' ends the sounding note, and any other
// character is a note that `note_for(cell, row, character)` writes (with its panning, if any).
template <class NoteFor>
void write_figure(Pattern& p, int channel, const char* figure, const ChordStyle& style, NoteFor note_for) {
    const std::string rows = expand_figure(figure, p.rows);
    for (int r = 0; r < p.rows; ++r) {
        const char f = rows[static_cast<size_t>(r)];
        if (f == '.') continue;
        Cell& c = cell_at(p, channel, r);
        if (f == '^') {
            c.note = NOTE_OFF;
            continue;
        }
        note_for(c, r, f);
        c.instrument = static_cast<uint8_t>(style.instrument);
        if (style.volume >= 0) set_volume(c, style.volume, figure);
    }
}

void write_bass(Pattern& p, int channel, const char* chords, const char* figure, const ChordStyle& style) {
    const std::vector<Chord> bars = parse_chords(chords, p.rows);
    write_figure(p, channel, figure, style, [&](Cell& c, int r, char f) {
        const Chord& ch = bars[static_cast<size_t>(r / BAR_ROWS)];
        const int root = place(ch.pitch_class, style.low);
        int note = 0;
        switch (f) {
        case '1': note = root; break;
        case '3': note = root + (ch.minor ? 3 : 4); break;
        case '5': note = root + 7; break;
        case '7': note = root + 10; break;
        case '8': note = root + 12; break;
        default: fail("bass figure takes 1 3 5 7 8 ^ .", figure);
        }
        c.note = static_cast<uint8_t>(note);
        if (style.pan >= 0) set_effect(c, 8, style.pan);
    });
}

void write_arp(Pattern& p, int channel, const char* chords, const char* figure, const ChordStyle& style) {
    const std::vector<Chord> bars = parse_chords(chords, p.rows);
    bool other = false;  // notes pan to either side of the style's panning in turn
    write_figure(p, channel, figure, style, [&](Cell& c, int r, char f) {
        if (f < '0' || f > '6') fail("arpeggio figure takes 0..6 ^ .", figure);
        c.note = static_cast<uint8_t>(chord_tone(bars[static_cast<size_t>(r / BAR_ROWS)], f - '0', style.low));
        if (style.pan >= 0) set_effect(c, 8, other ? style.pan + 0x30 : style.pan - 0x30);
        other = !other;
    });
}

void write_pad(Pattern& p, int first_channel, const char* chords, const int* bar_volumes, const ChordStyle& style) {
    static const int pans[3] = {0x40, 0x80, 0xC0};
    const std::vector<Chord> bars = parse_chords(chords, p.rows);
    for (size_t bar = 0; bar < bars.size(); ++bar) {
        // Each chord tone in the window, lowest voice first: the chords move by small steps.
        const Chord& ch = bars[bar];
        const int classes[3] = {ch.pitch_class, (ch.pitch_class + (ch.minor ? 3 : 4)) % 12, (ch.pitch_class + 7) % 12};
        int notes[3];
        for (int d = 0; d < 3; ++d) notes[d] = place(classes[d], style.low);
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j)
                if (notes[j] < notes[i]) std::swap(notes[i], notes[j]);
        for (int v = 0; v < 3; ++v) {
            Cell& c = cell_at(p, first_channel + v, static_cast<int>(bar) * BAR_ROWS);
            c.note = static_cast<uint8_t>(notes[v]);
            c.instrument = static_cast<uint8_t>(style.instrument);
            set_volume(c, bar_volumes[bar], chords);
            set_effect(c, 8, pans[v]);
        }
    }
}

void write_chord_arp(Pattern& p, int channel, const char* chords, const char* rhythm, const ChordStyle& style) {
    const std::vector<Chord> bars = parse_chords(chords, p.rows);
    const std::string rows = expand_figure(rhythm, p.rows);
    for (int r = 0; r < p.rows; ++r) {
        const char f = rows[static_cast<size_t>(r)];
        const Chord& ch = bars[static_cast<size_t>(r / BAR_ROWS)];
        Cell& c = cell_at(p, channel, r);
        switch (f) {
        case '.': break;
        case '^': c.note = NOTE_OFF; break;
        case 'x':
            c.note = static_cast<uint8_t>(place(ch.pitch_class, style.low));
            c.instrument = static_cast<uint8_t>(style.instrument);
            if (style.volume >= 0) set_volume(c, style.volume, rhythm);
            set_effect(c, 0, ch.minor ? 0x37 : 0x47);
            break;
        case '-': set_effect(c, 0, ch.minor ? 0x37 : 0x47); break;
        default: fail("chord rhythm takes x - ^ .", rhythm);
        }
    }
}
