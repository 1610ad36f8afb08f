// The mixer and the replayer on a busy 12-channel module: seconds of music rendered per second of
// processor time, and the worst time to render one chunk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "music/music.h"
#include "tests/music/xm_writer.h"

namespace {

constexpr double CHUNK_SECONDS = double(CHUNK_FRAMES) / MIX_RATE;

// Twelve channels with a new note on every channel every other row, so both slots of each channel
// sound (the new note and the old one fading), with vibrato, slides and arpeggios on top.
XmModule busy_module() {
    XmModule m;
    m.channels = 12;
    m.tempo = 3;
    m.bpm = 150;
    m.orders = {0, 1, 0, 1};
    const uint8_t effects[][2] = {{0x0, 0x37}, {0x4, 0x48}, {0xA, 0x02}, {0x1, 0x02}, {0x0, 0}, {0x6, 0x21}};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern;
        pattern.rows = 64;
        pattern.cells.resize(64 * 12);
        for (int r = 0; r < 64; ++r) {
            for (int c = 0; c < 12; ++c) {
                XmCell& cell = pattern.cells[r * 12 + c];
                if ((r + c) % 2 == 0) {
                    cell.note = static_cast<uint8_t>(25 + (r * 7 + c * 5 + p * 3) % 48);
                    cell.instrument = static_cast<uint8_t>(1 + c % 3);
                }
                const uint8_t* e = effects[(r + c) % 6];
                cell.type = e[0];
                cell.parameter = e[1];
            }
        }
        m.patterns.push_back(pattern);
    }
    for (int i = 0; i < 3; ++i) {
        XmSample s;
        s.is_16bit = i != 1;
        uint32_t frames = 4000 + 3000 * i;
        for (uint32_t f = 0; f < frames; ++f) {
            double v = std::sin(f * 0.05 * (i + 1)) * (s.is_16bit ? 9000 : 90);
            s.data.push_back(static_cast<int32_t>(v));
        }
        s.loop_type = static_cast<uint8_t>(i == 2 ? 2 : 1);
        s.loop_start = frames / 3;
        s.loop_length = frames / 2;
        XmInstrument in;
        in.samples = {s};
        in.volume.points = {{0, 64}, {10, 40}, {40, 50}, {80, 30}};
        in.volume.type = 3;
        in.volume.sustain = 2;
        in.panning.points = {{0, 20}, {30, 44}};
        in.panning.type = 1;
        in.vibrato_depth = 4;
        in.vibrato_rate = 30;
        in.fadeout = 0x200;
        m.instruments.push_back(in);
    }
    return m;
}

std::vector<uint8_t> module_bytes = xm_write(busy_module());

void start_offline() {
    xm_free_module(&xm_song);
    xm_song = SongState{};
    source_select(module_bytes.size(), SOURCE_MEMORY);
    void* handle = source_io->open(module_bytes.data());
    load_xm(&xm_song, handle);
    xm_reset_playback();
    for (int i = 0; i < CHUNK_COUNT; ++i) xm_render_chunk();  // into the song, with both slots sounding
}

int sounding_voices() {
    int n = 0;
    for (int v = 0; v < MIXED_VOICES; ++v) n += mix_voice[v].sample != nullptr;
    return n;
}

void BM_MixVoices(benchmark::State& state) {
    start_offline();
    std::vector<float> block(2 * CHUNK_FRAMES);
    for (auto _ : state) {
        mix_voices(block.data(), CHUNK_FRAMES);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["voices"] = sounding_voices();
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(CHUNK_SECONDS * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixVoices);

void BM_RenderChunk(benchmark::State& state) {
    start_offline();
    for (auto _ : state) xm_render_chunk();
    state.counters["voices"] = sounding_voices();
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(CHUNK_SECONDS * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderChunk);

// Renders five minutes of the song chunk by chunk and reports the slowest chunk.
void BM_WorstChunk(benchmark::State& state) {
    double worst_us = 0;
    for (auto _ : state) {
        start_offline();
        for (int i = 0; i < 15000; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            xm_render_chunk();
            auto t1 = std::chrono::steady_clock::now();
            worst_us = std::max(worst_us, std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    state.counters["worst_chunk_us"] = worst_us;
}
BENCHMARK(BM_WorstChunk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
