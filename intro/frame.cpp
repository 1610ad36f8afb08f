// One frame: sky, lights, camera timeline, scene, pipeline, rasterization, texts, present, pacing, Escape.
#include <cmath>

#include "data/data.h"
#include "host/host.h"
#include "intro/intro_internal.h"
#include "platform/platform.h"
#include "raster/raster.h"

namespace {

constexpr float PI_F = 3.1415927f;
constexpr float SHOT4_STEP = 0.01570796327f;  // pi / 200
constexpr uint32_t FRAME_MS = 25;
constexpr uint32_t DEPTH_CLEAR = 0x3E800000;  // 16000 in 16.16, beyond the far plane

// The sky's colour in this frame. The sky covers all 640 x 480 pixels of the back surface, so a black
// fill before it would never show; it is painted with the scene.
uint16_t sky_step() {
    sky_phase += 0.01f;
    const float s = std::sin(sky_phase);
    const int r = static_cast<int>(70.0f + 70.0f * s);
    const int g = static_cast<int>(91.0f + 90.0f * s);
    const int b = static_cast<int>(118.0f + 117.0f * s);
    return static_cast<uint16_t>(rgb_to_pixel(r, g, b));
}

// Shots 1 and 2 fly the same high circle, in opposite directions.
void high_circle_at(float angle, Vec4* pos) {
    pos->x = 3000.0f * std::cos(angle);
    pos->y = 3400.0f + 500.0f * std::cos(angle);
    pos->z = 3000.0f * std::sin(angle);
}

}  // namespace

// A shot ends once its elapsed time exceeds its duration; the difference is unsigned, so the
// tick count may wrap during a shot. At most one switch per frame: after a stall the next shot
// simply starts late.
void shot_switch() {
    if (clock_now_ms() - shot_start_ms > shot_duration_ms) {
        shot_start_ms = clock_now_ms();
        shot_index += 1;
        if (shot_index > SHOT_COUNT - 1) {
            shot_index = 0;
            shot_wrapped = 1;
        }
    }
}

void camera_step() {
    shot_duration_ms = camera_shots[shot_index].duration_ms;
    Vec4& pos = camera.pos;
    switch (shot_index) {
    case 0:
        pos.x = 3000.0f * std::cos(shot0_a) + 500.0f * std::sin(2.0f * shot0_b + 0.125f);
        pos.y = 1400.0f + 900.0f * std::cos(shot0_c);
        pos.z = 3000.0f * std::sin(shot0_b) + 700.0f * std::cos(1.7f * shot0_a + 46.056f);
        shot0_a += 0.03256f;
        shot0_b += 0.04654f;
        shot0_c += 0.0156f;
        break;
    case 1:
        high_circle_at(shot1_angle, &pos);
        shot1_angle += 0.045f;
        break;
    case 2:
        high_circle_at(shot2_angle, &pos);
        shot2_angle -= 0.033f;
        break;
    case 3:
        pos.x = 1773.18f;
        pos.y = 860.0f;
        pos.z = 945.69f;
        break;
    default:
        // Every return to shot 4 starts its circle and the model's spin from the beginning.
        if (shot_wrapped) {
            shot4_a = 0.0f;
            shot4_b = 0.0f;
            model_spin = 0.0f;
            shot_wrapped = 0;
        }
        pos.x = 2000.0f * std::sin(shot4_a + PI_F);
        pos.y = 1500.0f;
        pos.z = 2000.0f * std::cos(shot4_b + PI_F);
        camera.angles.y += 0.1f;
        shot4_a += SHOT4_STEP;
        shot4_b += SHOT4_STEP;
        break;
    }
    camera_look_matrix(&camera, camera_shots[shot_index].look_mode);
}

namespace {

void pipeline_run() {
    // The lights move into view space first: the stages before the lighting do not read them.
    lights_to_view(lights, light_count, &camera.world_to_camera, XFORM_LOCAL_TO_XFORMED);
    draw_queue_run_stages(&draw_queue, &camera, CLIP_X | CLIP_Y | CLIP_Z, lights, light_count);
}

// The sky goes in band by band with the depth buffer's fill, each band just before the scene is drawn
// into it; nothing between the sky and the scene reads the back surface.
void scene_rasterize(uint16_t sky) {
    raster_job.flags = JOB_DEPTH_LINEAR | JOB_UV_AFFINE;
    raster_job.list = &draw_queue;
    raster_job.dst = video_buffer;
    raster_job.dst_pitch = video_pitch;
    raster_job.zbuf = static_cast<uint32_t*>(depth_buffer.buffer);
    raster_job.zbuf_pitch = 640 * 4;
    raster_job.alpha = -1;
    raster_job.mip_scale = 0;
    raster_job.lod_distance = 1000;
    const PixelFill sky_fill = {sky, 640, 480};
    draw_queue_fill_and_rasterize(&raster_job, &depth_buffer, DEPTH_CLEAR, &sky_fill);
}

}  // namespace

const CameraShot camera_shots[SHOT_COUNT] = {
    {40000, 0}, {20000, 0}, {20000, 0}, {20000, 0}, {15000, 1},
};

float sky_phase;
int32_t shot_index;
uint32_t shot_start_ms;
uint32_t shot_duration_ms;
int32_t shot_wrapped;
int32_t timeline_started;
float shot0_a, shot0_b, shot0_c;
float shot1_angle;
float shot2_angle;
float shot4_a, shot4_b;

void demo_frame_draw() {
    if (first_frame) {
        texts_first_frame();
    }
    frame_clock_mark();
    // A flag of its own, not a start time of 0: the tick count may well read 0.
    if (!timeline_started) {
        timeline_started = 1;
        shot_start_ms = clock_now_ms();
        shot_index = 4;
        shot_duration_ms = camera_shots[4].duration_ms;
    }
    const uint16_t sky = sky_step();
    keyboard_poll();
    draw_queue_clear(&draw_queue);

    lights_animate(std::sin(sky_phase));
    shot_switch();
    camera_step();
    scene_compose();
    pipeline_run();

    // The sky goes over every pixel before the scene reads one, so the last picture need not stay in
    // the buffer. Without pixels there is no scene in this frame, only the sky.
    if (back_buffer_lock_to_replace() != nullptr) {
        scene_rasterize(sky);
        back_buffer_unlock();
    } else {
        rect_fill(0, 0, 640, 480, sky, back_surface);
    }

    texts_draw();
}

int demo_frame(int) {
    demo_frame_draw();
    present_frame();
    frame_wait_ms(FRAME_MS);

    if ((host_async_key_state(HOST_VK_ESCAPE) & 0x8000) != 0 || key_states[HOST_DIK_ESCAPE] != 0) {
        host_post_message(main_hwnd, HOST_WM_DESTROY, 0, 0);
    }
    return 1;
}
