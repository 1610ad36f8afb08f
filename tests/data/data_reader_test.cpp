#include <gtest/gtest.h>

#include <cstring>

#include "data/data.h"

namespace {

void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_f32(unsigned char* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_u32(p, bits);
}

// A one-triangle mesh laid out by hand, every field distinct, so that a field read at the wrong offset
// or in the wrong byte order shows.
struct Fixture {
    alignas(32) unsigned char header[240] = {};
    alignas(32) unsigned char polys[68] = {};
    alignas(32) unsigned char tex[24] = {};
    alignas(32) unsigned char verts[3 * 48] = {};
    MeshAsset mesh;

    Fixture() {
        put_u32(header + 0, 7);
        std::memcpy(header + 4, "name", 4);
        put_u32(header + 68, 3);
        put_u32(header + 72, 1);
        put_u32(header + 80, 0xDEADBEEF);  // pointer slots: never read
        for (int i = 0; i < 4; ++i) {
            put_f32(header + 96 + 4 * i, 10.0f + i);
            put_f32(header + 112 + 4 * i, 20.0f + i);
            put_f32(header + 128 + 4 * i, 30.0f + i);
            put_f32(header + 144 + 4 * i, 40.0f + i);
            put_f32(header + 160 + 4 * i, 50.0f + i);
        }
        put_u32(header + 176, 3);
        put_u32(header + 180, 1);
        put_u32(header + 184, 3);
        put_u32(header + 188, 0);
        put_u32(header + 216, 1);
        put_u32(header + 224, 0xFFFFFFFE);  // columns -2
        put_u32(header + 228, 5);
        put_f32(header + 232, 1.5f);
        put_f32(header + 236, -2.5f);

        put_u32(polys + 0, 1);
        put_u32(polys + 4, 0x1048);
        put_u32(polys + 8, 0x0100F8C3);
        for (int i = 0; i < 3; ++i) {
            put_u32(polys + 12 + 4 * i, 0x100 + i);
            put_u32(polys + 40 + 4 * i, 2 - i);
            put_u32(polys + 52 + 4 * i, 9 + i);
        }
        put_f32(polys + 64, 0.75f);
        for (int i = 0; i < 6; ++i) put_f32(tex + 4 * i, 0.5f * i);
        for (int v = 0; v < 3; ++v) {
            for (int i = 0; i < 10; ++i) put_f32(verts + 48 * v + 4 * i, 100.0f * v + i);
            put_u32(verts + 48 * v + 40, 0xAB);
            put_u32(verts + 48 * v + 44, 1);
        }
        mesh = {header, polys, tex, verts, sizeof polys, sizeof tex, sizeof verts};
    }
};

TEST(DataReader, LittleEndianWords) {
    const unsigned char b[4] = {0x78, 0x56, 0x34, 0x92};
    EXPECT_EQ(bytes_read_u16(b), 0x5678u);
    EXPECT_EQ(bytes_read_u32(b), 0x92345678u);
    EXPECT_EQ(bytes_read_i32(b), static_cast<int32_t>(0x92345678u));
    const unsigned char one[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(bytes_read_f32(one), 1.0f);
}

TEST(DataReader, HeaderFieldsAtTheirOffsets) {
    Fixture f;
    StoredObjectHeader h;
    ASSERT_EQ(mesh_asset_read_header(&f.mesh, &h), 1);
    EXPECT_EQ(h.id, 7);
    EXPECT_STREQ(h.name, "name");
    EXPECT_EQ(h.state, 3u);
    EXPECT_EQ(h.attr, 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.position[i], 10.0f + i);
        EXPECT_EQ(h.angles[i], 20.0f + i);
        EXPECT_EQ(h.axis_x[i], 30.0f + i);
        EXPECT_EQ(h.axis_y[i], 40.0f + i);
        EXPECT_EQ(h.axis_z[i], 50.0f + i);
    }
    EXPECT_EQ(h.num_vertices, 3);
    EXPECT_EQ(h.num_frames, 1);
    EXPECT_EQ(h.vertex_total, 3);
    EXPECT_EQ(h.frame, 0);
    EXPECT_EQ(h.num_polys, 1);
    EXPECT_EQ(h.columns, -2);
    EXPECT_EQ(h.rows, 5);
    EXPECT_EQ(h.col_vstep, 1.5f);
    EXPECT_EQ(h.row_vstep, -2.5f);
}

TEST(DataReader, PolyVertexAndTexCoordFields) {
    Fixture f;
    StoredPoly p;
    ASSERT_EQ(mesh_asset_read_poly(&f.mesh, 0, &p), 1);
    EXPECT_EQ(p.state, 1u);
    EXPECT_EQ(p.attr, 0x1048u);
    EXPECT_EQ(p.color, 0x0100F8C3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.shaded_color[i], 0x100u + i);
        EXPECT_EQ(p.vert_index[i], 2 - i);
        EXPECT_EQ(p.tex_index[i], 9 + i);
    }
    EXPECT_EQ(p.normal_length, 0.75f);

    float uv[6];
    ASSERT_EQ(mesh_asset_read_tex_coords(&f.mesh, 0, uv), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uv[i], 0.5f * i);

    StoredVertex v;
    ASSERT_EQ(mesh_asset_read_vertex(&f.mesh, 2, &v), 1);
    const float expect[10] = {200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
    const float got[10] = {v.x, v.y, v.z, v.w, v.nx, v.ny, v.nz, v.nw, v.u, v.v};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], expect[i]) << i;
    EXPECT_EQ(v.reserved, 0xABu);
    EXPECT_EQ(v.attr, 1u);
}

TEST(DataReader, RefusesRecordsOutsideTheArrays) {
    Fixture f;
    StoredPoly p;
    StoredVertex v;
    float uv[6];
    StoredObjectHeader h;
    EXPECT_EQ(mesh_asset_read_poly(&f.mesh, 1, &p), 0);
    EXPECT_EQ(mesh_asset_read_poly(&f.mesh, -1, &p), 0);
    EXPECT_EQ(mesh_asset_read_tex_coords(&f.mesh, 1, uv), 0);
    EXPECT_EQ(mesh_asset_read_vertex(&f.mesh, 3, &v), 0);
    EXPECT_EQ(mesh_asset_read_vertex(nullptr, 0, &v), 0);
    EXPECT_EQ(mesh_asset_read_header(nullptr, &h), 0);
    f.mesh.vertices_bytes = 2 * 48 + 47;  // the third record is cut short
    EXPECT_EQ(mesh_asset_read_vertex(&f.mesh, 2, &v), 0);
    EXPECT_EQ(mesh_asset_read_vertex(&f.mesh, 1, &v), 1);
}

}  // namespace
