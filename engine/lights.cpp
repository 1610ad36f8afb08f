// Lights: the ten records, their move into camera space, and the shading of the queued polygons
// by ambient, directional, point and spot lights.
#include "engine/engine_internal.h"

#include <cstring>

#include "platform/platform.h"

Light lights[LIGHT_SLOTS];

int lights_clear(Light* light_array, int count) {
    if (count > 0) memset(light_array, 0, sizeof(Light) * static_cast<size_t>(count));
    return 1;
}

int light_set(Light* light_array, int index, uint32_t state, uint32_t attr, uint32_t ambient, uint32_t diffuse,
              uint32_t specular, const Vec4* position, const Vec4* direction, float atten_const, float atten_linear,
              float atten_quad, float cone_inner, float cone_outer, float spot_power) {
    if (index < 0 || index >= LIGHT_SLOTS) return 0;
    Light* l = &light_array[index];
    l->state = state;
    l->id = index;
    l->attr = attr;
    l->ambient = ambient;
    l->diffuse = diffuse;
    l->specular = specular;
    l->atten_const = atten_const;
    l->atten_linear = atten_linear;
    l->atten_quad = atten_quad;
    if (position) {
        l->pos = *position;
        l->cam_pos = *position;
    }
    if (direction) {
        l->dir = *direction;
        vec4_normalize(&l->dir);
        l->cam_dir = l->dir;
    }
    l->cone_inner = cone_inner;
    l->cone_outer = cone_outer;
    l->spot_power = spot_power;
    return index;
}

void lights_to_view(Light* light_array, int count, const Mat4* m, int select) {
    // Directions turn with the rotation only.
    Mat4 rotation = {};
    if (m) {
        rotation = *m;
        rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
    }
    for (int i = 0; i < count; i++) {
        Light* l = &light_array[i];
        Vec4 p, d;
        switch (select) {
        case XFORM_LOCAL_IN_PLACE:
            vec4_mul_mat4(&l->pos, m, &p);
            vec4_mul_mat4(&l->dir, &rotation, &d);
            l->pos = p;
            l->dir = d;
            break;
        case XFORM_XFORMED_IN_PLACE:
            vec4_mul_mat4(&l->cam_pos, m, &p);
            vec4_mul_mat4(&l->cam_dir, &rotation, &d);
            l->cam_pos = p;
            l->cam_dir = d;
            break;
        case XFORM_LOCAL_TO_XFORMED:
            vec4_mul_mat4(&l->pos, m, &l->cam_pos);
            vec4_mul_mat4(&l->dir, &rotation, &l->cam_dir);
            break;
        case XFORM_COPY_LOCAL:
            l->cam_pos = l->pos;
            l->cam_dir = l->dir;
            break;
        default: break;
        }
    }
}

// ---------------------------------------------------------------- shading

static uint32_t channel(uint32_t word, int shift) { return (word >> shift) & 0xff; }

static void decode_565(uint32_t color, uint32_t base[3]) {
    base[0] = ((color >> 11) & 31) * 8;
    base[1] = ((color >> 5) & 63) * 4;
    base[2] = (color & 31) * 8;
}

static void add_ambient(uint32_t sums[3], const Light* l, const uint32_t base[3]) {
    sums[0] += (channel(l->ambient, 24) * base[0]) >> 8;
    sums[1] += (channel(l->ambient, 16) * base[1]) >> 8;
    sums[2] += (channel(l->ambient, 8) * base[2]) >> 8;
}

// Adds one light's diffuse term and truncates. Sums saturate at 255 anyway,
// so capping here keeps huge intensities from overflowing the conversion.
static void add_diffuse(uint32_t sums[3], const Light* l, const uint32_t base[3], float intensity) {
    const uint32_t diffuse[3] = {channel(l->diffuse, 24), channel(l->diffuse, 16), channel(l->diffuse, 8)};
    for (int c = 0; c < 3; c++) {
        float x = static_cast<float>(sums[c]) +
                  static_cast<float>(diffuse[c]) * static_cast<float>(base[c]) * intensity / 32768.0f;
        if (x >= 255.0f)
            sums[c] = 255;
        else if (x >= 0.0f)
            sums[c] = static_cast<uint32_t>(x);
    }
}

static uint32_t pack_sums(const uint32_t sums[3]) {
    int32_t rgb[3];
    for (int c = 0; c < 3; c++) rgb[c] = sums[c] > 255 ? 255 : static_cast<int32_t>(sums[c]);
    return rgb_to_pixel(rgb[0], rgb[1], rgb[2]);
}

static uint32_t kind_of(const Light* l) {
    const uint32_t kinds[] = {LIGHT_KIND_AMBIENT, LIGHT_KIND_DIRECTIONAL, LIGHT_KIND_POINT, LIGHT_KIND_BEAM,
                              LIGHT_KIND_CONE};
    for (uint32_t kind : kinds)
        if (l->attr & kind) return kind;
    return 0;
}

static float attenuation(const Light* l, float d) {
    return l->atten_const + l->atten_linear * d + l->atten_quad * d * d;
}

static float power_of(float q, float spot_power) {
    int p = static_cast<int>(spot_power);
    if (p < 1) p = 1;
    float r = q;
    for (int i = 1; i < p; i++) r *= q;
    return r;
}

static Vec4 position_of(const Vertex* vtx) { return {vtx->x, vtx->y, vtx->z, vtx->w}; }

static Vec4 normal_of(const Vertex* vtx) { return {vtx->nx, vtx->ny, vtx->nz, vtx->nw}; }

// A light with a zero divisor (a lit point closer than one unit, or a face
// whose approximate normal length came out 0) adds nothing.
static bool divide(float numerator, float divisor, float* intensity) {
    if (divisor == 0.0f) return false;
    *intensity = numerator / divisor;
    return true;
}

static void shade_face(QueuedTriangle* r, const Light* light_array, int count) {
    uint32_t base[3], sums[3] = {0, 0, 0};
    decode_565(r->color, base);
    const Vec4 a = position_of(&r->work_verts[0]);
    const float nl = r->normal_length;
    Vec4 n = {0.0f, 0.0f, 0.0f, 1.0f};  // filled before the first light that needs it
    bool have_normal = false;

    for (int j = 0; j < count; j++) {
        const Light* l = &light_array[j];
        if (l->state == LIGHT_DISABLED) continue;
        uint32_t kind = kind_of(l);
        if (kind == 0) continue;
        if (kind == LIGHT_KIND_AMBIENT) {
            add_ambient(sums, l, base);
            continue;
        }
        if (!have_normal) {
            Vec4 b = position_of(&r->work_verts[1]), c = position_of(&r->work_verts[2]);
            Vec4 ab, ac;
            vec4_from_to(&a, &b, &ab);
            vec4_from_to(&a, &c, &ac);
            vec4_cross(&ab, &ac, &n);
            have_normal = true;
        }
        float intensity = 0.0f;
        bool lit = false;
        if (kind == LIGHT_KIND_DIRECTIONAL) {
            float dp = vec3_dot(&n, &l->cam_dir);
            if (dp > 0) lit = divide(128.0f * dp, nl, &intensity);
        } else if (kind == LIGHT_KIND_POINT) {
            Vec4 v;
            vec4_from_to(&a, &l->cam_pos, &v);
            float d = vec3_approx_length(&v);
            float dp = vec3_dot(&n, &v);
            if (dp > 0) lit = divide(128.0f * dp, nl * d * attenuation(l, d), &intensity);
        } else if (kind == LIGHT_KIND_BEAM) {
            Vec4 v;
            vec4_from_to(&a, &l->cam_pos, &v);
            float d = vec3_approx_length(&v);
            float dp = vec3_dot(&n, &l->cam_dir);
            if (dp > 0 && d != 0.0f) lit = divide(128.0f * dp, nl * attenuation(l, d), &intensity);
        } else {
            float dp = vec3_dot(&n, &l->cam_dir);
            if (dp > 0) {
                Vec4 s;
                vec4_from_to(&l->cam_pos, &a, &s);
                float d = vec3_approx_length(&s);
                if (d != 0.0f) {
                    float q = vec3_dot(&s, &l->cam_dir) / d;
                    if (q > 0)
                        lit = divide(128.0f * dp * power_of(q, l->spot_power), nl * attenuation(l, d), &intensity);
                }
            }
        }
        if (lit) add_diffuse(sums, l, base, intensity);
    }
    r->shaded_color[0] = pack_sums(sums);
}

static void shade_vertices(QueuedTriangle* r, const Light* light_array, int count) {
    uint32_t base[3], sums[3][3] = {};
    decode_565(r->color, base);
    const Vec4 a = position_of(&r->work_verts[0]);
    Vec4 normals[3];
    for (int k = 0; k < 3; k++) normals[k] = normal_of(&r->work_verts[k]);

    for (int j = 0; j < count; j++) {
        const Light* l = &light_array[j];
        if (l->state == LIGHT_DISABLED) continue;
        uint32_t kind = kind_of(l);
        if (kind == 0) continue;
        if (kind == LIGHT_KIND_AMBIENT) {
            for (int k = 0; k < 3; k++) add_ambient(sums[k], l, base);
            continue;
        }
        // Point and beam lights measure their distance from the first vertex
        // only; the cone measures each vertex.
        Vec4 v = {};
        float d0 = 0.0f;
        if (kind == LIGHT_KIND_POINT || kind == LIGHT_KIND_BEAM) {
            vec4_from_to(&a, &l->cam_pos, &v);
            d0 = vec3_approx_length(&v);
        }
        for (int k = 0; k < 3; k++) {
            float intensity = 0.0f;
            bool lit = false;
            if (kind == LIGHT_KIND_DIRECTIONAL) {
                float dp = vec3_dot(&normals[k], &l->cam_dir);
                if (dp > 0) {
                    intensity = 128.0f * dp;
                    lit = true;
                }
            } else if (kind == LIGHT_KIND_POINT) {
                float dp = vec3_dot(&normals[k], &v);
                if (dp > 0) lit = divide(128.0f * dp, d0 * attenuation(l, d0), &intensity);
            } else if (kind == LIGHT_KIND_BEAM) {
                float dp = vec3_dot(&normals[k], &l->cam_dir);
                if (dp > 0 && d0 != 0.0f) lit = divide(128.0f * dp, attenuation(l, d0), &intensity);
            } else {
                float dp = vec3_dot(&normals[k], &l->cam_dir);
                if (dp > 0) {
                    Vec4 vk = position_of(&r->work_verts[k]), s;
                    vec4_from_to(&l->cam_pos, &vk, &s);
                    float d = vec3_approx_length(&s);
                    if (d != 0.0f) {
                        float q = vec3_dot(&s, &l->cam_dir) / d;
                        if (q > 0)
                            lit = divide(128.0f * dp * power_of(q, l->spot_power), attenuation(l, d), &intensity);
                    }
                }
            }
            if (lit) add_diffuse(sums[k], l, base, intensity);
        }
    }
    for (int k = 0; k < 3; k++) r->shaded_color[k] = pack_sums(sums[k]);
}

void triangle_shade(QueuedTriangle* r, const Light* light_array, int count) {
    if ((r->state & (POLY_LIVE | POLY_OUTSIDE | POLY_FACING_AWAY | POLY_SHADED)) != POLY_LIVE) return;
    r->state |= POLY_SHADED;
    if (r->attr & POLY_FACE_LIT)
        shade_face(r, light_array, count);
    else if (r->attr & POLY_VERTEX_LIT)
        shade_vertices(r, light_array, count);
    else
        r->shaded_color[0] = r->color;
}

int draw_queue_shade(DrawQueue* queue, const Camera* cam, const Light* light_array, int count) {
    (void)cam;
    for (int i = 0; i < queue->num_polys; i++) triangle_shade(queue->poly_ptrs[i], light_array, count);
    return 1;
}
