// Readers of the stored records: every field at its byte offset, little-endian, whatever the host's
// struct layout or byte order is.
#include "data/data.h"

#include <cstring>

uint16_t bytes_read_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t bytes_read_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

int32_t bytes_read_i32(const unsigned char* p) { return static_cast<int32_t>(bytes_read_u32(p)); }

float bytes_read_f32(const unsigned char* p) {
    const uint32_t bits = bytes_read_u32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

namespace {

void read_f32s(const unsigned char* p, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = bytes_read_f32(p + 4 * i);
}

// The record of the given size at index, or null when it does not lie wholly inside the array.
const unsigned char* record_at(const unsigned char* array, uint32_t array_bytes, int32_t index, uint32_t record_bytes) {
    if (array == nullptr || index < 0) return nullptr;
    const uint64_t end = (static_cast<uint64_t>(index) + 1) * record_bytes;
    if (end > array_bytes) return nullptr;
    return array + static_cast<uint64_t>(index) * record_bytes;
}

}  // namespace

int mesh_asset_read_header(const MeshAsset* mesh, StoredObjectHeader* out) {
    if (mesh == nullptr || mesh->header == nullptr || out == nullptr) return 0;
    const unsigned char* h = mesh->header;
    out->id = bytes_read_i32(h + 0);
    std::memcpy(out->name, h + 4, sizeof out->name);
    out->name[sizeof out->name - 1] = 0;
    out->state = bytes_read_u32(h + 68);
    out->attr = bytes_read_u32(h + 72);
    read_f32s(h + 96, out->position, 4);
    read_f32s(h + 112, out->angles, 4);
    read_f32s(h + 128, out->axis_x, 4);
    read_f32s(h + 144, out->axis_y, 4);
    read_f32s(h + 160, out->axis_z, 4);
    out->num_vertices = bytes_read_i32(h + 176);
    out->num_frames = bytes_read_i32(h + 180);
    out->vertex_total = bytes_read_i32(h + 184);
    out->frame = bytes_read_i32(h + 188);
    out->num_polys = bytes_read_i32(h + 216);
    out->columns = bytes_read_i32(h + 224);
    out->rows = bytes_read_i32(h + 228);
    out->col_vstep = bytes_read_f32(h + 232);
    out->row_vstep = bytes_read_f32(h + 236);
    return 1;
}

int mesh_asset_read_poly(const MeshAsset* mesh, int32_t index, StoredPoly* out) {
    if (mesh == nullptr || out == nullptr) return 0;
    const unsigned char* p = record_at(mesh->polys, mesh->polys_bytes, index, MESH_POLY_BYTES);
    if (p == nullptr) return 0;
    out->state = bytes_read_u32(p + 0);
    out->attr = bytes_read_u32(p + 4);
    out->color = bytes_read_u32(p + 8);
    for (int i = 0; i < 3; ++i) {
        out->shaded_color[i] = bytes_read_u32(p + 12 + 4 * i);
        out->vert_index[i] = bytes_read_i32(p + 40 + 4 * i);
        out->tex_index[i] = bytes_read_i32(p + 52 + 4 * i);
    }
    out->normal_length = bytes_read_f32(p + 64);
    return 1;
}

int mesh_asset_read_tex_coords(const MeshAsset* mesh, int32_t index, float out_uv[6]) {
    if (mesh == nullptr || out_uv == nullptr) return 0;
    const unsigned char* p = record_at(mesh->tex_coords, mesh->tex_coords_bytes, index, MESH_TEX_COORD_BYTES);
    if (p == nullptr) return 0;
    read_f32s(p, out_uv, 6);
    return 1;
}

int mesh_asset_read_vertex(const MeshAsset* mesh, int32_t index, StoredVertex* out) {
    if (mesh == nullptr || out == nullptr) return 0;
    const unsigned char* p = record_at(mesh->vertices, mesh->vertices_bytes, index, MESH_VERTEX_BYTES);
    if (p == nullptr) return 0;
    float f[10];
    read_f32s(p, f, 10);
    out->x = f[0];
    out->y = f[1];
    out->z = f[2];
    out->w = f[3];
    out->nx = f[4];
    out->ny = f[5];
    out->nz = f[6];
    out->nw = f[7];
    out->u = f[8];
    out->v = f[9];
    out->reserved = bytes_read_u32(p + 40);
    out->attr = bytes_read_u32(p + 44);
    return 1;
}
