// The little notation the song is written in, and the writers that put it into pattern cells.
//
// Melody lines: tokens separated by spaces, each lasting a number of rows.
//   4      note A-5 for four rows (C-4 is middle C; sharps only: C#5, G#4)
//   >D-6:2     glide into D-6 from the note before (tone portamento, no retrigger)
//   A-5~:6     hold with vibrato from its second or third row on
//   G-5&202:4  the effect 202 on the held rows (here a falling pitch)
//   v20 s2 f1  after the note: set volume 20 (decimal), slide down 2 per tick, fine slide down 1
//   =81        after the note: the volume-column byte 81 on the held rows (here fading 1 per row)
//   @8C0       after the note: the effect on the note's own row
//   -:16       rest;  ^:4  key-off, then rest;  |  bar line (checked to fall on a 16-row bar)
// Drum grids: one character per row, spaces ignored: x hit, o softer, , soft, . nothing.
// Chords: one per 16-row bar, e.g. "Am F C G"; the writers below voice them.
#pragma once

#include "tools/songbuild/songbuild.h"

constexpr int BAR_ROWS = 16;

struct LineStyle {
    int instrument;
    int volume = -1;       // volume for every note without its own, -1: none
    int vibrato = 0x83;    // effect 4 parameter for '~'
    int glide = 0x20;      // effect 3 parameter for '>'
    int pan = -1;          // effect 8 on notes that have no other effect, -1: none
    int delay = 0;         // rows to shift the line by (an echo)
    bool plain = false;    // notes only: no glides, no effects on held rows (an echo)
    bool harmony = false;  // a diatonic third below, in A minor
};

struct GridStyle {
    int instrument;
    int note = 49;               // C-4
    int pan_a = -1, pan_b = -1;  // effect 8, alternating from hit to hit; -1: none
    int soft = 24, softer = 40;  // volumes of ',' and 'o'; 'x' plays at the sample's volume
};

struct ChordStyle {
    int instrument;
    int volume = -1;
    int low = 0;  // lowest note of the voicing window, 1..96 (the window spans an octave)
    int pan = -1;
};

Cell& cell_at(Pattern& p, int channel, int row);
int note_from_text(const char* text);

void write_line(Pattern& p, int channel, const char* line, const LineStyle& style);
void write_grid(Pattern& p, int channel, const char* grid, const GridStyle& style);

// Bass figure per bar: 1 root, 3 third, 5 fifth, 7 minor seventh, 8 octave, ^ key-off, . nothing.
void write_bass(Pattern& p, int channel, const char* chords, const char* figure, const ChordStyle& style);
// Broken chords per bar: digits 0..6 climb the chord tones (0 root, 1 third, 2 fifth, 3 root an
// octave up, ...), ^ key-off, . nothing; the pan alternates around the style's pan.
void write_arp(Pattern& p, int channel, const char* chords, const char* figure, const ChordStyle& style);
// Held chords, one voice per channel from first_channel on, panned left, centre and right.
void write_pad(Pattern& p, int first_channel, const char* chords, const int* bar_volumes, const ChordStyle& style);
// Tracker chords: the root with the arpeggio effect spelling the chord. Rhythm per bar: x note,
// - keep arpeggiating, ^ key-off, . nothing.
void write_chord_arp(Pattern& p, int channel, const char* chords, const char* rhythm, const ChordStyle& style);
