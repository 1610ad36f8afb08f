#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

struct P3 {
    float x, y, z;
};

Vertex vtx(P3 p, float u = 0, float v = 0) {
    return {p.x, p.y, p.z, 1, 0.5f, 0.25f, 0.125f, 1, u, v, 0, VTX_HAS_POSITION};
}

class DrawQueueTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { trig_tables_fill(); }

    void SetUp() override {
        draw_queue_clear(&draw_queue);
        Vec4 pos = {0, 0, 0, 1}, angles = {0, 0, 0, 1};
        camera_setup(&cam, 8, &pos, &angles, nullptr, 10.0f, 10000.0f, 80.0f, 640.0f, 480.0f);
    }

    // Queues one triangle with the given corners (and texture coordinates).
    QueuedTriangle* add(P3 a, P3 b, P3 c, uint32_t attr = 0x1048, uint32_t state = POLY_LIVE,
                        const TexCoord* uv = nullptr) {
        Vertex verts[3] = {vtx(a), vtx(b), vtx(c)};
        TexCoord tcs[3] = {{0, 0}, {0, 0}, {0, 0}};
        if (uv)
            for (int k = 0; k < 3; k++) tcs[k] = uv[k];
        Poly poly = {};
        poly.state = state;
        poly.attr = attr;
        poly.color = 0xffff;
        poly.verts = verts;
        poly.tex_coords = tcs;
        for (int k = 0; k < 3; k++) poly.vert_index[k] = poly.tex_index[k] = k;
        if (!draw_queue_add_poly(&draw_queue, &poly)) return nullptr;
        return draw_queue.poly_ptrs[draw_queue.num_polys - 1];
    }

    Camera cam = {};
};

// Makes the queue hold n records that no stage looks at.
void fill_with_dead_records(int n) {
    for (int i = 0; i < n; i++) {
        draw_queue.poly_ptrs[i] = &draw_queue.polys[i];
        draw_queue.polys[i].state = 0;
    }
    draw_queue.num_polys = n;
}

void expect_at(const Vertex& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(DrawQueueTest, InsertionCopiesThePolygon) {
    Vertex list[4] = {vtx({1, 1, 1}), vtx({2, 2, 2}), vtx({3, 3, 3}), vtx({4, 4, 4})};
    TexCoord tcs[4] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    int image_stand_in;
    Poly poly = {POLY_LIVE, 0x1288, 0x7f00abcd, {1, 2, 3}, &image_stand_in, 0, list, tcs, {3, 0, 2}, {1, 3, 0}, 12.5f};
    ASSERT_EQ(draw_queue_add_poly(&draw_queue, &poly), 1);
    const QueuedTriangle& r = draw_queue.polys[0];
    EXPECT_EQ(draw_queue.poly_ptrs[0], &r);
    EXPECT_EQ(r.state, POLY_LIVE);
    EXPECT_EQ(r.attr, 0x1288u);
    EXPECT_EQ(r.color, 0x7f00abcdu);
    EXPECT_EQ(r.shaded_color[2], 3u);
    EXPECT_EQ(r.texture, &image_stand_in);
    EXPECT_EQ(r.normal_length, 12.5f);
    EXPECT_EQ(r.work_verts[0].x, 4.0f);
    EXPECT_EQ(r.work_verts[1].x, 1.0f);
    EXPECT_EQ(r.src_verts[2].x, 3.0f);
    EXPECT_EQ(r.work_verts[0].nx, 0.5f);
    // Textured: coordinates by tex_index into both copies.
    EXPECT_EQ(r.work_verts[0].u, 3.0f);
    EXPECT_EQ(r.src_verts[1].v, 8.0f);
    EXPECT_EQ(r.work_verts[2].u, 1.0f);
    EXPECT_EQ(r.prev, nullptr);
    EXPECT_EQ(r.next, nullptr);

    // Untextured: the vertices' own u, v ride along.
    list[3].u = 42.0f;
    poly.attr = 0x1048;
    ASSERT_EQ(draw_queue_add_poly(&draw_queue, &poly), 1);
    EXPECT_EQ(draw_queue.polys[1].work_verts[0].u, 42.0f);
    EXPECT_EQ(draw_queue.polys[1].prev, &draw_queue.polys[0]);
    EXPECT_EQ(draw_queue.polys[0].next, &draw_queue.polys[1]);
    EXPECT_EQ(draw_queue.num_polys, 2);

    draw_queue_clear(&draw_queue);
    EXPECT_EQ(draw_queue.num_polys, 0);
}

TEST_F(DrawQueueTest, CapacityIsExact) {
    for (int i = 0; i < DRAW_QUEUE_CAPACITY; i++) ASSERT_NE(add({0, 0, 1}, {1, 0, 1}, {0, 1, 1}), nullptr);
    EXPECT_EQ(draw_queue.num_polys, DRAW_QUEUE_CAPACITY);
    QueuedTriangle& last = draw_queue.polys[DRAW_QUEUE_CAPACITY - 1];
    last.work_verts[0].x = 77.0f;
    EXPECT_EQ(add({0, 0, 1}, {1, 0, 1}, {0, 1, 1}), nullptr);  // the 32769th
    EXPECT_EQ(draw_queue_add_copy(&draw_queue, &draw_queue.polys[0]), 0);
    EXPECT_EQ(draw_queue.num_polys, DRAW_QUEUE_CAPACITY);
    EXPECT_EQ(last.work_verts[0].x, 77.0f);
    EXPECT_EQ(last.next, nullptr);
}

TEST_F(DrawQueueTest, AddObjectInsertsActivePolygonsFromTheChosenList) {
    Object3D obj = {};
    ASSERT_EQ(object_alloc(&obj, 3, 3, 1, 0), 1);
    for (int i = 0; i < 3; i++) {
        obj.local_verts[i] = vtx({static_cast<float>(i), 0, 0});
        obj.xform_verts[i] = vtx({static_cast<float>(i) + 100, 0, 0});
    }
    Vertex elsewhere[3] = {};
    const uint32_t states[3] = {POLY_LIVE, POLY_LIVE | POLY_OUTSIDE, POLY_LIVE | POLY_SHADED};
    for (int k = 0; k < 3; k++) {
        obj.polys[k].state = states[k];
        obj.polys[k].verts = elsewhere;
        obj.polys[k].vert_index[0] = 0;
        obj.polys[k].vert_index[1] = 1;
        obj.polys[k].vert_index[2] = 2;
    }
    struct Case {
        uint32_t state;
        int result;
    };
    const Case gates[] = {{0, 0}, {OBJ_LIVE, 0}, {OBJ_SHOWN, 0}, {7, 0}, {3, 1}};
    for (const Case& c : gates) {
        draw_queue_clear(&draw_queue);
        obj.state = c.state;
        EXPECT_EQ(draw_queue_add_object(&draw_queue, &obj, 0), c.result) << c.state;
        EXPECT_EQ(draw_queue.num_polys, c.result ? 2 : 0) << c.state;
    }
    EXPECT_EQ(draw_queue.polys[0].work_verts[1].x, 101.0f);
    EXPECT_EQ(draw_queue.polys[1].state, POLY_LIVE | POLY_SHADED);
    for (int k = 0; k < 3; k++) EXPECT_EQ(obj.polys[k].verts, elsewhere);

    draw_queue_clear(&draw_queue);
    EXPECT_EQ(draw_queue_add_object(&draw_queue, &obj, 1), 1);
    EXPECT_EQ(draw_queue.polys[0].work_verts[1].x, 1.0f);

    // A queue that fills up stops the object and restores the pointer.
    fill_with_dead_records(DRAW_QUEUE_CAPACITY - 1);
    EXPECT_EQ(draw_queue_add_object(&draw_queue, &obj, 0), 0);
    EXPECT_EQ(draw_queue.num_polys, DRAW_QUEUE_CAPACITY);
    for (int k = 0; k < 3; k++) EXPECT_EQ(obj.polys[k].verts, elsewhere);
    object_free(&obj);
}

TEST_F(DrawQueueTest, BackFacesByTheSignOfTheNormalTowardsTheCamera) {
    cam.pos = {0, 10, 0, 1};
    // Wound like the terrain: (0,0,0), (0,0,1), (1,0,1) has its normal up.
    QueuedTriangle* up = add({0, 0, 0}, {0, 0, 1}, {1, 0, 1});
    QueuedTriangle* down = add({0, 0, 0}, {1, 0, 1}, {0, 0, 1});
    QueuedTriangle* edge_on = add({0, 10, 0}, {0, 10, 1}, {1, 10, 1});
    QueuedTriangle* double_sided = add({0, 0, 0}, {1, 0, 1}, {0, 0, 1}, 0x1049);
    QueuedTriangle* outside = add({0, 0, 0}, {1, 0, 1}, {0, 0, 1}, 0x1048, POLY_LIVE | POLY_OUTSIDE);
    draw_queue_cull_back_faces(&draw_queue, &cam);
    EXPECT_EQ(up->state, POLY_LIVE);
    EXPECT_EQ(down->state, POLY_LIVE | POLY_FACING_AWAY);
    EXPECT_EQ(edge_on->state, POLY_LIVE | POLY_FACING_AWAY);
    EXPECT_EQ(double_sided->state, POLY_LIVE);
    EXPECT_EQ(outside->state, POLY_LIVE | POLY_OUTSIDE);
}

TEST_F(DrawQueueTest, ViewTransformMovesOnlyActivePositions) {
    cam.pos = {0, 0, -10, 1};
    cam.target = {0, 0, 0, 1};
    camera_look_matrix(&cam, 0);
    cam.world_to_camera.m[3] = 0.5f;  // shows that w goes through the matrix too
    QueuedTriangle* r = add({1, 2, 3}, {0, 0, 0}, {-1, 0, 5});
    QueuedTriangle* away = add({1, 2, 3}, {0, 0, 0}, {-1, 0, 5}, 0x1048, POLY_LIVE | POLY_FACING_AWAY);
    draw_queue_view_transform(&draw_queue, &cam);
    expect_at(r->work_verts[0], 1, 2, 13);
    EXPECT_EQ(r->work_verts[0].w, 1.5f);
    expect_at(r->work_verts[2], -1, 0, 15);
    EXPECT_EQ(r->work_verts[0].nx, 0.5f);
    EXPECT_EQ(r->src_verts[0].z, 3.0f);
    expect_at(away->work_verts[0], 1, 2, 3);
}

TEST_F(DrawQueueTest, FrustumSideTests) {
    const float k = 1.0f / cam.view_distance;  // 1.19 at 80 degrees
    const float z = 100.0f, out = z * k + 1.0f;
    struct Case {
        P3 a, b, c;
        uint32_t flags;
        bool outside;
    };
    const Case cases[] = {
        {{out, 0, z}, {out, 5, z}, {out + 9, 0, z}, CLIP_X, true},        // all right
        {{-out, 0, z}, {-out, 5, z}, {-out, 0, z}, CLIP_X, true},         // all left
        {{out, 0, z}, {out, 5, z}, {-out, 0, z}, CLIP_X, false},          // two right, one left
        {{out, 0, z}, {out, 5, z}, {0, 0, z}, CLIP_X, false},             // one inside
        {{out, 0, z}, {out, 5, z}, {out, 0, z}, CLIP_Y | CLIP_Z, false},  // x not tested
        {{0, out, z}, {5, out, z}, {0, out, z}, CLIP_Y, true},            // all above
        {{0, -out, z}, {5, -out, z}, {0, -out, z}, CLIP_Y, true},         // all below
        {{0, out, z}, {5, -out, z}, {0, out, z}, CLIP_Y, false},
        // The vertical bound uses the width: y = 0.9 z k is inside though the
        // picture shows only up to 0.75 z k.
        {{0, 0.9f * z * k, z}, {5, 0.9f * z * k, z}, {0, 0.9f * z * k, z}, CLIP_Y, false},
        {{0, 0, 20000}, {1, 0, 20000}, {0, 1, 20000}, CLIP_Z, true},  // beyond far
        {{0, 0, 2}, {1, 0, 3}, {0, 1, 4}, CLIP_Z, true},              // in front of near
        {{0, 0, 10}, {1, 0, 10000}, {0, 1, 10000}, CLIP_Z, false},    // bounds are inside
        {{0, 0, 20000}, {1, 0, 20000}, {0, 1, 50}, CLIP_Z, false},    // far never cuts
    };
    for (const Case& c : cases) {
        SetUp();
        QueuedTriangle* r = add(c.a, c.b, c.c);
        QueuedTriangle before = *r;
        draw_queue_clip_frustum(&draw_queue, &cam, c.flags);
        EXPECT_EQ((r->state & POLY_OUTSIDE) != 0, c.outside) << c.a.x << " " << c.a.y << " " << c.a.z;
        EXPECT_EQ(draw_queue.num_polys, 1);
        for (int k2 = 0; k2 < 3; k2++) EXPECT_EQ(r->work_verts[k2].z, before.work_verts[k2].z);
    }
}

TEST_F(DrawQueueTest, OutsideOnOneTestSkipsTheNearCut) {
    const float far_right = 5000.0f;
    add({far_right, 0, 5}, {far_right, 0, 50}, {far_right, 0, 60});
    draw_queue_clip_frustum(&draw_queue, &cam, CLIP_X | CLIP_Y | CLIP_Z);
    EXPECT_EQ(draw_queue.num_polys, 1);
    EXPECT_EQ(draw_queue.polys[0].work_verts[0].z, 5.0f);
    // Without CLIP_Z nothing is cut.
    SetUp();
    add({0, 0, 5}, {0, 10, 50}, {10, 0, 60});
    draw_queue_clip_frustum(&draw_queue, &cam, CLIP_X | CLIP_Y);
    EXPECT_EQ(draw_queue.num_polys, 1);
    EXPECT_EQ(draw_queue.polys[0].work_verts[0].z, 5.0f);
}

TEST_F(DrawQueueTest, NearCutWithTwoVerticesInsideSplitsInTwo) {
    const TexCoord uv[3] = {{0, 0}, {0, 90}, {110, 0}};
    QueuedTriangle* r = add({0, 0, 5}, {0, 10, 50}, {10, 0, 60}, 0x1288, POLY_LIVE, uv);
    draw_queue_clip_frustum(&draw_queue, &cam, 7);
    ASSERT_EQ(draw_queue.num_polys, 2);
    QueuedTriangle* copy = draw_queue.poly_ptrs[1];

    // Record: (M1, A, B) with M1 = (0, 1.111, 10) on the edge to A.
    expect_at(r->work_verts[0], 0, 10.0f * 5 / 45, 10);
    expect_at(r->work_verts[1], 0, 10, 50);
    expect_at(r->work_verts[2], 10, 0, 60);
    EXPECT_NEAR(r->work_verts[0].v, 90.0f * 5 / 45, 1e-4f);
    // Copy: (M2, M1, B) with M2 = (0.909, 0, 10) on the edge to B.
    expect_at(copy->work_verts[0], 10.0f * 5 / 55, 0, 10);
    expect_at(copy->work_verts[1], 0, 10.0f * 5 / 45, 10);
    expect_at(copy->work_verts[2], 10, 0, 60);
    EXPECT_NEAR(copy->work_verts[0].u, 110.0f * 5 / 55, 1e-4f);
    EXPECT_NEAR(copy->work_verts[1].v, 90.0f * 5 / 45, 1e-4f);
    // Moved vertices keep the other fields of their slot.
    EXPECT_EQ(copy->work_verts[1].nx, 0.5f);
    EXPECT_EQ(copy->work_verts[1].w, 1.0f);
    EXPECT_EQ(copy->attr, 0x1288u);
    EXPECT_EQ(copy->prev, r);
    EXPECT_EQ(r->next, copy);

    Vec4 e1 = {0, 10 - 10.0f / 9, 40, 1}, e2 = {10, -10.0f / 9, 50, 1}, n;
    vec4_cross(&e1, &e2, &n);
    EXPECT_NEAR(r->normal_length, vec3_approx_length(&n), 1.0f);
    Vec4 f1 = {-10.0f / 11, 10.0f / 9, 0, 1}, f2 = {10 - 10.0f / 11, 0, 50, 1};
    vec4_cross(&f1, &f2, &n);
    EXPECT_NEAR(copy->normal_length, vec3_approx_length(&n), 1.0f);

    // Winding is kept: both halves face the same way as the original.
    for (QueuedTriangle* t : {r, copy}) {
        Vertex* w = t->work_verts;
        Vec4 a = {w[1].x - w[0].x, w[1].y - w[0].y, w[1].z - w[0].z, 1};
        Vec4 b = {w[2].x - w[0].x, w[2].y - w[0].y, w[2].z - w[0].z, 1};
        vec4_cross(&a, &b, &n);
        EXPECT_LT(n.z, 0.0f);
    }
}

TEST_F(DrawQueueTest, NearCutWithOneVertexInsideMovesTheOtherTwo) {
    QueuedTriangle* r = add({0, 0, 5}, {20, 0, 6}, {0, 40, 50});
    draw_queue_clip_frustum(&draw_queue, &cam, 7);
    ASSERT_EQ(draw_queue.num_polys, 1);
    // Each near vertex slides along its edge to the far one.
    expect_at(r->work_verts[0], 0, 40.0f * 5 / 45, 10);
    expect_at(r->work_verts[1], 20 - 20.0f * 4 / 44, 40.0f * 4 / 44, 10);
    expect_at(r->work_verts[2], 0, 40, 50);
    Vec4 a = {r->work_verts[1].x - r->work_verts[2].x, r->work_verts[1].y - 40, -40, 1};
    Vec4 b = {0, r->work_verts[0].y - 40, -40, 1}, n;
    vec4_cross(&a, &b, &n);
    EXPECT_EQ(r->normal_length, vec3_approx_length(&n));
}

TEST_F(DrawQueueTest, NearCutHandlesTrianglesReachingPastTheFarPlane) {
    struct Case {
        P3 a, b, c;
        int records;
    };
    const Case cases[] = {
        {{0, 0, 5}, {10, 0, 20000}, {0, 10, 20000}, 2},  // one near, two far
        {{0, 0, 5}, {10, 0, 5}, {0, 10, 20000}, 1},      // two near, one far
        {{0, 0, 5}, {10, 0, 20000}, {0, 10, 50}, 2},     // near, far, inside
        {{0, 0, -50}, {10, 0, 900}, {0, 10, 20000}, 2},  // one behind the eye
    };
    for (const Case& c : cases) {
        SetUp();
        add(c.a, c.b, c.c);
        draw_queue_clip_frustum(&draw_queue, &cam, 7);
        EXPECT_EQ(draw_queue.num_polys, c.records) << c.c.z;
        draw_queue_project(&draw_queue, &cam);
        for (int i = 0; i < draw_queue.num_polys; i++) {
            EXPECT_EQ(draw_queue.polys[i].state, POLY_LIVE);
            for (const Vertex& v : draw_queue.polys[i].work_verts) {
                EXPECT_GE(v.z, 10.0f);
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            }
        }
    }
}

TEST_F(DrawQueueTest, FullQueueDropsTheSecondHalf) {
    fill_with_dead_records(DRAW_QUEUE_CAPACITY - 1);
    QueuedTriangle* r = add({0, 0, 5}, {0, 10, 50}, {10, 0, 60});
    draw_queue_clip_frustum(&draw_queue, &cam, 7);
    EXPECT_EQ(draw_queue.num_polys, DRAW_QUEUE_CAPACITY);
    expect_at(r->work_verts[0], 0, 10.0f * 5 / 45, 10);
}

TEST_F(DrawQueueTest, AppendedRecordsAreProjectedAndMapped) {
    add({0, 0, 5}, {0, 10, 50}, {10, 0, 60});
    draw_queue_clip_frustum(&draw_queue, &cam, 7);
    ASSERT_EQ(draw_queue.num_polys, 2);
    QueuedTriangle* copy = draw_queue.poly_ptrs[1];
    QueuedTriangle saved = *copy;
    draw_queue_project(&draw_queue, &cam);
    draw_queue_viewport_map(&draw_queue, &cam);
    const float d = cam.view_distance;
    for (int k = 0; k < 3; k++) {
        const Vertex& src = saved.work_verts[k];
        float px = d * src.x / src.z, py = d * src.y * cam.aspect_ratio / src.z;
        EXPECT_FLOAT_EQ(copy->work_verts[k].x, 319.5f + 319.5f * px);
        EXPECT_FLOAT_EQ(copy->work_verts[k].y, 239.5f - 239.5f * py);
        EXPECT_EQ(copy->work_verts[k].z, src.z);
    }
    EXPECT_EQ(copy->state, POLY_LIVE);
}

TEST_F(DrawQueueTest, ProjectionAndViewportMapping) {
    const float d = cam.view_distance, aspect = cam.aspect_ratio;
    // Corners chosen to project onto (-1, 1), (1, -1) and (0, 0).
    QueuedTriangle* r = add({-100 / d, 100 / (d * aspect), 100}, {200 / d, -200 / (d * aspect), 200}, {0, 0, 300});
    QueuedTriangle* culled = add({5, 5, 100}, {6, 5, 100}, {5, 6, 100}, 0x1048, POLY_LIVE | POLY_FACING_AWAY);
    draw_queue_project(&draw_queue, &cam);
    EXPECT_NEAR(r->work_verts[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(r->work_verts[0].y, 1.0f, 1e-6f);
    EXPECT_NEAR(r->work_verts[1].x, 1.0f, 1e-6f);
    EXPECT_EQ(r->work_verts[1].z, 200.0f);
    draw_queue_viewport_map(&draw_queue, &cam);
    EXPECT_NEAR(r->work_verts[0].x, 0.0f, 1e-3f);
    EXPECT_NEAR(r->work_verts[0].y, 0.0f, 1e-3f);
    EXPECT_NEAR(r->work_verts[1].x, 639.0f, 1e-3f);
    EXPECT_NEAR(r->work_verts[1].y, 479.0f, 1e-3f);
    EXPECT_EQ(r->work_verts[2].x, 319.5f);
    EXPECT_EQ(r->work_verts[2].y, 239.5f);
    expect_at(culled->work_verts[0], 5, 5, 100);
}

// A camera looking down at 45 degrees turns positions but not the vertex normals: those stay in world
// orientation while the light's direction is turned into camera space. A white directional light shining
// straight down (towards +y) meets a world normal (0, 1, 0) at dp = n . cam_dir = 0.7071, so I = 90.51
// and each channel of base 0x8410 (128, 128, 128) gets 128 * 255 * 90.51 / 32768 = 90.16 -> 90.
TEST_F(DrawQueueTest, VertexNormalsKeepTheirWorldOrientationThroughTheViewTransform) {
    cam.pos = {0, 10, -10, 1};
    cam.target = {0, 0, 0, 1};
    camera_look_matrix(&cam, 0);
    // A triangle on the ground, wound to face up; one normal per vertex.
    const P3 corners[3] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
    const P3 normals[3] = {{0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    Vertex verts[3];
    for (int k = 0; k < 3; k++) {
        verts[k] = {corners[k].x,
                    corners[k].y,
                    corners[k].z,
                    1,
                    normals[k].x,
                    normals[k].y,
                    normals[k].z,
                    1,
                    0,
                    0,
                    0,
                    VTX_HAS_POSITION | VTX_HAS_NORMAL};
    }
    Poly poly = {};
    poly.state = POLY_LIVE;
    poly.attr = 0x1088;  // vertex lit
    poly.color = 0x8410;
    poly.verts = verts;
    for (int k = 0; k < 3; k++) poly.vert_index[k] = k;
    ASSERT_EQ(draw_queue_add_poly(&draw_queue, &poly), 1);
    QueuedTriangle* r = draw_queue.poly_ptrs[0];

    Light ls[LIGHT_SLOTS];
    lights_clear(ls, LIGHT_SLOTS);
    const Vec4 none = {0, 0, 0, 1}, down = {0, 1, 0, 1};
    light_set(ls, 0, LIGHT_ENABLED, LIGHT_KIND_DIRECTIONAL, 0, 0xFFFFFF00u, 0, &none, &down, 1, 0, 0, 0, 0, 1);
    rgb_to_pixel = pack_565;

    draw_queue_cull_back_faces(&draw_queue, &cam);
    ASSERT_EQ(r->state, POLY_LIVE);
    draw_queue_view_transform(&draw_queue, &cam);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(r->work_verts[k].nx, normals[k].x) << k;
        EXPECT_EQ(r->work_verts[k].ny, normals[k].y) << k;
        EXPECT_EQ(r->work_verts[k].nz, normals[k].z) << k;
    }
    // Positions do turn: (-1, 0, -1) lies at (p - pos) . (u, v, n) with v = (0, 1, 1) / sqrt 2, n = (0, -1, 1) /
    // sqrt 2.
    expect_at(r->work_verts[0], -1, -1.0f / std::sqrt(2.0f), 19.0f / std::sqrt(2.0f));
    draw_queue_clip_frustum(&draw_queue, &cam, 7);
    lights_to_view(ls, LIGHT_SLOTS, &cam.world_to_camera, XFORM_LOCAL_TO_XFORMED);
    draw_queue_shade(&draw_queue, &cam, ls, LIGHT_SLOTS);
    // The second normal, (0, 0, -1), meets the turned light at 0.7071 too; the third, across it, gets none.
    const uint32_t expected[3] = {pack_565(90, 90, 90), pack_565(90, 90, 90), 0};
    for (int k = 0; k < 3; k++) EXPECT_EQ(r->shaded_color[k], expected[k]) << k;
}

// A small deterministic generator for the scene below.
struct Lcg {
    uint32_t state;
    float next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    }
};

DrawQueue staged;

void clone_into(const DrawQueue& from, DrawQueue* to) {
    to->num_polys = from.num_polys;
    for (int i = 0; i < from.num_polys; i++) {
        to->polys[i] = from.polys[i];
        to->poly_ptrs[i] = &to->polys[i];
    }
}

// A link as a record number, in whichever of the two queues it points (the clone keeps the original's links).
int index_of(const QueuedTriangle* r) {
    if (r == nullptr) return -1;
    const bool in_staged = r >= staged.polys && r < staged.polys + DRAW_QUEUE_CAPACITY;
    return static_cast<int>(r - (in_staged ? staged.polys : draw_queue.polys));
}

void expect_same_vertex(const Vertex& a, const Vertex& b, int i) {
    const float fa[] = {a.x, a.y, a.z, a.w, a.nx, a.ny, a.nz, a.nw, a.u, a.v};
    const float fb[] = {b.x, b.y, b.z, b.w, b.nx, b.ny, b.nz, b.nw, b.u, b.v};
    // Bit for bit, NaN included.
    EXPECT_EQ(memcmp(fa, fb, sizeof fa), 0) << "record " << i;
    EXPECT_EQ(a.attr, b.attr) << "record " << i;
}

// The one-pass pipeline against the stages called one after another, on a scene of triangles all around
// and behind the eye: every kind of polygon, dead, outside and already lit records, near cuts that split
// and cuts whose second half no longer fits.
TEST_F(DrawQueueTest, RunStagesGivesWhatTheStagesGiveOneAfterAnother) {
    rgb_to_pixel = pack_565;
    cam.pos = {0, 50, -300, 1};
    cam.target = {0, 0, 0, 1};
    camera_look_matrix(&cam, 0);
    Light ls[LIGHT_SLOTS];
    lights_clear(ls, LIGHT_SLOTS);
    const Vec4 at = {100, 80, -50, 1}, dir = {-1, 1, -1, 1};
    const uint32_t kinds[] = {LIGHT_KIND_AMBIENT, LIGHT_KIND_DIRECTIONAL, LIGHT_KIND_POINT,   LIGHT_KIND_BEAM,
                              LIGHT_KIND_CONE,    LIGHT_KIND_POINT,       LIGHT_KIND_AMBIENT, 0,
                              LIGHT_KIND_POINT};
    for (int j = 0; j < 9; j++)
        light_set(ls, j, j == 5 ? LIGHT_DISABLED : LIGHT_ENABLED, kinds[j], 0x30405000, 0xC0A08000, 0, &at, &dir, 0.5f,
                  0.002f, 0.00001f, 0, 0, 2.5f);

    const uint32_t attrs[] = {0x1048, 0x1288, 0x1028, 0x1049, 0x1088, 0x1248, 0x10C8};
    const uint32_t states[] = {POLY_LIVE, POLY_LIVE, POLY_LIVE, POLY_LIVE | POLY_SHADED, 0, POLY_LIVE | POLY_OUTSIDE};
    for (int dead : {0, DRAW_QUEUE_CAPACITY - 2510}) {
        draw_queue_clear(&draw_queue);
        fill_with_dead_records(dead);
        Lcg rng = {static_cast<uint32_t>(dead) + 7};
        for (int i = 0; i < 3000; i++) {
            // Every fourth one close around the eye, where the near plane cuts.
            const bool close = i % 4 == 0;
            const float cx = close ? rng.next(-40, 40) : rng.next(-500, 500);
            const float cy = close ? rng.next(20, 80) : rng.next(-150, 250);
            const float cz = close ? rng.next(-320, -260) : rng.next(-420, 600);
            Vertex verts[3];
            TexCoord tcs[3];
            for (int k = 0; k < 3; k++) {
                verts[k] = {cx + rng.next(-80, 80),
                            cy + rng.next(-80, 80),
                            cz + rng.next(-80, 80),
                            1,
                            rng.next(-1, 1),
                            rng.next(-1, 1),
                            rng.next(-1, 1),
                            1,
                            0,
                            0,
                            0,
                            VTX_HAS_POSITION | VTX_HAS_NORMAL};
                tcs[k] = {rng.next(0, 255), rng.next(0, 255)};
            }
            Poly poly = {};
            poly.state = states[i % 6];
            poly.attr = attrs[i % 7];
            poly.color = 0x7f000000u | static_cast<uint32_t>(i * 2654435761u >> 16);
            poly.verts = verts;
            poly.tex_coords = tcs;
            poly.normal_length = rng.next(0, 20000);
            for (int k = 0; k < 3; k++) poly.vert_index[k] = poly.tex_index[k] = k;
            ASSERT_EQ(draw_queue_add_poly(&draw_queue, &poly), dead + i < DRAW_QUEUE_CAPACITY ? 1 : 0);
        }
        clone_into(draw_queue, &staged);

        draw_queue_cull_back_faces(&staged, &cam);
        draw_queue_view_transform(&staged, &cam);
        draw_queue_clip_frustum(&staged, &cam, CLIP_X | CLIP_Y | CLIP_Z);
        lights_to_view(ls, LIGHT_SLOTS, &cam.world_to_camera, XFORM_LOCAL_TO_XFORMED);
        draw_queue_shade(&staged, &cam, ls, LIGHT_SLOTS);
        draw_queue_project(&staged, &cam);
        draw_queue_viewport_map(&staged, &cam);
        draw_queue_run_stages(&draw_queue, &cam, CLIP_X | CLIP_Y | CLIP_Z, ls, LIGHT_SLOTS);

        ASSERT_EQ(draw_queue.num_polys, staged.num_polys);
        for (int i = dead; i < staged.num_polys; i++) {
            const QueuedTriangle& a = draw_queue.polys[i];
            const QueuedTriangle& b = staged.polys[i];
            ASSERT_EQ(draw_queue.poly_ptrs[i], &a);
            EXPECT_EQ(a.state, b.state) << "record " << i;
            EXPECT_EQ(a.attr, b.attr) << "record " << i;
            EXPECT_EQ(a.color, b.color) << "record " << i;
            for (int k = 0; k < 3; k++) EXPECT_EQ(a.shaded_color[k], b.shaded_color[k]) << "record " << i;
            EXPECT_EQ(a.texture, b.texture) << "record " << i;
            EXPECT_EQ(memcmp(&a.normal_length, &b.normal_length, sizeof(float)), 0) << "record " << i;
            for (int k = 0; k < 3; k++) {
                expect_same_vertex(a.work_verts[k], b.work_verts[k], i);
                expect_same_vertex(a.src_verts[k], b.src_verts[k], i);
            }
            EXPECT_EQ(index_of(a.prev), index_of(b.prev)) << "record " << i;
            EXPECT_EQ(index_of(a.next), index_of(b.next)) << "record " << i;
        }
        // The pass's list of what it left active: those records exactly, in queue order, copies included.
        int32_t listed = -1;
        const QueuedTriangle* const* active = draw_queue_active_records(&draw_queue, &listed);
        ASSERT_NE(active, nullptr);
        int32_t n = 0;
        for (int i = 0; i < staged.num_polys; i++) {
            const uint32_t s = staged.polys[i].state;
            if ((s & (POLY_LIVE | POLY_OUTSIDE | POLY_FACING_AWAY)) != POLY_LIVE) continue;
            ASSERT_LT(n, listed);
            ASSERT_EQ(active[n++], &draw_queue.polys[i]) << "record " << i;
        }
        EXPECT_EQ(n, listed);
        EXPECT_EQ(draw_queue_active_records(&staged, &listed), nullptr) << "made for another queue";
        // The scene does exercise the cut: copies were appended, and near the end of the queue some dropped.
        if (dead == 0) {
            EXPECT_GT(draw_queue.num_polys, 3100);
        } else {
            EXPECT_EQ(draw_queue.num_polys, DRAW_QUEUE_CAPACITY);
        }
    }
}

// The pass's list stands only while the queue is as the pass left it.
TEST_F(DrawQueueTest, ActiveRecordsAreForgottenWhenTheQueueChanges) {
    struct Case {
        const char* what;
        void (*change)(DrawQueue* q, const Camera* cam);
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](DrawQueue*, const Camera*) {}, true},
        {"clear", [](DrawQueue* q, const Camera*) { draw_queue_clear(q); }, false},
        {"insertion", [](DrawQueue* q, const Camera*) { draw_queue_add_copy(q, &q->polys[0]); }, false},
        {"cull", [](DrawQueue* q, const Camera* cam) { draw_queue_cull_back_faces(q, cam); }, false},
        {"clip", [](DrawQueue* q, const Camera* cam) { draw_queue_clip_frustum(q, cam, CLIP_X | CLIP_Y | CLIP_Z); },
         false},
    };
    for (const Case& c : cases) {
        draw_queue_clear(&draw_queue);
        // Unlit and double-sided: the pass leaves the live one active.
        add({-10, -10, 100}, {10, -10, 100}, {-10, 10, 100}, 0x1021);
        add({-10, -10, 100}, {10, -10, 100}, {-10, 10, 100}, 0x1021, 0);
        draw_queue_run_stages(&draw_queue, &cam, CLIP_X | CLIP_Y | CLIP_Z, nullptr, 0);
        c.change(&draw_queue, &cam);
        int32_t n = -1;
        const QueuedTriangle* const* active = draw_queue_active_records(&draw_queue, &n);
        if (c.kept) {
            ASSERT_NE(active, nullptr);
            ASSERT_EQ(n, 1);
            EXPECT_EQ(active[0], draw_queue.poly_ptrs[0]);
        } else {
            EXPECT_EQ(active, nullptr) << c.what;
        }
    }
}

// Two copies of one object of many polygons in every state, textured and not, with stale marks.
void build_mixed_object(Object3D* obj, uint32_t seed) {
    const int nv = 40, np = 300;
    ASSERT_EQ(object_alloc(obj, nv, np, 1, 0), 1);
    Lcg rng = {seed};
    for (int i = 0; i < nv; i++)
        obj->xform_verts[i] = {rng.next(-99, 99),
                               rng.next(-99, 99),
                               rng.next(-99, 99),
                               1,
                               rng.next(-1, 1),
                               rng.next(-1, 1),
                               rng.next(-1, 1),
                               1,
                               rng.next(0, 9),
                               rng.next(0, 9),
                               0,
                               VTX_HAS_POSITION};
    for (int k = 0; k < 3 * np; k++) obj->tex_coords[k] = {rng.next(0, 255), rng.next(0, 255)};
    for (int k = 0; k < np; k++) {
        Poly* p = &obj->polys[k];
        p->state = static_cast<uint32_t>(k * 7) % 16;
        p->attr = k % 3 ? 0x1048 : 0x1288;
        p->color = static_cast<uint32_t>(k) * 2654435761u;
        for (int j = 0; j < 3; j++) p->shaded_color[j] = static_cast<uint32_t>(k + j);
        p->texture = &staged;         // any address, the same in both copies
        p->verts = obj->local_verts;  // insertion reads the list it is given, not this
        p->tex_coords = obj->tex_coords;
        for (int j = 0; j < 3; j++) {
            p->vert_index[j] = static_cast<int32_t>(rng.next(0, nv - 1));
            p->tex_index[j] = 3 * k + j;
        }
        p->normal_length = rng.next(0, 500);
    }
}

// The one-pass clear and insertion against the two steps, for every object state and a queue that fills up
// part way through the object.
TEST_F(DrawQueueTest, ClearAndQueueIsClearFlagsThenAddObject) {
    Object3D a = {}, b = {};
    build_mixed_object(&a, 5);
    build_mixed_object(&b, 5);
    const uint32_t object_states[] = {0, OBJ_LIVE, OBJ_SHOWN, OBJ_LIVE | OBJ_SHOWN | OBJ_REJECTED,
                                      OBJ_LIVE | OBJ_SHOWN};
    for (int dead : {0, DRAW_QUEUE_CAPACITY - 70}) {
        for (uint32_t object_state : object_states) {
            // Stale marks from a last frame, left in both copies alike.
            for (int k = 0; k < a.num_polys; k++)
                a.polys[k].state = b.polys[k].state = static_cast<uint32_t>(k * 7) % 16;
            a.state = b.state = object_state;
            draw_queue_clear(&draw_queue);
            fill_with_dead_records(dead);
            clone_into(draw_queue, &staged);

            object_clear_flags(&a);
            const int expected = draw_queue_add_object(&staged, &a, 0);
            EXPECT_EQ(object_clear_and_queue(&b, &draw_queue), expected) << object_state;

            EXPECT_EQ(b.state, a.state);
            for (int k = 0; k < a.num_polys; k++) ASSERT_EQ(b.polys[k].state, a.polys[k].state) << k;
            ASSERT_EQ(draw_queue.num_polys, staged.num_polys) << object_state;
            for (int i = dead; i < staged.num_polys; i++) {
                const QueuedTriangle& x = draw_queue.polys[i];
                const QueuedTriangle& y = staged.polys[i];
                ASSERT_EQ(draw_queue.poly_ptrs[i], &x);
                // Every field before the links bit for bit, the reserved words included, but the source
                // copies, which the one pass leaves out.
                ASSERT_EQ(memcmp(&x, &y, offsetof(QueuedTriangle, src_verts)), 0) << "record " << i;
                ASSERT_EQ(memcmp(x.work_verts, y.work_verts, offsetof(QueuedTriangle, next) -
                                                                 offsetof(QueuedTriangle, work_verts)),
                          0)
                    << "record " << i;
                EXPECT_EQ(index_of(x.prev), index_of(y.prev)) << "record " << i;
                EXPECT_EQ(index_of(x.next), index_of(y.next)) << "record " << i;
            }
        }
        // The shown object queues its live polygons, all of them or as many as fit.
        EXPECT_EQ(draw_queue.num_polys, dead ? DRAW_QUEUE_CAPACITY : 150);
    }
    object_free(&a);
    object_free(&b);
}

}  // namespace
