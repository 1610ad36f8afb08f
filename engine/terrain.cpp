// The terrain generator (a textured grid from a height map) and the checkerboard texture it wears.
#include "engine/engine.h"

#include <cstdio>
#include <cstring>

#include "data/data.h"
#include "host/host.h"
#include "platform/platform.h"

uint8_t color_index_table[65536];
uint16_t* checker_pixels;

// Polygons with this bit (or POLY_VERTEX_LIT) give their vertices a normal.
constexpr uint32_t POLY_NEEDS_NORMALS = 0x100;

int make_checker_texture16(uint16_t* buffer, int width, int height, int n) {
    const int s = 2 * n;
    if (s <= 0) return 1;
    uint16_t a = 0x0000, b = 0xFFFF;
    // Squares are cut at the right and bottom edges so that any size stays
    // inside the buffer.
    for (int y0 = 0; y0 < height; y0 += s) {
        for (int y = y0; y < y0 + s && y < height; y++) {
            uint16_t* row = buffer + static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = 0; x < width; x++) row[x] = ((x / s) % 2 == 0) ? a : b;
        }
        uint16_t t = a;
        a = b;
        b = t;
    }
    return 1;
}

// Builds the checkerboard texture from the texture header's size; on any
// failed allocation releases what it took and returns null.
static Image* terrain_make_texture(const BitmapRecord* texture_header) {
    work_bitmap = *texture_header;
    const int32_t tw = texture_header->width, th = texture_header->height;
    if (tw <= 0 || th <= 0) return nullptr;
    // Sized from the header, so that the copy below never reads past it.
    checker_pixels = static_cast<uint16_t*>(host_malloc(static_cast<size_t>(tw) * static_cast<size_t>(th) * 2));
    if (!checker_pixels) return nullptr;
    make_checker_texture16(checker_pixels, tw, th, 4);
    work_bitmap.pixels = reinterpret_cast<const uint8_t*>(checker_pixels);

    Image* texture = static_cast<Image*>(host_calloc(1, sizeof(Image)));
    if (texture && image_create(texture, 0, 0, work_bitmap.width, work_bitmap.height, work_bitmap.bpp)) {
        if (texture->bpp == 16)
            image_copy_cell16(texture, &work_bitmap, 0, 0, 1);
        else
            image_copy_cell8(texture, &work_bitmap, 0, 0, 1);
        return texture;
    }
    host_free(texture);
    host_free(checker_pixels);
    checker_pixels = nullptr;
    work_bitmap.pixels = nullptr;
    return nullptr;
}

int terrain_build_from_map(Object3D* obj, const BitmapRecord* map, const BitmapRecord* texture_header, float width,
                           float depth, float height_scale, const char* height_map_name, const char* texture_name,
                           uint16_t color, const Vec4* position, uint32_t poly_attr) {
    memset(obj, 0, sizeof(*obj));
    obj->state = OBJ_LIVE | OBJ_SHOWN;
    if (position) obj->position = *position;

    uint32_t poly_color = color;
    uint32_t white = rgb_to_pixel(255, 255, 255);
    if (poly_attr & POLY_INDEXED_COLOR) {
        poly_color = color_index_table[color];
        white = color_index_table[white & 0xFFFF];
    }
    obj->num_frames = 1;
    obj->frame = 0;
    obj->attr = OBJ_FLAG_1;

    work_bitmap = {};
    const int columns = map->width, rows = map->height;
    const uint8_t* heights = map->pixels;
    // A grid needs two vertices each way; anything smaller has no cells and
    // its texture steps would divide by zero.
    if (columns < 2 || rows < 2) {
        memset(obj, 0, sizeof(*obj));
        return 0;
    }

    obj->col_vstep = width / static_cast<float>(columns - 1);
    obj->row_vstep = depth / static_cast<float>(rows - 1);
    snprintf(obj->name, sizeof(obj->name), "Terrain:%s%s", height_map_name ? height_map_name : "",
             texture_name ? texture_name : "");
    obj->num_vertices = columns * rows;
    obj->columns = columns;
    obj->rows = rows;
    obj->num_polys = 2 * (columns - 1) * (rows - 1);

    if (!object_alloc(obj, obj->num_vertices, obj->num_polys, 1, 0)) {
        write_log("\nTerrain generator error (can't allocate memory).");
        object_free(obj);  // no arrays and no counts: the object is never drawn
        return 0;
    }

    // Textured polygons must never reach the rasterizers without a texture,
    // so a missing name or a failed allocation builds the terrain untextured.
    float col_tstep = 0.0f, row_tstep = 0.0f;
    bool textured = false;
    if ((poly_attr & POLY_HAS_TEXTURE) && texture_name) {
        obj->texture = terrain_make_texture(texture_header);
        textured = obj->texture != nullptr;
    }
    if (textured) {
        col_tstep = static_cast<float>(obj->texture->width - 1) / static_cast<float>(columns - 1);
        obj->attr |= OBJ_HAS_TEXTURE;
        row_tstep = static_cast<float>(obj->texture->height - 1) / static_cast<float>(rows - 1);
    } else {
        poly_attr &= ~POLY_HAS_TEXTURE;
    }

    write_log("\ncolumns = %d, rows = %d", columns, rows);
    write_log("\ncol_vstep = %f, row_vstep = %f", obj->col_vstep, obj->row_vstep);
    write_log("\ncol_tstep=%f, row_tstep=%f", col_tstep, row_tstep);
    write_log("\nnum_vertices = %d, num_polys = %d", obj->num_vertices, obj->num_polys);

    Vertex* verts = obj->local_verts;
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            const int i = r * columns + c;
            Vertex* v = &verts[i];
            v->x = -0.5f * width + static_cast<float>(c) * obj->col_vstep;
            v->y = static_cast<float>(heights[i]) * height_scale / 255.0f;
            v->z = -0.5f * depth + static_cast<float>(r) * obj->row_vstep;
            v->w = 1.0f;
            v->attr |= VTX_HAS_POSITION;
            // One (u, v) pair per vertex; the table has three per polygon,
            // which is at least one per vertex on any grid of 2 x 2 or more.
            if (textured) obj->tex_coords[i] = {static_cast<float>(c) * col_tstep, static_cast<float>(r) * row_tstep};
            write_log("\nVertex %d: V[%f, %f, %f], T[%f, %f]", i, v->x, v->y, v->z, obj->tex_coords[i].u,
                      obj->tex_coords[i].v);
        }
    }

    object_measure_radius(obj);
    write_log("\nObject average radius = %f, max radius = %f", obj->average_radius[0], obj->max_radius[0]);

    const bool normals = (poly_attr & (POLY_VERTEX_LIT | POLY_NEEDS_NORMALS)) != 0;
    for (int k = 0; k < obj->num_polys / 2; k++) {
        const int q = k / (columns - 1), p = k % (columns - 1);
        const int v0 = q * columns + p;
        const int32_t tris[2][3] = {{v0, v0 + columns, v0 + columns + 1}, {v0, v0 + columns + 1, v0 + 1}};
        for (int half = 0; half < 2; half++) {
            Poly* poly = &obj->polys[2 * k + half];
            for (int j = 0; j < 3; j++) poly->vert_index[j] = tris[half][j];
            poly->verts = verts;
            poly->tex_coords = obj->tex_coords;
            poly->attr = poly_attr;
            poly->color = poly_color;
            for (int j = 0; j < 3; j++) {
                Vertex* v = &verts[poly->vert_index[j]];
                if (normals) v->attr |= VTX_HAS_NORMAL;
                if (textured) v->attr |= VTX_HAS_UV;
            }
            if (textured) {
                poly->texture = obj->texture;
                for (int j = 0; j < 3; j++) poly->tex_index[j] = poly->vert_index[j];
                poly->color = white;
            }
            poly->attr |= 0x1000;
            poly->state = POLY_LIVE;
        }
    }

    object_face_normal_lengths(obj);
    object_average_vertex_normals(obj);
    return 1;
}

int terrain_build_from_heights(Object3D* obj, float width, float depth, float height_scale, const char* height_map_name,
                               const char* texture_name, uint16_t color, const Vec4* position, const void* rotation,
                               uint32_t poly_attr) {
    (void)rotation;
    BitmapRecord map, texture_header;
    bitmap_record_load(&map, height_map);
    bitmap_record_load(&texture_header, terrain_texture_header);
    return terrain_build_from_map(obj, &map, &texture_header, width, depth, height_scale, height_map_name, texture_name,
                                  color, position, poly_attr);
}
