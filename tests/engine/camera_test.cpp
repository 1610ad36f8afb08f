#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

void expect_vec(const Vec4& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

Vec4 to_camera(const Camera& cam, Vec4 p) {
    Vec4 out;
    vec4_mul_mat4(&p, &cam.world_to_camera, &out);
    return out;
}

class CameraTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { trig_tables_fill(); }

    void setup(Vec4 pos, Vec4 angles, const Vec4* target, float fov = 80.0f) {
        camera_setup(&cam, 8, &pos, &angles, target, 10.0f, 10000.0f, fov, 640.0f, 480.0f);
    }

    Camera cam = {};
};

TEST_F(CameraTest, SetupDerivesTheProjectionConstants) {
    Vec4 target = {0, 0, 0, 1};
    setup({-2700, 1600, -2400, 1}, {30, 50, 0, 1}, &target);
    EXPECT_EQ(cam.attr, 8u);
    EXPECT_NEAR(cam.view_distance, 0.8391f, 1e-4f);
    EXPECT_NEAR(cam.aspect_ratio, 1.3333f, 1e-4f);
    EXPECT_FLOAT_EQ(cam.viewplane_width, 2.0f);
    EXPECT_FLOAT_EQ(cam.viewplane_height, 1.5f);
    EXPECT_FLOAT_EQ(cam.viewport_center_x, 319.5f);
    EXPECT_FLOAT_EQ(cam.viewport_center_y, 239.5f);
    EXPECT_EQ(cam.near_z, 10.0f);
    EXPECT_EQ(cam.far_z, 10000.0f);
    EXPECT_EQ(cam.fov, 80.0f);
    EXPECT_EQ(cam.pos.x, -2700.0f);
    EXPECT_EQ(cam.angles.y, 50.0f);
    expect_vec(cam.u, 1, 0, 0);
    expect_vec(cam.n, 0, 0, 1);
    for (int i = 0; i < 16; i++) EXPECT_EQ(cam.world_to_camera.m[i], MAT4_IDENTITY.m[i]);

    // Right plane (d, 0, -h) normalised, with d = view distance and h = 1.
    float d = cam.view_distance, len = std::sqrt(d * d + 1.0f);
    EXPECT_NEAR(cam.clip_planes[0].normal.x, d / len, 1e-6f);
    EXPECT_NEAR(cam.clip_planes[0].normal.z, -1.0f / len, 1e-6f);
    EXPECT_NEAR(cam.clip_planes[3].normal.y, -d / len, 1e-6f);
    EXPECT_EQ(cam.clip_planes[2].point.z, 0.0f);
}

TEST_F(CameraTest, NinetyDegreesUsesTheUnitPlanes) {
    setup({0, 0, 0, 1}, {0, 0, 0, 1}, nullptr, 90.0f);
    EXPECT_NEAR(cam.clip_planes[1].normal.x, -0.70710677f, 1e-6f);
    EXPECT_NEAR(cam.clip_planes[1].normal.z, -0.70710677f, 1e-6f);
    expect_vec(cam.target, 0, 0, 0);  // a null target is the origin
    EXPECT_EQ(cam.target.w, 1.0f);
}

TEST_F(CameraTest, LookAtTargetBuildsTheWorldToCameraMatrix) {
    Vec4 target = {0, 0, 0, 1};
    setup({0, 0, -10, 1}, {0, 0, 0, 1}, &target);
    camera_look_matrix(&cam, 0);
    expect_vec(cam.u, 1, 0, 0);
    expect_vec(cam.v, 0, 1, 0);
    expect_vec(cam.n, 0, 0, 1);
    Vec4 origin = to_camera(cam, {0, 0, 0, 1});
    expect_vec(origin, 0, 0, 10);
    EXPECT_EQ(origin.w, 1.0f);
    // Right, up and forward of the camera land on +x, +y and +z.
    expect_vec(to_camera(cam, {3, 0, -10, 1}), 3, 0, 0);
    expect_vec(to_camera(cam, {0, 4, -10, 1}), 0, 4, 0);

    // Any mode but 1 looks at the target.
    cam.pos = {10, 0, 0, 1};
    camera_look_matrix(&cam, 7);
    expect_vec(to_camera(cam, {0, 0, 0, 1}), 0, 0, 10);
}

TEST_F(CameraTest, LookByAnglesAimsAtAPointOnTheUnitSphere) {
    setup({0, 1500, -2000, 1}, {30, 0, 0, 1}, nullptr);
    cam.target.w = 3.0f;
    camera_look_matrix(&cam, 1);
    expect_vec(cam.target, 0, 0.8660254f, 0.5f);
    EXPECT_EQ(cam.target.w, 3.0f);  // w is kept
    // The target lies straight ahead on the camera's z axis.
    Vec4 point = cam.target;
    point.w = 1.0f;
    Vec4 ahead = to_camera(cam, point);
    float dist = std::sqrt(1499.134f * 1499.134f + 2000.5f * 2000.5f);
    expect_vec(ahead, 0, 0, dist, 0.05f);

    // The point stays in the target: a later mode-0 call looks at it too.
    Mat4 before = cam.world_to_camera;
    camera_look_matrix(&cam, 0);
    for (int i = 0; i < 16; i++) EXPECT_EQ(cam.world_to_camera.m[i], before.m[i]);

    // A heading of 90 puts the point at (-sin e, cos e, 0).
    cam.angles = {30, 90, 0, 1};
    camera_look_matrix(&cam, 1);
    expect_vec(cam.target, -0.5f, 0.8660254f, 0.0f);
}

TEST_F(CameraTest, DegenerateViewKeepsThePreviousAxes) {
    Vec4 target = {0, 0, 0, 1};
    setup({0, 0, -10, 1}, {0, 0, 0, 1}, &target);
    camera_look_matrix(&cam, 0);

    struct Case {
        Vec4 pos;
        Vec4 target;
    };
    const Case cases[] = {
        {{5, 100, 7, 1}, {5, -3, 7, 1}},  // straight down
        {{0, -50, 0, 1}, {0, 50, 0, 1}},  // straight up
        {{4, 4, 4, 1}, {4, 4, 4, 1}},     // at its own position
    };
    for (const Case& c : cases) {
        cam.pos = c.pos;
        cam.target = c.target;
        camera_look_matrix(&cam, 0);
        expect_vec(cam.u, 1, 0, 0);
        expect_vec(cam.v, 0, 1, 0);
        expect_vec(cam.n, 0, 0, 1);
        for (float e : cam.world_to_camera.m) EXPECT_TRUE(std::isfinite(e));
        // The translation still follows the new position.
        expect_vec(to_camera(cam, c.pos), 0, 0, 0);
    }
}

TEST_F(CameraTest, EulerRotationOrderAndThreshold) {
    Mat4 m;
    Vec4 x_axis = {1, 0, 0, 1}, out;
    euler_rotation_matrix(0, 90, 0, &m);
    vec4_mul_mat4(&x_axis, &m, &out);
    expect_vec(out, 0, 0, -1);
    EXPECT_EQ(out.w, 1.0f);

    euler_rotation_matrix(0.000001f, 0, -0.000001f, &m);
    for (int i = 0; i < 16; i++) EXPECT_EQ(m.m[i], MAT4_IDENTITY.m[i]);

    // X first, then Y, then Z: y axis -> (x 90) -> z axis -> (y 90) -> x axis -> (z 90) -> y axis.
    Vec4 y_axis = {0, 1, 0, 1};
    euler_rotation_matrix(90, 90, 90, &m);
    vec4_mul_mat4(&y_axis, &m, &out);
    expect_vec(out, 0, 1, 0);
    euler_rotation_matrix(90, 0, 0, &m);
    vec4_mul_mat4(&y_axis, &m, &out);
    expect_vec(out, 0, 0, 1);
    euler_rotation_matrix(0, 0, 90, &m);
    vec4_mul_mat4(&x_axis, &m, &out);
    expect_vec(out, 0, 1, 0);

    // Two axes multiply in order X x Z.
    Mat4 rx, rz, rxz;
    euler_rotation_matrix(30, 0, 0, &rx);
    euler_rotation_matrix(0, 0, 60, &rz);
    mat4_mul(&rx, &rz, &rxz);
    euler_rotation_matrix(30, 0, 60, &m);
    for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m.m[i], rxz.m[i]);
}

}  // namespace
