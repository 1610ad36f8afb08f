// The player on two modules: a wide one built here (24 channels, all of them sounding, long samples with
// forward and ping-pong loops, volume and panning moving on every tick) and the intro's own song.
// For each: the mixer alone over a chunk, one replayer tick alone, one whole chunk, and the slowest
// chunk of five minutes of music.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "music/music_internal.h"
#include "tools/xmwriter/xm_writer.h"

namespace {

constexpr double CHUNK_SECONDS = static_cast<double>(CHUNK_FRAMES) / MIX_RATE;
constexpr int WIDE_CHANNELS = 24;

XmSample long_sample(uint32_t frames, bool sixteen_bit, uint8_t loop_type, double rate) {
    XmSample s;
    s.is_16bit = sixteen_bit;
    double scale = sixteen_bit ? 12000 : 100;
    for (uint32_t f = 0; f < frames; ++f) {
        double v = std::sin(f * rate) * scale + std::sin(f * rate * 2.71) * scale * 0.3;
        s.data.push_back(static_cast<int32_t>(v));
    }
    s.loop_type = loop_type;
    s.loop_start = loop_type == 0 ? 0 : frames / 4;
    s.loop_length = loop_type == 0 ? 0 : frames / 2;
    return s;
}

// Every channel starts a note every 16 rows, at its own row, and slides volume or panning in between,
// so both of its slots sound only for the 128 frames of a fade and every channel is heard throughout.
XmModule wide_module() {
    XmModule m;
    m.channels = WIDE_CHANNELS;
    m.tempo = 6;
    m.bpm = 125;
    m.orders = {0, 1, 0, 1};
    const uint8_t effects[][2] = {{0x4, 0x36}, {0xA, 0x01},  {0x19, 0x20}, {0x7, 0x24}, {0x0, 0x47},
                                  {0xA, 0x10}, {0x19, 0x02}, {0x6, 0x01},  {0x3, 0x08}, {0x0, 0x00}};
    const uint8_t volume_column[] = {0x00, 0xD1, 0xE1, 0x61, 0x71, 0x00};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells.resize(64 * WIDE_CHANNELS);
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < WIDE_CHANNELS; ++c) {
                XmCell& cell = pattern.cells[r * WIDE_CHANNELS + c];
                if ((r + c) % 16 == 0) {
                    cell.note = static_cast<uint8_t>(37 + (c * 5 + p * 7 + r) % 36);
                    cell.instrument = static_cast<uint8_t>(1 + c % 4);
                    cell.volume = static_cast<uint8_t>(0x30 + (c * 3) % 0x20);
                } else {
                    cell.volume = volume_column[(r + 2 * c) % 6];
                }
                const uint8_t* e = effects[(r / 2 + c) % 10];
                cell.type = e[0];
                cell.parameter = e[1];
            }
        }
        m.patterns.push_back(pattern);
    }
    const XmSample samples[] = {long_sample(180000, true, 1, 0.031), long_sample(120000, true, 2, 0.047),
                                long_sample(90000, false, 2, 0.023), long_sample(150000, false, 1, 0.061)};
    for (int i = 0; i < 4; ++i) {
        XmInstrument in;
        in.samples = {samples[i]};
        in.volume.points = {{0, 64}, {20, 44}, {60, 56}, {200, 30}};
        in.volume.type = 1;
        in.panning.points = {{0, 16}, {40, 48}, {80, 24}};
        in.panning.type = 1;
        in.vibrato_depth = static_cast<uint8_t>(2 + i);
        in.vibrato_rate = static_cast<uint8_t>(20 + 5 * i);
        in.vibrato_sweep = 10;
        m.instruments.push_back(in);
    }
    return m;
}

const std::vector<uint8_t>& module_bytes(int which) {
    static const std::vector<uint8_t> wide = xm_write(wide_module());
    static const std::vector<uint8_t> song(music_module, music_module + music_module_size);
    return which == 0 ? wide : song;
}

// Loads the module and plays its first 20 seconds, so that the benchmarks start in the middle of it,
// with notes fading in the channels' second slots.
void start(int which) {
    const std::vector<uint8_t>& bytes = module_bytes(which);
    xm_offline_start(bytes.data(), bytes.size(), SOURCE_MEMORY);
    for (int i = 0; i < 10 * CHUNK_COUNT; ++i) xm_render_chunk();
}

void label(benchmark::State& state) {
    int sounding = 0, audible = 0;
    for (int v = 0; v < MIXED_VOICES; ++v) {
        sounding += mix_voice[v].sample != nullptr;
        audible += mix_voice[v].sample != nullptr &&
                   (mix_voice[v].current_left_gain != 0 || mix_voice[v].current_right_gain != 0 ||
                    mix_voice[v].target_left_gain != 0 || mix_voice[v].target_right_gain != 0);
    }
    state.counters["voices"] = sounding;
    state.counters["audible"] = audible;
    state.SetLabel(state.range(0) == 0 ? "wide" : "song");
}

// The same voices mixed over and over: each round starts again from the state the song left them in.
void BM_Mixer(benchmark::State& state) {
    start(static_cast<int>(state.range(0)));
    std::vector<MixVoice> saved(mix_voice, mix_voice + MIXED_VOICES);  // all that the mixer touches
    label(state);
    std::vector<float> block(2 * CHUNK_FRAMES);
    for (auto _ : state) {
        std::copy(saved.begin(), saved.end(), mix_voice);
        std::fill(block.begin(), block.end(), 0.0f);
        mix_voices(block.data(), CHUNK_FRAMES);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(CHUNK_SECONDS * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mixer)->Arg(0)->Arg(1);

// Ticks without mixing: rows, effects, envelopes and the voice updates of every channel.
void BM_ReplayerTick(benchmark::State& state) {
    start(static_cast<int>(state.range(0)));
    label(state);
    for (auto _ : state) xm_tick(&xm_song);
}
BENCHMARK(BM_ReplayerTick)->Arg(0)->Arg(1);

void BM_RenderChunk(benchmark::State& state) {
    start(static_cast<int>(state.range(0)));
    label(state);
    for (auto _ : state) xm_render_chunk();
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(CHUNK_SECONDS * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChunk)->Arg(0)->Arg(1);

// Five minutes of music chunk by chunk: the slowest chunk.
void BM_WorstChunk(benchmark::State& state) {
    double worst_us = 0;
    for (auto _ : state) {
        start(static_cast<int>(state.range(0)));
        for (int i = 0; i < 15000; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            xm_render_chunk();
            auto t1 = std::chrono::steady_clock::now();
            worst_us = std::max(worst_us, std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    label(state);
    state.counters["worst_chunk_us"] = worst_us;
}
BENCHMARK(BM_WorstChunk)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
