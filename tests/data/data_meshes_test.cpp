#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "data/data.h"

namespace {

struct MeshCase {
    const char* name;
    const MeshAsset* mesh;
    uint32_t attr;
    uint32_t color;
    float position[3];
    double half_extent[3];
    int solids;  // separate closed solids: one per letter
};

const MeshCase MESHES[] = {
    {"title_letters", &title_letters, 0x1048, 0xF8C3, {0, 1100, 0}, {1600, 300.76, 267.26}, 6},
    {"title_outline", &title_outline, 0x1048, 0xFFFF, {0, 1100, 0}, {1640, 357.30, 223.01}, 6},
    {"subtitle_letters", &subtitle_letters, 0x1048, 0x4208, {0, 600, 0}, {1600, 83.18, 262.12}, 9},
    {"subtitle_outline", &subtitle_outline, 0x1048, 0xC618, {0, 600, 0}, {1620, 98.27, 220.97}, 9},
    {"sun_mesh", &sun_mesh, 0x1028, 0xFF20, {-4000, 100, 0}, {273.69, 280.00, 11.43}, 1},
    {"moon_mesh", &moon_mesh, 0x1028, 0xBF9E, {4000, -100, 0}, {253.03, 280.00, 17.75}, 1},
    {"ring_mesh", &ring_mesh, 0x1048, 0x9F30, {4000, 1000, 0}, {80.00, 22.86, 77.99}, 1},
};

struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double len(D3 a) { return std::sqrt(dot(a, a)); }

struct Loaded {
    StoredObjectHeader header;
    std::vector<StoredPoly> polys;
    std::vector<D3> verts;
};

Loaded load(const MeshAsset& m) {
    Loaded l;
    EXPECT_EQ(mesh_asset_read_header(&m, &l.header), 1);
    l.polys.resize(static_cast<size_t>(std::max(0, l.header.num_polys)));
    for (int32_t k = 0; k < l.header.num_polys; ++k) EXPECT_EQ(mesh_asset_read_poly(&m, k, &l.polys[k]), 1);
    for (int32_t i = 0; i < l.header.num_vertices; ++i) {
        StoredVertex v;
        EXPECT_EQ(mesh_asset_read_vertex(&m, i, &v), 1);
        l.verts.push_back({v.x, v.y, v.z});
    }
    return l;
}

// Winding number of the closed surface around p: 1 inside a solid, 0 outside.
double winding(const Loaded& l, D3 p) {
    double sum = 0;
    for (const StoredPoly& t : l.polys) {
        const D3 a = sub(l.verts[t.vert_index[0]], p), b = sub(l.verts[t.vert_index[1]], p),
                 c = sub(l.verts[t.vert_index[2]], p);
        const double la = len(a), lb = len(b), lc = len(c);
        const double num = dot(a, cross(b, c));
        const double den = la * lb * lc + dot(a, b) * lc + dot(a, c) * lb + dot(b, c) * la;
        sum += 2 * std::atan2(num, den);
    }
    return sum / (4 * M_PI);
}

TEST(DataMeshes, ArraysAreAlignedAndMatchTheCounts) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const MeshAsset& m = *c.mesh;
        for (const unsigned char* p : {m.header, m.polys, m.tex_coords, m.vertices})
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % MESH_ARRAY_ALIGN, 0u);
        StoredObjectHeader h;
        ASSERT_EQ(mesh_asset_read_header(&m, &h), 1);
        EXPECT_GT(h.num_polys, 0);
        EXPECT_GT(h.num_vertices, 2);
        EXPECT_LT(h.num_vertices, MAX_MESH_VERTICES);
        EXPECT_EQ(m.polys_bytes, static_cast<uint32_t>(h.num_polys) * MESH_POLY_BYTES);
        EXPECT_EQ(m.tex_coords_bytes, static_cast<uint32_t>(h.num_polys) * MESH_TEX_COORD_BYTES);
        EXPECT_EQ(m.vertices_bytes, static_cast<uint32_t>(h.num_vertices) * MESH_VERTEX_BYTES);
    }
    EXPECT_EQ(mesh_table[0], &title_letters);
    EXPECT_EQ(mesh_table[4], &sun_mesh);
    EXPECT_EQ(mesh_table[6], &ring_mesh);
}

TEST(DataMeshes, StoredFieldsOfTheMeshTable) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(*c.mesh);
        const StoredObjectHeader& h = l.header;
        EXPECT_EQ(h.id, 0);
        EXPECT_EQ(h.name[0], 0);
        EXPECT_EQ(h.state, 3u);
        EXPECT_EQ(h.attr, 1u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(h.position[i], c.position[i]);
        EXPECT_EQ(h.position[3], 1.0f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(h.angles[i] + h.axis_x[i] + h.axis_y[i] + h.axis_z[i], 0.0f);
        EXPECT_EQ(h.num_frames, 1);
        EXPECT_EQ(h.vertex_total, h.num_vertices);
        EXPECT_EQ(h.frame, 0);
        EXPECT_EQ(h.columns | h.rows, 0);
        EXPECT_EQ(bytes_read_u32(c.mesh->header + 212), 0u);  // texture slot
        for (const StoredPoly& p : l.polys) {
            ASSERT_EQ(p.state, 1u);
            ASSERT_EQ(p.attr, c.attr);
            ASSERT_EQ(p.color, c.color);  // alpha byte 0
            ASSERT_EQ(p.shaded_color[0] | p.shaded_color[1] | p.shaded_color[2], 0u);
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.vert_index[i] >= 0 && p.vert_index[i] < h.num_vertices);
        }
        for (int32_t i = 0; i < h.num_vertices; ++i) {
            StoredVertex v;
            mesh_asset_read_vertex(c.mesh, i, &v);
            ASSERT_EQ(v.w, 1.0f);
            ASSERT_EQ(v.nx == 0 && v.ny == 0 && v.nz == 0 && v.nw == 0 && v.u == 0 && v.v == 0, true);
            ASSERT_EQ(v.attr, 1u);
        }
    }
}

TEST(DataMeshes, HalfExtentsWithinFivePercent) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(*c.mesh);
        double e[3] = {0, 0, 0};
        for (const D3& v : l.verts) {
            e[0] = std::max(e[0], std::fabs(v.x));
            e[1] = std::max(e[1], std::fabs(v.y));
            e[2] = std::max(e[2], std::fabs(v.z));
        }
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.half_extent[i], 0.05 * c.half_extent[i]) << "axis " << i;
    }
}

TEST(DataMeshes, NormalLengthsExactAndNoTriangleDegenerate) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(*c.mesh);
        for (size_t k = 0; k < l.polys.size(); ++k) {
            const StoredPoly& p = l.polys[k];
            const D3 a = l.verts[p.vert_index[0]], b = l.verts[p.vert_index[1]], d = l.verts[p.vert_index[2]];
            const double n = len(cross(sub(b, a), sub(d, a)));
            const double longest = std::max({len(sub(b, a)), len(sub(d, b)), len(sub(a, d))});
            ASSERT_NEAR(p.normal_length, n, 1e-6 * n) << "triangle " << k;
            ASSERT_GT(n, 1e-4 * longest * longest) << "triangle " << k << " is a sliver";
        }
    }
}

TEST(DataMeshes, ClosedSolidsWoundOutward) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(*c.mesh);
        double volume = 0;
        for (const StoredPoly& p : l.polys)
            volume += dot(l.verts[p.vert_index[0]], cross(l.verts[p.vert_index[1]], l.verts[p.vert_index[2]])) / 6;
        EXPECT_GT(volume, 0);
        // Just off each face, the solid lies behind it and nothing of it in front (where solids touch,
        // the count of solids around a point changes by one across the face).
        for (size_t k = 0; k < l.polys.size(); ++k) {
            const StoredPoly& p = l.polys[k];
            const D3 a = l.verts[p.vert_index[0]], b = l.verts[p.vert_index[1]], d = l.verts[p.vert_index[2]];
            const D3 n = cross(sub(b, a), sub(d, a));
            const double s = 0.05 / len(n);
            const D3 mid = {(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
            const double behind = winding(l, {mid.x - s * n.x, mid.y - s * n.y, mid.z - s * n.z});
            const double front = winding(l, {mid.x + s * n.x, mid.y + s * n.y, mid.z + s * n.z});
            ASSERT_NEAR(behind - front, 1.0, 0.01) << "triangle " << k;
        }
    }
}

int find(std::vector<int>& parent, int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

TEST(DataMeshes, OneSolidPerLetter) {
    for (const MeshCase& c : MESHES) {
        SCOPED_TRACE(c.name);
        const Loaded l = load(*c.mesh);
        std::vector<int> parent(l.verts.size());
        for (size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
        for (const StoredPoly& p : l.polys)
            for (int i = 1; i < 3; ++i) parent[find(parent, p.vert_index[0])] = find(parent, p.vert_index[i]);
        int solids = 0;
        for (size_t i = 0; i < parent.size(); ++i) solids += find(parent, static_cast<int>(i)) == static_cast<int>(i);
        EXPECT_EQ(solids, c.solids);
    }
}

TEST(DataMeshes, RingIsTheSevenBySevenTorus) {
    const Loaded l = load(ring_mesh);
    EXPECT_EQ(l.header.num_vertices, 49);
    EXPECT_EQ(l.header.num_polys, 98);
    double outer = 0;
    for (const D3& v : l.verts) outer = std::max(outer, std::hypot(v.x, v.z));
    EXPECT_NEAR(outer, 80.0, 1e-3);
    // Every face points away from the tube's centre line, the circle through the tube's middle.
    double core = 0;
    for (const D3& v : l.verts) core += std::hypot(v.x, v.z) / l.verts.size();
    for (const StoredPoly& p : l.polys) {
        const D3 a = l.verts[p.vert_index[0]], b = l.verts[p.vert_index[1]], d = l.verts[p.vert_index[2]];
        const D3 mid = {(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
        const double r = std::hypot(mid.x, mid.z);
        const D3 on_core = {mid.x * core / r, 0, mid.z * core / r};
        EXPECT_GT(dot(cross(sub(b, a), sub(d, a)), sub(mid, on_core)), 0);
    }
}

}  // namespace
