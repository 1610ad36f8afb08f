#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF00u;
constexpr uint32_t GREY_128 = 0x80808000u;

uint32_t rgb(int r, int g, int b) { return pack_565(r, g, b); }

class LightsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rgb_to_pixel = pack_565;
        lights_clear(ls, LIGHT_SLOTS);
        draw_queue_clear(&draw_queue);
    }

    // A camera-space triangle at z = 100 facing the eye: n = (0, 0, -100).
    QueuedTriangle* face(uint32_t attr = 0x1048, uint32_t color = 0xffff) {
        Vertex v[3] = {
            {0, 0, 100, 1, 0, 0, -1, 1, 0, 0, 0, 3},
            {0, 10, 100, 1, 0, 0, -1, 1, 0, 0, 0, 3},
            {10, 0, 100, 1, 0, 0, -1, 1, 0, 0, 0, 3},
        };
        Poly poly = {};
        poly.state = POLY_LIVE;
        poly.attr = attr;
        poly.color = color;
        poly.verts = v;
        poly.normal_length = 100.0f;
        for (int k = 0; k < 3; k++) poly.vert_index[k] = k;
        draw_queue_add_poly(&draw_queue, &poly);
        return draw_queue.poly_ptrs[draw_queue.num_polys - 1];
    }

    void set(int slot, uint32_t kind, uint32_t ambient, uint32_t diffuse, Vec4 pos, Vec4 dir, float kc = 1,
             float kl = 0, float kq = 0, float power = 1) {
        light_set(ls, slot, LIGHT_ENABLED, kind, ambient, diffuse, 0, &pos, &dir, kc, kl, kq, 0, 0, power);
    }

    uint32_t shade_one(QueuedTriangle* r) {
        draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
        return r->shaded_color[0];
    }

    Light ls[LIGHT_SLOTS];
};

const Vec4 ORIGIN = {0, 0, 0, 1};
const Vec4 TOWARD_EYE = {0, 0, -1, 1};

TEST_F(LightsTest, LightSetAndClear) {
    EXPECT_EQ(light_set(ls, 10, 1, 2, 3, 4, 5, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(light_set(ls, -1, 1, 2, 3, 4, 5, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 0);
    for (const Light& l : ls) EXPECT_EQ(l.state, 0u);

    Vec4 pos = {0, 500, 0, 1}, dir = {-1, 1, -1, 1};
    EXPECT_EQ(light_set(ls, 9, 1, 2, 3, 4, 5, &pos, &dir, 0.5f, 0.001f, 0.25f, 6, 7, 8), 9);
    const Light& l = ls[9];
    EXPECT_EQ(l.id, 9);
    EXPECT_EQ(l.attr, 2u);
    EXPECT_EQ(l.diffuse, 4u);
    EXPECT_EQ(l.specular, 5u);
    EXPECT_EQ(l.cam_pos.y, 500.0f);
    EXPECT_FLOAT_EQ(l.dir.x, -0.57735026f);
    EXPECT_FLOAT_EQ(l.cam_dir.y, 0.57735026f);
    EXPECT_EQ(l.dir.w, 1.0f);
    EXPECT_EQ(l.atten_linear, 0.001f);
    EXPECT_EQ(l.cone_outer, 7.0f);
    EXPECT_EQ(l.spot_power, 8.0f);

    // Null position and direction keep what the record held.
    EXPECT_EQ(light_set(ls, 9, 0, 1, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0), 9);
    EXPECT_EQ(ls[9].pos.y, 500.0f);
    EXPECT_FLOAT_EQ(ls[9].cam_dir.y, 0.57735026f);
    EXPECT_EQ(lights_clear(ls, LIGHT_SLOTS), 1);
    EXPECT_EQ(ls[9].pos.y, 0.0f);
    EXPECT_EQ(ls[9].id, 0);
}

TEST_F(LightsTest, LightsToViewSelections) {
    Mat4 m;  // turn 90 degrees about z, then move by (100, 200, 300)
    mat4_set(&m, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 200, 300, 1);
    struct Case {
        int select;
        Vec4 pos, cam_pos, dir, cam_dir;
    };
    // Records start with pos (1, 0, 0), dir (1, 0, 0), cam_pos (0, 2, 0), cam_dir (0, 1, 0).
    const Case cases[] = {
        {XFORM_LOCAL_IN_PLACE, {100, 201, 300, 1}, {0, 2, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}},
        {XFORM_XFORMED_IN_PLACE, {1, 0, 0, 1}, {98, 200, 300, 1}, {1, 0, 0, 1}, {-1, 0, 0, 1}},
        {XFORM_LOCAL_TO_XFORMED, {1, 0, 0, 1}, {100, 201, 300, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {XFORM_COPY_LOCAL, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {9, {1, 0, 0, 1}, {0, 2, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; i++) {
            ls[i].state = static_cast<uint32_t>(i);  // disabled records are transformed too
            ls[i].pos = {1, 0, 0, 1};
            ls[i].dir = {1, 0, 0, 1};
            ls[i].cam_pos = {0, 2, 0, 1};
            ls[i].cam_dir = {0, 1, 0, 1};
        }
        ls[2].pos = {5, 5, 5, 1};
        lights_to_view(ls, 2, &m, c.select);
        for (int i = 0; i < 2; i++) {
            const Light& l = ls[i];
            const Vec4* got[4] = {&l.pos, &l.cam_pos, &l.dir, &l.cam_dir};
            const Vec4* want[4] = {&c.pos, &c.cam_pos, &c.dir, &c.cam_dir};
            for (int f = 0; f < 4; f++) {
                EXPECT_FLOAT_EQ(got[f]->x, want[f]->x) << c.select << " " << f;
                EXPECT_FLOAT_EQ(got[f]->y, want[f]->y) << c.select << " " << f;
                EXPECT_FLOAT_EQ(got[f]->z, want[f]->z) << c.select << " " << f;
                EXPECT_FLOAT_EQ(got[f]->w, want[f]->w) << c.select << " " << f;
            }
        }
        EXPECT_EQ(ls[2].pos.x, 5.0f);  // beyond the count
    }
}

TEST_F(LightsTest, FaceLightingWorkedNumbers) {
    struct Case {
        const char* name;
        uint32_t kind;
        uint32_t ambient, diffuse;
        Vec4 pos, dir;
        float kc, kl;
        uint32_t expected;
    };
    const Case cases[] = {
        {"white ambient", LIGHT_KIND_AMBIENT, WHITE, 0, ORIGIN, TOWARD_EYE, 1, 0, 0xf7de},
        {"white directional, square on", LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, TOWARD_EYE, 1, 0, 0xf7de},
        {"directional turned away", LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, {0, 0, 1, 1}, 1, 0, 0},
        {"directional edge on", LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, {1, 0, 0, 1}, 1, 0, 0},
        // d = 100, n.v = 10000, kc + kl d = 1: I = 128.
        {"point at the eye", LIGHT_KIND_POINT, 0, GREY_128, ORIGIN, TOWARD_EYE, 0, 0.01f, rgb(124, 126, 124)},
        {"point behind the face", LIGHT_KIND_POINT, 0, WHITE, {0, 0, 200, 1}, TOWARD_EYE, 1, 0, 0},
        {"beam", LIGHT_KIND_BEAM, 0, GREY_128, ORIGIN, TOWARD_EYE, 0, 0.01f, rgb(124, 126, 124)},
        {"beam attenuated twice", LIGHT_KIND_BEAM, 0, GREY_128, ORIGIN, TOWARD_EYE, 0, 0.02f, rgb(62, 63, 62)},
        // s = A - Lp = (0, 0, -100), q = 1.
        {"cone on axis", LIGHT_KIND_CONE, 0, GREY_128, {0, 0, 200, 1}, TOWARD_EYE, 0, 0.01f, rgb(124, 126, 124)},
        {"cone behind", LIGHT_KIND_CONE, 0, WHITE, {0, 0, 0, 1}, TOWARD_EYE, 1, 0, 0},
        // Ambient wins over directional when both kind bits are set.
        {"first kind bit decides", LIGHT_KIND_AMBIENT | LIGHT_KIND_DIRECTIONAL, GREY_128, WHITE, ORIGIN, TOWARD_EYE, 1,
         0, rgb(124, 126, 124)},
        {"no kind bit", 0x20, WHITE, WHITE, ORIGIN, TOWARD_EYE, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        QueuedTriangle* r = face();
        set(0, c.kind, c.ambient, c.diffuse, c.pos, c.dir, c.kc, c.kl);
        EXPECT_EQ(shade_one(r), c.expected) << c.name;
        EXPECT_EQ(r->state, POLY_LIVE | POLY_SHADED) << c.name;
    }
}

TEST_F(LightsTest, SumsSaturateAndDisabledLightsAddNothing) {
    QueuedTriangle* r = face();
    set(0, LIGHT_KIND_AMBIENT, WHITE, 0, ORIGIN, TOWARD_EYE);
    set(1, LIGHT_KIND_AMBIENT, GREY_128, 0, ORIGIN, TOWARD_EYE);
    set(2, LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, TOWARD_EYE);
    EXPECT_EQ(shade_one(r), 0xffffu);  // 247 + 124 + 247 is 255, not a wrapped value

    SetUp();
    r = face(0x1048, rgb(248, 0, 0));
    set(0, LIGHT_KIND_AMBIENT, GREY_128, 0, ORIGIN, TOWARD_EYE);
    set(3, LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, TOWARD_EYE);
    ls[3].state = LIGHT_DISABLED;
    EXPECT_EQ(shade_one(r), rgb(124, 0, 0));
}

TEST_F(LightsTest, EachLightIsTruncatedOnItsOwn) {
    // Ambient 8 gives 7 in every channel; each weak light adds about 0.6 and
    // is truncated away, where one light of twice the strength adds 1.
    const float weak = -0.00243f;
    const int counts[2] = {2, 1};
    const float scales[2] = {1.0f, 2.0f};
    const uint32_t expected[2] = {rgb(7, 7, 7), rgb(8, 8, 8)};
    for (int i = 0; i < 2; i++) {
        SetUp();
        QueuedTriangle* r = face();
        set(0, LIGHT_KIND_AMBIENT, 0x08080800, 0, ORIGIN, TOWARD_EYE);
        for (int slot = 1; slot <= counts[i]; slot++) {
            set(slot, LIGHT_KIND_DIRECTIONAL, 0, WHITE, ORIGIN, TOWARD_EYE);
            ls[slot].cam_dir = {0, 0, weak * scales[i], 1};
        }
        EXPECT_EQ(shade_one(r), expected[i]) << i;
    }
}

TEST_F(LightsTest, ConeExponentIsAWholeNumberOfAtLeastOne) {
    // Off axis: s = (-100, 0, -100), fast length 134, q = 100 / 134.
    const Vec4 beside = {100, 0, 200, 1};
    uint32_t results[3];
    const float powers[3] = {0.5f, 1.0f, 2.0f};
    for (int i = 0; i < 3; i++) {
        SetUp();
        QueuedTriangle* r = face();
        set(0, LIGHT_KIND_CONE, 0, WHITE, beside, TOWARD_EYE, 1, 0, 0, powers[i]);
        results[i] = shade_one(r);
    }
    const float q = 100.0f / approx_length3(-100, 0, -100);
    const int red = static_cast<int>(255.0f * 248.0f * (128.0f * 100.0f * q / 100.0f) / 32768.0f);
    EXPECT_EQ(results[1] >> 11, (uint32_t)red >> 3);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(results[2], results[1]);
}

TEST_F(LightsTest, ZeroDistanceAddsNothing) {
    const Vec4 at_a = {0, 0, 100, 1};
    for (uint32_t kind : {LIGHT_KIND_POINT, LIGHT_KIND_BEAM, LIGHT_KIND_CONE}) {
        for (uint32_t attr : {0x1048u, 0x1088u}) {
            SetUp();
            QueuedTriangle* r = face(attr);
            set(0, LIGHT_KIND_AMBIENT, GREY_128, 0, ORIGIN, TOWARD_EYE);
            set(1, kind, 0, WHITE, at_a, TOWARD_EYE, 0, 0.01f);
            draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
            EXPECT_EQ(r->shaded_color[0], rgb(124, 126, 124)) << kind << " " << attr;
        }
    }
}

TEST_F(LightsTest, UnlitAndDoubleKindPolygons) {
    QueuedTriangle* unlit = face(0x1028, 0xab00f00d);
    QueuedTriangle* plain = face(0x1008, 0x12345678);
    QueuedTriangle* both = face(0x10c8);
    set(0, LIGHT_KIND_AMBIENT, WHITE, 0, ORIGIN, TOWARD_EYE);
    draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
    EXPECT_EQ(unlit->shaded_color[0], 0xab00f00du);  // alpha included
    EXPECT_EQ(unlit->state, POLY_LIVE | POLY_SHADED);
    EXPECT_EQ(plain->shaded_color[0], 0x12345678u);
    EXPECT_EQ(both->shaded_color[0], 0xf7deu);  // face-lit
    EXPECT_EQ(both->shaded_color[1], 0u);
}

TEST_F(LightsTest, ShadingHappensOnceAndSkipsInactiveRecords) {
    QueuedTriangle* r = face();
    QueuedTriangle* outside = face();
    QueuedTriangle* away = face();
    outside->state |= POLY_OUTSIDE;
    away->state |= POLY_FACING_AWAY;
    outside->shaded_color[0] = away->shaded_color[0] = 0x1111;
    set(0, LIGHT_KIND_AMBIENT, WHITE, 0, ORIGIN, TOWARD_EYE);
    EXPECT_EQ(draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS), 1);
    EXPECT_EQ(r->shaded_color[0], 0xf7deu);
    EXPECT_EQ(outside->shaded_color[0], 0x1111u);
    EXPECT_EQ(away->shaded_color[0], 0x1111u);
    EXPECT_EQ(outside->state & POLY_SHADED, 0u);

    ls[0].ambient = GREY_128;
    draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
    EXPECT_EQ(r->shaded_color[0], 0xf7deu);
}

TEST_F(LightsTest, VertexLightingPerKind) {
    const uint32_t lit = rgb(124, 126, 124), full = 0xf7de;
    struct Case {
        const char* name;
        uint32_t kind;
        Vec4 pos, dir;
        float kc, kl;
        uint32_t expected[3];
    };
    // Vertex 2's normal points away from the eye; vertex 1 sits far up at y = 1000.
    const Case cases[] = {
        {"directional", LIGHT_KIND_DIRECTIONAL, ORIGIN, TOWARD_EYE, 1, 0, {full, full, 0}},
        // Point and beam measure the distance from vertex 0 for all three.
        {"point", LIGHT_KIND_POINT, ORIGIN, TOWARD_EYE, 0, 0.01f, {lit, lit, 0}},
        {"beam", LIGHT_KIND_BEAM, ORIGIN, TOWARD_EYE, 0, 0.01f, {lit, lit, 0}},
        // The cone measures each vertex: vertex 1 is off its axis.
        {"cone", LIGHT_KIND_CONE, {0, 0, 200, 1}, TOWARD_EYE, 0, 0.01f, {lit, 0, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        QueuedTriangle* r = face(0x1088);
        r->work_verts[1].y = 1000.0f;
        r->work_verts[2].nz = 1.0f;
        const uint32_t diffuse = c.expected[0] == full ? WHITE : GREY_128;
        set(0, c.kind, 0, diffuse, c.pos, c.dir, c.kc, c.kl);
        draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
        for (int k = 0; k < 3; k++) EXPECT_EQ(r->shaded_color[k], c.expected[k]) << c.name << " vertex " << k;
    }

    // Ambient reaches all three vertices; the face normal plays no part.
    SetUp();
    QueuedTriangle* r = face(0x1088);
    r->normal_length = 0.0f;
    set(0, LIGHT_KIND_AMBIENT, WHITE, 0, ORIGIN, TOWARD_EYE);
    set(1, LIGHT_KIND_DIRECTIONAL, 0, GREY_128, ORIGIN, TOWARD_EYE);
    draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
    for (int k = 0; k < 3; k++) EXPECT_EQ(r->shaded_color[k], rgb(255, 255, 255)) << k;
}

// The lighting written out plainly, one surface and one light at a time, as the rules state it: the
// reference that the queue's lighting, which works on several faces or vertices side by side, must match
// bit for bit. Vertex k of a vertex-lit triangle is lit like a face with the vertex's normal, its own
// position for the cone, and no normal length (1 changes nothing).
uint32_t plain_color(const QueuedTriangle& r, int k, const Light* ls, int count) {
    const uint32_t c16 = r.color;
    const uint32_t base[3] = {((c16 >> 11) & 31) * 8, ((c16 >> 5) & 63) * 4, (c16 & 31) * 8};
    const Vertex* w = r.work_verts;
    float nx = w[k].nx, ny = w[k].ny, nz = w[k].nz, nl = 1.0f;
    if (r.attr & POLY_FACE_LIT) {
        const float abx = w[1].x - w[0].x, aby = w[1].y - w[0].y, abz = w[1].z - w[0].z;
        const float acx = w[2].x - w[0].x, acy = w[2].y - w[0].y, acz = w[2].z - w[0].z;
        nx = aby * acz - abz * acy, ny = -(abx * acz - abz * acx), nz = abx * acy - aby * acx;
        nl = r.normal_length;
    }
    uint32_t sums[3] = {0, 0, 0};
    for (int j = 0; j < count; j++) {
        const Light& l = ls[j];
        if (l.state == 0) continue;
        const uint32_t kind = l.attr & 1 ? 1 : l.attr & 2 ? 2 : l.attr & 4 ? 4 : l.attr & 8 ? 8 : l.attr & 16 ? 16 : 0;
        const int shifts[3] = {24, 16, 8};
        if (kind == 1) {
            for (int c = 0; c < 3; c++) sums[c] += (((l.ambient >> shifts[c]) & 0xff) * base[c]) >> 8;
            continue;
        }
        if (kind == 0) continue;
        const Vec4 lp = l.cam_pos, ld = l.cam_dir;
        auto atten = [&](float d) { return l.atten_const + l.atten_linear * d + l.atten_quad * d * d; };
        float numerator = 0, divisor = 0;
        bool lit = false;
        if (kind == 2) {
            const float dp = nx * ld.x + ny * ld.y + nz * ld.z;
            lit = dp > 0;
            numerator = 128.0f * dp, divisor = nl;
        } else if (kind == 4) {
            const float vx = lp.x - w[0].x, vy = lp.y - w[0].y, vz = lp.z - w[0].z;
            const float d = approx_length3(vx, vy, vz), dp = nx * vx + ny * vy + nz * vz;
            lit = dp > 0;
            numerator = 128.0f * dp, divisor = nl * d * atten(d);
        } else if (kind == 8) {
            const float d = approx_length3(lp.x - w[0].x, lp.y - w[0].y, lp.z - w[0].z);
            const float dp = nx * ld.x + ny * ld.y + nz * ld.z;
            lit = dp > 0 && d != 0;
            numerator = 128.0f * dp, divisor = nl * atten(d);
        } else {
            const int at = r.attr & POLY_FACE_LIT ? 0 : k;
            const float dp = nx * ld.x + ny * ld.y + nz * ld.z;
            const float sx = w[at].x - lp.x, sy = w[at].y - lp.y, sz = w[at].z - lp.z;
            const float d = approx_length3(sx, sy, sz);
            if (dp > 0 && d != 0) {
                const float q = (sx * ld.x + sy * ld.y + sz * ld.z) / d;
                int p = static_cast<int>(l.spot_power);
                float qp = q;
                for (int e = 1; e < p; e++) qp *= q;
                lit = q > 0;
                numerator = 128.0f * dp * qp, divisor = nl * atten(d);
            }
        }
        if (!lit || divisor == 0) continue;
        const float intensity = numerator / divisor;
        for (int c = 0; c < 3; c++) {
            const float diffuse = static_cast<float>((l.diffuse >> shifts[c]) & 0xff);
            const float x = static_cast<float>(sums[c]) + diffuse * static_cast<float>(base[c]) * intensity / 32768.0f;
            if (x >= 255.0f)
                sums[c] = 255;
            else if (x >= 0.0f)
                sums[c] = static_cast<uint32_t>(x);
        }
    }
    for (uint32_t& v : sums) v = v > 255 ? 255 : v;
    return rgb_to_pixel(static_cast<int>(sums[0]), static_cast<int>(sums[1]), static_cast<int>(sums[2]));
}

// Keeps all eight bits of each sum, so that a difference in the last unit shows.
uint32_t pack_888(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

TEST_F(LightsTest, LightingMatchesThePlainFormulasOnManyFacesVerticesAndLights) {
    uint32_t seed = 12345;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    const uint32_t kinds[] = {LIGHT_KIND_AMBIENT,
                              LIGHT_KIND_DIRECTIONAL,
                              LIGHT_KIND_POINT,
                              LIGHT_KIND_BEAM,
                              LIGHT_KIND_CONE,
                              LIGHT_KIND_POINT | LIGHT_KIND_CONE,
                              0};
    for (int round = 0; round < 40; round++) {
        SetUp();
        for (int j = 0; j < LIGHT_SLOTS; j++) {
            const Vec4 pos = {next(-300, 300), next(-300, 300), next(-100, 400), 1};
            const Vec4 dir = {next(-1, 1), next(-1, 1), next(-1, 1), 1};
            const uint32_t colour = static_cast<uint32_t>(next(0, 4294967040.0f)) & 0xffffff00u;
            light_set(ls, j, next(0, 1) < 0.15f ? LIGHT_DISABLED : LIGHT_ENABLED, kinds[(round + j) % 7],
                      colour >> (j % 3), colour, 0, &pos, &dir, next(0, 2), next(0, 0.01f), next(0, 0.0001f), 0, 0,
                      next(0, 4));
        }
        // Face-lit and vertex-lit triangles, in numbers that fill a batch of either and leave the last one
        // part full; one with a zero normal length, one with a light right at its first corner.
        const int faces = 4 * (round % 8) + 1 + round % 4;
        for (int i = 0; i < faces; i++) {
            Vertex v[3];
            for (int k = 0; k < 3; k++)
                v[k] = {next(-200, 200),
                        next(-200, 200),
                        next(10, 500),
                        1,
                        next(-1, 1),
                        next(-1, 1),
                        next(-1, 1),
                        1,
                        0,
                        0,
                        0,
                        3};
            if (i == 2) v[0] = {ls[2].cam_pos.x, ls[2].cam_pos.y, ls[2].cam_pos.z, 1, 0, 0, 0, 1, 0, 0, 0, 3};
            Poly poly = {};
            poly.state = POLY_LIVE;
            poly.attr = i % 3 == 1 ? 0x1088 : 0x1048;
            poly.color = static_cast<uint32_t>(next(0, 65535));
            poly.verts = v;
            poly.normal_length = i == 3 ? 0.0f : next(0, 200000);
            for (int k = 0; k < 3; k++) poly.vert_index[k] = k;
            draw_queue_add_poly(&draw_queue, &poly);
        }
        // The lossless packer shows the sums to the last unit; the show's 5.6.5 packer is applied in lanes.
        for (PixelPacker packer : {pack_888, pack_565}) {
            rgb_to_pixel = packer;
            for (int i = 0; i < faces; i++) draw_queue.polys[i].state &= ~POLY_SHADED;
            draw_queue_shade(&draw_queue, nullptr, ls, LIGHT_SLOTS);
            for (int i = 0; i < faces; i++) {
                const QueuedTriangle& r = draw_queue.polys[i];
                for (int k = 0; k < (r.attr & POLY_FACE_LIT ? 1 : 3); k++)
                    EXPECT_EQ(r.shaded_color[k], plain_color(r, k, ls, LIGHT_SLOTS))
                        << "round " << round << " face " << i << (packer == pack_565 ? " in 5.6.5" : "");
            }
        }
    }
    rgb_to_pixel = pack_565;
}

}  // namespace
