// Start-up of the scene from the data image, and the shutdown.
#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data.h"
#include "host/host.h"
#include "intro/intro_internal.h"
#include "music/music.h"
#include "platform/platform.h"
#include "raster/raster.h"

namespace {

struct LightSetup {
    uint32_t state, kind, ambient, diffuse;
    bool has_direction;
    float atten_linear;
};

const LightSetup LIGHT_TABLE[LIGHT_SLOTS] = {
    {LIGHT_ENABLED, LIGHT_KIND_AMBIENT, 0x64646400, 0, false, 0.0f},
    {LIGHT_ENABLED, LIGHT_KIND_DIRECTIONAL, 0, 0xFFFFFF00, true, 0.0f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, false, 0.001f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFFFF0000, false, 0.002f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, false, 0.001f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, false, 0.0008f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, false, 0.001f},
    {LIGHT_ENABLED, LIGHT_KIND_POINT, 0, 0xFF800000, false, 0.001f},
    {LIGHT_DISABLED, LIGHT_KIND_POINT, 0, 0xFFDF7B00, false, 0.00065f},
    {LIGHT_DISABLED, LIGHT_KIND_POINT, 0, 0x18518D00, false, 0.00065f},
};

struct Rgb {
    int r, g, b;
};

const Rgb ORBITER_COLORS[ORBITER_COUNT] = {
    {200, 200, 255}, {220, 220, 220}, {255, 12, 12}, {255, 255, 200},
    {200, 24, 12},   {255, 211, 90},  {200, 200, 0}, {180, 200, 10},
};

[[noreturn]] void startup_fail(const char* what) {
    std::fprintf(stderr, "quorla06: cannot allocate %s\n", what);
    demo_shutdown(0);
    std::exit(1);
}

void lights_setup() {
    const Vec4 position = {0.0f, 500.0f, 0.0f, 1.0f};
    const Vec4 direction = {-1.0f, 1.0f, -1.0f, 1.0f};
    lights_clear(lights, LIGHT_SLOTS);
    for (int i = 0; i < LIGHT_SLOTS; ++i) {
        const LightSetup& l = LIGHT_TABLE[i];
        const bool has_position = l.kind == LIGHT_KIND_POINT;
        light_set(lights, i, l.state, l.kind, l.ambient, l.diffuse, 0, has_position ? &position : nullptr,
                  l.has_direction ? &direction : nullptr, 0.0f, l.atten_linear, 0.0f, 0.0f, 0.0f,
                  has_position ? 1.0f : 0.0f);
    }
}

void vec4_from(Vec4* out, const float in[4]) { *out = {in[0], in[1], in[2], in[3]}; }

// Builds one object from a stored mesh: the header's fields, fresh arrays, then the arrays field by
// field. The stored pointer slots are never used.
bool object_from_mesh(Object3D* object, const MeshAsset* mesh) {
    StoredObjectHeader header;
    mesh_asset_read_header(mesh, &header);
    *object = Object3D{};
    object->id = header.id;
    std::memcpy(object->name, header.name, sizeof object->name);
    object->state = header.state;
    object->attr = header.attr;
    vec4_from(&object->position, header.position);
    vec4_from(&object->angles, header.angles);
    vec4_from(&object->axis_x, header.axis_x);
    vec4_from(&object->axis_y, header.axis_y);
    vec4_from(&object->axis_z, header.axis_z);
    object->num_vertices = header.num_vertices;
    object->num_frames = header.num_frames;
    object->vertex_total = header.vertex_total;
    object->frame = header.frame;
    object->num_polys = header.num_polys;
    object->columns = header.columns;
    object->rows = header.rows;
    object->col_vstep = header.col_vstep;
    object->row_vstep = header.row_vstep;

    if (!object_alloc(object, header.num_vertices, header.num_polys, header.num_frames, 0)) {
        return false;
    }
    for (int32_t i = 0; i < header.num_polys; ++i) {
        StoredPoly stored;
        mesh_asset_read_poly(mesh, i, &stored);
        Poly& poly = object->polys[i];
        poly.state = stored.state;
        poly.attr = stored.attr;
        poly.color = stored.color;
        for (int k = 0; k < 3; ++k) {
            poly.shaded_color[k] = stored.shaded_color[k];
            poly.vert_index[k] = stored.vert_index[k];
            poly.tex_index[k] = stored.tex_index[k];
        }
        poly.normal_length = stored.normal_length;

        float uv[6];
        mesh_asset_read_tex_coords(mesh, i, uv);
        for (int k = 0; k < 3; ++k) {
            object->tex_coords[3 * i + k] = {uv[2 * k], uv[2 * k + 1]};
        }
    }
    for (int32_t i = 0; i < header.num_vertices; ++i) {
        StoredVertex stored;
        mesh_asset_read_vertex(mesh, i, &stored);
        object->local_verts[i] = {stored.x,  stored.y,  stored.z, stored.w, stored.nx,       stored.ny,
                                  stored.nz, stored.nw, stored.u, stored.v, stored.reserved, stored.attr};
    }
    return true;
}

}  // namespace

Object3D terrain;
Object3D models[MODEL_COUNT];
Object3D orbiters[ORBITER_COUNT];
const char* invitation_lines[LINE_SLOTS];
int32_t line_count;

int demo_init(int) {
    host_set_screen_saver_active(false);
    if (!init_display(640, 480, 16, 0, 0)) {
        std::fprintf(stderr, "quorla06: cannot open the display: %s\n", display_error);
        demo_shutdown(0);
        std::exit(1);
    }
    dinput_open();
    keyboard_open();
    host_show_cursor(false);
    std::srand(frame_clock_mark());
    trig_tables_fill();

    Vec4 camera_pos, camera_angles, camera_target;
    vec4_from(&camera_pos, camera_setup_position);
    vec4_from(&camera_angles, camera_setup_angles);
    vec4_from(&camera_target, camera_setup_target);
    camera_setup(&camera, 8, &camera_pos, &camera_angles, &camera_target, 10.0f, 10000.0f, 80.0f, 640.0f, 480.0f);

    const Vec4 origin = {0.0f, 0.0f, 0.0f, 0.0f};
    terrain_build_from_heights(&terrain, 6000.0f, 6000.0f, 1000.0f, "", "",
                               static_cast<uint16_t>(rgb_to_pixel(50, 100, 30)), &origin, nullptr,
                               POLY_HAS_TEXTURE | POLY_VERTEX_LIT | 0x8);
    if (terrain.polys == nullptr || terrain.texture == nullptr) {
        startup_fail("the terrain");
    }

    lights_setup();

    if (!depth_buffer_alloc(&depth_buffer, 640, 480, DEPTH_ENTRY_32)) {
        startup_fail("the depth buffer");
    }

    // SSE arithmetic is single precision already; only the rounding needs setting.
    std::fesetround(FE_TONEAREST);

    for (int i = 0; i < MODEL_COUNT; ++i) {
        if (!object_from_mesh(&models[i], mesh_table[i])) {
            startup_fail("a model");
        }
    }
    for (int i = 0; i < ORBITER_COUNT; ++i) {
        if (!object_from_mesh(&orbiters[i], mesh_table[MESH_COUNT - 1])) {
            startup_fail("an orbiter");
        }
        const Rgb& c = ORBITER_COLORS[i];
        object_paint(&orbiters[i], static_cast<uint16_t>(rgb_to_pixel(c.r, c.g, c.b)));
    }

    // The queue's memory for every polygon of the scene and the rasterizers' working memory written once now,
    // so that the first frame does not take a page fault on every page of them.
    int64_t polys = terrain.num_polys;
    for (const Object3D& m : models) polys += m.num_polys;
    for (const Object3D& o : orbiters) polys += o.num_polys;
    draw_queue_prepare(&draw_queue, static_cast<int>(std::min<int64_t>(polys, DRAW_QUEUE_CAPACITY)));
    draw_queue_rasterize_prepare();

    for (int i = 0; i < LINE_SLOTS; ++i) {
        invitation_lines[i] = invitation_strings[invitation_line_string[i]];
    }
    line_count = LINE_SLOTS;

    // Last: the music starts once the scene stands. Without a sound card the show runs silently.
    xm_start(music_module, music_module_size, SOURCE_MEMORY);
    return 1;
}

int demo_shutdown(int) {
    keyboard_close();
    dinput_close();
    display_release();
    host_set_screen_saver_active(true);
    return 1;
}
