// The embedded data image: every block that the program reads at run time, compiled in, and the
// readers that take the stored records apart field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/stored_layout.h"

// ---- Stored meshes ---------------------------------------------------------------------------------

// One stored mesh: its four arrays, each on a 32-byte boundary and each found by its own reference.
// The header is MESH_HEADER_BYTES long; the byte counts of the other three arrays are given so that a
// reader never trusts a stored count beyond the array that backs it.
struct MeshAsset {
    const unsigned char* header;
    const unsigned char* polys;
    const unsigned char* tex_coords;
    const unsigned char* vertices;
    uint32_t polys_bytes;
    uint32_t tex_coords_bytes;
    uint32_t vertices_bytes;
};

// The fields of a stored object header, in stored order, without the reserved words and pointer slots.
struct StoredObjectHeader {
    int32_t id;
    char name[64];
    uint32_t state;
    uint32_t attr;
    float position[4];
    float angles[4];
    float axis_x[4];
    float axis_y[4];
    float axis_z[4];
    int32_t num_vertices;
    int32_t num_frames;
    int32_t vertex_total;
    int32_t frame;
    int32_t num_polys;
    int32_t columns;
    int32_t rows;
    float col_vstep;
    float row_vstep;
};

// The fields of a stored polygon, without the reserved word and pointer slots.
struct StoredPoly {
    uint32_t state;
    uint32_t attr;
    uint32_t color;
    uint32_t shaded_color[3];
    int32_t vert_index[3];
    int32_t tex_index[3];
    float normal_length;
};

// A stored vertex, all twelve words.
struct StoredVertex {
    float x, y, z, w;
    float nx, ny, nz, nw;
    float u, v;
    uint32_t reserved;
    uint32_t attr;
};

constexpr int MESH_COUNT = 7;
constexpr int MAX_MESH_VERTICES = 4096;

extern const MeshAsset title_letters;
extern const MeshAsset title_outline;
extern const MeshAsset subtitle_letters;
extern const MeshAsset subtitle_outline;
extern const MeshAsset sun_mesh;
extern const MeshAsset moon_mesh;
extern const MeshAsset ring_mesh;

// The meshes in scene order: models 0 to 5, then the ring that every orbiter is built from.
extern const MeshAsset* const mesh_table[MESH_COUNT];

// Little-endian words at any byte address.
uint16_t bytes_read_u16(const unsigned char* p);
uint32_t bytes_read_u32(const unsigned char* p);
int32_t bytes_read_i32(const unsigned char* p);
float bytes_read_f32(const unsigned char* p);

// Each returns 1, or 0 (writing nothing) for a null argument or an index outside the backing array.
int mesh_asset_read_header(const MeshAsset* mesh, StoredObjectHeader* out);
int mesh_asset_read_poly(const MeshAsset* mesh, int32_t index, StoredPoly* out);
int mesh_asset_read_tex_coords(const MeshAsset* mesh, int32_t index, float out_uv[6]);
int mesh_asset_read_vertex(const MeshAsset* mesh, int32_t index, StoredVertex* out);

// ---- Stored bitmaps --------------------------------------------------------------------------------

constexpr int HEIGHT_MAP_SIZE = 20;
constexpr uint32_t HEIGHT_MAP_BYTES = BITMAP_RECORD_BYTES + HEIGHT_MAP_SIZE * HEIGHT_MAP_SIZE;
constexpr int FONT_SHEET_WIDTH = 800;
constexpr int FONT_SHEET_HEIGHT = 694;
constexpr uint32_t FONT_SHEET_BYTES = BITMAP_RECORD_BYTES + FONT_SHEET_WIDTH * FONT_SHEET_HEIGHT * 2;

// Each block is a stored BitmapRecord followed by its pixels (the texture header has none).
extern const unsigned char (&height_map)[HEIGHT_MAP_BYTES];
extern const unsigned char (&terrain_texture_header)[BITMAP_RECORD_BYTES];
extern const unsigned char font_sheet[FONT_SHEET_BYTES];

// ---- The song --------------------------------------------------------------------------------------

// The XM module image handed whole to the player, and its length in bytes (made by the song builder).
extern const unsigned char music_module[];
extern const uint32_t music_module_size;

// ---- Texts -----------------------------------------------------------------------------------------

// The event's web site, which the scroll text and the last invitation line show. The name lies under a
// reserved top-level domain, so it can never belong to anybody.
extern const char web_host_name[];
extern const char web_address[];

// Zero-terminated, code page 1251; the length does not count the terminator.
extern const char* const scroll_text;
extern const uint32_t scroll_text_length;

// The distinct invitation strings (the last one is the empty string) and, for each of the 48 lines in
// the order shown, the index of its string.
constexpr int INVITATION_STRING_COUNT = 36;
constexpr int INVITATION_LINE_COUNT = 48;
extern const char* const invitation_strings[INVITATION_STRING_COUNT];
extern const int32_t invitation_line_string[INVITATION_LINE_COUNT];

extern const char window_class_name[];
extern const char window_title[];

// ---- Scene set-up and frame statics ----------------------------------------------------------------

// Camera set-up: x, y, z, w each.
extern const float camera_setup_position[4];
extern const float camera_setup_angles[4];
extern const float camera_setup_target[4];

extern const int32_t light_count;

// The three statics that the frame advances; they start at 700.0, 1 and 60.0.
extern float scroll_x;
extern int32_t first_frame;
extern float light_angle;
