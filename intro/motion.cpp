// Light animation and scene motion: everything that moves once per frame.
#include <cmath>

#include "data/data.h"
#include "intro/intro_internal.h"

namespace {

constexpr float PI_F = 3.1415927f;

// Phases of the colour cycles of lights 2 and 3 and the nine path phases of light 5.
float light2_pr, light2_pg, light2_pb;
float light3_pr, light3_pg, light3_pb;
float light5_a1, light5_a2, light5_a3, light5_b1, light5_b2, light5_b3, light5_c1, light5_c2, light5_c3;

enum OrbiterZForm { Z_SIN_COS, Z_SIN_SIN_HALF_COS, Z_SIN_COS_COS };

struct OrbiterMotion {
    float x_amp, y_amp, z_amp;
    OrbiterZForm z_form;
    float p_step[6];
    float r_step[3];
};

const OrbiterMotion ORBITER_MOTION[ORBITERS_FLYING] = {
    {2500,
     500,
     2500,
     Z_SIN_COS,
     {0.01654f, 0.04165f, 0.05469f, 0.01232f, 0.05617f, 0.07869f},
     {10.745f, 5.55343f, 15.037857f}},
    {1300,
     500,
     1100,
     Z_SIN_SIN_HALF_COS,
     {0.0254f, 0.01237f, 0.01545f, 0.045678f, 0.08f, 0.0648f},
     {5.654f, 8.156f, 2.54f}},
    {1300,
     500,
     1100,
     Z_SIN_COS_COS,
     {0.0354f, 0.0548f, 0.0456f, 0.04567f, 0.0123f, 0.0534f},
     {9.0798f, 5.0785f, 12.867f}},
    {1600,
     500,
     1400,
     Z_SIN_COS_COS,
     {0.045f, 0.064f, 0.0157f, 0.027582f, 0.0378f, 0.072501f},
     {12.452f, 9.528f, 7.1238f}},
    {1200,
     500,
     1800,
     Z_SIN_COS_COS,
     {0.02185f, 0.01237f, 0.0976f, 0.01256f, 0.06873f, 0.02348f},
     {16.456f, 3.7864f, 6.789f}},
    {1686,
     617,
     1456,
     Z_SIN_COS_COS,
     {0.0345f, 0.04105f, 0.06445f, 0.01475f, 0.05078f, 0.01578f},
     {9.4524f, 9.5488f, 8.1457f}},
};

uint32_t light_color(int32_t r, int32_t g, int32_t b) {
    return (static_cast<uint32_t>(r) << 24) + (static_cast<uint32_t>(g) << 16) + (static_cast<uint32_t>(b) << 8);
}

// Every drawn object goes the same way: turn about its own origin and move (in one pass), then reset and
// queue (in one pass). Reset and turn touch nothing of each other's, so their order does not matter.
void object_place(Object3D* object, const Mat4* m) {
    object_transform_to_world(object, m);
    object_clear_and_queue(object, &draw_queue);
}

// An angle that passes 360 starts again at 0; one that lands on 360 stays there for a frame.
float spin_advance(float angle, float step) {
    angle += step;
    return angle > 360.0f ? 0.0f : angle;
}

}  // namespace

int32_t light2_r, light2_g, light2_b;
int32_t light3_r, light3_g, light3_b;
float model_spin;
float sun_spin;
OrbiterPath orbiter_paths[ORBITERS_FLYING];

void lights_animate(float s) {
    const float t = light_angle;

    // Light 2 traces a rose over the terrain; its colour lags one frame behind its channel values.
    lights[2].pos.x = 4000.0f * table_cos_deg(t) * table_cos_deg(3.0f * t);
    lights[2].pos.z = 3000.0f * table_sin_deg(t) * table_cos_deg(2.0f * t);
    lights[2].diffuse = light_color(light2_r, light2_g, light2_b);
    light2_r = static_cast<int32_t>(192.0f + 63.0f * std::cos(light2_pr));
    light2_g = static_cast<int32_t>(192.0f + 63.0f * std::cos(light2_pg));
    light2_b = static_cast<int32_t>(192.0f + 63.0f * std::cos(light2_pb));
    light2_pr += 0.001132f;
    light2_pg += 0.012196f;
    light2_pb += 0.039856f;

    // Light 3: the second product is deliberately not scaled by 4000.
    lights[3].pos.x =
        4000.0f * table_cos_deg(-2.0f * t) * table_sin_deg(t) + table_sin_deg(-2.0f * t) * table_cos_deg(t);
    lights[3].pos.z = 3000.0f * table_sin_deg(-2.0f * t);
    lights[3].diffuse = light_color(light3_r, light3_g, light3_b);
    light3_r = static_cast<int32_t>(128.0f + 127.0f * std::cos(light3_pr));
    light3_g = static_cast<int32_t>(128.0f + 127.0f * std::cos(light3_pg));
    light3_b = static_cast<int32_t>(128.0f + 127.0f * std::cos(light3_pb));
    light3_pr += 0.02544f;
    light3_pg += 0.05732f;
    light3_pb += 0.01507f;

    // Light 4 shares light 2's height and takes light 3's fresh colour with red and green swapped.
    lights[4].pos.x = 4000.0f * table_cos_deg(1.5f * t) * table_cos_deg(2.0f * t);
    lights[4].pos.y = lights[2].pos.y;
    lights[4].pos.z = 3000.0f * table_sin_deg(1.3f * t) * table_sin_deg(2.0f * t + PI_F);
    lights[4].diffuse = light_color(light3_g, light3_r, light3_b);

    // The directional light is a dim blue moonlight; the ambient light follows the day.
    const float night = std::sin(PI_F + sky_phase);
    lights[1].diffuse = light_color(static_cast<int32_t>((60.0f + 60.0f * night) * 0.5f),
                                    static_cast<int32_t>((70.0f + 70.0f * night) * 0.5f),
                                    static_cast<int32_t>((128.0f + 127.0f * night) * 0.5f));
    lights[0].ambient = light_color(static_cast<int32_t>((127.0f + 123.0f * s) * 0.5f),
                                    static_cast<int32_t>((122.0f + 121.0f * s) * 0.5f),
                                    static_cast<int32_t>((91.0f + 90.0f * s) * 0.5f));

    // Light 5 circles the central model.
    const Vec4& centre = models[MODEL_TITLE_LETTERS].position;
    lights[5].pos.x = centre.x + 2004.0f * std::sin(light5_a1) * std::cos(light5_a2) * std::cos(light5_a3);
    lights[5].pos.y = centre.y + 1982.0f * std::sin(light5_b1) * std::sin(light5_b2) * std::cos(light5_b3);
    lights[5].pos.z = centre.z + 2563.0f * std::sin(light5_c1) * std::cos(light5_c2) * std::sin(light5_c3);
    lights[5].diffuse = light_color(static_cast<int32_t>(128.0f + 127.0f * std::sin(light5_c1)),
                                    static_cast<int32_t>(128.0f + 127.0f * std::sin(light5_a2)),
                                    static_cast<int32_t>(128.0f + 127.0f * std::sin(light5_b3)));
    light5_a1 += 0.0634f;
    light5_a2 += 0.0821f;
    light5_a3 += 0.0356f;
    light5_b1 += 0.0551f;
    light5_b2 += 0.0123f;
    light5_b3 += 0.0651f;
    light5_c1 += 0.0238f;
    light5_c2 += 0.0405f;
    light5_c3 += 0.0123f;

    lights[6].state = LIGHT_DISABLED;
    lights[7].state = LIGHT_DISABLED;

    // 360 and 0 follow each other, so the rose paths rest for one frame per turn.
    light_angle += 1.0f;
    if (light_angle > 360.0f) {
        light_angle = 0.0f;
    }
}

void scene_compose() {
    Mat4 m;

    object_place(&terrain, &MAT4_IDENTITY);

    // The four lettering meshes turn together about the vertical axis.
    euler_rotation_matrix(0.0f, model_spin, 0.0f, &m);
    model_spin = spin_advance(model_spin, 0.9f);
    for (int i = 0; i < 4; ++i) {
        object_place(&models[i], &m);
    }

    // The sun and the moon share one ellipse on opposite sides; the sun shows only while h > 0.
    const float h = 2000.0f * std::sin(sky_phase);
    Object3D* sun = &models[MODEL_SUN];
    sun->position.y = h;
    if (h > 0.0f) {
        sun_spin = spin_advance(sun_spin, 1.53f);
        sun->position.x = 6000.0f * std::cos(sky_phase);
        euler_rotation_matrix(0.0f, 0.0f, sun_spin, &m);
        object_place(sun, &m);
    } else {
        Object3D* moon = &models[MODEL_MOON];
        moon->position.x = 6000.0f * std::cos(PI_F + sky_phase);
        moon->position.y = 2000.0f * std::sin(PI_F + sky_phase);
        object_place(moon, &MAT4_IDENTITY);
    }

    // Six rings fly round the centre; rings 6 and 7 stay parked.
    const Vec4& centre = models[MODEL_TITLE_LETTERS].position;
    for (int i = 0; i < ORBITERS_FLYING; ++i) {
        const OrbiterMotion& motion = ORBITER_MOTION[i];
        OrbiterPath& path = orbiter_paths[i];
        const float* p = path.p;
        float z = 0.0f;
        switch (motion.z_form) {
        case Z_SIN_COS: z = motion.z_amp * std::sin(p[4]) * std::cos(p[5]); break;
        case Z_SIN_SIN_HALF_COS: z = motion.z_amp * std::sin(p[4]) * std::sin(p[5]) * std::cos(p[5] / 2.0f); break;
        case Z_SIN_COS_COS: z = motion.z_amp * std::sin(p[4]) * std::cos(p[5]) * std::cos(p[5]); break;
        }
        Object3D* ring = &orbiters[i];
        ring->position.x = centre.x + motion.x_amp * std::sin(p[0]) * std::cos(p[1]);
        ring->position.y = 1500.0f + motion.y_amp * std::sin(p[2]) * std::cos(p[3]);
        ring->position.z = centre.z + z;

        for (int k = 0; k < 3; ++k) {
            path.r[k] += motion.r_step[k];
        }
        euler_rotation_matrix(path.r[0], path.r[1], path.r[2], &m);
        for (int k = 0; k < 6; ++k) {
            path.p[k] += motion.p_step[k];
        }
        object_place(ring, &m);
    }
}
