// The intro's song: 25 orders of 64-row patterns at speed 4, in A minor. A row is a sixteenth note,
// a bar is 16 rows and carries one chord, a pattern is four bars.
//
//   intro    pads and choir swell in, broken chords join, then hats, kick and bass (patterns 0, 1)
//   groove   full drums, bouncing bass, sixteenth arpeggios, tracker chords (2, 3)
//   theme    the lead melody over Am F C G and Am F G E, with its echo (4, 5)
//   chorus   the hook over F G Em Am and F G C E, choir above (6, 7)
//   break    no drums, a slow lead over Dm Em F G (8), then a build with a snare roll and a riser (9)
//   return   the theme again, with a harmony a third below (10, 11)
//   outro    the band thins out back to the pads, and the song jumps to the start (12)
#include "tools/songbuild/notation.h"

namespace {

enum Channel { KICK, SNARE, HAT, BASS, LEAD, ECHO, ARP, PAD, PAD2, PAD3, CHOIR, CHORDS };
enum InstrumentNumber { I_KICK = 1, I_SNARE, I_HAT, I_BASS, I_LEAD, I_PAD, I_PLUCK, I_CHOIR };

// Progressions, one chord per bar.
const char* const VERSE = "Am F C G";
const char* const VERSE_TURN = "Am F G E";
const char* const CHORUS = "F G Em Am";
const char* const CHORUS_TURN = "F G C E";
const char* const BREAK = "Dm Em F G";
const char* const BUILD = "Dm Em F E";

// The melodies.
const char* const THEME_A =
    "A-5:3 E-5:3 A-5:2 B-5:2 C-6:4 B-5:2 | A-5~:6 G-5:2 F-5:2 G-5:2 A-5:4 | "
    "G-5:3 E-5:3 G-5:2 C-6:4 >D-6:2 C-6:2 | B-5:4 A-5:2 G-5:2 D-6~:8";
const char* const THEME_B =
    "A-5:3 E-5:3 A-5:2 B-5:2 C-6:4 D-6:2 | E-6~:6 D-6:2 C-6:2 D-6:2 C-6:2 A-5:2 | "
    "B-5:3 G-5:3 B-5:2 D-6:4 C-6:2 B-5:2 | B-5:4 G#5:4 E-5:2 G#5:2 B-5~:4";
const char* const HOOK_A =
    "C-6:4 A-5:2 C-6:2 F-6~:6 E-6:2 | D-6:4 B-5:2 D-6:2 G-6~:8 | "
    "E-6:3 D-6:3 B-5:2 G-5:4 B-5:4 | A-5~:8 E-5:2 A-5:2 C-6:2 E-6:2";
const char* const HOOK_B =
    "C-6:4 A-5:2 C-6:2 F-6~:6 G-6:2 | G-6:4 F-6:2 E-6:2 D-6~:6 B-5:2 | "
    "C-6:3 E-6:3 G-6:2 E-6:4 C-6:4 | B-5~:6 G#5:2 B-5:2 >E-6~:6";
const char* const BREAK_LEAD = "A-5~:6 F-5:2 D-5~:8 | B-5~:6 G-5:2 E-5~:8 | C-6~:6 A-5:2 F-5:4 A-5:4 | B-5~:8 >D-6~:8";
const char* const BUILD_LEAD = "-:16 | -:16 | F-5:2 G-5:2 A-5:2 B-5:2 C-6:2 D-6:2 E-6:2 F-6:2 | E-6~:12 ^:4";
const char* const OUTRO_LEAD = "A-5:3 E-5:3 A-5:2 B-5:2 C-6~:6 | A-5~=81:12 G-5&202:4 | E-5~=61:12 ^:4 | -:16";

// The choir's long notes above the chords.
const char* const CHOIR_INTRO = "E-5v10&A10:16 | F-5:16 | E-5:8 G-5:8 | D-5:8 B-4:8";
const char* const CHOIR_INTRO_B = "C-6:16 | A-5:16 | G-5:8 E-5:8 | D-5:16";
const char* const CHOIR_GROOVE = "E-5:16 | F-5:8 A-5:8 | G-5:16 | B-5:8 D-6:8";
const char* const CHOIR_CHORUS = "A-5:16 | B-5:16 | G-5:8 B-5:8 | C-6:8 E-6:8";
const char* const CHOIR_CHORUS_B = "A-5:16 | D-6:16 | E-6:8 C-6:8 | B-5:8 G#5:8";
const char* const CHOIR_BREAK = "F-5:16 | G-5:16 | A-5:16 | B-5:8 D-6:8";
const char* const CHOIR_BUILD = "F-5:16 | G-5:16 | A-5:16 | E-5&104:16";
const char* const CHOIR_OUTRO = "C-6:16 | A-5:16 | G-5&A01:16 | D-5v30:8 B-4=81:8";

// Drums.
const char* const KICK_HALF = "x.......x.......";
const char* const KICK_GROOVE = "x.......x.......  x.......x.....x.  x.......x.......  x.......x.x.x...";
const char* const KICK_DRIVE = "x.....x.x.......  x.....x.x.....x.  x.....x.x.......  x.....x.x.x.x.x.";
const char* const KICK_FOUR = "x...x...x...x...  x...x...x...x...  x...x...x...x...  x.x.x.x.x.x.x.x.";
const char* const SNARE_BACK = "....x.......x...  ....x.......x...  ....x.......x...  ....x.......x.,o";
const char* const SNARE_FILL = "....x.......x...  ....x.......x...  ....x.......x...  ....x...x.o.xxxx";
const char* const SNARE_ROLL = "................  ....x.......x...  x...x...x...x...  ,.,.o.o.o,o,xxxx";
const char* const SNARE_INTRO = "................  ................  ................  ........,.,.o.ox";
const char* const HATS_EIGHTHS = "o.x.o.x.o.x.o.x.";
const char* const HATS_DRIVE = ",.x,,.x,,.x,,.x,";
const char* const HATS_OFFBEAT = "..x...x...x...x.";
const char* const HATS_INTRO = "................  ................  ................  ,.,.,.,.,.,.o.o.";

// Bass figures.
const char* const BASS_HELD = "1.............^.";
const char* const BASS_BOUNCE = "1.8.1.8.1.8.5.8.";
const char* const BASS_GROOVE = "1.1.8.1.5.1.8.1.";
const char* const BASS_SYNC = "1..1..8.1..1.58.";
const char* const BASS_EIGHTHS = "1.1.1.1.1.1.1.1.";

// Broken chords.
const char* const ARP_EIGHTHS = "0.2.3.4.3.2.1.2.";
const char* const ARP_SIXTEENTHS = "0123432101234321";
const char* const ARP_INTRO = "................  ................  0.2.3.4.3.2.1.2.  0.2.3.4.3.2.1.2.";

// Tracker chords.
const char* const STABS = "x-^.x-^.x-^.x-^.";
const char* const STABS_SYNC = "x--^..x-^.x--^..";
const char* const STABS_RUN = "x-x-x-x-x-x-x-x-";

const int PAD_SWELL[4] = {18, 24, 29, 32};
const int PAD_FULL[4] = {32, 32, 32, 32};
const int PAD_BACK[4] = {25, 25, 25, 25};
const int PAD_OUTRO[4] = {33, 30, 26, 24};

const LineStyle LEAD_STYLE{I_LEAD};
const LineStyle ECHO_STYLE{.instrument = I_LEAD, .volume = 14, .pan = 0xD0, .delay = 3, .plain = true};
const LineStyle HARMONY_STYLE{.instrument = I_LEAD, .volume = 27, .pan = 0xB0, .harmony = true};
const LineStyle SOFT_LEAD{.instrument = I_LEAD, .volume = 31};
const LineStyle LOUD_LEAD{.instrument = I_LEAD, .volume = 50};
const LineStyle CHOIR_STYLE{I_CHOIR};
const GridStyle KICK_STYLE{I_KICK};
const GridStyle SNARE_STYLE{I_SNARE};
const GridStyle HAT_STYLE{.instrument = I_HAT, .pan_a = 0x60, .pan_b = 0xA8};
const ChordStyle BASS_STYLE{.instrument = I_BASS, .low = note_from_text("D-2")};
const ChordStyle ARP_STYLE{.instrument = I_PLUCK, .low = note_from_text("E-4"), .pan = 0x80};
const ChordStyle ARP_SOFT{.instrument = I_PLUCK, .volume = 17, .low = note_from_text("E-4"), .pan = 0x80};
const ChordStyle PAD_STYLE{.instrument = I_PAD, .low = note_from_text("G-3")};
const ChordStyle CHORD_STYLE{.instrument = I_LEAD, .volume = 16, .low = note_from_text("A-4")};

Pattern empty_pattern() {
    return Pattern{SONG_ROWS, std::vector<Cell>(static_cast<size_t>(SONG_ROWS) * SONG_CHANNELS, Cell{})};
}

// Melodic channels that a pattern leaves silent at its start let go of the note held over from
// the pattern before, so nothing hangs on into a section where it does not belong.
void release_held(Pattern& p) {
    static const int melodic[] = {BASS, LEAD, ECHO, ARP, CHOIR, CHORDS};
    for (int channel : melodic) {
        Cell& c = cell_at(p, channel, 0);
        if (!c.note) c.note = NOTE_OFF;
    }
}

void drums(Pattern& p, const char* kick, const char* snare, const char* hats) {
    if (kick) write_grid(p, KICK, kick, KICK_STYLE);
    if (snare) write_grid(p, SNARE, snare, SNARE_STYLE);
    if (hats) write_grid(p, HAT, hats, HAT_STYLE);
}

void lead_with_echo(Pattern& p, const char* melody, const LineStyle& style) {
    write_line(p, LEAD, melody, style);
    write_line(p, ECHO, melody, ECHO_STYLE);
}

void lead_with_harmony(Pattern& p, const char* melody) {
    write_line(p, LEAD, melody, LEAD_STYLE);
    write_line(p, ECHO, melody, HARMONY_STYLE);
}

Pattern intro() {
    Pattern p = empty_pattern();
    write_pad(p, PAD, VERSE, PAD_SWELL, PAD_STYLE);
    write_line(p, CHOIR, CHOIR_INTRO, CHOIR_STYLE);
    write_arp(p, ARP, VERSE, ARP_INTRO, ARP_SOFT);
    drums(p, nullptr, nullptr, HATS_INTRO);
    release_held(p);
    return p;
}

Pattern intro_build() {
    Pattern p = empty_pattern();
    write_pad(p, PAD, VERSE, PAD_FULL, PAD_STYLE);
    write_line(p, CHOIR, CHOIR_INTRO_B, CHOIR_STYLE);
    write_arp(p, ARP, VERSE, ARP_EIGHTHS, ARP_STYLE);
    write_bass(p, BASS, VERSE, BASS_HELD, BASS_STYLE);
    drums(p, KICK_HALF, SNARE_INTRO, HATS_OFFBEAT);
    release_held(p);
    return p;
}

Pattern groove(bool with_chords) {
    Pattern p = empty_pattern();
    write_pad(p, PAD, VERSE, PAD_BACK, PAD_STYLE);
    write_arp(p, ARP, VERSE, ARP_SIXTEENTHS, ARP_STYLE);
    write_bass(p, BASS, VERSE, with_chords ? BASS_GROOVE : BASS_BOUNCE, BASS_STYLE);
    drums(p, KICK_GROOVE, with_chords ? SNARE_FILL : SNARE_BACK, HATS_EIGHTHS);
    if (with_chords) {
        write_chord_arp(p, CHORDS, VERSE, STABS, CHORD_STYLE);
        write_line(p, CHOIR, CHOIR_GROOVE, CHOIR_STYLE);
    }
    release_held(p);
    return p;
}

Pattern theme(const char* chords, const char* melody, bool turn, bool harmony) {
    Pattern p = empty_pattern();
    write_pad(p, PAD, chords, PAD_BACK, PAD_STYLE);
    write_arp(p, ARP, chords, ARP_EIGHTHS, ARP_SOFT);
    write_bass(p, BASS, chords, BASS_BOUNCE, BASS_STYLE);
    drums(p, KICK_GROOVE, turn ? SNARE_FILL : SNARE_BACK, HATS_EIGHTHS);
    if (harmony) {
        lead_with_harmony(p, melody);
        write_chord_arp(p, CHORDS, chords, STABS_SYNC, CHORD_STYLE);
    } else {
        lead_with_echo(p, melody, LEAD_STYLE);
    }
    release_held(p);
    return p;
}

Pattern chorus(const char* chords, const char* melody, const char* choir, bool turn) {
    Pattern p = empty_pattern();
    write_pad(p, PAD, chords, PAD_FULL, PAD_STYLE);
    write_arp(p, ARP, chords, ARP_SIXTEENTHS, ARP_SOFT);
    write_bass(p, BASS, chords, BASS_SYNC, BASS_STYLE);
    drums(p, KICK_DRIVE, turn ? SNARE_FILL : SNARE_BACK, HATS_DRIVE);
    lead_with_echo(p, melody, LOUD_LEAD);
    write_line(p, CHOIR, choir, CHOIR_STYLE);
    write_chord_arp(p, CHORDS, chords, STABS_RUN, CHORD_STYLE);
    release_held(p);
    return p;
}

Pattern break_down() {
    Pattern p = empty_pattern();
    write_pad(p, PAD, BREAK, PAD_BACK, PAD_STYLE);
    write_arp(p, ARP, BREAK, ARP_EIGHTHS, ARP_SOFT);
    write_bass(p, BASS, BREAK, BASS_HELD, BASS_STYLE);
    write_line(p, CHOIR, CHOIR_BREAK, CHOIR_STYLE);
    lead_with_echo(p, BREAK_LEAD, SOFT_LEAD);
    release_held(p);
    return p;
}

Pattern build_up() {
    Pattern p = empty_pattern();
    write_pad(p, PAD, BUILD, PAD_FULL, PAD_STYLE);
    write_arp(p, ARP, BUILD, ARP_SIXTEENTHS, ARP_STYLE);
    write_bass(p, BASS, BUILD, BASS_EIGHTHS, BASS_STYLE);
    write_line(p, CHOIR, CHOIR_BUILD, CHOIR_STYLE);
    lead_with_echo(p, BUILD_LEAD, LEAD_STYLE);
    drums(p, KICK_FOUR, SNARE_ROLL, HATS_OFFBEAT);
    release_held(p);
    return p;
}

Pattern outro() {
    Pattern p = empty_pattern();
    write_pad(p, PAD, VERSE, PAD_OUTRO, PAD_STYLE);
    write_arp(p, ARP, VERSE, ARP_EIGHTHS, ARP_SOFT);
    write_bass(p, BASS, VERSE, "1.8.1.8.1.8.5.8.  1.8.1.8.1.8.5.8.  1.............^.  ................", BASS_STYLE);
    write_line(p, CHOIR, CHOIR_OUTRO, CHOIR_STYLE);
    lead_with_echo(p, OUTRO_LEAD, LEAD_STYLE);
    drums(p, "x.......x.......  x.......x.......  x...............  ................",
          "....x.......x...  ....x.......x...  ................  ................",
          "o.x.o.x.o.x.o.x.  o.x.o.x.o.x.o.x.  ,.,.,.,.,.,.,.,.  ,.......,.......");
    // Back to the start: the intro's pads take over from these.
    Cell& jump = cell_at(p, KICK, SONG_ROWS - 1);
    jump.effect = 0xB;
    jump.param = 0;
    release_held(p);
    return p;
}

}  // namespace

void song_compose(Module& module) {
    module.patterns = {
        intro(),                                            // 0
        intro_build(),                                      // 1
        groove(false),                                      // 2
        groove(true),                                       // 3
        theme(VERSE, THEME_A, false, false),                // 4
        theme(VERSE_TURN, THEME_B, true, false),            // 5
        chorus(CHORUS, HOOK_A, CHOIR_CHORUS, false),        // 6
        chorus(CHORUS_TURN, HOOK_B, CHOIR_CHORUS_B, true),  // 7
        break_down(),                                       // 8
        build_up(),                                         // 9
        theme(VERSE, THEME_A, false, true),                 // 10
        theme(VERSE_TURN, THEME_B, true, true),             // 11
        outro(),                                            // 12
    };
    module.orders = {
        0,  1,           // intro
        2,  3,           // groove
        4,  5,  4,  5,   // theme twice
        6,  7,           // chorus
        2,  3,           // groove
        8,  9,           // break and build
        10, 11, 10, 11,  // theme with harmony, twice
        6,  7,  6,  7,   // chorus twice
        2,  3,           // groove
        12,              // outro, back to the intro
    };
    module.restart_position = 0;
}
