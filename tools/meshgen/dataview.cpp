// Inspection tool: draws the embedded meshes, flat-shaded with back faces removed as the engine removes
// them, seen from the intro's first camera position, and writes the font sheet and a text sample over
// the intro's backgrounds, all as PNG files.
//   dataview OUTDIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "tools/files/files.h"

namespace {

struct Picture {
    int w, h;
    std::vector<unsigned char> rgb;
    std::vector<float> depth;
};

Picture picture(int w, int h, int r, int g, int b) {
    Picture p{w, h, std::vector<unsigned char>(static_cast<size_t>(w) * h * 3),
              std::vector<float>(static_cast<size_t>(w) * h, INFINITY)};
    for (size_t i = 0; i < p.depth.size(); ++i) p.rgb[3 * i] = r, p.rgb[3 * i + 1] = g, p.rgb[3 * i + 2] = b;
    return p;
}

bool write_png(const std::string& path, const Picture& p) {
    if (!png_write_rgb(path.c_str(), p.rgb.data(), p.w, p.h)) return false;
    std::printf("%s\n", path.c_str());
    return true;
}

struct V3 {
    double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 crs(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 unit(V3 a) {
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The engine's camera: u, v, n from position and target, tan(fov / 2) as view distance, 640 x 480.
struct View {
    V3 pos, u, v, n;
    double vd;
};

View look(V3 pos, V3 target) {
    View c;
    c.pos = pos;
    c.n = unit(sub(target, pos));
    c.u = unit(crs({0, 1, 0}, c.n));
    c.v = crs(c.n, c.u);
    c.vd = std::tan(40.0 * 3.14159265358979 / 180.0);
    return c;
}

// Draws a stored mesh at its stored position turned by `spin` degrees about the vertical axis.
void draw_mesh(Picture& pic, const View& cam, const MeshAsset& mesh, double spin, V3 offset) {
    StoredObjectHeader h;
    mesh_asset_read_header(&mesh, &h);
    const double c = std::cos(spin * 3.14159265358979 / 180), s = std::sin(spin * 3.14159265358979 / 180);
    std::vector<V3> world(static_cast<size_t>(h.num_vertices));
    for (int32_t i = 0; i < h.num_vertices; ++i) {
        StoredVertex sv;
        mesh_asset_read_vertex(&mesh, i, &sv);
        // The engine's y rotation for row vectors: x' = x c + z s, z' = -x s + z c.
        world[i] = {sv.x * c + sv.z * s + h.position[0] + offset.x, sv.y + h.position[1] + offset.y,
                    -sv.x * s + sv.z * c + h.position[2] + offset.z};
    }
    for (int32_t k = 0; k < h.num_polys; ++k) {
        StoredPoly p;
        mesh_asset_read_poly(&mesh, k, &p);
        const V3 a = world[p.vert_index[0]], b = world[p.vert_index[1]], d = world[p.vert_index[2]];
        const V3 nrm = crs(sub(b, a), sub(d, a));
        if (dot(nrm, sub(cam.pos, a)) <= 0) continue;  // facing away
        const V3 light = unit({-1, 1, -1.5});
        const double lit = (p.attr & 0x20) ? 1.0 : 0.35 + 0.65 * std::max(0.0, dot(unit(nrm), light));
        const int R = static_cast<int>(((p.color >> 11) & 31) * 255 / 31 * lit);
        const int G = static_cast<int>(((p.color >> 5) & 63) * 255 / 63 * lit);
        const int B = static_cast<int>((p.color & 31) * 255 / 31 * lit);
        double sx[3], sy[3], sz[3];
        const V3 tri[3] = {a, b, d};
        bool behind = false;
        for (int i = 0; i < 3; ++i) {
            const V3 q = sub(tri[i], cam.pos);
            const double x = dot(q, cam.u), y = dot(q, cam.v), z = dot(q, cam.n);
            if (z < 10) behind = true;
            const double ax = 0.5 * pic.w - 0.5, by = 0.5 * pic.h - 0.5;
            sx[i] = ax + ax * cam.vd * x / z;
            sy[i] = by - by * cam.vd * y * (static_cast<double>(pic.w) / pic.h) / z;
            sz[i] = z;
        }
        if (behind) continue;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = std::min(pic.w - 1, static_cast<int>(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 = std::min(pic.h - 1, static_cast<int>(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (area == 0) continue;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
                const double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
                const double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                const double z = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
                const size_t i = static_cast<size_t>(y) * pic.w + x;
                if (z >= pic.depth[i]) continue;
                pic.depth[i] = static_cast<float>(z);
                pic.rgb[3 * i] = static_cast<unsigned char>(R);
                pic.rgb[3 * i + 1] = static_cast<unsigned char>(G);
                pic.rgb[3 * i + 2] = static_cast<unsigned char>(B);
            }
    }
}

void rgb_of(uint16_t c, unsigned char* out) {
    out[0] = static_cast<unsigned char>(((c >> 11) & 31) * 255 / 31);
    out[1] = static_cast<unsigned char>(((c >> 5) & 63) * 255 / 63);
    out[2] = static_cast<unsigned char>((c & 31) * 255 / 31);
}

uint16_t sheet_pixel(int x, int y) {
    return bytes_read_u16(font_sheet + BITMAP_RECORD_BYTES + 2 * (static_cast<size_t>(y) * FONT_SHEET_WIDTH + x));
}

// Text drawn the intro's way: each byte's whole cell at the pen, colour 0 left out, pen + 20.
void draw_text(Picture& pic, int x, int y, const char* text) {
    for (const unsigned char* t = reinterpret_cast<const unsigned char*>(text); *t; ++t, x += 20) {
        const int cx = 49 * (*t % 16) + 1, cy = 43 * (*t / 16) + 1;
        for (int j = 0; j < 42; ++j)
            for (int i = 0; i < 48; ++i) {
                const uint16_t c = sheet_pixel(cx + i, cy + j);
                const int px = x + i, py = y + j;
                if (c == 0 || px < 0 || py < 0 || px >= pic.w || py >= pic.h) continue;
                rgb_of(c, &pic.rgb[3 * (static_cast<size_t>(py) * pic.w + px)]);
            }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dataview OUTDIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // The central model as the first frame sees it, and turned for the later frames.
    const View first = look({0, 1500, -2000}, {0, 0.866, 0.5});
    for (double spin : {0.0, 50.0, 130.0, 180.0}) {
        Picture pic = picture(640, 480, 70, 91, 118);
        for (int m = 0; m < 4; ++m) draw_mesh(pic, first, *mesh_table[m], spin, {0, 0, 0});
        ok &= write_png(dir + "/model-spin" + std::to_string(static_cast<int>(spin)) + ".png", pic);
    }
    // From high up, as the circling shots see it, and from the fixed shot.
    const View high = look({0, 3900, -3000}, {0, 0, 0});
    Picture above = picture(640, 480, 70, 91, 118);
    for (int m = 0; m < 4; ++m) draw_mesh(above, high, *mesh_table[m], 0, {0, 0, 0});
    ok &= write_png(dir + "/model-high.png", above);
    const View fixed = look({1773.18, 860.0, 945.69}, {0, 0, 0});
    for (double spin : {0.0, 90.0, 200.0}) {
        Picture pic = picture(640, 480, 70, 91, 118);
        for (int m = 0; m < 4; ++m) draw_mesh(pic, fixed, *mesh_table[m], spin, {0, 0, 0});
        ok &= write_png(dir + "/model-fixed" + std::to_string(static_cast<int>(spin)) + ".png", pic);
    }

    // Straight from the front, to judge the letter shapes.
    Picture front = picture(640, 480, 70, 91, 118);
    const View ahead = look({0, 850, -3300}, {0, 850, 0});
    for (int m = 0; m < 4; ++m) draw_mesh(front, ahead, *mesh_table[m], 0, {0, 0, 0});
    ok &= write_png(dir + "/model-front.png", front);
    Picture close = picture(640, 480, 70, 91, 118);
    const View near = look({-1000, 650, -1100}, {-1000, 600, 0});
    for (int m = 2; m < 4; ++m) draw_mesh(close, near, *mesh_table[m], 0, {0, 0, 0});
    ok &= write_png(dir + "/subtitle-close.png", close);

    const char* names[MESH_COUNT] = {"title_letters", "title_outline", "subtitle_letters", "subtitle_outline",
                                     "sun_mesh",      "moon_mesh",     "ring_mesh"};
    for (int m = 0; m < MESH_COUNT; ++m) {
        Picture pic = picture(640, 480, 40, 40, 60);
        StoredObjectHeader h;
        mesh_asset_read_header(mesh_table[m], &h);
        // The big meshes from the first camera itself; the small ones from the same direction, nearer.
        const V3 at = {h.position[0], h.position[1], h.position[2]};
        const double scale = m < 4 ? 1.0 : (m < 6 ? 0.35 : 0.06);
        const View cam = m < 4 ? first : look({at.x, at.y + 1500 * scale, at.z - 2000 * scale}, at);
        draw_mesh(pic, cam, *mesh_table[m], 0, {0, 0, 0});
        ok &= write_png(dir + "/" + names[m] + ".png", pic);
    }

    Picture sheet = picture(FONT_SHEET_WIDTH, FONT_SHEET_HEIGHT, 0, 0, 0);
    for (int y = 0; y < FONT_SHEET_HEIGHT; ++y)
        for (int x = 0; x < FONT_SHEET_WIDTH; ++x)
            rgb_of(sheet_pixel(x, y), &sheet.rgb[3 * (static_cast<size_t>(y) * sheet.w + x)]);
    ok &= write_png(dir + "/font-sheet.png", sheet);

    // Text over the night sky, the day sky and the checkered ground.
    Picture sample = picture(640, 300, 0, 1, 1);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 640; ++x) {
            unsigned char* p = &sample.rgb[3 * (static_cast<size_t>(y) * 640 + x)];
            p[0] = 140, p[1] = 181, p[2] = 235;
        }
    for (int y = 200; y < 300; ++y)
        for (int x = 0; x < 640; ++x) {
            unsigned char* p = &sample.rgb[3 * (static_cast<size_t>(y) * 640 + x)];
            const bool white = ((x / 16) + (y / 16)) % 2 == 0;
            p[0] = white ? 230 : 50, p[1] = white ? 240 : 100, p[2] = white ? 230 : 30;
        }
    for (int band = 0; band < 3; ++band) {
        draw_text(sample, 10, 100 * band + 6, invitation_strings[0]);
        draw_text(sample, 10, 100 * band + 50, scroll_text + 150 * band + (band == 2 ? 60 : 0));
    }
    ok &= write_png(dir + "/font-sample.png", sample);
    return ok ? 0 : 1;
}
