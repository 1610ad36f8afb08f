// The song builder: the intro's song as data and its synthesised instruments, handed to the XM writer
// that turns both into the module bytes the build embeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xmwriter/xm_writer.h"

constexpr int SONG_CHANNELS = 12;
constexpr int SONG_ROWS = 64;
constexpr int NOTE_OFF = 97;  // key-off as the file stores it

// One pattern cell as the file stores it: note 1..96 or NOTE_OFF, instrument 1-based, volume-column
// byte, effect type and parameter.
struct Cell {
    uint8_t note;
    uint8_t instrument;
    uint8_t volume;
    uint8_t effect;
    uint8_t param;
};

struct Pattern {
    int rows;
    std::vector<Cell> cells;  // rows x SONG_CHANNELS, row by row
};

struct EnvelopePoint {
    uint16_t x;  // ticks
    uint16_t y;  // 0..64
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // at most 12; none = off
    int sustain;                        // point index, -1 = no sustain
};

// One instrument with its one sample. Frames are signed 16-bit values; with sixteen_bit clear they are
// stored as bytes (the high byte of each frame).
struct Instrument {
    std::string name;
    std::vector<int16_t> frames;
    bool sixteen_bit;
    bool looped;
    uint32_t loop_start;   // frames
    uint32_t loop_length;  // frames
    uint8_t volume;        // 0..64
    int8_t finetune;
    int8_t relative_note;
    uint8_t panning;
    Envelope volume_envelope;
    uint16_t fadeout;
};

struct Module {
    std::string name;
    int channels;
    int restart_position;
    int tempo;
    int bpm;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
};

// instruments.cpp: the eight synthesised instruments, in their module order.
std::vector<Instrument> song_instruments();

// song.cpp: the order table and the patterns.
void song_compose(Module& module);

// xm_module.cpp: the module as the XM writer takes it.
XmModule xm_module(const Module& module);
