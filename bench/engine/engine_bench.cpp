// One frame of the engine's pipeline on a scene of the intro's size: the
// textured, vertex-lit terrain (722 triangles) and a panel of 3,040 face-lit
// triangles that faces the camera, lit by the intro's six shining lights.
#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

constexpr int PANEL_COLUMNS = 40, PANEL_ROWS = 38;

Object3D terrain, panel;

void build_panel(const Camera& cam) {
    const int nv = (PANEL_COLUMNS + 1) * (PANEL_ROWS + 1);
    const int np = 2 * PANEL_COLUMNS * PANEL_ROWS;
    object_alloc(&panel, nv, np, 1, 0);
    panel.state = OBJ_LIVE | OBJ_SHOWN;
    panel.attr = OBJ_FLAG_1;
    panel.position = {0, 600, 0, 1};
    const float step = 40.0f;
    for (int r = 0; r <= PANEL_ROWS; r++) {
        for (int c = 0; c <= PANEL_COLUMNS; c++) {
            const float a = (c - PANEL_COLUMNS / 2) * step, b = (r - PANEL_ROWS / 2) * step;
            panel.local_verts[r * (PANEL_COLUMNS + 1) + c] = {
                a * cam.u.x + b * cam.v.x, a * cam.u.y + b * cam.v.y, a * cam.u.z + b * cam.v.z, 1, 0, 0, 0, 0, 0, 0, 0,
                VTX_HAS_POSITION};
        }
    }
    // Wound so that the normal points back at the camera.
    for (int k = 0; k < PANEL_COLUMNS * PANEL_ROWS; k++) {
        const int r = k / PANEL_COLUMNS, c = k % PANEL_COLUMNS, v0 = r * (PANEL_COLUMNS + 1) + c;
        const int32_t tris[2][3] = {{v0, v0 + PANEL_COLUMNS + 1, v0 + PANEL_COLUMNS + 2},
                                    {v0, v0 + PANEL_COLUMNS + 2, v0 + 1}};
        for (int h = 0; h < 2; h++) {
            Poly* p = &panel.polys[2 * k + h];
            p->state = POLY_LIVE;
            p->attr = 0x1048;
            p->color = pack_565(200, 180, 90);
            p->verts = panel.local_verts;
            p->tex_coords = panel.tex_coords;
            for (int j = 0; j < 3; j++) p->vert_index[j] = tris[h][j];
        }
    }
    object_face_normal_lengths(&panel);
}

void setup_scene() {
    static bool done = false;
    if (done) return;
    done = true;
    trig_tables_fill();
    rgb_to_pixel = pack_565;
    const Vec4 pos = {-2700, 1600, -2400, 1}, angles = {30, 50, 0, 1}, target = {0, 0, 0, 1};
    camera_setup(&camera, 8, &pos, &angles, &target, 10, 10000, 80, 640, 480);
    camera_look_matrix(&camera, 0);
    const Vec4 origin = {0, 0, 0, 0};
    terrain_build_from_heights(&terrain, 6000, 6000, 1000, "", "", pack_565(50, 100, 30), &origin, nullptr, 0x288);
    build_panel(camera);

    lights_clear(lights, LIGHT_SLOTS);
    const Vec4 dir = {-1, 1, -1, 1};
    light_set(lights, 0, LIGHT_ENABLED, LIGHT_KIND_AMBIENT, 0x64646400, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0);
    light_set(lights, 1, LIGHT_ENABLED, LIGHT_KIND_DIRECTIONAL, 0, 0xFFFFFF00, 0, nullptr, &dir, 0, 0, 0, 0, 0, 0);
    const Vec4 spots[4] = {{1000, 500, 0, 1}, {-800, 500, 900, 1}, {0, 500, -1200, 1}, {0, 1200, 0, 1}};
    const float linear[4] = {0.001f, 0.002f, 0.001f, 0.0008f};
    for (int i = 0; i < 4; i++)
        light_set(lights, 2 + i, LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, 0, &spots[i], nullptr, 0, linear[i], 0,
                  0, 0, 1);
    for (int i = 6; i < LIGHT_SLOTS; i++)
        light_set(lights, i, LIGHT_DISABLED, LIGHT_KIND_POINT, 0, 0xFF800000, 0, &spots[0], nullptr, 0, 0.001f, 0, 0, 0,
                  1);
}

void insert_scene() {
    draw_queue_clear(&draw_queue);
    for (Object3D* obj : {&terrain, &panel}) {
        object_clear_flags(obj);
        object_apply_matrix(obj, &MAT4_IDENTITY, XFORM_LOCAL_TO_XFORMED, 1, 0);
        object_move_to_world(obj, XFORM_LOCAL_TO_XFORMED, 0);
        draw_queue_add_object(&draw_queue, obj, 0);
    }
}

// As the frame runs them.
void run_stages() {
    lights_to_view(lights, LIGHT_SLOTS, &camera.world_to_camera, XFORM_LOCAL_TO_XFORMED);
    draw_queue_run_stages(&draw_queue, &camera, CLIP_X | CLIP_Y | CLIP_Z, lights, LIGHT_SLOTS);
}

void count_scene(benchmark::State& state) {
    int facing = 0, shaded = 0;
    for (int i = 0; i < draw_queue.num_polys; i++) {
        const uint32_t s = draw_queue.poly_ptrs[i]->state;
        if (!(s & POLY_FACING_AWAY)) facing++;
        if (s & POLY_SHADED) shaded++;
    }
    state.counters["queued"] = draw_queue.num_polys;
    state.counters["facing"] = facing;
    state.counters["lit"] = shaded;
}

// The stages alone, from a freshly filled queue.
void BM_FrameStages(benchmark::State& state) {
    setup_scene();
    for (auto _ : state) {
        state.PauseTiming();
        insert_scene();
        state.ResumeTiming();
        run_stages();
        benchmark::ClobberMemory();
    }
    count_scene(state);
}
BENCHMARK(BM_FrameStages)->Unit(benchmark::kMicrosecond);

// The whole engine side of a frame: object steps, insertion and stages.
void BM_FrameWithInsertion(benchmark::State& state) {
    setup_scene();
    for (auto _ : state) {
        insert_scene();
        run_stages();
        benchmark::ClobberMemory();
    }
    count_scene(state);
}
BENCHMARK(BM_FrameWithInsertion)->Unit(benchmark::kMicrosecond);

}  // namespace
