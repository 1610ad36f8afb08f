#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "host/host.h"
#include "platform/platform.h"

namespace {

// Three vertices and one polygon slot; only vertex 0 carries a normal.
class ObjectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(object_alloc(&obj, 3, 1, 1, 0), 1);
        Vertex* l = obj.local_verts;
        l[0] = {1, 2, 3, 1, 0, 0, 1, 0, 0, 0, 0, VTX_HAS_POSITION | VTX_HAS_NORMAL};
        l[1] = {4, 5, 6, 1, 0, 0, 0, 0, 0, 0, 0, VTX_HAS_POSITION};
        l[2] = {7, 8, 9, 1, 0, 0, 0, 0, 0, 0, 0, VTX_HAS_POSITION};
        Vertex* x = obj.xform_verts;
        for (int i = 0; i < 3; i++) x[i] = {-1, -1, -1, -1, 50, 60, 70, 80, 11.0f + i, 22.0f + i, 0, 0x40u + i};
        // Rotation of 90 degrees about z: (x, y) -> (-y, x).
        mat4_set(&rot, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    }
    void TearDown() override { object_free(&obj); }

    Object3D obj = {};
    Mat4 rot;
};

TEST_F(ObjectTest, AllocOneFrameSharesTheBaseLists) {
    EXPECT_EQ(obj.local_verts_base, obj.local_verts);
    EXPECT_EQ(obj.xform_verts_base, obj.xform_verts);
    EXPECT_EQ(obj.vertex_total, 3);
    EXPECT_EQ(obj.num_vertices, 3);
    EXPECT_EQ(obj.num_polys, 1);
    EXPECT_EQ(obj.num_frames, 1);
    EXPECT_EQ(obj.polys[0].state, 0u);
    EXPECT_EQ(obj.tex_coords[2].u, 0.0f);

    Object3D many = {};
    ASSERT_EQ(object_alloc(&many, 5, 2, 4, 0), 1);
    EXPECT_EQ(many.vertex_total, 20);
    many.xform_verts[19].x = 1.0f;  // the whole array of frames is there
    EXPECT_EQ(object_free(&many), 1);
    EXPECT_EQ(many.local_verts_base, nullptr);
    EXPECT_EQ(many.num_vertices, 0);
}

TEST_F(ObjectTest, ApplyLocalToTransformedWritesOnlyPositionAndNormal) {
    object_apply_matrix(&obj, &rot, XFORM_LOCAL_TO_XFORMED, 0, 0);
    const Vertex* x = obj.xform_verts;
    EXPECT_EQ(x[0].x, -2.0f);
    EXPECT_EQ(x[0].y, 1.0f);
    EXPECT_EQ(x[0].z, 3.0f);
    EXPECT_EQ(x[0].w, 1.0f);
    EXPECT_EQ(x[0].nz, 1.0f);  // the normal went through the matrix
    EXPECT_EQ(x[0].nx, 0.0f);
    EXPECT_EQ(x[0].nw, 0.0f);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(x[i].u, 11.0f + i);
        EXPECT_EQ(x[i].v, 22.0f + i);
        EXPECT_EQ(x[i].attr, 0x40u + i);
    }
    // Without a normal the transformed normal keeps its value.
    EXPECT_EQ(x[1].nx, 50.0f);
    EXPECT_EQ(x[1].nw, 80.0f);
    EXPECT_EQ(x[2].x, -8.0f);
    EXPECT_EQ(obj.local_verts[0].x, 1.0f);
}

TEST_F(ObjectTest, ApplyInPlaceAndOtherSelections) {
    struct Case {
        int select;
        float local_x0, xform_x0;
    };
    const Case cases[] = {
        {XFORM_LOCAL_IN_PLACE, -2.0f, -1.0f},
        {XFORM_XFORMED_IN_PLACE, 1.0f, 1.0f},  // (-1, -1) turns to (1, -1)
        {3, 1.0f, -1.0f},
        {-1, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        obj.axis_x = {1, 0, 0, 0};
        object_apply_matrix(&obj, &rot, c.select, 1, 0);
        EXPECT_EQ(obj.local_verts[0].x, c.local_x0) << c.select;
        EXPECT_EQ(obj.xform_verts[0].x, c.xform_x0) << c.select;
        // The basis follows the matrix whatever the selection.
        EXPECT_EQ(obj.axis_x.x, 0.0f) << c.select;
        EXPECT_EQ(obj.axis_x.y, 1.0f) << c.select;
    }
    // In place the normal turns too, but only where the vertex has one.
    TearDown();
    SetUp();
    obj.local_verts[1].nx = 1.0f;
    object_apply_matrix(&obj, &rot, XFORM_LOCAL_IN_PLACE, 0, 0);
    EXPECT_EQ(obj.local_verts[1].nx, 1.0f);
    EXPECT_EQ(obj.local_verts[0].nz, 1.0f);
}

TEST_F(ObjectTest, AllFramesFlagCoversEveryFrame) {
    Object3D two = {};
    ASSERT_EQ(object_alloc(&two, 1, 0, 2, 0), 1);
    two.local_verts_base[0] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    two.local_verts_base[1] = {2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    object_apply_matrix(&two, &rot, XFORM_LOCAL_TO_XFORMED, 0, 0);
    EXPECT_EQ(two.xform_verts_base[1].y, 0.0f);  // current frame only
    object_apply_matrix(&two, &rot, XFORM_LOCAL_TO_XFORMED, 0, 1);
    EXPECT_EQ(two.xform_verts_base[1].y, 2.0f);
    object_free(&two);
}

TEST_F(ObjectTest, MoveToWorld) {
    obj.position = {100, 200, 300, 0};
    object_move_to_world(&obj, XFORM_LOCAL_TO_XFORMED, 0);
    const Vertex* x = obj.xform_verts;
    EXPECT_EQ(x[1].x, 104.0f);
    EXPECT_EQ(x[1].y, 205.0f);
    EXPECT_EQ(x[1].z, 306.0f);
    EXPECT_EQ(x[1].w, 1.0f);
    EXPECT_EQ(x[0].nz, 1.0f);  // normals copied, all four components
    EXPECT_EQ(x[1].nx, 0.0f);
    EXPECT_EQ(x[1].nw, 0.0f);
    EXPECT_EQ(x[1].u, 12.0f);

    // Selects 0 and 1 both add the position to the transformed list in place.
    for (int select : {XFORM_LOCAL_IN_PLACE, XFORM_XFORMED_IN_PLACE}) {
        obj.xform_verts[2] = {1, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0};
        object_move_to_world(&obj, select, 0);
        EXPECT_EQ(obj.xform_verts[2].x, 101.0f) << select;
        EXPECT_EQ(obj.xform_verts[2].z, 301.0f) << select;
        EXPECT_EQ(obj.xform_verts[2].w, 1.0f) << select;
        EXPECT_EQ(obj.local_verts[2].x, 7.0f) << select;
    }
}

// The one-pass placement gives bit for bit what the two steps give, on a turn that rounds: positions, the
// normals of the vertices that have one, the untouched fields of those that do not, signed zeros and the
// basis. Vertex 0 is the fixture's, with the normal bit.
TEST_F(ObjectTest, TransformToWorldIsApplyThenMove) {
    constexpr int N = 61;
    Object3D one = {};
    ASSERT_EQ(object_alloc(&one, N, 1, 1, 0), 1);
    uint32_t seed = 3;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < N; i++) {
        Vertex* l = &one.local_verts[i];
        *l = {next(-900, 900),
              next(-900, 900),
              next(-900, 900),
              next(-2, 2),
              next(-1, 1),
              next(-1, 1),
              next(-1, 1),
              next(-1, 1),
              next(0, 64),
              next(0, 64),
              0,
              i % 3 ? VTX_HAS_POSITION | VTX_HAS_NORMAL : VTX_HAS_POSITION};
        if (i % 5 == 1) l->nx = l->ny = l->nz = l->nw = -0.0f;
        if (i % 7 == 2) l->x = l->y = l->z = -0.0f;
        one.xform_verts[i] = {-1, -1, -1, -1, 50, 60, 70, 80, 11.0f + i, 22.0f + i, 0, 0x40u + i};
    }
    one.local_verts[0] = obj.local_verts[0];
    Mat4 turn;
    euler_rotation_matrix(12.5f, 33.3f, -71.1f, &turn);
    turn.m[12] = 0.25f, turn.m[13] = -0.0f, turn.m[14] = 3.5f;  // a normal takes the last row times its w
    one.position = {100.25f, -200.5f, 300.125f, 0};
    one.axis_x = {1, 0, 0, 0};
    one.axis_y = {0.3f, 0.7f, 0.1f, 1};
    Object3D two_steps = one;
    Vertex local[N], xform[N];
    memcpy(local, one.local_verts, sizeof local);
    memcpy(xform, one.xform_verts, sizeof xform);
    two_steps.local_verts = two_steps.local_verts_base = local;
    two_steps.xform_verts = two_steps.xform_verts_base = xform;
    object_apply_matrix(&two_steps, &turn, XFORM_LOCAL_TO_XFORMED, 1, 0);
    object_move_to_world(&two_steps, XFORM_XFORMED_IN_PLACE, 0);
    object_transform_to_world(&one, &turn);
    for (int i = 0; i < N; i++) EXPECT_EQ(memcmp(&one.xform_verts[i], &xform[i], sizeof(Vertex)), 0) << i;
    EXPECT_EQ(memcmp(&one.axis_x, &two_steps.axis_x, 3 * sizeof(Vec4)), 0);
    EXPECT_NE(one.xform_verts[0].x, 1.0f + 100.25f);
    EXPECT_EQ(one.xform_verts[3].nx, 50.0f);  // no normal: left as it was
    object_free(&one);
}

TEST_F(ObjectTest, ClearFlagsAndPaint) {
    obj.state = OBJ_LIVE | OBJ_SHOWN | OBJ_REJECTED;
    Object3D painted = {};
    ASSERT_EQ(object_alloc(&painted, 3, 4, 1, 0), 1);
    const uint32_t states[4] = {POLY_LIVE | POLY_OUTSIDE, POLY_LIVE | POLY_FACING_AWAY | POLY_SHADED, POLY_LIVE,
                                POLY_OUTSIDE | POLY_SHADED};
    for (int i = 0; i < 4; i++) {
        painted.polys[i].state = states[i];
        painted.polys[i].color = 0xff001234u;
    }
    object_paint(&painted, 0xabcd);
    EXPECT_EQ(painted.polys[0].color, 0xff001234u);  // still outside
    EXPECT_EQ(painted.polys[1].color, 0xff001234u);  // still facing away
    EXPECT_EQ(painted.polys[2].color, 0x0000abcdu);  // alpha cleared too
    EXPECT_EQ(painted.polys[3].color, 0xff001234u);  // not live

    painted.state = OBJ_LIVE | OBJ_SHOWN | OBJ_REJECTED;
    object_clear_flags(&painted);
    EXPECT_EQ(painted.state, OBJ_LIVE | OBJ_SHOWN);
    EXPECT_EQ(painted.polys[0].state, POLY_LIVE);
    EXPECT_EQ(painted.polys[1].state, POLY_LIVE);
    EXPECT_EQ(painted.polys[3].state, POLY_OUTSIDE | POLY_SHADED);  // not live: kept

    object_paint(&painted, 0x0f0f);
    for (int i = 0; i < 3; i++) EXPECT_EQ(painted.polys[i].color, 0x0f0fu);
    object_free(&painted);
}

TEST_F(ObjectTest, MeasureRadius) {
    Object3D box = {};
    ASSERT_EQ(object_alloc(&box, 2, 0, 1, 0), 1);
    box.local_verts[0] = {3, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    box.local_verts[1] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(object_measure_radius(&box), 5.0f);
    EXPECT_EQ(box.max_radius[0], 5.0f);
    EXPECT_EQ(box.average_radius[0], 3.0f);
    object_free(&box);

    Object3D empty = {};
    ASSERT_EQ(object_alloc(&empty, 0, 0, 1, 0), 1);
    empty.average_radius[0] = 7.0f;
    EXPECT_EQ(object_measure_radius(&empty), 0.0f);
    EXPECT_EQ(empty.average_radius[0], 0.0f);
    object_free(&empty);
}

// The terrain's 2 x 2 layout: vertices 0 1 along x, 2 3 one row further in z.
void flat_square(Object3D* sq, uint32_t attr0, uint32_t attr1) {
    ASSERT_EQ(object_alloc(sq, 4, 2, 1, 0), 1);
    const float xs[4] = {0, 10, 0, 10}, zs[4] = {0, 0, 10, 10};
    for (int i = 0; i < 4; i++) sq->local_verts[i] = {xs[i], 0, zs[i], 1, 0, 0, 0, 0, 0, 0, 0, 3};
    const int32_t tris[2][3] = {{0, 2, 3}, {0, 3, 1}};
    const uint32_t attrs[2] = {attr0, attr1};
    for (int k = 0; k < 2; k++) {
        sq->polys[k].state = POLY_LIVE;
        sq->polys[k].attr = attrs[k];
        for (int j = 0; j < 3; j++) sq->polys[k].vert_index[j] = tris[k][j];
    }
}

TEST(ObjectNormals, FlatGridGivesUpwardUnitNormals) {
    Object3D sq = {};
    flat_square(&sq, 0x1288, 0x1288);
    EXPECT_EQ(object_face_normal_lengths(&sq), 1);
    EXPECT_EQ(sq.polys[0].normal_length, 100.0f);
    EXPECT_EQ(object_average_vertex_normals(&sq), 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(sq.local_verts[i].nx, 0.0f) << i;
        EXPECT_FLOAT_EQ(sq.local_verts[i].ny, 1.0f) << i;
        EXPECT_FLOAT_EQ(sq.local_verts[i].nz, 0.0f) << i;
        EXPECT_EQ(sq.local_verts[i].nw, 1.0f) << i;
    }
    object_free(&sq);
}

TEST(ObjectNormals, OnlyVertexLitPolygonsContribute) {
    Object3D sq = {};
    flat_square(&sq, 0x1288, 0x1048);  // the second triangle is face-lit
    sq.local_verts[1].nx = 0.25f;      // vertex 1 is used only by the face-lit one
    sq.local_verts[1].nw = 9.0f;
    EXPECT_EQ(object_average_vertex_normals(&sq), 1);
    EXPECT_FLOAT_EQ(sq.local_verts[2].ny, 1.0f);
    EXPECT_EQ(sq.local_verts[1].nx, 0.25f);
    EXPECT_EQ(sq.local_verts[1].ny, 0.0f);
    EXPECT_EQ(sq.local_verts[1].nw, 9.0f);
    object_free(&sq);
}

TEST(ObjectNormals, NullAndOversizedObjectsAreRefused) {
    EXPECT_EQ(object_face_normal_lengths(nullptr), 0);
    EXPECT_EQ(object_average_vertex_normals(nullptr), 0);

    Object3D big = {};
    ASSERT_EQ(object_alloc(&big, MAX_NORMAL_VERTICES + 1, 1, 1, 0), 1);
    big.polys[0].attr = POLY_VERTEX_LIT;
    big.polys[0].vert_index[1] = 1;
    big.polys[0].vert_index[2] = MAX_NORMAL_VERTICES;
    big.local_verts[1] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    big.local_verts[MAX_NORMAL_VERTICES] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(object_average_vertex_normals(&big), 0);
    EXPECT_EQ(big.local_verts[0].ny, 0.0f);
    EXPECT_EQ(big.local_verts[0].nw, 0.0f);
    object_free(&big);
}

TEST(ObjectAlloc, FailureKeepsEarlierBlocksForFree) {
    host_select_null();
    for (int nth = 1; nth <= 6; nth++) {
        host_null_reset();
        host_null_fail(HOST_OP_ALLOC, nth, 1);
        Object3D obj = {};
        EXPECT_EQ(object_alloc(&obj, 8, 4, 1, 0), 0) << nth;
        EXPECT_EQ(obj.num_vertices, 0) << nth;  // counts not stored
        EXPECT_EQ(obj.num_polys, 0) << nth;
        EXPECT_EQ(obj.local_verts != nullptr, nth > 1) << nth;
        EXPECT_EQ(obj.polys, nullptr) << nth;
        object_free(&obj);  // the sanitizer build sees a leak if a block is lost
    }
    host_null_reset();
    // Destroy-first releases the old arrays before taking new ones.
    Object3D obj = {};
    ASSERT_EQ(object_alloc(&obj, 2, 1, 1, 0), 1);
    ASSERT_EQ(object_alloc(&obj, 6, 2, 1, 1), 1);
    EXPECT_EQ(obj.num_vertices, 6);
    object_free(&obj);
}

}  // namespace
