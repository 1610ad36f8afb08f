// The camera: its set-up from position, angles and view volume, the look-at and Euler matrices.
#include "engine/engine.h"

#include <cmath>

Camera camera;

void camera_setup(Camera* cam, uint32_t attr, const Vec4* position, const Vec4* angles, const Vec4* target,
                  float near_z, float far_z, float fov, float viewport_width, float viewport_height) {
    cam->attr = attr;
    cam->pos = *position;
    cam->angles = *angles;
    cam->u = {1, 0, 0, 1};
    cam->v = {0, 1, 0, 1};
    cam->n = {0, 0, 1, 1};
    cam->target = target ? *target : Vec4{0, 0, 0, 1};

    cam->aspect_ratio = viewport_width / viewport_height;
    cam->viewport_center_x = (viewport_width - 1) * 0.5f;
    cam->viewport_center_y = (viewport_height - 1) * 0.5f;
    cam->near_z = near_z;
    cam->far_z = far_z;
    cam->viewport_width = viewport_width;
    cam->viewport_height = viewport_height;

    cam->world_to_camera = MAT4_IDENTITY;
    cam->camera_to_perspective = MAT4_IDENTITY;
    cam->perspective_to_screen = MAT4_IDENTITY;

    cam->viewplane_height = 2.0f / cam->aspect_ratio;
    cam->fov = fov;
    cam->viewplane_width = 2.0f;

    // tan, not cot, of half the angle: the projection constant the stages use.
    const float pi = 3.1415927f;
    cam->view_distance = 0.5f * cam->viewplane_width * std::tan(fov * 0.5f * pi / 180.0f);

    const Vec3 origin = {0, 0, 0};
    Vec3 normals[4];
    if (fov == 90.0f) {
        normals[0] = {1, 0, -1};
        normals[1] = {-1, 0, -1};
        normals[2] = {0, 1, -1};
        normals[3] = {0, -1, -1};
    } else {
        float d = cam->view_distance;
        float h = 0.5f * cam->viewplane_width;
        normals[0] = {d, 0, -h};
        normals[1] = {-d, 0, -h};
        normals[2] = {0, d, -h};
        normals[3] = {0, -d, -h};
    }
    for (int i = 0; i < 4; i++) plane_set(&cam->clip_planes[i], &origin, &normals[i], 1);
}

void camera_look_matrix(Camera* cam, int mode) {
    Mat4 t = MAT4_IDENTITY;
    t.m[12] = -cam->pos.x;
    t.m[13] = -cam->pos.y;
    t.m[14] = -cam->pos.z;

    if (mode == 1) {
        float e = cam->angles.x;
        float h = cam->angles.y;
        float sin_e = table_sin_deg(e);
        cam->target.x = -sin_e * table_sin_deg(h);
        cam->target.y = table_cos_deg(e);
        cam->target.z = sin_e * table_cos_deg(h);
    }

    Vec4 n, u, v = {0, 1, 0, 1};
    vec4_from_to(&cam->pos, &cam->target, &n);
    vec4_cross(&v, &n, &u);
    vec4_cross(&n, &u, &v);
    // Looking straight along y (or at the camera's own position) leaves no
    // defined right and up axes: keep the previous orientation then.
    if (vec3_length(&u) >= NORMALIZE_EPSILON && vec3_length(&v) >= NORMALIZE_EPSILON &&
        vec3_length(&n) >= NORMALIZE_EPSILON) {
        vec4_normalize(&u);
        vec4_normalize(&v);
        vec4_normalize(&n);
        cam->u = u;
        cam->v = v;
        cam->n = n;
    }

    Mat4 r;
    mat4_set(&r, cam->u.x, cam->v.x, cam->n.x, 0, cam->u.y, cam->v.y, cam->n.y, 0, cam->u.z, cam->v.z, cam->n.z, 0, 0,
             0, 0, 1);
    mat4_mul(&t, &r, &cam->world_to_camera);
}

void euler_rotation_matrix(float angle_x, float angle_y, float angle_z, Mat4* out) {
    *out = MAT4_IDENTITY;
    const float angles[3] = {angle_x, angle_y, angle_z};
    for (int axis = 0; axis < 3; axis++) {
        float a = angles[axis];
        if (!(std::fabs(a) > 1e-5f)) continue;  // tiny angles count as none
        float c = table_cos_deg(a);
        float s = table_sin_deg(a);
        Mat4 rot;
        if (axis == 0)
            mat4_set(&rot, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
        else if (axis == 1)
            mat4_set(&rot, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
        else
            mat4_set(&rot, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
        Mat4 product;
        mat4_mul(out, &rot, &product);
        *out = product;
    }
}
