// The frame over one whole 115-second camera cycle on the device-less backend, with and without its
// present (the pacing wait left out both ways), as elapsed time and as the processor time of the
// frame's thread; and the start-up. Run by hand on a Release build:
//   build/bench/intro/intro_bench
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "host/host.h"
#include "intro/intro.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t FRAME_MS = 25;
constexpr int CYCLE_FRAMES = 115000 / FRAME_MS;
constexpr uint32_t CLOCK_START_MS = 1000;

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The processor time this thread has used: unlike the elapsed time, it leaves out the time the thread
// waits while other processes of a busy machine run.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Median, mean, worst and worst after the first, which also builds the font.
void frame_counters(benchmark::State& state, const std::string& name, const std::vector<double>& ms) {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    state.counters[name + "_median_ms"] = sorted[sorted.size() / 2];
    state.counters[name + "_mean_ms"] = sum / static_cast<double>(ms.size());
    state.counters[name + "_worst_ms"] = sorted.back();
    state.counters[name + "_worst_after_first_ms"] = *std::max_element(ms.begin() + 1, ms.end());
}

// demo_init runs once per process, so all figures come from one pass.
void BM_demo_cycle(benchmark::State& state) {
    for (auto _ : state) {
        host_select_null();
        host_null_reset();
        host_null_set_clock_step(0);
        host_null_set_clock(CLOCK_START_MS);
        main_window_open(host_module_instance());
        const auto init_start = std::chrono::steady_clock::now();
        demo_init(0);
        const double init_ms = ms_since(init_start);

        std::vector<double> frame_ms, whole_ms, cpu_ms;
        frame_ms.reserve(CYCLE_FRAMES);
        whole_ms.reserve(CYCLE_FRAMES);
        cpu_ms.reserve(CYCLE_FRAMES);
        for (int frame = 0; frame < CYCLE_FRAMES; ++frame) {
            host_null_set_clock(CLOCK_START_MS + static_cast<uint32_t>(frame) * FRAME_MS);
            const double cpu_start = thread_cpu_ms();
            const auto start = std::chrono::steady_clock::now();
            demo_frame_draw();
            frame_ms.push_back(ms_since(start));
            present_frame();
            whole_ms.push_back(ms_since(start));
            cpu_ms.push_back(thread_cpu_ms() - cpu_start);
        }
        state.counters["init_ms"] = init_ms;
        frame_counters(state, "frame", frame_ms);
        state.counters["worst_frame"] =
            static_cast<double>(std::max_element(frame_ms.begin(), frame_ms.end()) - frame_ms.begin());
        frame_counters(state, "with_present", whole_ms);
        frame_counters(state, "cpu_with_present", cpu_ms);
    }
}
BENCHMARK(BM_demo_cycle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
