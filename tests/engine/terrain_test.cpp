#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "host/host.h"
#include "platform/platform.h"

namespace {

class TerrainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_select_null();
        host_null_reset();
        rgb_to_pixel = pack_565;
        map.width = 2;
        map.height = 2;
        map.bpp = 8;
        map.pixels = heights;
        texture_header.width = 256;
        texture_header.height = 256;
        texture_header.bpp = 16;
    }
    void TearDown() override {
        if (terrain.texture) {
            host_free(terrain.texture->buffer);
            host_free(terrain.texture);
            host_free(checker_pixels);
            checker_pixels = nullptr;
        }
        object_free(&terrain);
    }

    int build(uint32_t attr, const char* texture_name = "", const char* map_name = "") {
        const Vec4 pos = {1, 2, 3, 0};
        return terrain_build_from_map(&terrain, &map, &texture_header, 100.0f, 200.0f, 1000.0f, map_name, texture_name,
                                      0x1234, &pos, attr);
    }

    const uint8_t heights[4] = {0, 255, 51, 102};
    BitmapRecord map = {};
    BitmapRecord texture_header = {};
    Object3D terrain = {};
};

TEST_F(TerrainTest, TwoByTwoMapGivesTwoUpwardTriangles) {
    ASSERT_EQ(build(0x88), 1);
    EXPECT_STREQ(terrain.name, "Terrain:");
    EXPECT_EQ(terrain.state, OBJ_LIVE | OBJ_SHOWN);
    EXPECT_EQ(terrain.attr, OBJ_FLAG_1);
    EXPECT_EQ(terrain.position.z, 3.0f);
    EXPECT_EQ(terrain.num_vertices, 4);
    EXPECT_EQ(terrain.num_polys, 2);
    EXPECT_EQ(terrain.columns, 2);
    EXPECT_EQ(terrain.rows, 2);
    EXPECT_EQ(terrain.col_vstep, 100.0f);
    EXPECT_EQ(terrain.row_vstep, 200.0f);

    struct Expected {
        float x, y, z;
    };
    const Expected corners[4] = {{-50, 0, -100}, {50, 1000, -100}, {-50, 200, 100}, {50, 400, 100}};
    for (int i = 0; i < 4; i++) {
        const Vertex& v = terrain.local_verts[i];
        EXPECT_FLOAT_EQ(v.x, corners[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, corners[i].y) << i;
        EXPECT_FLOAT_EQ(v.z, corners[i].z) << i;
        EXPECT_EQ(v.w, 1.0f);
        EXPECT_EQ(v.attr, VTX_HAS_POSITION | VTX_HAS_NORMAL) << i;
        EXPECT_GT(v.ny, 0.0f) << i;
    }

    const int32_t tris[2][3] = {{0, 2, 3}, {0, 3, 1}};
    for (int k = 0; k < 2; k++) {
        const Poly& p = terrain.polys[k];
        for (int j = 0; j < 3; j++) EXPECT_EQ(p.vert_index[j], tris[k][j]);
        EXPECT_EQ(p.state, POLY_LIVE);
        EXPECT_EQ(p.attr, 0x1088u);
        EXPECT_EQ(p.color, 0x1234u);
        EXPECT_EQ(p.texture, nullptr);
        EXPECT_EQ(p.verts, terrain.local_verts);
        // (B - A) x (C - A) points up, and its length is stored.
        Vec4 a = {terrain.local_verts[tris[k][0]].x, terrain.local_verts[tris[k][0]].y,
                  terrain.local_verts[tris[k][0]].z, 1};
        Vec4 b = {terrain.local_verts[tris[k][1]].x, terrain.local_verts[tris[k][1]].y,
                  terrain.local_verts[tris[k][1]].z, 1};
        Vec4 c = {terrain.local_verts[tris[k][2]].x, terrain.local_verts[tris[k][2]].y,
                  terrain.local_verts[tris[k][2]].z, 1};
        Vec4 ab, ac, n;
        vec4_from_to(&a, &b, &ab);
        vec4_from_to(&a, &c, &ac);
        vec4_cross(&ab, &ac, &n);
        EXPECT_GT(n.y, 0.0f);
        EXPECT_FLOAT_EQ(p.normal_length, vec3_length(&n));
    }
    for (int i = 0; i < 6; i++) EXPECT_EQ(terrain.tex_coords[i].u, 0.0f);
    EXPECT_EQ(terrain.texture, nullptr);
}

TEST_F(TerrainTest, TexturedTwoByTwoUsesPerVertexCoordinatesAndWhite) {
    ASSERT_EQ(build(0x288, "", "hm"), 1);
    EXPECT_STREQ(terrain.name, "Terrain:hm");
    EXPECT_EQ(terrain.attr, OBJ_FLAG_1 | OBJ_HAS_TEXTURE);
    ASSERT_NE(terrain.texture, nullptr);
    EXPECT_EQ(terrain.polys[1].texture, terrain.texture);
    EXPECT_EQ(terrain.polys[1].color, 0xffffu);
    EXPECT_EQ(terrain.polys[1].attr, 0x1288u);
    for (int j = 0; j < 3; j++) EXPECT_EQ(terrain.polys[1].tex_index[j], terrain.polys[1].vert_index[j]);
    EXPECT_EQ(terrain.tex_coords[3].u, 255.0f);
    EXPECT_EQ(terrain.tex_coords[3].v, 255.0f);
    EXPECT_EQ(terrain.tex_coords[1].u, 255.0f);
    EXPECT_EQ(terrain.tex_coords[1].v, 0.0f);
    EXPECT_EQ(terrain.local_verts[2].attr, VTX_HAS_POSITION | VTX_HAS_NORMAL | VTX_HAS_UV);
}

// Two columns by three rows, 10 units apart, heights in units (scale 255):
//   row 0:  0  0      vertices 0 (-5, 0, -10)  1 (5, 0, -10)
//   row 1:  0 10               2 (-5, 0, 0)    3 (5, 10, 0)
//   row 2: 30  0               4 (-5, 30, 10)  5 (5, 0, 10)
// The cells are (0, 2, 3), (0, 3, 1) and (2, 4, 5), (2, 5, 3), with the unnormalised face normals
// (-100, 100, 0), (0, 100, -100), (300, 100, -300) and (-100, 100, 100). Each vertex normal is the sum of
// those around it, so the steep third triangle weighs three times the others; normalising the face normals
// first, or walking the cells by rows instead of columns, turns every middle-row normal elsewhere.
TEST_F(TerrainTest, VertexNormalsOfANonSquareMapWeighTheFacesByTheirSize) {
    const uint8_t slope[6] = {0, 0, 0, 10, 30, 0};
    map.width = 2;
    map.height = 3;
    map.pixels = slope;
    const Vec4 pos = {0, 0, 0, 0};
    ASSERT_EQ(terrain_build_from_map(&terrain, &map, &texture_header, 10, 20, 255, "", nullptr, 0x1234, &pos, 0x88), 1);
    ASSERT_EQ(terrain.num_polys, 4);
    const int32_t tris[4][3] = {{0, 2, 3}, {0, 3, 1}, {2, 4, 5}, {2, 5, 3}};
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(terrain.polys[k].vert_index[j], tris[k][j]) << k;

    struct Expected {
        float x, y, z;  // the sum of the face normals, up to scale
    };
    const Expected sums[6] = {{-1, 2, -1}, {0, 1, -1}, {1, 3, -2}, {-2, 3, 0}, {3, 1, -3}, {1, 1, -1}};
    for (int i = 0; i < 6; i++) {
        const Expected& e = sums[i];
        const float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        const Vertex& v = terrain.local_verts[i];
        EXPECT_NEAR(v.nx, e.x / len, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(v.ny, e.y / len, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(v.nz, e.z / len, 1e-5f) << "vertex " << i;
        EXPECT_EQ(v.nw, 1.0f) << "vertex " << i;
    }
}

TEST_F(TerrainTest, IntroTerrainFromTheDataImage) {
    const Vec4 origin = {0, 0, 0, 0};
    ASSERT_EQ(
        terrain_build_from_heights(&terrain, 6000, 6000, 1000, "", "", pack_565(50, 100, 30), &origin, nullptr, 0x288),
        1);
    EXPECT_STREQ(terrain.name, "Terrain:");
    EXPECT_EQ(terrain.num_vertices, 400);
    EXPECT_EQ(terrain.num_polys, 722);
    EXPECT_NEAR(terrain.col_vstep, 315.79f, 0.01f);
    EXPECT_EQ(terrain.attr & OBJ_HAS_TEXTURE, OBJ_HAS_TEXTURE);
    ASSERT_NE(terrain.texture, nullptr);
    EXPECT_EQ(terrain.texture->width, 256);
    EXPECT_EQ(terrain.texture->height, 256);
    EXPECT_EQ(terrain.texture->bpp, 16);
    const uint16_t* texels = reinterpret_cast<const uint16_t*>(terrain.texture->buffer);
    EXPECT_EQ(texels[0], 0x0000);
    EXPECT_EQ(texels[8], 0xFFFF);
    EXPECT_EQ(texels[8 * 256], 0xFFFF);
    EXPECT_EQ(texels[8 * 256 + 8], 0x0000);

    float min_u = 1e9f, max_u = -1e9f, min_v = 1e9f, max_v = -1e9f;
    for (int i = 0; i < 400; i++) {
        min_u = std::min(min_u, terrain.tex_coords[i].u);
        max_u = std::max(max_u, terrain.tex_coords[i].u);
        min_v = std::min(min_v, terrain.tex_coords[i].v);
        max_v = std::max(max_v, terrain.tex_coords[i].v);
        const Vertex& v = terrain.local_verts[i];
        EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f) << i;
        EXPECT_GT(v.ny, 0.0f) << i;
        EXPECT_EQ(v.nw, 1.0f);
    }
    EXPECT_EQ(min_u, 0.0f);
    EXPECT_EQ(min_v, 0.0f);
    EXPECT_FLOAT_EQ(max_u, 255.0f);
    EXPECT_FLOAT_EQ(max_v, 255.0f);
    for (int k = 0; k < 722; k++) {
        EXPECT_EQ(terrain.polys[k].attr, 0x1288u);
        EXPECT_EQ(terrain.polys[k].color, 0xffffu);
        EXPECT_EQ(terrain.polys[k].state, POLY_LIVE);
    }
    // Vertex heights follow the map: byte h sits at h x 1000 / 255.
    BitmapRecord hm;
    bitmap_record_load(&hm, height_map);
    EXPECT_FLOAT_EQ(terrain.local_verts[21].y, hm.pixels[21] * 1000.0f / 255.0f);
}

TEST_F(TerrainTest, UntexturedBuilds) {
    struct Case {
        const char* name;
        uint32_t attr;
        const char* texture_name;
        int fail_nth;  // allocation that fails; 0 for none
    };
    // object_alloc takes six blocks; then the checkerboard, the image
    // record and the image's pixels.
    const Case cases[] = {
        {"no texture bit", 0x88, "", 0}, {"no texture name", 0x288, nullptr, 0}, {"checkerboard", 0x288, "", 7},
        {"image record", 0x288, "", 8},  {"image pixels", 0x288, "", 9},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        if (c.fail_nth) host_null_fail(HOST_OP_ALLOC, c.fail_nth, 1);
        ASSERT_EQ(build(c.attr, c.texture_name), 1) << c.name;
        EXPECT_EQ(terrain.texture, nullptr) << c.name;
        EXPECT_EQ(terrain.attr, OBJ_FLAG_1) << c.name;
        EXPECT_EQ(checker_pixels, nullptr) << c.name;
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(terrain.polys[k].attr & POLY_HAS_TEXTURE, 0u) << c.name;
            EXPECT_EQ(terrain.polys[k].color, 0x1234u) << c.name;
            EXPECT_EQ(terrain.polys[k].texture, nullptr) << c.name;
        }
        EXPECT_EQ(terrain.tex_coords[3].u, 0.0f) << c.name;
        EXPECT_EQ(terrain.local_verts[3].attr & VTX_HAS_UV, 0u) << c.name;
    }
}

TEST_F(TerrainTest, FailedObjectAllocationBuildsNothing) {
    for (int nth = 1; nth <= 6; nth++) {
        host_null_reset();
        host_null_fail(HOST_OP_ALLOC, nth, 1);
        EXPECT_EQ(build(0x288), 0) << nth;
        EXPECT_EQ(terrain.local_verts, nullptr) << nth;
        EXPECT_EQ(terrain.polys, nullptr) << nth;
        EXPECT_EQ(terrain.num_polys, 0) << nth;
        EXPECT_EQ(terrain.state, 0u) << nth;  // never drawn
    }
    // A map smaller than 2 x 2 has no cells.
    host_null_reset();
    map.width = 1;
    EXPECT_EQ(build(0x288), 0);
    EXPECT_EQ(terrain.num_vertices, 0);
}

TEST_F(TerrainTest, NamesAreCutToTheField) {
    const std::string a(60, 'a'), b(60, 'b');
    ASSERT_EQ(build(0x88, b.c_str(), a.c_str()), 1);
    EXPECT_EQ(strlen(terrain.name), (size_t)OBJECT_NAME_SIZE - 1);
    EXPECT_EQ(std::string(terrain.name), "Terrain:" + std::string(55, 'a'));
}

TEST_F(TerrainTest, IndexedColourGoesThroughTheTable) {
    ASSERT_EQ(build(0x8c), 1);
    EXPECT_EQ(terrain.polys[0].color, (uint32_t)color_index_table[0x1234]);
}

// Runs `build` with the log stream open and returns what it wrote.
template <typename Build>
std::string logged(Build build) {
    log_file = tmpfile();
    build();
    std::string text(4096, '\0');
    rewind(log_file);
    text.resize(fread(text.data(), 1, text.size(), log_file));
    fclose(log_file);
    log_file = nullptr;
    return text;
}

TEST_F(TerrainTest, LogsItsFiguresAndItsFailure) {
    const std::string built = logged([&] { build(0x288); });
    const char* lines[] = {
        "\ncolumns = 2, rows = 2",
        "\ncol_vstep = 100.000000, row_vstep = 200.000000",
        "\ncol_tstep=255.000000, row_tstep=255.000000",
        "\nnum_vertices = 4, num_polys = 2",
        "\nVertex 3: V[50.000000, 400.000000, 100.000000], T[255.000000, 255.000000]",
        "\nprocessing poly 1",
        "\nTouches vertices: 0, 3, 1",
        "\nPoly touch array v[0] = 2,  v[3] = 2,  v[1] = 1",
        "\nProcessing vertex: 3, attr: 7, contributors: 2",
    };
    for (const char* line : lines) EXPECT_NE(built.find(line), std::string::npos) << line;
    EXPECT_EQ(built.find("error"), std::string::npos);
    TearDown();
    SetUp();

    host_null_fail(HOST_OP_ALLOC, 1, 1);
    EXPECT_EQ(logged([&] { build(0x288); }), "\nTerrain generator error (can't allocate memory).");
}

TEST(CheckerTexture, SquaresAndEdges) {
    std::vector<uint16_t> big(256 * 256, 0x5555);
    EXPECT_EQ(make_checker_texture16(big.data(), 256, 256, 4), 1);
    struct Case {
        int x, y;
        uint16_t color;
    };
    const Case cases[] = {{0, 0, 0x0000}, {7, 7, 0x0000},   {8, 0, 0xFFFF},    {0, 8, 0xFFFF},
                          {8, 8, 0x0000}, {255, 0, 0xFFFF}, {255, 255, 0x0000}};
    for (const Case& c : cases) EXPECT_EQ(big[c.y * 256 + c.x], c.color) << c.x << "," << c.y;

    // Sizes that are no multiple of the squares stay inside the buffer; the
    // guard words behind it keep their value.
    const int sizes[][3] = {{10, 7, 4}, {1, 1, 4}, {5, 9, 1}, {17, 3, 2}};
    for (const auto& s : sizes) {
        std::vector<uint16_t> buf(s[0] * s[1] + 4, 0x5555);
        make_checker_texture16(buf.data(), s[0], s[1], s[2]);
        for (int i = 0; i < 4; i++) EXPECT_EQ(buf[s[0] * s[1] + i], 0x5555);
        EXPECT_EQ(buf[0], 0x0000);
        EXPECT_EQ(buf[s[0] * s[1] - 1], (((s[0] - 1) / (2 * s[2]) + (s[1] - 1) / (2 * s[2])) % 2) ? 0xFFFF : 0x0000);
    }
    uint16_t untouched = 0x5555;
    EXPECT_EQ(make_checker_texture16(&untouched, 1, 1, 0), 1);
    EXPECT_EQ(make_checker_texture16(&untouched, 1, 0, 4), 1);
    EXPECT_EQ(untouched, 0x5555);
}

}  // namespace
