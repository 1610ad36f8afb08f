// Build step: makes the seven stored meshes of the scene and writes them as a C++ source of aligned
// byte arrays in the stored mesh form (header, polygons, texture coordinates, vertices).
//   meshgen OUT.cpp
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/stored_layout.h"
#include "tools/meshgen/geometry.h"
#include "tools/meshgen/lettering.h"

namespace {

constexpr uint32_t ATTR_FACE_LIT = 0x1048;
constexpr uint32_t ATTR_UNLIT = 0x1028;

struct MeshSpec {
    const char* name;
    Mesh mesh;
    uint32_t attr;
    uint32_t color;
    float position[3];
};

constexpr double PI = 3.14159265358979323846;

// A torus lying in the x-z plane, `around` segments about the y axis by `tube` around the tube. The
// tube radius makes the highest ring of vertices reach `half_height`.
Mesh torus(int around, int tube, double outer_radius, double half_height) {
    double top = 0;
    for (int j = 0; j < tube; ++j) top = std::fmax(top, std::sin(2 * PI * j / tube));
    const double r = half_height / top;
    const double big = outer_radius - r;
    Mesh m;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            const double a = 2 * PI * i / around, b = 2 * PI * j / tube;
            const double d = big + r * std::cos(b);
            m.vertices.push_back({static_cast<float>(d * std::cos(a)), static_cast<float>(r * std::sin(b)),
                                  static_cast<float>(d * std::sin(a))});
        }
    auto at = [&](int i, int j) { return static_cast<int32_t>((i % around) * tube + j % tube); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < tube; ++j) {
            // Stepping around the tube before stepping along the ring makes (B - A) x (C - A) point away
            // from the tube's core.
            m.triangles.push_back({{at(i, j), at(i, j + 1), at(i + 1, j + 1)}});
            m.triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i + 1, j)}});
        }
    return m;
}

// A disc with ten triangular rays; the top ray's tip is at y = radius.
Contour sun_outline(double disc_radius, double ray_radius, int rays) {
    Contour c;
    const int arc_steps = 3;                    // disc points between two rays
    const double half_base = PI / rays * 0.55;  // half the angle that a ray's base takes on the disc
    for (int k = 0; k < rays; ++k) {
        const double tip = PI / 2 + 2 * PI * k / rays;
        c.push_back({disc_radius * std::cos(tip - half_base), disc_radius * std::sin(tip - half_base)});
        c.push_back({ray_radius * std::cos(tip), ray_radius * std::sin(tip)});
        c.push_back({disc_radius * std::cos(tip + half_base), disc_radius * std::sin(tip + half_base)});
        const double gap = 2 * PI / rays - 2 * half_base;
        for (int s = 1; s <= arc_steps; ++s) {
            const double a = tip + half_base + gap * s / (arc_steps + 1);
            c.push_back({disc_radius * std::cos(a), disc_radius * std::sin(a)});
        }
    }
    return c;
}

// A crescent lit on its left: the part of the outer circle outside the inner one, horns on the right.
Contour moon_outline(double radius, int steps) {
    // Horns where both circles meet; the inner circle passes through them and leaves the crescent
    // 0.7 radius thick at the middle.
    const double horn_x = 0.8 * radius, horn_y = std::sqrt(radius * radius - horn_x * horn_x);
    const double thick = 0.7 * radius;
    const double left = thick - radius;  // leftmost point of the inner circle
    const double cx = (horn_x * horn_x + horn_y * horn_y - left * left) / (2 * (horn_x - left));
    const double r2 = cx - left;
    const double outer_from = std::atan2(horn_y, horn_x), outer_to = 2 * PI - outer_from;
    const double inner_from = std::atan2(-horn_y, horn_x - cx) + 2 * PI, inner_to = std::atan2(horn_y, horn_x - cx);
    Contour c;
    for (int s = 0; s <= steps; ++s) {
        const double a = outer_from + (outer_to - outer_from) * s / steps;
        c.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    for (int s = 1; s < steps; ++s) {
        const double a = inner_from + (inner_to - inner_from) * s / steps;
        c.push_back({cx + r2 * std::cos(a), r2 * std::sin(a)});
    }
    return c;
}

// Shifts x and y so that the mesh's box is centred on its origin.
void centre_box(Mesh& m) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const Point3& p : m.vertices) {
        lo[0] = std::fmin(lo[0], p.x), hi[0] = std::fmax(hi[0], p.x);
        lo[1] = std::fmin(lo[1], p.y), hi[1] = std::fmax(hi[1], p.y);
    }
    const float dx = 0.5f * (lo[0] + hi[0]), dy = 0.5f * (lo[1] + hi[1]);
    for (Point3& p : m.vertices) p.x -= dx, p.y -= dy;
}

float normal_length(const Mesh& m, const Triangle& t) {
    // In double from the stored floats, rounded once at the end: the exact length as near as f32 holds it.
    const Point3 &a = m.vertices[t.v[0]], &b = m.vertices[t.v[1]], &c = m.vertices[t.v[2]];
    const double ux = static_cast<double>(b.x) - a.x, uy = static_cast<double>(b.y) - a.y,
                 uz = static_cast<double>(b.z) - a.z;
    const double vx = static_cast<double>(c.x) - a.x, vy = static_cast<double>(c.y) - a.y,
                 vz = static_cast<double>(c.z) - a.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    return static_cast<float>(std::sqrt(nx * nx + ny * ny + nz * nz));
}

void store_f32(unsigned char* p, float f) {
    uint32_t bits;
    static_assert(sizeof bits == sizeof f);
    std::memcpy(&bits, &f, sizeof f);
    store_u32_le(p, bits);
}

void write_array(std::FILE* out, const std::string& name, const std::vector<unsigned char>& bytes) {
    std::fprintf(out, "alignas(%d) const unsigned char %s[%zu] = {", MESH_ARRAY_ALIGN, name.c_str(), bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 32 == 0 ? "\n" : "", bytes[i]);
    std::fprintf(out, "\n};\n");
}

void write_mesh(std::FILE* out, const MeshSpec& s) {
    const int32_t nv = static_cast<int32_t>(s.mesh.vertices.size());
    const int32_t np = static_cast<int32_t>(s.mesh.triangles.size());

    std::vector<unsigned char> header(MESH_HEADER_BYTES, 0);
    store_u32_le(&header[68], 3);  // OBJ_LIVE | OBJ_SHOWN
    store_u32_le(&header[72], 1);  // OBJ_FLAG_1
    for (int i = 0; i < 3; ++i) store_f32(&header[96 + 4 * i], s.position[i]);
    store_f32(&header[108], 1.0f);
    store_u32_le(&header[176], static_cast<uint32_t>(nv));
    store_u32_le(&header[180], 1);
    store_u32_le(&header[184], static_cast<uint32_t>(nv));
    store_u32_le(&header[216], static_cast<uint32_t>(np));

    std::vector<unsigned char> polys(static_cast<size_t>(np) * MESH_POLY_BYTES, 0);
    for (int32_t k = 0; k < np; ++k) {
        unsigned char* p = &polys[static_cast<size_t>(k) * MESH_POLY_BYTES];
        const Triangle& t = s.mesh.triangles[k];
        store_u32_le(p + 0, 1);  // POLY_LIVE
        store_u32_le(p + 4, s.attr);
        store_u32_le(p + 8, s.color);
        for (int i = 0; i < 3; ++i) {
            store_u32_le(p + 40 + 4 * i, static_cast<uint32_t>(t.v[i]));
            store_u32_le(p + 52 + 4 * i, static_cast<uint32_t>(3 * k + i));
        }
        store_f32(p + 64, normal_length(s.mesh, t));
    }

    std::vector<unsigned char> tex(static_cast<size_t>(np) * MESH_TEX_COORD_BYTES, 0);

    std::vector<unsigned char> verts(static_cast<size_t>(nv) * MESH_VERTEX_BYTES, 0);
    for (int32_t i = 0; i < nv; ++i) {
        unsigned char* p = &verts[static_cast<size_t>(i) * MESH_VERTEX_BYTES];
        const Point3& v = s.mesh.vertices[i];
        store_f32(p + 0, v.x);
        store_f32(p + 4, v.y);
        store_f32(p + 8, v.z);
        store_f32(p + 12, 1.0f);
        store_u32_le(p + 44, 1);  // VTX_HAS_POSITION
    }

    const std::string n = s.name;
    std::fprintf(out, "\n// %s: %d vertices, %d triangles\n", s.name, nv, np);
    write_array(out, n + "_header", header);
    write_array(out, n + "_polys", polys);
    write_array(out, n + "_tex_coords", tex);
    write_array(out, n + "_vertices", verts);
    std::fprintf(out,
                 "}  // namespace\n\nconst MeshAsset %s = {%s_header, %s_polys, %s_tex_coords, %s_vertices, %zu, %zu, "
                 "%zu};\n\nnamespace {\n",
                 s.name, s.name, s.name, s.name, s.name, polys.size(), tex.size(), verts.size());
}

bool solid(const std::vector<Contour>& outlines, double depth, Mesh& m, const char* what) {
    if (extrude(outlines, depth, m)) return true;
    std::fprintf(stderr, "meshgen: the outlines of %s cannot be triangulated\n", what);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: meshgen OUT.cpp\n");
        return 1;
    }
    std::vector<MeshSpec> specs;
    Lettering title = title_lettering();
    Lettering subtitle = subtitle_lettering();
    Mesh sun, moon;
    if (!title.ok || !subtitle.ok || !solid({sun_outline(190, 280, 10)}, 11.43, sun, "the sun") ||
        !solid({moon_outline(280, 20)}, 17.75, moon, "the moon"))
        return 1;
    centre_box(moon);

    specs.push_back({"title_letters", title.letters, ATTR_FACE_LIT, 0xF8C3, {0, 1100, 0}});
    specs.push_back({"title_outline", title.outline, ATTR_FACE_LIT, 0xFFFF, {0, 1100, 0}});
    specs.push_back({"subtitle_letters", subtitle.letters, ATTR_FACE_LIT, 0x4208, {0, 600, 0}});
    specs.push_back({"subtitle_outline", subtitle.outline, ATTR_FACE_LIT, 0xC618, {0, 600, 0}});
    specs.push_back({"sun_mesh", sun, ATTR_UNLIT, 0xFF20, {-4000, 100, 0}});
    specs.push_back({"moon_mesh", moon, ATTR_UNLIT, 0xBF9E, {4000, -100, 0}});
    specs.push_back({"ring_mesh", torus(7, 7, 80.0, 22.86), ATTR_FACE_LIT, 0x9F30, {4000, 1000, 0}});

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::fprintf(stderr, "meshgen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by meshgen; do not edit.\n#include \"data/data.h\"\n\nnamespace {\n");
    for (const MeshSpec& s : specs) write_mesh(out, s);
    std::fprintf(out, "}  // namespace\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
