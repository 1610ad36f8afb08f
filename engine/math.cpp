// Vectors, 4x4 matrices, planes and the table trigonometry in degrees.
#include "engine/engine.h"

#include <cmath>

#include "platform/platform.h"

const Mat4 MAT4_IDENTITY = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

static float table_lookup(const float* table, float angle) {
    double t = std::fmod(static_cast<double>(angle), 360.0);
    if (t < 0) t += 360.0;
    int i = static_cast<int>(t);
    // A tiny negative remainder can round up to exactly 360 above; entry 360
    // is the last one, so there is nothing to interpolate towards.
    if (i >= 360) return table[360];
    float f = static_cast<float>(t - i);
    return table[i] + f * (table[i + 1] - table[i]);
}

float table_sin_deg(float angle) { return table_lookup(sin_table, angle); }

float table_cos_deg(float angle) { return table_lookup(cos_table, angle); }

float vec3_length(const Vec4* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float vec3_approx_length(const Vec4* v) { return approx_length3(v->x, v->y, v->z); }

void vec3_normalize(const Vec3* source, Vec3* out) {
    out->x = 0.0f;
    out->y = 0.0f;
    out->z = 0.0f;
    float length = std::sqrt(source->x * source->x + source->y * source->y + source->z * source->z);
    if (length >= NORMALIZE_EPSILON) {
        float scale = 1.0f / length;
        out->x = source->x * scale;
        out->y = source->y * scale;
        out->z = source->z * scale;
    }
}

void vec4_normalize(Vec4* v) {
    float length = vec3_length(v);
    if (length < NORMALIZE_EPSILON) return;
    float scale = 1.0f / length;
    v->x *= scale;
    v->y *= scale;
    v->z *= scale;
    v->w = 1.0f;
}

void mat4_mul(const Mat4* a, const Mat4* b, Mat4* out) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += a->m[4 * r + k] * b->m[4 * k + c];
            out->m[4 * r + c] = sum;
        }
    }
}

void mat4_set(Mat4* m, float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
              float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
    float* e = m->m;
    e[0] = m00, e[1] = m01, e[2] = m02, e[3] = m03;
    e[4] = m10, e[5] = m11, e[6] = m12, e[7] = m13;
    e[8] = m20, e[9] = m21, e[10] = m22, e[11] = m23;
    e[12] = m30, e[13] = m31, e[14] = m32, e[15] = m33;
}

void plane_set(Plane* plane, const Vec3* point, const Vec3* normal, int normalize) {
    plane->point = *point;
    if (normalize)
        vec3_normalize(normal, &plane->normal);
    else
        plane->normal = *normal;
}
