// Fill rate of the rasterizers on large and small triangles: the linear family under the depth test,
// the families without depth buffer, blended and depth-write-only beside it, the reciprocal-depth
// family; and one frame-sized draw queue through the dispatcher. Run by hand in a Release build:
//   build/bench/raster/raster_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "raster/raster.h"

namespace {

constexpr int W = 640, H = 480;
constexpr uint32_t CLEAR_DEPTH = 16000u << 16;

// Every member called the same way; members without depth buffer ignore it, opaque ones the level.
using DrawFn = void (*)(QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t);
// Blended members draw at level 3 of the (empty) blend table.
constexpr int32_t BENCH_LEVEL = 3;

template <auto F>
void call(QueuedTriangle* t, uint16_t* dst, int32_t pitch, uint32_t* zbuf, int32_t zpitch) {
    if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t>)
        F(t, dst, pitch);
    else if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t, int32_t>)
        F(t, dst, pitch, BENCH_LEVEL);
    else if constexpr (std::is_invocable_v<decltype(F), QueuedTriangle*, uint16_t*, int32_t, uint32_t*, int32_t>)
        F(t, dst, pitch, zbuf, zpitch);
    else
        F(t, dst, pitch, zbuf, zpitch, BENCH_LEVEL);
}

// The linear family clears to 16000 in 16.16, the reciprocal one to 0 (infinitely far).
struct Screen {
    uint32_t empty;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(W * H);
    std::vector<uint32_t> depth = std::vector<uint32_t>(W * H, empty);
    explicit Screen(uint32_t empty_ = CLEAR_DEPTH) : empty(empty_) {
        clip_left = 0;
        clip_top = 0;
        clip_right = W - 1;
        clip_bottom = H - 1;
    }
    void clear() { std::fill(depth.begin(), depth.end(), empty); }
    int64_t drawn() const {
        int64_t n = 0;
        for (uint32_t d : depth) n += d != empty;
        return n;
    }
    // Pixels that fn writes for t into a clear screen, whatever it writes and whatever its depth rule.
    int64_t written(DrawFn fn, const QueuedTriangle& t) {
        std::vector<bool> hit(pixels.size());
        for (uint16_t before : {uint16_t{0x5A5A}, uint16_t{0xA5A5}}) {
            clear();
            std::fill(pixels.begin(), pixels.end(), before);
            QueuedTriangle c = t;
            fn(&c, pixels.data(), W * 2, depth.data(), W * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                if (pixels[i] != before) hit[i] = true;
        }
        return std::count(hit.begin(), hit.end(), true);
    }
};

struct Checker {
    std::vector<uint16_t> texels = std::vector<uint16_t>(256 * 256);
    Image image = {};
    Checker() {
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) texels[v * 256 + u] = ((u >> 4) ^ (v >> 4)) & 1 ? 0xFFFF : 0x8410;
        image.width = image.height = 256;
        image.bpp = 16;
        image.buffer = reinterpret_cast<uint8_t*>(texels.data());
    }
};

QueuedTriangle triangle(float x0, float y0, float size, float z, const Image* tex) {
    QueuedTriangle t;
    std::memset(&t, 0, sizeof t);
    const float xs[3] = {x0, x0 + size, x0 + size * 0.3f};
    const float ys[3] = {y0, y0 + size * 0.2f, y0 + size};
    const float us[3] = {0, 255, 40}, vs[3] = {0, 30, 255};
    const uint32_t colors[3] = {0xF800, 0x07E0, 0xFFFF};
    for (int k = 0; k < 3; ++k) {
        t.work_verts[k] = Vertex{xs[k], ys[k], z, 1, 0, 0, 0, 0, us[k], vs[k], 0, 1};
        t.shaded_color[k] = colors[k];
    }
    t.texture = const_cast<Image*>(tex);
    return t;
}

// Each pass draws the batch nearer than the last so that every pixel passes the depth test; the
// buffer is cleared, untimed, when the depths run out. The triangles are drawn in place: the snap
// that a rasterizer writes back gives the same triangle again.
void fill_rate(benchmark::State& state, DrawFn fn, float size, int count, uint32_t empty) {
    Screen screen(empty);
    Checker checker;
    std::mt19937 gen(6);
    std::vector<QueuedTriangle> batch;
    for (int i = 0; i < count; ++i) {
        const float x = count == 1 ? 20 : std::uniform_real_distribution<float>(0, W - size)(gen);
        const float y = count == 1 ? 10 : std::uniform_real_distribution<float>(0, H - size)(gen);
        batch.push_back(triangle(x, y, size, 15000, &checker.image));
    }
    int64_t pixels = 0;
    // Count what one pass writes, overlaps included: one triangle at a time into a clear screen.
    for (const QueuedTriangle& t : batch) pixels += screen.written(fn, t);
    screen.clear();
    float z = 14999;
    for (auto _ : state) {
        for (QueuedTriangle& t : batch) {
            for (Vertex& v : t.work_verts) v.z = z;
            fn(&t, screen.pixels.data(), W * 2, screen.depth.data(), W * 4);
        }
        benchmark::DoNotOptimize(screen.pixels.data());
        if (--z < 2) {
            state.PauseTiming();
            screen.clear();
            z = 14999;
            state.ResumeTiming();
        }
    }
    state.counters["Mpix/s"] =
        benchmark::Counter(static_cast<double>(pixels) * 1e-6 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["px/call"] = static_cast<double>(pixels) / count;
}

struct Filled {
    const char* name;
    DrawFn fn;
    uint32_t empty;  // the depth the family clears to
};

// The linear family first, each other family's members beside their linear twins. The reciprocal
// family is nearer when larger, so the passes drawn nearer each time pass its test too.
const Filled FILLED[] = {
    {"lin_solid", call<raster_lin_solid>, CLEAR_DEPTH},
    {"lin_smooth", call<raster_lin_smooth>, CLEAR_DEPTH},
    {"lin_tex", call<raster_lin_tex>, CLEAR_DEPTH},
    {"lin_tex_smooth", call<raster_lin_tex_smooth>, CLEAR_DEPTH},
    {"nodepth_solid", call<raster_nodepth_solid>, CLEAR_DEPTH},
    {"nodepth_tex_smooth", call<raster_nodepth_tex_smooth>, CLEAR_DEPTH},
    {"nodepth_solid_blend", call<raster_nodepth_solid_blend>, CLEAR_DEPTH},
    {"nodepth_tex_smooth_blend", call<raster_nodepth_tex_smooth_blend>, CLEAR_DEPTH},
    {"lin_solid_blend", call<raster_lin_solid_blend>, CLEAR_DEPTH},
    {"lin_tex_smooth_blend", call<raster_lin_tex_smooth_blend>, CLEAR_DEPTH},
    {"wonly_smooth", call<raster_wonly_smooth>, CLEAR_DEPTH},
    {"wonly_tex", call<raster_wonly_tex>, CLEAR_DEPTH},
    {"recip_solid", call<raster_recip_solid>, 0},
    {"recip_tex", call<raster_recip_tex>, 0},
    {"recip_tex_smooth", call<raster_recip_tex_smooth>, 0},
    {"recip_tex_pp", call<raster_recip_tex_pp>, 0},
    {"recip_tex_ps", call<raster_recip_tex_ps>, 0},
    {"recip_tex_ps_blend", call<raster_recip_tex_ps_blend>, 0},
};

const bool registered = [] {
    for (const Filled& f : FILLED) {
        benchmark::RegisterBenchmark((std::string("BM_") + f.name + "_large").c_str(),
                                     [f](benchmark::State& s) { fill_rate(s, f.fn, 440, 1, f.empty); });
        benchmark::RegisterBenchmark((std::string("BM_") + f.name + "_small").c_str(),
                                     [f](benchmark::State& s) { fill_rate(s, f.fn, 8, 2000, f.empty); });
    }
    return true;
}();

// A frame of the intro's size: a 20 x 20 terrain grid over the lower screen, textured and lit per
// vertex, and 2000 small flat triangles of models in front of it; the intro's job.
void BM_frame_queue(benchmark::State& state) {
    Screen screen;
    Checker checker;
    std::unique_ptr<DrawQueue> queue(new DrawQueue());
    queue->num_polys = 0;
    auto add = [&](const QueuedTriangle& t, uint32_t attr) {
        QueuedTriangle& r = queue->polys[queue->num_polys];
        r = t;
        r.state = POLY_LIVE | POLY_SHADED;
        r.attr = attr;
        queue->poly_ptrs[queue->num_polys] = &r;
        ++queue->num_polys;
    };
    const float cell_w = 640.0f / 19, cell_h = 320.0f / 19;
    for (int row = 0; row < 19; ++row)
        for (int col = 0; col < 19; ++col) {
            const float x = col * cell_w, y = 160 + row * cell_h, z = 2000 - row * 80.0f;
            const float u = col * 13.0f, v = row * 13.0f;
            QueuedTriangle a = triangle(0, 0, 0, z, &checker.image);
            QueuedTriangle b = a;
            const float ax[3] = {x, x + cell_w, x}, ay[3] = {y, y, y + cell_h};
            const float bx[3] = {x + cell_w, x + cell_w, x}, by[3] = {y, y + cell_h, y + cell_h};
            const float au[3] = {u, u + 13, u}, av[3] = {v, v, v + 13};
            const float bu[3] = {u + 13, u + 13, u}, bv[3] = {v, v + 13, v + 13};
            for (int k = 0; k < 3; ++k) {
                a.work_verts[k].x = ax[k];
                a.work_verts[k].y = ay[k];
                a.work_verts[k].u = au[k];
                a.work_verts[k].v = av[k];
                b.work_verts[k].x = bx[k];
                b.work_verts[k].y = by[k];
                b.work_verts[k].u = bu[k];
                b.work_verts[k].v = bv[k];
            }
            add(a, 0x1288);
            add(b, 0x1288);
        }
    std::mt19937 gen(7);
    for (int i = 0; i < 2000; ++i) {
        const float x = std::uniform_real_distribution<float>(100, 520)(gen);
        const float y = std::uniform_real_distribution<float>(60, 400)(gen);
        add(triangle(x, y, std::uniform_real_distribution<float>(3, 20)(gen), 300 + i * 0.1f, nullptr), 0x1048);
    }
    RasterJob job = {};
    job.flags = JOB_DEPTH_LINEAR | JOB_UV_AFFINE;
    job.list = queue.get();
    job.dst = screen.pixels.data();
    job.dst_pitch = W * 2;
    job.zbuf = screen.depth.data();
    job.zbuf_pitch = W * 4;
    job.alpha = -1;
    job.lod_distance = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        screen.clear();
        state.ResumeTiming();
        draw_queue_rasterize(&job);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
    state.counters["triangles"] = queue->num_polys;
    state.counters["pixels"] = static_cast<double>(screen.drawn());
}
BENCHMARK(BM_frame_queue)->Unit(benchmark::kMicrosecond);

}  // namespace
