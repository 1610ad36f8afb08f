#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

class TableTrig : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { trig_tables_fill(); }
};

TEST_F(TableTrig, ReducesAndInterpolates) {
    struct Case {
        float angle;
        float expected;
    };
    const Case sines[] = {
        {0.0f, sin_table[0]},
        {360.0f, sin_table[0]},
        {720.0f, sin_table[0]},
        {-90.0f, sin_table[270]},
        {-360.0f, sin_table[0]},
        {12.5f, sin_table[12] + 0.5f * (sin_table[13] - sin_table[12])},
        {372.5f, sin_table[12] + 0.5f * (sin_table[13] - sin_table[12])},
        {90.0f, 1.0f},
        {359.75f, sin_table[359] + 0.75f * (sin_table[360] - sin_table[359])},
    };
    for (const Case& c : sines) EXPECT_FLOAT_EQ(table_sin_deg(c.angle), c.expected) << c.angle;
    EXPECT_FLOAT_EQ(table_cos_deg(-90.0f), cos_table[270]);
    EXPECT_FLOAT_EQ(table_cos_deg(12.5f), cos_table[12] + 0.5f * (cos_table[13] - cos_table[12]));
}

TEST_F(TableTrig, TinyNegativeAngleReadsTheLastEntry) {
    // The remainder plus 360 rounds to exactly 360: read entry 360, not 361.
    EXPECT_EQ(table_sin_deg(-1e-20f), sin_table[360]);
    EXPECT_EQ(table_cos_deg(-1e-20f), cos_table[360]);
}

TEST(Vectors, NormalizeThresholds) {
    struct Case {
        Vec3 in;
        Vec3 out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{5e-6f, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, 0, 1e-5f}, {0, 0, 1}},  // the threshold itself is long enough
    };
    for (const Case& c : cases) {
        Vec3 out = {9, 9, 9};
        vec3_normalize(&c.in, &out);
        EXPECT_FLOAT_EQ(out.x, c.out.x);
        EXPECT_FLOAT_EQ(out.y, c.out.y);
        EXPECT_FLOAT_EQ(out.z, c.out.z);
    }

    Vec4 short_one = {0, 0, 0, 7};
    vec4_normalize(&short_one);
    EXPECT_EQ(short_one.x, 0.0f);
    EXPECT_EQ(short_one.w, 7.0f);
    Vec4 tiny = {5e-6f, 0, 0, 7};
    vec4_normalize(&tiny);
    EXPECT_EQ(tiny.x, 5e-6f);
    EXPECT_EQ(tiny.w, 7.0f);
    Vec4 v = {0, 2, 0, 7};
    vec4_normalize(&v);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 1.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(v.w, 1.0f);
}

TEST(Vectors, ProductsAndDifferences) {
    Vec4 x = {1, 0, 0, 1}, y = {0, 1, 0, 1}, out;
    vec4_cross(&x, &y, &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);
    EXPECT_EQ(out.w, 1.0f);

    Vec4 a = {1, 2, 3, 5}, b = {4, 6, 8, 9};
    vec4_from_to(&a, &b, &out);
    EXPECT_EQ(out.x, 3.0f);
    EXPECT_EQ(out.y, 4.0f);
    EXPECT_EQ(out.z, 5.0f);
    EXPECT_EQ(out.w, 1.0f);
    vec4_add(&a, &b, &a);  // output may alias an input
    EXPECT_EQ(a.x, 5.0f);
    EXPECT_EQ(a.z, 11.0f);
    EXPECT_EQ(a.w, 1.0f);

    Vec4 p = {3, 4, 0, 1};
    EXPECT_EQ(vec3_dot(&p, &p), 25.0f);
    EXPECT_EQ(vec3_length(&p), 5.0f);
    EXPECT_EQ(vec3_approx_length(&p), 5.0f);
    Vec4 q = {100, 100, 100, 1};
    EXPECT_EQ(vec3_approx_length(&q), 159.0f);
}

TEST(Matrices, RowVectorsPickUpTheTranslationRow) {
    Mat4 m;
    mat4_set(&m, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
    EXPECT_EQ(m.m[12], 10.0f);
    EXPECT_EQ(m.m[14], 30.0f);

    Vec4 point = {1, 2, 3, 1}, direction = {1, 2, 3, 0}, out;
    vec4_mul_mat4(&point, &m, &out);
    EXPECT_EQ(out.x, 11.0f);
    EXPECT_EQ(out.y, 22.0f);
    EXPECT_EQ(out.z, 33.0f);
    EXPECT_EQ(out.w, 1.0f);
    vec4_mul_mat4(&direction, &m, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, 0.0f);
}

TEST(Matrices, ProductAppliesTheLeftMatrixFirst) {
    // A scales x by 2, B translates by (5, 0, 0): p x (A x B) = (p x A) x B.
    Mat4 a, b, ab, ba;
    mat4_set(&a, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    mat4_set(&b, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1);
    mat4_mul(&a, &b, &ab);
    mat4_mul(&b, &a, &ba);
    Vec4 p = {1, 0, 0, 1}, out;
    vec4_mul_mat4(&p, &ab, &out);
    EXPECT_EQ(out.x, 7.0f);
    vec4_mul_mat4(&p, &ba, &out);
    EXPECT_EQ(out.x, 12.0f);

    Mat4 id;
    mat4_mul(&MAT4_IDENTITY, &MAT4_IDENTITY, &id);
    for (int i = 0; i < 16; i++) EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST(Planes, NormalisesOnRequest) {
    Plane plane;
    Vec3 point = {1, 2, 3}, normal = {0, 0, -2};
    plane_set(&plane, &point, &normal, 1);
    EXPECT_EQ(plane.point.y, 2.0f);
    EXPECT_EQ(plane.normal.x, 0.0f);
    EXPECT_EQ(plane.normal.z, -1.0f);
    plane_set(&plane, &point, &normal, 0);
    EXPECT_EQ(plane.normal.z, -2.0f);
}

}  // namespace
