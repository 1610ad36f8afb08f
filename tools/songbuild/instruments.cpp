// The eight instruments, synthesised. Drums are one-shot noise and sweeps at a fixed rate; the tonal
// instruments are band-limited additive waves whose loops hold a whole number of cycles, so they loop
// without a seam, with the detuned partials of the pad and the choir also completing in the loop.
#include "tools/songbuild/songbuild.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double C4_HZ = 261.6255653;  // the pitch that note C-4 must sound at
constexpr double BASE_RATE = 8363.0;   // the player's rate for real note C-4 without finetune
// Every sample is stored at this fraction of its peak: the one knob for the song's overall level,
// which the instrument and pattern volumes balance beneath it.
constexpr double MIX_LEVEL = 0.93;

// Small deterministic noise source, so the builder gives the same bytes on every run.
struct Noise {
    uint32_t state;
};

double noise_next(Noise& n) {
    n.state ^= n.state << 13;
    n.state ^= n.state >> 17;
    n.state ^= n.state << 5;
    return static_cast<double>(n.state) / 2147483648.0 - 1.0;
}

// Relative note and finetune that make cell note C-4 play the sample at `rate` frames per second.
void tune(Instrument& ins, double rate) {
    const double semitones = 12.0 * std::log2(rate / BASE_RATE);
    const int relative = static_cast<int>(std::lround(semitones));
    int finetune = static_cast<int>(std::lround((semitones - relative) * 128.0));
    if (finetune > 127) finetune = 127;
    if (finetune < -128) finetune = -128;
    ins.relative_note = static_cast<int8_t>(relative);
    ins.finetune = static_cast<int8_t>(finetune);
}

// Scales the wave to `peak` of full scale and stores it in the instrument's width.
void store(Instrument& ins, const std::vector<double>& wave, double peak) {
    double largest = 1e-9;
    for (double v : wave) largest = std::fmax(largest, std::fabs(v));
    ins.frames.resize(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        const double v = wave[i] / largest * peak * MIX_LEVEL;
        if (ins.sixteen_bit) {
            ins.frames[i] = static_cast<int16_t>(std::lround(v * 32767.0));
        } else {
            long byte = std::lround(v * 127.0);
            ins.frames[i] = static_cast<int16_t>(byte * 256);
        }
    }
}

// `length` frames holding `cycles` whole cycles of a wave with harmonic amplitudes amps[h - 1],
// each harmonic starting at the phase given for it.
void add_harmonics(std::vector<double>& wave, double cycles, const std::vector<double>& amps,
                   const std::vector<double>& phases) {
    const size_t length = wave.size();
    for (size_t h = 1; h <= amps.size(); ++h) {
        const double w = 2.0 * PI * cycles * static_cast<double>(h) / static_cast<double>(length);
        for (size_t i = 0; i < length; ++i)
            wave[i] += amps[h - 1] * std::sin(w * static_cast<double>(i) + phases[h - 1]);
    }
}

std::vector<double> zero_phases(size_t n) { return std::vector<double>(n, 0.0); }

std::vector<double> random_phases(size_t n, Noise& noise) {
    std::vector<double> p(n);
    for (double& v : p) v = PI * noise_next(noise);
    return p;
}

Instrument base(const char* name, bool sixteen_bit, uint8_t volume, uint8_t panning) {
    Instrument ins{};
    ins.name = name;
    ins.sixteen_bit = sixteen_bit;
    ins.volume = volume;
    ins.panning = panning;
    ins.volume_envelope.sustain = -1;
    return ins;
}

// A looped single-cycle (or multi-cycle) tonal sample whose loop is the whole sample.
void loop_whole(Instrument& ins) {
    ins.looped = true;
    ins.loop_start = 0;
    ins.loop_length = static_cast<uint32_t>(ins.frames.size());
}

Instrument make_kick() {
    Instrument ins = base("kick", false, 40, 128);
    const double rate = 16000.0;
    std::vector<double> wave(5120);
    Noise noise{0x1234567u};
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double freq = 48.0 + 120.0 * std::exp(-t / 0.028);
        phase += 2.0 * PI * freq / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.22) * std::fmin(1.0, t / 0.002 + 0.3);
        const double click = 0.5 * noise_next(noise) * std::exp(-t / 0.003);
        wave[i] = std::tanh(1.8 * (body + click));
    }
    // The tail dies out smoothly to silence.
    const size_t fade = 600;
    for (size_t i = 0; i < fade; ++i)
        wave[wave.size() - fade + i] *= 1.0 - static_cast<double>(i) / static_cast<double>(fade);
    store(ins, wave, 1.0);
    tune(ins, rate);
    return ins;
}

Instrument make_snare() {
    Instrument ins = base("snare", false, 60, 140);
    const double rate = 22050.0;
    std::vector<double> wave(4410);
    Noise noise{0x9e3779b9u};
    double low = 0.0, previous = 0.0, phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double raw = noise_next(noise);
        low += 0.45 * (raw - low);                   // tame the very top
        const double bright = low - 0.6 * previous;  // and the bottom
        previous = low;
        phase += 2.0 * PI * (175.0 + 60.0 * std::exp(-t / 0.01)) / rate;
        const double tone = std::sin(phase) * std::exp(-t / 0.035);
        const double rattle = bright * std::exp(-t / 0.06);
        wave[i] = std::tanh(1.4 * (0.8 * tone + 1.1 * rattle));
    }
    const size_t fade = 400;
    for (size_t i = 0; i < fade; ++i)
        wave[wave.size() - fade + i] *= 1.0 - static_cast<double>(i) / static_cast<double>(fade);
    store(ins, wave, 1.0);
    tune(ins, rate);
    return ins;
}

Instrument make_hihat() {
    Instrument ins = base("hihat", false, 57, 160);
    const double rate = 44100.0;
    std::vector<double> wave(2800);
    Noise noise{0x2545f491u};
    double a = 0.0, b = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double raw = noise_next(noise);
        // Two first differences: a steep rise toward the top octave.
        const double d1 = raw - a;
        a = raw;
        const double d2 = d1 - b;
        b = d1;
        wave[i] = d2 * std::exp(-t / 0.016);
    }
    const size_t fade = 300;
    for (size_t i = 0; i < fade; ++i)
        wave[wave.size() - fade + i] *= 1.0 - static_cast<double>(i) / static_cast<double>(fade);
    store(ins, wave, 1.0);
    tune(ins, rate);
    return ins;
}

Instrument make_bass() {
    Instrument ins = base("bass", true, 30, 128);
    const int period = 256;
    std::vector<double> amps(48);
    for (size_t h = 1; h <= amps.size(); ++h) {
        const double saw = 1.0 / static_cast<double>(h);
        const double odd = (h % 2) ? 0.6 / static_cast<double>(h) : 0.0;
        amps[h - 1] = (saw + odd) * std::exp(-static_cast<double>(h) / 18.0) * (h == 1 ? 1.5 : 1.0);
    }
    std::vector<double> wave(period, 0.0);
    add_harmonics(wave, 1.0, amps, zero_phases(amps.size()));
    store(ins, wave, 0.95);
    loop_whole(ins);
    tune(ins, C4_HZ * period);
    ins.volume_envelope.points = {{0, 64}, {6, 46}, {40, 38}};
    ins.volume_envelope.sustain = 2;
    ins.fadeout = 0x0C00;
    return ins;
}

Instrument make_lead() {
    Instrument ins = base("lead", true, 42, 116);
    const int period = 128;
    std::vector<double> amps(18);
    for (size_t h = 1; h <= amps.size(); ++h) {
        // A pulse of one third duty mixed with a saw, rounded off at the top.
        const double pulse = std::fabs(std::sin(PI * static_cast<double>(h) / 3.0)) / static_cast<double>(h);
        amps[h - 1] = (0.55 * pulse + 0.45 / static_cast<double>(h)) * std::exp(-static_cast<double>(h) / 12.0);
    }
    std::vector<double> wave(period, 0.0);
    add_harmonics(wave, 1.0, amps, zero_phases(amps.size()));
    store(ins, wave, 0.95);
    loop_whole(ins);
    tune(ins, C4_HZ * period);
    ins.volume_envelope.points = {{0, 64}, {12, 50}};
    ins.volume_envelope.sustain = 1;
    ins.fadeout = 0x0600;
    return ins;
}

Instrument make_pad() {
    Instrument ins = base("pad", false, 30, 128);
    const int period = 32;
    const int length = 4096;
    std::vector<double> wave(length, 0.0);
    Noise noise{0x51ed270bu};
    // Three saw voices detuned by one cycle in 128 over the loop: a slow, even chorus.
    for (int voice = -1; voice <= 1; ++voice) {
        std::vector<double> amps(15);
        for (size_t h = 1; h <= amps.size(); ++h) amps[h - 1] = std::pow(static_cast<double>(h), -1.5);
        add_harmonics(wave, static_cast<double>(length / period + voice), amps, random_phases(amps.size(), noise));
    }
    store(ins, wave, 0.95);
    loop_whole(ins);
    tune(ins, C4_HZ * period);
    ins.volume_envelope.points = {{0, 32}, {5, 64}, {80, 50}};
    ins.volume_envelope.sustain = 2;
    ins.fadeout = 0x0300;
    return ins;
}

Instrument make_pluck() {
    Instrument ins = base("pluck", true, 24, 96);
    const int period = 128;
    std::vector<double> amps(20);
    for (size_t h = 1; h <= amps.size(); ++h)
        amps[h - 1] = ((h % 2) ? 1.0 : 0.45) / static_cast<double>(h) * std::exp(-static_cast<double>(h) / 16.0);
    std::vector<double> wave(period, 0.0);
    add_harmonics(wave, 1.0, amps, zero_phases(amps.size()));
    store(ins, wave, 0.95);
    loop_whole(ins);
    tune(ins, C4_HZ * period);
    ins.volume_envelope.points = {{0, 64}, {3, 44}, {14, 18}, {44, 0}};
    ins.fadeout = 0x0800;
    return ins;
}

Instrument make_choir() {
    Instrument ins = base("choir", false, 40, 150);
    const int period = 32;
    const int length = 4096;
    std::vector<double> wave(length, 0.0);
    Noise noise{0x7f4a7c15u};
    // Two formant humps on the harmonics give a sung vowel; two voices a cycle apart widen it.
    for (int voice = 0; voice <= 1; ++voice) {
        std::vector<double> amps(15);
        for (size_t h = 1; h <= amps.size(); ++h) {
            const double x = static_cast<double>(h);
            const double formants = std::exp(-0.5 * std::pow((x - 2.5) / 1.1, 2.0)) +
                                    0.55 * std::exp(-0.5 * std::pow((x - 5.5) / 1.3, 2.0)) + 0.12;
            amps[h - 1] = formants * std::pow(x, -0.6);
        }
        add_harmonics(wave, static_cast<double>(length / period + voice), amps, random_phases(amps.size(), noise));
    }
    store(ins, wave, 0.95);
    loop_whole(ins);
    tune(ins, C4_HZ * period);
    ins.volume_envelope.points = {{0, 16}, {10, 64}};
    ins.volume_envelope.sustain = 1;
    ins.fadeout = 0x0300;
    return ins;
}

}  // namespace

std::vector<Instrument> song_instruments() {
    return {make_kick(), make_snare(), make_hihat(), make_bass(), make_lead(), make_pad(), make_pluck(), make_choir()};
}
