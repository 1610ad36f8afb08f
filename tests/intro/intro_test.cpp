// The show on the device-less backend: start-up, the timeline, the motion, the texts, the shutdown.
//
// The show starts once per process, as the program does, so every case runs in a process of its own:
// ctest runs them one by one, and run directly the binary starts one child process per case (main below).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "host/host.h"
#include "intro/intro_internal.h"
#include "music/music_internal.h"
#include "platform/platform.h"
#include "raster/raster.h"

namespace {

constexpr uint32_t CLOCK_START_MS = 5000;
constexpr uint32_t FRAME_MS = 25;

bool show_started;

void backend_fresh() {
    host_select_null();
    host_null_reset();
    host_null_set_clock(CLOCK_START_MS);
}

// The window that the entry point opens before it starts the show.
void window_open() { ASSERT_EQ(main_window_open(host_module_instance()), 1); }

uint32_t light_word(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(b) << 8);
}

// Triangles of the draw queue whose base colour is `color`.
int queued_with_color(uint32_t color) {
    int n = 0;
    for (int i = 0; i < draw_queue.num_polys; ++i) {
        if ((draw_queue.poly_ptrs[i]->color & 0xFFFF) == color) {
            ++n;
        }
    }
    return n;
}

class Show : public ::testing::Test {
  protected:
    void SetUp() override {
        if (show_started) {
            GTEST_SKIP() << "the show starts once per process; a repeated case runs only the first time";
        }
        show_started = true;
        backend_fresh();
        window_open();
        if (!with_sound()) {
            host_null_fail(HOST_OP_WAVE_OPEN, 1, -1);
        }
        demo_init(0);
    }

    virtual bool with_sound() const { return true; }

    // One whole frame; the null clock advances with every reading, so the frame's pacing wait ends.
    void frame() { demo_frame(0); }

    // A frame drawn without its 3D picture (its lock fails): only the sky and the two texts show.
    std::vector<uint16_t> text_only_frame() {
        host_null_fail(HOST_OP_SURFACE_LOCK, 1, 1);
        frame();
        const HostPicture picture = host_null_picture();
        return std::vector<uint16_t>(picture.pixels, picture.pixels + 640 * 480);
    }

    // Drives the timeline alone: the clock stands still between readings.
    void timeline_step(uint32_t now) {
        host_null_set_clock_step(0);
        host_null_set_clock(now);
        shot_switch();
        camera_step();
    }
};

// Cases that move the clock at will (back, over its wrap) or run it far faster than real time: a wave
// device that plays against the clock would have to keep hours of sound, so these run without one.
class SilentShow : public Show {
  protected:
    bool with_sound() const override { return false; }
};

// ---- Start-up ------------------------------------------------------------------------------------------

TEST_F(Show, StartupRebuildsEveryObjectFromItsStoredMesh) {
    struct Case {
        const Object3D* object;
        const MeshAsset* mesh;
    };
    std::vector<Case> cases;
    for (int i = 0; i < MODEL_COUNT; ++i) {
        cases.push_back({&models[i], mesh_table[i]});
    }
    for (int i = 0; i < ORBITER_COUNT; ++i) {
        cases.push_back({&orbiters[i], mesh_table[MESH_COUNT - 1]});
    }
    for (const Case& c : cases) {
        StoredObjectHeader header;
        ASSERT_EQ(mesh_asset_read_header(c.mesh, &header), 1);
        const Object3D& o = *c.object;
        EXPECT_EQ(o.state, OBJ_LIVE | OBJ_SHOWN);
        EXPECT_EQ(o.num_frames, 1);
        EXPECT_EQ(o.num_vertices, header.num_vertices);
        EXPECT_EQ(o.vertex_total, header.num_vertices);
        EXPECT_EQ(o.num_polys, header.num_polys);
        EXPECT_EQ(o.local_verts_base, o.local_verts);
        EXPECT_EQ(o.xform_verts_base, o.xform_verts);
        ASSERT_NE(o.local_verts, nullptr);
        EXPECT_NE(static_cast<const void*>(o.local_verts), static_cast<const void*>(c.mesh->vertices));
        EXPECT_NE(static_cast<const void*>(o.polys), static_cast<const void*>(c.mesh->polys));
        const Vertex zero{};
        for (int v = 0; v < o.num_vertices; ++v) {
            ASSERT_EQ(std::memcmp(&o.xform_verts[v], &zero, sizeof zero), 0) << "vertex " << v;
        }
        for (int v = 0; v < o.num_vertices; ++v) {
            StoredVertex stored;
            ASSERT_EQ(mesh_asset_read_vertex(c.mesh, v, &stored), 1);
            const Vertex& got = o.local_verts[v];
            const float want[10] = {stored.x,  stored.y,  stored.z,  stored.w, stored.nx,
                                    stored.ny, stored.nz, stored.nw, stored.u, stored.v};
            const float have[10] = {got.x, got.y, got.z, got.w, got.nx, got.ny, got.nz, got.nw, got.u, got.v};
            for (int f = 0; f < 10; ++f) ASSERT_EQ(have[f], want[f]) << "vertex " << v << " field " << f;
            ASSERT_EQ(got.attr, stored.attr) << "vertex " << v;
        }
        for (int k = 0; k < o.num_polys; ++k) {
            StoredPoly stored;
            ASSERT_EQ(mesh_asset_read_poly(c.mesh, k, &stored), 1);
            const Poly& got = o.polys[k];
            ASSERT_EQ(got.state, stored.state) << "polygon " << k;
            ASSERT_EQ(got.attr, stored.attr) << "polygon " << k;
            for (int j = 0; j < 3; ++j) {
                ASSERT_EQ(got.vert_index[j], stored.vert_index[j]) << "polygon " << k;
                ASSERT_EQ(got.tex_index[j], stored.tex_index[j]) << "polygon " << k;
            }
            ASSERT_EQ(got.normal_length, stored.normal_length) << "polygon " << k;
            float uv[6];
            ASSERT_EQ(mesh_asset_read_tex_coords(c.mesh, k, uv), 1);
            for (int j = 0; j < 3; ++j) {
                ASSERT_EQ(o.tex_coords[3 * k + j].u, uv[2 * j]) << "polygon " << k;
                ASSERT_EQ(o.tex_coords[3 * k + j].v, uv[2 * j + 1]) << "polygon " << k;
            }
        }
    }
    // The title keeps its stored colour; the rings take their painted ones.
    StoredPoly title;
    ASSERT_EQ(mesh_asset_read_poly(mesh_table[0], 0, &title), 1);
    EXPECT_EQ(models[0].polys[0].color, title.color);
}

TEST_F(Show, StartupPaintsEachOrbiterItsOwnColour) {
    const int rgb[ORBITER_COUNT][3] = {{200, 200, 255}, {220, 220, 220}, {255, 12, 12}, {255, 255, 200},
                                       {200, 24, 12},   {255, 211, 90},  {200, 200, 0}, {180, 200, 10}};
    for (int i = 0; i < ORBITER_COUNT; ++i) {
        const uint32_t expected = rgb_to_pixel(rgb[i][0], rgb[i][1], rgb[i][2]);
        for (int p = 0; p < orbiters[i].num_polys; ++p) {
            ASSERT_EQ(orbiters[i].polys[p].color, expected) << "orbiter " << i << " polygon " << p;
        }
    }
}

TEST_F(Show, StartupSetsUpLightsDepthBufferLinesAndDesktop) {
    for (int i = 0; i < LIGHT_SLOTS; ++i) {
        EXPECT_EQ(lights[i].id, i);
    }
    const float k = 1.0f / std::sqrt(3.0f);
    EXPECT_NEAR(lights[1].dir.x, -k, 1e-6);
    EXPECT_NEAR(lights[1].dir.y, k, 1e-6);
    EXPECT_NEAR(lights[1].dir.z, -k, 1e-6);
    EXPECT_EQ(lights[1].dir.w, 1.0f);
    EXPECT_EQ(lights[8].state, LIGHT_DISABLED);
    EXPECT_EQ(lights[9].state, LIGHT_DISABLED);
    EXPECT_EQ(lights[0].ambient, 0x64646400u);
    EXPECT_EQ(lights[5].atten_linear, 0.0008f);
    EXPECT_EQ(lights[9].diffuse, 0x18518D00u);
    EXPECT_EQ(lights[3].pos.y, 500.0f);

    EXPECT_EQ(depth_buffer.attr, DEPTH_ENTRY_32);
    EXPECT_EQ(depth_buffer.width, 640);
    EXPECT_EQ(depth_buffer.height, 480);
    EXPECT_EQ(depth_buffer.num_words, 640 * 480);
    EXPECT_NE(depth_buffer.buffer, nullptr);

    EXPECT_EQ(line_count, 48);
    EXPECT_STREQ(invitation_lines[0], "Quorla' 2006  29-30 April");
    EXPECT_STREQ(invitation_lines[10], "Demo competitions ");
    EXPECT_EQ(invitation_lines[11], invitation_lines[29]);
    EXPECT_STREQ(invitation_lines[47], "");

    EXPECT_FALSE(host_null_screen_saver_active());
    EXPECT_EQ(host_null_cursor_count(), -1);
}

// The music's calls: its memory, its wave device and its thread.
bool music_call(int op) { return op == HOST_OP_LOCAL_ALLOC || op == HOST_OP_THREAD_CREATE || op >= HOST_OP_WAVE_FIRST; }

TEST_F(Show, TheSongStartsLastAndPlaysWhileFramesRun) {
    ASSERT_NE(player_status.device, nullptr);
    // Every call that builds the scene (display, keyboard, heap blocks) comes before the music's first.
    std::vector<HostCall> calls(static_cast<size_t>(host_null_call_record(nullptr, 0)));
    host_null_call_record(calls.data(), static_cast<int>(calls.size()));
    size_t first_music = calls.size(), last_scene = 0, wave_opens = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (music_call(calls[i].op)) {
            first_music = std::min(first_music, i);
        } else {
            last_scene = i;
        }
        wave_opens += calls[i].op == HOST_OP_WAVE_OPEN ? 1 : 0;
    }
    EXPECT_EQ(wave_opens, 1u);
    ASSERT_LT(calls.size(), 4096u);  // the whole start-up is in the record
    EXPECT_LT(last_scene, first_music);
    for (int f = 0; f < 40; ++f) {
        frame();
    }
    while (!xm_render_caught_up()) {
        host_sleep(1);
    }
    std::vector<int16_t> pcm(host_null_wave_played(0, nullptr, 0) / 2);
    ASSERT_GT(pcm.size(), 44100u);  // a second of stereo sound and more
    host_null_wave_played(0, pcm.data(), pcm.size() * 2);
    int loud = 0;
    for (int16_t v : pcm) {
        loud += v > 1000 || v < -1000 ? 1 : 0;
    }
    EXPECT_GT(loud, 1000);
}

// ---- The first frame ----------------------------------------------------------------------------------

TEST_F(Show, FirstFrameShowsShotFourFromItsStartUnderAnEarlyMorningSky) {
    frame();
    EXPECT_EQ(shot_index, 4);
    EXPECT_EQ(shot_duration_ms, 15000u);
    EXPECT_NEAR(camera.pos.x, 0.0f, 0.01f);
    EXPECT_EQ(camera.pos.y, 1500.0f);
    EXPECT_NEAR(camera.pos.z, -2000.0f, 0.01f);

    // Top left lies in open sky in this shot.
    const float s = std::sin(0.01f);
    const uint32_t sky =
        rgb_to_pixel(static_cast<int>(70 + 70 * s), static_cast<int>(91 + 90 * s), static_cast<int>(118 + 117 * s));
    const HostPicture picture = host_null_picture();
    ASSERT_NE(picture.pixels, nullptr);
    EXPECT_EQ(picture.pixels[0], sky);
    EXPECT_EQ(picture.pixels[639], sky);

    // The scroll text starts at 696, wholly off screen; line 0 stands at y = -22 with only the lower 20
    // rows of its cells on screen, centred: its 500 pixels start at x = 70. The font draws in orange to
    // yellow, which nothing else of this picture has.
    const auto glyph = [&](int x, int y) {
        const uint16_t p = picture.pixels[y * 640 + x];
        return (p >> 11) == 31 && ((p >> 5) & 63) >= 28 && (p & 31) <= 20;
    };
    int line_pixels = 0, outside_line = 0, below_line = 0, scroll_pixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (!glyph(x, y)) continue;
            if (y < 20) {
                line_pixels++;
                outside_line += x < 70 || x >= 70 + 500 + 48 ? 1 : 0;
            } else if (y < 42) {
                below_line++;
            } else if (y >= 400) {
                scroll_pixels++;
            }
        }
    }
    EXPECT_GT(line_pixels, 500);
    EXPECT_EQ(outside_line, 0);
    EXPECT_LT(below_line, 20);
    EXPECT_EQ(scroll_pixels, 0);
    EXPECT_EQ(scroll_x, 696.0f);
    EXPECT_EQ(line_index, 0);
    EXPECT_EQ(line_width, 25 * FONT_SPACING);
}

TEST_F(Show, FirstFrameLightColoursAndPositions) {
    frame();
    EXPECT_EQ(lights[2].diffuse, 0u);  // colours lag one frame behind their channels
    EXPECT_EQ(lights[3].diffuse, 0u);
    EXPECT_EQ(lights[4].diffuse, light_word(255, 255, 255));
    EXPECT_EQ(lights[5].diffuse, light_word(128, 128, 128));
    EXPECT_NEAR(lights[2].pos.x, -2000.0f, 0.05f);
    EXPECT_EQ(lights[2].pos.y, 500.0f);
    EXPECT_NEAR(lights[2].pos.z, -1299.04f, 0.05f);
    EXPECT_EQ(lights[6].state, LIGHT_DISABLED);
    EXPECT_EQ(lights[7].state, LIGHT_DISABLED);
    EXPECT_EQ(light_angle, 61.0f);

    frame();
    EXPECT_NE(lights[2].diffuse, 0u);
    EXPECT_NE(lights[3].diffuse, 0u);
}

// ---- Camera timeline ----------------------------------------------------------------------------------

TEST_F(SilentShow, ShotsRunTheirDurationsInTheCycleFourZeroOneTwoThree) {
    frame();
    const uint32_t start = shot_start_ms;
    struct Switch {
        int shot;
        uint32_t at;
    };
    std::vector<Switch> switches;
    int shown = shot_index;
    // Two and a half cycles in frame steps.
    for (uint32_t t = start + FRAME_MS; t < start + 290000; t += FRAME_MS) {
        timeline_step(t);
        if (shot_index != shown) {
            shown = shot_index;
            switches.push_back({shot_index, t});
        }
    }
    const int expected_shots[] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1};
    ASSERT_EQ(switches.size(), std::size(expected_shots));
    uint32_t shot_began = start;
    int previous = 4;
    for (size_t i = 0; i < switches.size(); ++i) {
        EXPECT_EQ(switches[i].shot, expected_shots[i]);
        // The first frame whose elapsed time exceeds the duration switches.
        EXPECT_EQ(switches[i].at - shot_began, camera_shots[previous].duration_ms + FRAME_MS) << "switch " << i;
        shot_began = switches[i].at;
        previous = switches[i].shot;
    }
}

TEST_F(SilentShow, ShotSwitchesOnlyPastItsDurationAndAfterAStallStartsLate) {
    frame();
    const uint32_t start = shot_start_ms;
    timeline_step(start + 15000);  // exactly the duration: stays
    EXPECT_EQ(shot_index, 4);
    timeline_step(start + 15001);
    EXPECT_EQ(shot_index, 0);
    EXPECT_EQ(shot_start_ms, start + 15001);
    EXPECT_EQ(shot_duration_ms, 40000u);

    // A stall of ten minutes ends shot 0 once; shot 1 then gets its full time from that frame.
    const uint32_t resumed = start + 15001 + 600000;
    timeline_step(resumed);
    EXPECT_EQ(shot_index, 1);
    timeline_step(resumed + 20000);
    EXPECT_EQ(shot_index, 1);
    timeline_step(resumed + 20001);
    EXPECT_EQ(shot_index, 2);
}

TEST_F(SilentShow, TickCountWrappingDuringAShotKeepsTheTimeline) {
    frame();
    shot_start_ms = 0xFFFFFF00u;  // 256 ms before the wrap, in shot 4
    timeline_step(0xFFFFFF00u + 14000);
    EXPECT_EQ(shot_index, 4);
    timeline_step(0xFFFFFF00u + 15001);
    EXPECT_EQ(shot_index, 0);
    // A switch that lands on tick 0 itself does not restart the timeline.
    shot_start_ms = 0u - 40001u;
    timeline_step(0);
    EXPECT_EQ(shot_index, 1);
    EXPECT_EQ(shot_start_ms, 0u);
    host_null_set_clock_step(1);
    frame();
    EXPECT_EQ(shot_index, 1);
}

TEST_F(SilentShow, ReturningToShotFourRestartsItsCircleAndTheModelSpin) {
    frame();
    frame();
    const Vec4 second_shot4_pos = camera.pos;
    EXPECT_GT(std::fabs(second_shot4_pos.x), 1.0f);  // the circle has moved on
    // Jump through shots 0 to 3 and back to 4, one switch per step.
    uint32_t t = shot_start_ms;
    for (int i = 0; i < 5; ++i) {
        t += shot_duration_ms + 1;
        model_spin = 123.0f;
        timeline_step(t);
    }
    EXPECT_EQ(shot_index, 4);
    EXPECT_EQ(shot_wrapped, 0);
    EXPECT_EQ(model_spin, 0.0f);
    EXPECT_NEAR(camera.pos.x, 0.0f, 0.01f);
    EXPECT_NEAR(camera.pos.z, -2000.0f, 0.01f);
    EXPECT_EQ(shot4_a, 0.01570796327f);
    EXPECT_EQ(shot4_b, 0.01570796327f);

    // Shots 1 and 2 kept their phases: they continue where they stopped.
    EXPECT_GT(shot1_angle, 0.0f);
    EXPECT_LT(shot2_angle, 0.0f);
}

// ---- Scene motion ---------------------------------------------------------------------------------------

TEST_F(Show, SunOnlyWhileAboveTheHorizonMoonOtherwise) {
    frame();
    const uint32_t sun = models[MODEL_SUN].polys[0].color & 0xFFFF;
    const uint32_t moon = models[MODEL_MOON].polys[0].color & 0xFFFF;
    struct Case {
        float phase;
        bool sun_up;
    };
    const Case cases[] = {{0.0f, false}, {0.5f, true}, {3.1415927f, false}, {4.0f, false}, {6.3f, true}};
    for (const Case& c : cases) {
        sky_phase = c.phase;
        draw_queue_clear(&draw_queue);
        scene_compose();
        EXPECT_EQ(queued_with_color(sun), c.sun_up ? models[MODEL_SUN].num_polys : 0) << c.phase;
        EXPECT_EQ(queued_with_color(moon), c.sun_up ? 0 : models[MODEL_MOON].num_polys) << c.phase;
        EXPECT_EQ(models[MODEL_SUN].position.y, 2000.0f * std::sin(c.phase));
    }
}

TEST_F(Show, OnlySixOrbitersAreEverQueued) {
    frame();
    const uint32_t parked6 = orbiters[6].polys[0].color;
    const uint32_t parked7 = orbiters[7].polys[0].color;
    for (int f = 0; f < 50; ++f) {
        draw_queue_clear(&draw_queue);
        scene_compose();
        int expected = terrain.num_polys + models[MODEL_SUN].num_polys * (std::sin(sky_phase) > 0 ? 1 : 0) +
                       models[MODEL_MOON].num_polys * (std::sin(sky_phase) > 0 ? 0 : 1);
        for (int i = 0; i < 4; ++i) {
            expected += models[i].num_polys;
        }
        expected += ORBITERS_FLYING * orbiters[0].num_polys;
        ASSERT_EQ(draw_queue.num_polys, expected);
        ASSERT_EQ(queued_with_color(parked6), 0);
        ASSERT_EQ(queued_with_color(parked7), 0);
    }
    EXPECT_EQ(orbiters[6].position.x, 4000.0f);  // never moved from the stored place
}

TEST_F(Show, ModelSpinStaysOnThreeSixtyAndWrapsPastIt) {
    frame();
    const float onto = 360.0f - 0.9f;
    ASSERT_EQ(onto + 0.9f, 360.0f);
    model_spin = onto;
    scene_compose();
    EXPECT_EQ(model_spin, 360.0f);
    scene_compose();
    EXPECT_EQ(model_spin, 0.0f);
}

// ---- Texts ------------------------------------------------------------------------------------------------

TEST_F(Show, ScrollTextWrapsTo646AfterItsFirstPass) {
    frame();
    const float width = static_cast<float>(std::strlen(scroll_text) * FONT_SPACING);
    int calls = 0;
    while (scroll_x != 650.0f && calls < 10000) {
        const float before = scroll_x;
        texts_draw();
        ++calls;
        if (scroll_x == 650.0f) {
            EXPECT_LT(before - 4.0f, -width);  // it left only once wholly past the left edge
        } else {
            ASSERT_GE(scroll_x, -width);
        }
    }
    ASSERT_EQ(scroll_x, 650.0f);
    texts_draw();
    EXPECT_EQ(scroll_x, 646.0f);
}

// The phase runs on from line to line, so a line now and then takes a frame longer.
TEST_F(Show, InvitationLinesCycleEverySeventySixFrames) {
    frame();
    std::vector<int> changes;  // calls at which the line changed
    std::vector<int> order;
    int shown = line_index;
    std::vector<int> line10_widths;
    for (int call = 1; call <= 48 * 76 + 200; ++call) {
        texts_draw();
        if (line_index != shown) {
            shown = line_index;
            changes.push_back(call);
            order.push_back(line_index);
        } else if (line_index == 10) {
            line10_widths.push_back(line_width);
        }
    }
    ASSERT_GE(order.size(), 49u);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], static_cast<int>((i + 1) % 48));
    }
    int longer = 0;
    for (size_t i = 1; i < changes.size(); ++i) {
        const int frames = changes[i] - changes[i - 1];
        EXPECT_TRUE(frames == 76 || frames == 77) << "line " << order[i] << ": " << frames;
        longer += frames == 77 ? 1 : 0;
    }
    EXPECT_LT(longer, 8);
    // 18 characters with the trailing blank: 360 pixels wide, so it starts at x = 140.
    ASSERT_EQ(line10_widths.size(), 75u);
    for (int w : line10_widths) {
        EXPECT_EQ(w, 360);
    }
}

// ---- A long run -------------------------------------------------------------------------------------------

TEST_F(SilentShow, FourCameraCyclesDrawEveryFrameWithoutGrowing) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int FRAMES = 600;
#else
    constexpr int FRAMES = 20000;
#endif
    frame();
    const int allocations = host_null_calls(HOST_OP_ALLOC);
#if !defined(__SANITIZE_ADDRESS__)
    const size_t heap_in_use = mallinfo2().uordblks;
#endif
    int shown = host_null_picture().shown;
    int most_queued = 0;
    int fewest_queued = DRAW_QUEUE_CAPACITY;
    for (int f = 1; f < FRAMES; ++f) {
        frame();
        const int now_shown = host_null_picture().shown;
        ASSERT_EQ(now_shown, shown + 1) << "frame " << f;
        shown = now_shown;
        most_queued = std::max(most_queued, draw_queue.num_polys);
        fewest_queued = std::min(fewest_queued, draw_queue.num_polys);
    }
    EXPECT_LT(most_queued, DRAW_QUEUE_CAPACITY);
    EXPECT_GT(fewest_queued, 0);
    EXPECT_EQ(host_null_calls(HOST_OP_ALLOC), allocations);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(mallinfo2().uordblks, heap_in_use + 64 * 1024);
#endif
}

TEST_F(Show, AFrameWithoutPixelsDrawsSkyAndTextOnly) {
    frame();
    host_null_fail(HOST_OP_SURFACE_LOCK, 1, 1);
    frame();
    const HostPicture picture = host_null_picture();
    const float s = std::sin(sky_phase);
    const uint32_t sky =
        rgb_to_pixel(static_cast<int>(70 + 70 * s), static_cast<int>(91 + 90 * s), static_cast<int>(118 + 117 * s));
    // The middle of the screen, where the title stands in every other frame.
    EXPECT_EQ(picture.pixels[240 * 640 + 320], sky);
    frame();
    EXPECT_NE(host_null_picture().pixels[240 * 640 + 320], sky);
}

// ---- Frames worked out by hand ----------------------------------------------------------------------------

// The sky with invitation line 0 and the scroll text drawn by the font at the places given.
std::vector<uint16_t> texts_at(uint16_t sky, int line_x, int line_y, int scroll_x_at, int scroll_y) {
    rect_fill(0, 0, 640, 480, sky, back_surface);
    font_draw_text(&font_sprite, line_x, line_y, invitation_lines[0], FONT_SPACING, 52, back_surface);
    font_draw_text(&font_sprite, scroll_x_at, scroll_y, scroll_text, FONT_SPACING, 52, back_surface);
    std::vector<uint16_t> out(640 * 480);
    const uint16_t* pixels = back_buffer_lock();
    EXPECT_NE(pixels, nullptr);
    if (pixels != nullptr) {
        for (int y = 0; y < 480; ++y) std::memcpy(&out[y * 640], pixels + y * (video_pitch / 2), 640 * 2);
    }
    back_buffer_unlock();
    return out;
}

// Rows at which two pictures differ, for the failure message.
std::string rows_differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    std::string rows;
    for (int y = 0; y < 480; ++y) {
        if (std::memcmp(&a[y * 640], &b[y * 640], 640 * 2) != 0) rows += std::to_string(y) + " ";
    }
    return rows;
}

// Every value below is worked out from the formulas of the show: frame k (from 1) has the sky phase
// 0.01 k, the light angle 60 + (k - 1) degrees, the scroll text at x = 700 - 4 k and y = 420 +
// 16 sin(0.1 (k - 1)), and every other phase at (k - 1) times its step.
TEST_F(SilentShow, FramesFollowTheirFormulasWorkedOutByHand) {
    const float tol = 0.05f;
    auto expect_at = [&](const Vec4& p, float x, float y, float z, const char* what) {
        EXPECT_NEAR(p.x, x, tol) << what;
        EXPECT_NEAR(p.y, y, tol) << what;
        EXPECT_NEAR(p.z, z, tol) << what;
    };
    // Invitation line 0 (500 pixels, at x = 70) falls from y = -22 by 0.13 of phase per frame into the
    // band at y = 7 on frame 10, holds until frame 40, then moves on at 0.18: y = 32 sin(1.17 + 0.18 x 5)
    // - 22 = 6.09 on frame 45.
    struct TextFrame {
        int frame, line_y, scroll_x, scroll_y;
    };
    const TextFrame text_frames[] = {
        {1, -22, 696, 420},  // the scroll text wholly right of the screen
        {20, 7, 620, 435},   // 420 + 16 sin 1.9 = 435.14
        {25, 7, 600, 430},   // 420 + 16 sin 2.4 = 430.81
        {45, 6, 520, 404},   // 420 + 16 sin 4.4 = 404.77
    };
    // The first two frames of each shot, each shot cut short by a clock that jumps past its end: shot 4 at
    // (2000 sin pi, 1500, 2000 cos pi), then pi / 200 further; shot 0 from phases 0 at (3000 + 500 sin
    // 0.125, 1400 + 900, 700 cos 46.056), then a = 0.03256, b = 0.04654, c = 0.0156; shots 1 and 2 at
    // (3000, 3400 + 500, 0), then p = 0.045 and q = -0.033 on (3000 cos, 3400 + 500 cos, 3000 sin); shot 3 fixed.
    struct ShotFrame {
        int frame;
        bool switches;
        int shot;
        float x, y, z;
    };
    const ShotFrame shot_frames[] = {
        {1, false, 4, 0, 1500, -2000},
        {2, true, 0, 3062.337f, 2300, -337.382f},
        {3, false, 0, 3106.588f, 2299.890f, -231.227f},
        {4, true, 1, 3000, 3900, 0},
        {5, false, 1, 2996.963f, 3899.494f, 134.954f},
        {6, true, 2, 3000, 3900, 0},
        {7, false, 2, 2998.367f, 3899.728f, -98.982f},
        {8, true, 3, 1773.18f, 860, 945.69f},
        {9, true, 4, 0, 1500, -2000},  // back from the start of its circle
        {10, false, 4, -31.415f, 1500, -1999.753f},
    };
    // The frame's first step builds the font, whose surfaces the failed lock must not meet: build it first.
    texts_first_frame();
    size_t next_text = 0, next_shot = 0;
    for (int k = 1; k <= 45; ++k) {
        if (next_shot < std::size(shot_frames) && shot_frames[next_shot].frame == k &&
            shot_frames[next_shot].switches) {
            host_null_set_clock(shot_start_ms + shot_duration_ms + 1);  // the shot has run out
        }
        if (next_text < std::size(text_frames) && text_frames[next_text].frame == k) {
            const TextFrame& t = text_frames[next_text++];
            const std::vector<uint16_t> got = text_only_frame();
            const std::vector<uint16_t> want = texts_at(got[200 * 640], 70, t.line_y, t.scroll_x, t.scroll_y);
            EXPECT_TRUE(got == want) << "frame " << k << ": rows " << rows_differing(got, want);
        } else {
            frame();
        }
        if (next_shot < std::size(shot_frames) && shot_frames[next_shot].frame == k) {
            const ShotFrame& c = shot_frames[next_shot++];
            EXPECT_EQ(shot_index, c.shot) << "frame " << k;
            expect_at(camera.pos, c.x, c.y, c.z, "camera");
        }
        if (k == 20) {
            // t = 79. Lights 2 and 3 show the channels of frame 19 (phases 18 steps on), light 4 those of
            // light 3 in this frame with red and green swapped; light 1 is (60, 70, 128) + (60, 70, 127)
            // sin(pi + 0.2) halved, light 0 (127, 122, 91) + (123, 121, 90) sin 0.2 halved.
            const uint32_t want[6] = {light_word(75, 73, 54),    light_word(24, 28, 51),    light_word(254, 253, 239),
                                      light_word(241, 193, 250), light_word(186, 240, 249), light_word(183, 254, 247)};
            EXPECT_EQ(lights[0].ambient, want[0]);
            for (int i = 1; i < 6; ++i) EXPECT_EQ(lights[i].diffuse, want[i]) << "light " << i;
            // Table functions: 4000 cos 79 cos 237, 3000 sin 79 cos 158; 4000 cos(-158) sin 79 + sin(-158)
            // cos 79, 3000 sin(-158); 4000 cos 118.5 cos 158, 3000 sin 102.7 sin(158 + 3.1415927), between
            // the whole degrees of the tables; light 5 about the title at (0, 1100, 0).
            expect_at(lights[2].pos, -415.688f, 500, -2730.447f, "light 2");
            expect_at(lights[3].pos, -3640.667f, 500, -1123.820f, "light 3");
            expect_at(lights[4].pos, 1769.588f, 500, 945.920f, "light 4");
            expect_at(lights[5].pos, 15.899f, 1230.248f, 186.275f, "light 5");
            // Kinds, states and attenuations stay as start-up set them.
            struct Kept {
                uint32_t kind;
                float kc, kl, kq;
            };
            const Kept kept[6] = {{LIGHT_KIND_AMBIENT, 0, 0, 0},    {LIGHT_KIND_DIRECTIONAL, 0, 0, 0},
                                  {LIGHT_KIND_POINT, 0, 0.001f, 0}, {LIGHT_KIND_POINT, 0, 0.002f, 0},
                                  {LIGHT_KIND_POINT, 0, 0.001f, 0}, {LIGHT_KIND_POINT, 0, 0.0008f, 0}};
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(lights[i].state, LIGHT_ENABLED) << "light " << i;
                EXPECT_EQ(lights[i].attr, kept[i].kind) << "light " << i;
                EXPECT_EQ(lights[i].atten_const, kept[i].kc) << "light " << i;
                EXPECT_EQ(lights[i].atten_linear, kept[i].kl) << "light " << i;
                EXPECT_EQ(lights[i].atten_quad, kept[i].kq) << "light " << i;
            }
        }
    }
    ASSERT_EQ(next_text, std::size(text_frames));
    ASSERT_EQ(next_shot, std::size(shot_frames));
    // 45 frames of day so far: the sun has turned 45 x 1.53 degrees.
    EXPECT_NEAR(sun_spin, 68.85f, 0.001f);

    // Frame 46 at night, sky phase 4: the moon at (6000 cos(pi + 4), 2000 sin(pi + 4)) and the sun, below
    // the horizon at 2000 sin 4, neither drawn nor turned; the rings 45 steps along their paths.
    sky_phase = 3.99f;
    const float spin = sun_spin;
    frame();
    const uint32_t sun = models[MODEL_SUN].polys[0].color & 0xFFFF;
    const uint32_t moon = models[MODEL_MOON].polys[0].color & 0xFFFF;
    EXPECT_EQ(queued_with_color(sun), 0);
    EXPECT_GE(queued_with_color(moon), models[MODEL_MOON].num_polys);
    EXPECT_EQ(sun_spin, spin);
    EXPECT_NEAR(models[MODEL_MOON].position.x, 3921.862f, tol);
    EXPECT_NEAR(models[MODEL_MOON].position.y, 1513.605f, tol);
    EXPECT_NEAR(models[MODEL_SUN].position.y, -1513.605f, tol);
    const float rings[ORBITERS_FLYING][3] = {{-506.09f, 1767.48f, -1326.85f}, {1004.27f, 1350.76f, -12.26f},
                                             {-1014.19f, 1293.62f, 316.14f},  {-1388.86f, 1605.06f, 1367.94f},
                                             {847.98f, 1099.25f, 21.22f},     {-460.11f, 1616.16f, 632.56f}};
    for (int i = 0; i < ORBITERS_FLYING; ++i) {
        expect_at(orbiters[i].position, rings[i][0], rings[i][1], rings[i][2], ("ring " + std::to_string(i)).c_str());
    }

    // The light angle runs 359, 360, 0: light 2 stands still at (4000, 500, 0) for the two frames of 360 and 0.
    struct AngleFrame {
        float after;
        float x, z;
    };
    const AngleFrame angles[] = {{360, 3993.910f, -52.325f}, {0, 4000, 0}, {1, 4000, 0}};
    light_angle = 359.0f;
    for (const AngleFrame& a : angles) {
        frame();
        EXPECT_EQ(light_angle, a.after);
        expect_at(lights[2].pos, a.x, 500, a.z, "light 2");
    }
}

// ---- Start-up failures, Escape and the shutdown -----------------------------------------------------------

// The keyboard device, the input interface, then the display's clipper, back and primary surfaces and
// the display object, each at its first release (full screen has no window clipper, 16 bits no palette);
// the screen saver comes back on after all of them.
TEST_F(SilentShow, ShutdownReleasesInItsOrderAndThenTurnsTheScreenSaverOn) {
    frame();
    const void* order[] = {keyboard_device, dinput, back_clipper, back_surface, primary_surface, ddraw};
    for (const void* object : order) ASSERT_NE(object, nullptr);
    const int before = host_null_call_record(nullptr, 0);
    demo_shutdown(0);
    std::vector<HostCall> calls(static_cast<size_t>(host_null_call_record(nullptr, 0)));
    host_null_call_record(calls.data(), static_cast<int>(calls.size()));
    std::vector<const void*> released;
    size_t last_release = 0, screen_saver = 0;
    for (size_t i = static_cast<size_t>(before); i < calls.size(); ++i) {
        if (calls[i].op == HOST_CALL_RELEASE) {
            last_release = i;
            if (std::find(released.begin(), released.end(), calls[i].object) == released.end()) {
                released.push_back(calls[i].object);
            }
        }
        if (calls[i].op == HOST_OP_SCREEN_SAVER) screen_saver = i;
    }
    ASSERT_EQ(released.size(), std::size(order));
    for (size_t i = 0; i < released.size(); ++i) EXPECT_EQ(released[i], order[i]) << "release " << i;
    EXPECT_GT(screen_saver, last_release);
    EXPECT_TRUE(host_null_screen_saver_active());
}

TEST(ShowStartup, DisplayThatCannotOpenEndsTheProgramWithAReason) {
    backend_fresh();
    window_open();
    host_null_fail(HOST_OP_DISPLAY_CREATE, 1, -1);
    EXPECT_EXIT(demo_init(0), ::testing::ExitedWithCode(1), "quorla06: cannot open the display: .+");
}

// Start-up takes its heap blocks in this order: the display's clip list, the terrain's six arrays, its
// checkerboard, texture record and pixels, the depth buffer, then six arrays for each of the 14 objects.
TEST(ShowStartup, FailedAllocationEndsTheProgramNamingIt) {
    struct Case {
        int nth;
        const char* message;
    };
    const Case cases[] = {
        {2, "quorla06: cannot allocate the terrain\n"},       {8, "quorla06: cannot allocate the terrain\n"},
        {11, "quorla06: cannot allocate the depth buffer\n"}, {12, "quorla06: cannot allocate a model\n"},
        {47, "quorla06: cannot allocate a model\n"},          {95, "quorla06: cannot allocate an orbiter\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                backend_fresh();
                window_open();
                host_null_fail(HOST_OP_ALLOC, c.nth, 1);
                demo_init(0);
            },
            ::testing::ExitedWithCode(1), c.message)
            << "allocation " << c.nth;
    }
}

TEST(ShowStartup, WithoutSoundOrKeyboardTheShowRunsAndEscapeStillEnds) {
    backend_fresh();
    host_null_fail(HOST_OP_WAVE_OPEN, 1, -1);
    host_null_fail(HOST_OP_KEYBOARD_CREATE, 1, -1);
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_EQ(win_main(host_module_instance(), nullptr, "", 0), 0);
    EXPECT_EQ(player_status.device, nullptr);
    EXPECT_TRUE(host_null_screen_saver_active());
}

TEST(ShowStartup, EscapeHeldForSeveralFramesShutsDownOnce) {
    backend_fresh();
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_EQ(win_main(host_module_instance(), nullptr, "", 0), 0);
    // One switch off at start-up, one back on at the shutdown.
    EXPECT_EQ(host_null_calls(HOST_OP_SCREEN_SAVER), 2);
    EXPECT_TRUE(host_null_screen_saver_active());
    EXPECT_GE(host_null_picture().shown, 2);  // frames ran while Escape was down
}

}  // namespace

// Run directly, the binary runs every selected case in a child process of its own, as ctest does; a run
// that names one case (as ctest's do) or only lists them runs in place.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const std::string filter = GTEST_FLAG_GET(filter);
    if (GTEST_FLAG_GET(list_tests) || filter.find_first_of("*?:-") == std::string::npos) return RUN_ALL_TESTS();

    // The cases the filter selects, as the listing names them.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return 1;
    fflush(stdout);
    const pid_t lister = fork();
    if (lister == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        GTEST_FLAG_SET(list_tests, true);
        _exit(RUN_ALL_TESTS());
    }
    close(pipe_ends[1]);
    std::string listing;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        listing.append(buffer, static_cast<size_t>(n));
    close(pipe_ends[0]);
    waitpid(lister, nullptr, 0);
    std::vector<std::string> cases;
    std::string suite;
    size_t start = 0;
    for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = listing.substr(start, end - start);
        line = line.substr(0, line.find("  #"));
        if (line.empty()) continue;
        if (line[0] != ' ') {
            suite = line;
        } else {
            cases.push_back(suite + line.substr(line.find_first_not_of(' ')));
        }
    }

    std::vector<std::string> failed;
    for (const std::string& name : cases) {
        fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            GTEST_FLAG_SET(filter, name);
            _exit(RUN_ALL_TESTS());
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed.push_back(name);
    }
    printf("[==========] %zu cases, each in a process of its own: %zu failed\n", cases.size(), failed.size());
    for (const std::string& name : failed) printf("[  FAILED  ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
