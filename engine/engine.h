// The 3D engine: maths, camera, mesh objects, the draw queue and its stages,
// lights, the terrain generator, the depth buffer and the text-pattern parser.
#pragma once

#include <cstdint>

struct BitmapRecord;
struct Image;

// ---------------------------------------------------------------- maths

struct Vec3 {
    float x, y, z;
};

struct Vec4 {
    float x, y, z, w;
};

// Row-major, used with row vectors: element (r, c) is m[4 * r + c] and the
// translation stands in the last row.
struct Mat4 {
    float m[16];
};

struct Plane {
    Vec3 point;
    Vec3 normal;
};

extern const Mat4 MAT4_IDENTITY;

// Vectors shorter than this are left alone by the normalisations.
constexpr float NORMALIZE_EPSILON = 1e-5f;

float table_sin_deg(float angle);
float table_cos_deg(float angle);

// The helpers that the stages call per vertex are defined here, so that
// every caller can inline them.

// out = b - a; out may be a or b.
inline void vec4_from_to(const Vec4* a, const Vec4* b, Vec4* out) {
    out->x = b->x - a->x;
    out->y = b->y - a->y;
    out->z = b->z - a->z;
    out->w = 1.0f;
}

// out may be a or b.
inline void vec4_add(const Vec4* a, const Vec4* b, Vec4* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    out->w = 1.0f;
}

// out must differ from a and b.
inline void vec4_cross(const Vec4* a, const Vec4* b, Vec4* out) {
    out->x = a->y * b->z - a->z * b->y;
    out->y = -(a->x * b->z - a->z * b->x);
    out->z = a->x * b->y - a->y * b->x;
    out->w = 1.0f;
}

inline float vec3_dot(const Vec4* a, const Vec4* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float vec3_length(const Vec4* v);
float vec3_approx_length(const Vec4* v);
void vec3_normalize(const Vec3* source, Vec3* out);  // out must differ from source
void vec4_normalize(Vec4* v);
void mat4_mul(const Mat4* a, const Mat4* b, Mat4* out);  // out must differ from a and b
void mat4_set(Mat4* m, float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
              float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
void plane_set(Plane* plane, const Vec3* point, const Vec3* normal, int normalize);

// out = v x m, all four components; out must differ from v.
inline void vec4_mul_mat4(const Vec4* v, const Mat4* m, Vec4* out) {
    const float* e = m->m;
    float r[4];
    for (int c = 0; c < 4; c++) {
        float sum = 0.0f;
        sum += v->x * e[c];
        sum += v->y * e[4 + c];
        sum += v->z * e[8 + c];
        sum += v->w * e[12 + c];
        r[c] = sum;
    }
    out->x = r[0];
    out->y = r[1];
    out->z = r[2];
    out->w = r[3];
}

// ---------------------------------------------------------------- camera

struct Camera {
    uint32_t state;
    uint32_t attr;
    Vec4 pos;
    Vec4 angles;  // x = elevation from +y, y = heading around y
    Vec4 u;
    Vec4 v;
    Vec4 n;
    Vec4 target;
    float view_distance;
    float fov;
    float near_z;
    float far_z;
    Plane clip_planes[4];  // right, left, top, bottom
    float viewplane_width;
    float viewplane_height;
    float viewport_width;
    float viewport_height;
    float viewport_center_x;
    float viewport_center_y;
    float aspect_ratio;
    Mat4 world_to_camera;
    Mat4 camera_to_perspective;
    Mat4 perspective_to_screen;
};

extern Camera camera;

void camera_setup(Camera* cam, uint32_t attr, const Vec4* position, const Vec4* angles, const Vec4* target,
                  float near_z, float far_z, float fov, float viewport_width, float viewport_height);
void camera_look_matrix(Camera* cam, int mode);  // 0: at target, 1: by angles
void euler_rotation_matrix(float angle_x, float angle_y, float angle_z, Mat4* out);

// ---------------------------------------------------------------- mesh objects

constexpr uint32_t VTX_HAS_POSITION = 0x1;
constexpr uint32_t VTX_HAS_NORMAL = 0x2;
constexpr uint32_t VTX_HAS_UV = 0x4;

struct Vertex {
    float x, y, z, w;
    float nx, ny, nz, nw;
    float u, v;  // texels
    uint32_t reserved;
    uint32_t attr;
};

struct TexCoord {
    float u, v;
};

// Polygon state bits, shared by Poly and QueuedTriangle.
constexpr uint32_t POLY_LIVE = 0x1;
constexpr uint32_t POLY_OUTSIDE = 0x2;
constexpr uint32_t POLY_FACING_AWAY = 0x4;
constexpr uint32_t POLY_SHADED = 0x8;

// Polygon attribute bits. 0x8 and 0x1000 ride along in every polygon unread.
constexpr uint32_t POLY_DOUBLE_SIDED = 0x1;
constexpr uint32_t POLY_BLENDED = 0x2;
constexpr uint32_t POLY_INDEXED_COLOR = 0x4;
constexpr uint32_t POLY_UNLIT = 0x20;
constexpr uint32_t POLY_FACE_LIT = 0x40;
constexpr uint32_t POLY_VERTEX_LIT = 0x80;
constexpr uint32_t POLY_HAS_TEXTURE = 0x200;
constexpr uint32_t POLY_MIP_CHAIN = 0x400;

struct Poly {
    uint32_t state;
    uint32_t attr;
    uint32_t color;  // 5.6.5 in bits 0-15, alpha in bits 24-31
    uint32_t shaded_color[3];
    void* texture;  // Image*, or with POLY_MIP_CHAIN an array of Image*, largest first
    uint32_t reserved;
    Vertex* verts;
    TexCoord* tex_coords;
    int32_t vert_index[3];
    int32_t tex_index[3];
    float normal_length;
};

constexpr uint32_t OBJ_LIVE = 0x1;
constexpr uint32_t OBJ_SHOWN = 0x2;
constexpr uint32_t OBJ_REJECTED = 0x4;

constexpr uint32_t OBJ_FLAG_1 = 0x1;
constexpr uint32_t OBJ_HAS_TEXTURE = 0x4;

constexpr int OBJECT_NAME_SIZE = 64;

struct Object3D {
    int32_t id;
    char name[OBJECT_NAME_SIZE];
    uint32_t state;
    uint32_t attr;
    uint32_t reserved;
    float* average_radius;  // per frame
    float* max_radius;      // per frame
    uint32_t reserved2[2];
    Vec4 position;
    Vec4 angles;
    Vec4 axis_x;
    Vec4 axis_y;
    Vec4 axis_z;
    int32_t num_vertices;  // per frame
    int32_t num_frames;
    int32_t vertex_total;
    int32_t frame;
    Vertex* local_verts;
    Vertex* xform_verts;
    Vertex* local_verts_base;  // owns the block
    Vertex* xform_verts_base;  // owns the block
    TexCoord* tex_coords;      // three per polygon
    Image* texture;
    int32_t num_polys;
    Poly* polys;
    int32_t columns;
    int32_t rows;
    float col_vstep;
    float row_vstep;
};

// Transform selections, shared with the lights.
constexpr int XFORM_LOCAL_IN_PLACE = 0;
constexpr int XFORM_XFORMED_IN_PLACE = 1;
constexpr int XFORM_LOCAL_TO_XFORMED = 2;
constexpr int XFORM_COPY_LOCAL = 3;

constexpr int MAX_NORMAL_VERTICES = 4096;

int object_alloc(Object3D* obj, int num_vertices, int num_polys, int num_frames, int destroy_first);
int object_free(Object3D* obj);
void object_apply_matrix(Object3D* obj, const Mat4* m, int select, int transform_basis, int all_frames);
void object_move_to_world(Object3D* obj, int select, int all_frames);
// The frame's placement in one pass over the current vertices: what object_apply_matrix(obj, m,
// XFORM_LOCAL_TO_XFORMED, 1, 0) followed by object_move_to_world(obj, XFORM_XFORMED_IN_PLACE, 0) gives.
void object_transform_to_world(Object3D* obj, const Mat4* m);
void object_clear_flags(Object3D* obj);
float object_measure_radius(Object3D* obj);
int object_face_normal_lengths(Object3D* obj);
int object_average_vertex_normals(Object3D* obj);
int object_paint(Object3D* obj, uint16_t color);

// ---------------------------------------------------------------- draw queue

struct QueuedTriangle {
    uint32_t state;
    uint32_t attr;
    uint32_t color;
    uint32_t shaded_color[3];
    void* texture;
    uint32_t reserved;
    float normal_length;
    uint32_t reserved2[11];
    Vertex src_verts[3];
    Vertex work_verts[3];  // every stage and the rasterizers work on these
    QueuedTriangle* next;
    QueuedTriangle* prev;
    uint32_t reserved3[2];
};

constexpr int DRAW_QUEUE_CAPACITY = 32768;

struct DrawQueue {
    uint32_t state;
    uint32_t attr;
    QueuedTriangle* poly_ptrs[DRAW_QUEUE_CAPACITY];
    uint32_t reserved[2];
    QueuedTriangle polys[DRAW_QUEUE_CAPACITY];
    int32_t num_polys;
};

constexpr int CLIP_X = 0x1;
constexpr int CLIP_Y = 0x2;
constexpr int CLIP_Z = 0x4;

extern DrawQueue draw_queue;

void draw_queue_clear(DrawQueue* queue);
// Writes the first `records` records, their pointer entries and the stage pass's list of them once, so that
// the first frame does not take a page fault on each of their pages; what they held is never read.
void draw_queue_prepare(DrawQueue* queue, int records);
int draw_queue_add_poly(DrawQueue* queue, const Poly* poly);
int draw_queue_add_copy(DrawQueue* queue, const QueuedTriangle* record);
int draw_queue_add_object(DrawQueue* queue, Object3D* obj, int use_local);
// The frame's clear and insertion in one pass over the polygons: what object_clear_flags(obj) followed by
// draw_queue_add_object(queue, obj, 0) gives, with the same result.
int object_clear_and_queue(Object3D* obj, DrawQueue* queue);
void draw_queue_cull_back_faces(DrawQueue* queue, const Camera* cam);
void draw_queue_view_transform(DrawQueue* queue, const Camera* cam);
void draw_queue_clip_frustum(DrawQueue* queue, const Camera* cam, int flags);
void draw_queue_project(DrawQueue* queue, const Camera* cam);
void draw_queue_viewport_map(DrawQueue* queue, const Camera* cam);

// ---------------------------------------------------------------- lights

constexpr int LIGHT_SLOTS = 10;

constexpr uint32_t LIGHT_DISABLED = 0;
constexpr uint32_t LIGHT_ENABLED = 1;

constexpr uint32_t LIGHT_KIND_AMBIENT = 0x1;
constexpr uint32_t LIGHT_KIND_DIRECTIONAL = 0x2;
constexpr uint32_t LIGHT_KIND_POINT = 0x4;
constexpr uint32_t LIGHT_KIND_BEAM = 0x8;
constexpr uint32_t LIGHT_KIND_CONE = 0x10;

// Colour words: red in bits 24-31, green 16-23, blue 8-15, alpha 0-7 (unread).
struct Light {
    uint32_t state;
    int32_t id;
    uint32_t attr;  // kind bits
    uint32_t ambient;
    uint32_t diffuse;
    uint32_t specular;
    uint32_t reserved[2];
    Vec4 pos;
    Vec4 cam_pos;
    Vec4 dir;  // from the surface toward the light, unit length
    Vec4 cam_dir;
    float atten_const;
    float atten_linear;
    float atten_quad;
    float cone_inner;
    float cone_outer;
    float spot_power;
    uint32_t reserved2[6];
};

extern Light lights[LIGHT_SLOTS];

int lights_clear(Light* light_array, int count);
int light_set(Light* light_array, int index, uint32_t state, uint32_t attr, uint32_t ambient, uint32_t diffuse,
              uint32_t specular, const Vec4* position, const Vec4* direction, float atten_const, float atten_linear,
              float atten_quad, float cone_inner, float cone_outer, float spot_power);
void lights_to_view(Light* light_array, int count, const Mat4* m, int select);
int draw_queue_shade(DrawQueue* queue, const Camera* cam, const Light* light_array, int count);
// The stages after the insertion, in their frame order, in one pass over the queue: cull, view transform,
// clip with the given tests, shade with lights already moved into view space, project, viewport map.
void draw_queue_run_stages(DrawQueue* queue, const Camera* cam, int flags, const Light* light_array, int count);
// The records that the last draw_queue_run_stages on `queue` left active, in queue order, and their number
// in *count; null when the pass ran on another queue or the queue was cleared, grown, culled or clipped
// since. A record's state written by hand after the pass is not seen.
const QueuedTriangle* const* draw_queue_active_records(const DrawQueue* queue, int32_t* count);

// ---------------------------------------------------------------- terrain

// Maps a 16-bit colour to a palette index; nothing fills it.
extern uint8_t color_index_table[65536];
// The terrain's checkerboard, kept for the whole run.
extern uint16_t* checker_pixels;

// Builds the terrain from the data image's height map and texture header;
// the rotation is not used.
int terrain_build_from_heights(Object3D* obj, float width, float depth, float height_scale, const char* height_map_name,
                               const char* texture_name, uint16_t color, const Vec4* position, const void* rotation,
                               uint32_t poly_attr);
// The same from a given height map and texture header (whose size sets the
// texture's).
int terrain_build_from_map(Object3D* obj, const BitmapRecord* map, const BitmapRecord* texture_header, float width,
                           float depth, float height_scale, const char* height_map_name, const char* texture_name,
                           uint16_t color, const Vec4* position, uint32_t poly_attr);
// Squares of 2n x 2n pixels, black at the top left.
int make_checker_texture16(uint16_t* buffer, int width, int height, int n);

// ---------------------------------------------------------------- depth buffer

constexpr uint32_t DEPTH_ENTRY_16 = 0x10;
constexpr uint32_t DEPTH_ENTRY_32 = 0x20;

struct DepthBuffer {
    uint32_t attr;
    uint32_t* buffer;  // row by row, width entries a row
    int32_t width;
    int32_t height;
    int32_t num_words;  // 32-bit words that a fill writes
};

extern DepthBuffer depth_buffer;

int depth_buffer_alloc(DepthBuffer* record, int width, int height, uint32_t attr);
void depth_buffer_fill(DepthBuffer* record, uint32_t value);

// ---------------------------------------------------------------- text-pattern parser

// A pattern holds at most this many tokens; a call captures at most this many values of each kind.
constexpr int TEXT_PARSER_MAX_TOKENS = 16;
constexpr int TEXT_PARSER_MAX_VALUES = 16;
// Lines of at most 255 characters; words and literals of at most 79.
constexpr int TEXT_PARSER_LINE_BYTES = 256;
constexpr int TEXT_PARSER_WORD_BYTES = 80;

// What the number tests give for a string that is not a number of their kind.
constexpr int32_t TEXT_NOT_INTEGER = INT32_MIN;
constexpr float TEXT_NOT_REAL = 1.17549435e-38f;  // the smallest normal float

// The values that a match captured, in the order of its attempts.
struct TextParser {
    char strings[TEXT_PARSER_MAX_VALUES][TEXT_PARSER_WORD_BYTES];  // literal and length tokens
    int32_t num_strings;
    float floats[TEXT_PARSER_MAX_VALUES];  // "[f]"
    int32_t num_floats;
    int32_t ints[TEXT_PARSER_MAX_VALUES];  // "[i]"
    int32_t num_ints;
};

// Matches the pattern's tokens ("[i]", "[f]", "['word']", "[s=N]", "[s<N]", "[s>N]") against the words
// of the line, starting one word further on after each failed attempt; 1 on a match. A malformed or
// too long pattern, line or word, or a capture beyond the arrays gives 0.
int text_match_pattern(TextParser* parser, const char* line, const char* pattern);
// The value of a string of optional white space, sign and decimal digits, else TEXT_NOT_INTEGER.
int32_t text_is_integer(const char* string);
// The value of a real number (digits, a fraction, an exponent after e, E, d or D), else TEXT_NOT_REAL.
float text_is_real(const char* string);
