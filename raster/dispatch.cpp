// The per-frame dispatcher: one rasterizer per visible triangle of the draw queue.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "raster/raster.h"
#include "raster/texture.h"
#include "raster/walk.h"

RasterJob raster_job;

namespace {

enum Family { FAMILY_NONE, FAMILY_NODEPTH, FAMILY_LINEAR, FAMILY_RECIPROCAL, FAMILY_WRITE_ONLY };
// What a triangle is to the selection: textured and unlit, textured with one face colour, textured with
// vertex colours; untextured with one colour (face-lit or unlit), untextured with vertex colours.
enum Kind { KIND_TEX_UNLIT, KIND_TEX_FACE_LIT, KIND_TEX_VERTEX_LIT, KIND_FLAT, KIND_SMOOTH };
// The texture mode the job's flags choose: affine, unfiltered or filtered; perspective per pixel or at the
// span ends; and under the distance mode, a triangle nearer or farther than the job's distance.
enum Mode { UV_AFFINE, UV_AFFINE_FILTERED, UV_PER_PIXEL, UV_PER_SPAN, UV_NEAR, UV_FAR };

Family job_family(uint32_t flags) {
    if (flags & JOB_DEPTH_NONE) return FAMILY_NODEPTH;
    if (flags & JOB_DEPTH_LINEAR) return FAMILY_LINEAR;
    if (flags & JOB_DEPTH_RECIPROCAL) return FAMILY_RECIPROCAL;
    if (flags & JOB_DEPTH_WRITE_ONLY) return FAMILY_WRITE_ONLY;
    return FAMILY_NONE;
}

// Members of the nodepth and linear families, which share the shape of their table.
struct FamilyMembers {
    RasterMember solid, solid_blend, smooth, smooth_blend;
    RasterMember tex, tex_filtered, tex_blend, tex_solid, tex_solid_blend, tex_smooth, tex_smooth_blend;
};

constexpr FamilyMembers NODEPTH = {
    .solid = RASTER_NODEPTH_SOLID,
    .solid_blend = RASTER_NODEPTH_SOLID_BLEND,
    .smooth = RASTER_NODEPTH_SMOOTH,
    .smooth_blend = RASTER_NODEPTH_SMOOTH_BLEND,
    .tex = RASTER_NODEPTH_TEX,
    .tex_filtered = RASTER_NODEPTH_TEX_FILTERED,
    .tex_blend = RASTER_NODEPTH_TEX_BLEND,
    .tex_solid = RASTER_NODEPTH_TEX_SOLID,
    .tex_solid_blend = RASTER_NODEPTH_TEX_SOLID_BLEND,
    .tex_smooth = RASTER_NODEPTH_TEX_SMOOTH,
    .tex_smooth_blend = RASTER_NODEPTH_TEX_SMOOTH_BLEND,
};

constexpr FamilyMembers LINEAR = {
    .solid = RASTER_LIN_SOLID,
    .solid_blend = RASTER_LIN_SOLID_BLEND,
    .smooth = RASTER_LIN_SMOOTH,
    .smooth_blend = RASTER_LIN_SMOOTH_BLEND,
    .tex = RASTER_LIN_TEX,
    .tex_filtered = RASTER_LIN_TEX_FILTERED,
    .tex_blend = RASTER_LIN_TEX_BLEND,
    .tex_solid = RASTER_LIN_TEX_SOLID,
    .tex_solid_blend = RASTER_LIN_TEX_SOLID_BLEND,
    .tex_smooth = RASTER_LIN_TEX_SMOOTH,
    .tex_smooth_blend = RASTER_LIN_TEX_SMOOTH_BLEND,
};

// Nodepth and linear families: the texture mode only chooses filtering, for opaque TA in mode A.
RasterMember select_affine(const FamilyMembers& m, Kind kind, bool blend, Mode mode) {
    switch (kind) {
    case KIND_FLAT: return blend ? m.solid_blend : m.solid;
    case KIND_SMOOTH: return blend ? m.smooth_blend : m.smooth;
    case KIND_TEX_UNLIT:
        if (blend) return m.tex_blend;
        return mode == UV_AFFINE_FILTERED ? m.tex_filtered : m.tex;
    case KIND_TEX_FACE_LIT: return blend ? m.tex_solid_blend : m.tex_solid;
    case KIND_TEX_VERTEX_LIT: return blend ? m.tex_smooth_blend : m.tex_smooth;
    }
    return RASTER_SKIP;
}

RasterMember select_reciprocal(Kind kind, bool blend, Mode mode) {
    // Per span for S and near polygons under the distance mode; far ones are affine, unfiltered.
    const bool pp = mode == UV_PER_PIXEL;
    const bool ps = mode == UV_PER_SPAN || mode == UV_NEAR;
    switch (kind) {
    case KIND_FLAT: return blend ? RASTER_RECIP_SOLID_BLEND : RASTER_RECIP_SOLID;
    case KIND_SMOOTH: return blend ? RASTER_RECIP_SMOOTH_BLEND : RASTER_RECIP_SMOOTH;
    case KIND_TEX_UNLIT:
        if (blend) return pp ? RASTER_RECIP_TEX_PP_BLEND : ps ? RASTER_RECIP_TEX_PS_BLEND : RASTER_RECIP_TEX_BLEND;
        if (mode == UV_AFFINE_FILTERED) return RASTER_RECIP_TEX_FILTERED;
        return pp ? RASTER_RECIP_TEX_PP : ps ? RASTER_RECIP_TEX_PS : RASTER_RECIP_TEX;
    case KIND_TEX_FACE_LIT:
        if (blend)
            return pp   ? RASTER_RECIP_TEX_SOLID_PP_BLEND
                   : ps ? RASTER_RECIP_TEX_SOLID_PS_BLEND
                        : RASTER_RECIP_TEX_SOLID_BLEND;
        return pp ? RASTER_RECIP_TEX_SOLID_PP : ps ? RASTER_RECIP_TEX_SOLID_PS : RASTER_RECIP_TEX_SOLID;
    case KIND_TEX_VERTEX_LIT: return blend ? RASTER_RECIP_TEX_SMOOTH_BLEND : RASTER_RECIP_TEX_SMOOTH;
    }
    return RASTER_SKIP;
}

// Writes depth without testing it for opaque TA and TF in mode A and for opaque G; the rest is linear.
RasterMember select_write_only(Kind kind, bool blend, Mode mode) {
    if (!blend) {
        const bool affine = mode == UV_AFFINE || mode == UV_AFFINE_FILTERED;
        if (kind == KIND_TEX_UNLIT && mode == UV_AFFINE) return RASTER_WONLY_TEX;
        if (kind == KIND_TEX_FACE_LIT && affine) return RASTER_WONLY_TEX_SOLID;
        if (kind == KIND_SMOOTH) return RASTER_WONLY_SMOOTH;
    }
    return select_affine(LINEAR, kind, blend, mode);
}

bool active(uint32_t state) { return (state & POLY_LIVE) && !(state & (POLY_OUTSIDE | POLY_FACING_AWAY)); }

}  // namespace

RasterSelection raster_select(const RasterJob* job, const QueuedTriangle* tri) {
    RasterSelection sel = {RASTER_SKIP, 0};
    const Family family = job_family(job->flags);
    if (family == FAMILY_NONE || !active(tri->state)) return sel;

    const uint32_t attr = tri->attr;
    Kind kind;
    Mode mode = UV_AFFINE;
    if (attr & POLY_HAS_TEXTURE) {
        kind = (attr & POLY_UNLIT) ? KIND_TEX_UNLIT : (attr & POLY_FACE_LIT) ? KIND_TEX_FACE_LIT : KIND_TEX_VERTEX_LIT;
        const uint32_t flags = job->flags;
        if (flags & JOB_UV_AFFINE)
            mode = (flags & JOB_FILTERING) ? UV_AFFINE_FILTERED : UV_AFFINE;
        else if (flags & JOB_UV_PER_PIXEL)
            mode = UV_PER_PIXEL;
        else if (flags & JOB_UV_PER_SPAN)
            mode = UV_PER_SPAN;
        else if (flags & JOB_UV_BY_DISTANCE)
            mode = static_cast<float>(job->lod_distance) >= tri->work_verts[0].z ? UV_NEAR : UV_FAR;
        else
            return sel;
    } else if (attr & (POLY_UNLIT | POLY_FACE_LIT)) {
        kind = KIND_FLAT;
    } else if (attr & POLY_VERTEX_LIT) {
        kind = KIND_SMOOTH;
    } else {
        return sel;
    }

    sel.level = blend_level(job->alpha >= 0 ? job->alpha : static_cast<int32_t>(tri->color >> 24));
    const bool blend = (job->flags & JOB_BLENDING) && ((attr & POLY_BLENDED) || job->alpha >= 0);
    switch (family) {
    case FAMILY_NODEPTH: sel.member = select_affine(NODEPTH, kind, blend, mode); break;
    case FAMILY_LINEAR: sel.member = select_affine(LINEAR, kind, blend, mode); break;
    case FAMILY_RECIPROCAL: sel.member = select_reciprocal(kind, blend, mode); break;
    case FAMILY_WRITE_ONLY: sel.member = select_write_only(kind, blend, mode); break;
    case FAMILY_NONE: break;
    }
    return sel;
}

int32_t raster_mip_level(int32_t shift, float z0, int32_t mip_scale) {
    const float l = static_cast<float>(shift) * z0 / static_cast<float>(mip_scale);
    // A non-positive scale can make the level negative or NaN: such a polygon takes the full size.
    if (!(l >= 0.0f)) return 0;
    if (l >= static_cast<float>(shift)) return shift;
    return static_cast<int32_t>(l);
}

namespace {

// Fills the private copy with what the rasterizers read; false when the texture cannot be resolved.
bool copy_fill(const RasterJob* job, const QueuedTriangle* tri, QueuedTriangle* copy) {
    // x, y, z (and w, which no rasterizer reads) in one store each, which the set-ups' 16-byte loads
    // of them can take straight from the store.
    for (int k = 0; k < 3; ++k) _mm_storeu_ps(&copy->work_verts[k].x, _mm_loadu_ps(&tri->work_verts[k].x));
    const uint32_t attr = tri->attr;
    if (!(attr & POLY_HAS_TEXTURE)) {
        copy->shaded_color[0] = tri->shaded_color[0];
        if (!(attr & (POLY_UNLIT | POLY_FACE_LIT))) {
            copy->shaded_color[1] = tri->shaded_color[1];
            copy->shaded_color[2] = tri->shaded_color[2];
        }
        return true;
    }

    float scale = 1.0f;
    if (attr & POLY_MIP_CHAIN) {
        Image* const* chain = static_cast<Image* const*>(tri->texture);
        if (chain == nullptr || chain[0] == nullptr) return false;
        int32_t level = 0;
        if (job->flags & JOB_MIP_LEVELS) {
            const int32_t width = chain[0]->width;
            if (width < 0 || width > 512) return false;
            level = raster_mip_level(WIDTH_SHIFT_TABLE[width], tri->work_verts[0].z, job->mip_scale);
            for (int32_t i = 0; i < level; ++i) scale *= 0.5f;
        }
        copy->texture = chain[level];
    } else {
        copy->texture = tri->texture;
    }
    for (int k = 0; k < 3; ++k) {
        copy->work_verts[k].u = tri->work_verts[k].u * scale;
        copy->work_verts[k].v = tri->work_verts[k].v * scale;
    }
    if (!(attr & POLY_UNLIT)) {
        copy->shaded_color[0] = tri->shaded_color[0];
        if (!(attr & POLY_FACE_LIT)) {
            copy->shaded_color[1] = tri->shaded_color[1];
            copy->shaded_color[2] = tri->shaded_color[2];
        }
    }
    return true;
}

}  // namespace

namespace raster_walk_detail {

// Rows of the picture drawn together while their pixels and depths are near in the cache: 2^BAND_SHIFT
// rows, or more when the clip rectangle would need more than MAX_BANDS bands. Fewer, taller bands
// draw faster than bands that fit the cache whole: each band a triangle crosses costs it a call.
constexpr int32_t BAND_SHIFT = 7;
constexpr int32_t MAX_BANDS = 64;
constexpr size_t ARENA_BYTES = size_t{1} << 20;
constexpr int ENTRY_LINES = 4;

// One recorded triangle in the arena, its member's walk state right after it.
struct alignas(16) BandEntry {
    BandRows rows;
};
constexpr size_t MAX_ENTRIES = ARENA_BYTES / (sizeof(BandEntry) + 48);

struct BandList {
    alignas(64) unsigned char arena[ARENA_BYTES];
    size_t used;
    size_t pending;  // offset and size of the entry band_reserve handed out last
    size_t pending_bytes;
    BandTarget target;
    int32_t top, rows, bands;  // band b holds rows top + b * rows .. top + (b + 1) * rows - 1
    int32_t shift;             // rows = 2^shift
    // The entries that draw in each band, in the order they were recorded, as offset / 16: a band's
    // loop then needs no merge of the entries carried over from above with those starting in it.
    uint32_t count[MAX_BANDS];
    uint16_t in_band[MAX_BANDS][MAX_ENTRIES];
    // The depth buffer filled band by band before each band is drawn; null when it is filled already.
    uint32_t* fill;
    int32_t fill_words, fill_row_words;
    uint32_t fill_value;
    // The pixels painted band by band likewise; null when painted already.
    const PixelFill* paint;
};

BandList* band_list = nullptr;

namespace {

BandList band_store;

BandEntry* band_entry(BandList* list, uint32_t offset) {
    return reinterpret_cast<BandEntry*>(list->arena + offset);
}

static_assert(ARENA_BYTES / alignof(BandEntry) <= 65536);

// Word of the depth buffer where the fill of band b starts; the whole buffer over all bands.
int32_t band_fill_start(const BandList* list, int32_t b) {
    if (b <= 0) return 0;
    if (b >= list->bands) return list->fill_words;
    const int64_t w = (static_cast<int64_t>(list->top) + static_cast<int64_t>(b) * list->rows) * list->fill_row_words;
    return w < list->fill_words ? static_cast<int32_t>(w) : list->fill_words;
}

// Memory that the next band will touch, asked for a few lines at a time while this band is drawn, into
// the second-level cache only, where they do not push out the lines this band's rows are using.
struct LineRange {
    const char* next;
    const char* end;
    void ahead(size_t lines) {
        for (; lines > 0 && next < end; --lines, next += 64) __builtin_prefetch(next, 1, 1);
    }
    // Lines for each of n entries, so that the whole range has been asked for by the last one.
    size_t share(size_t n) const { return n == 0 ? 0 : (static_cast<size_t>(end - next) / 64 + n) / n; }
};

// First row of band b, and its last row within the clip rectangle.
intptr_t band_top(const BandList* list, int32_t b) { return list->top + static_cast<intptr_t>(b) * list->rows; }
int32_t band_bottom(const BandList* list, int32_t b) {
    const int64_t end = static_cast<int64_t>(list->top) + static_cast<int64_t>(b + 1) * list->rows - 1;
    return end < clip_bottom ? static_cast<int32_t>(end) : clip_bottom;
}

LineRange band_pixels(const BandList* list, int32_t b) {
    if (b >= list->bands) return {nullptr, nullptr};
    const char* base = reinterpret_cast<const char*>(list->target.dst);
    const intptr_t pitch = list->target.dst_pitch;
    return {base + band_top(list, b) * pitch, base + (static_cast<intptr_t>(band_bottom(list, b)) + 1) * pitch};
}

LineRange band_depths(const BandList* list, int32_t b) {
    if (list->fill == nullptr || b >= list->bands) return {nullptr, nullptr};
    return {reinterpret_cast<const char*>(list->fill + band_fill_start(list, b)),
            reinterpret_cast<const char*>(list->fill + band_fill_start(list, b + 1))};
}

// The band of row y, at or below the top row: the distance fits 32 unsigned bits.
int32_t band_of(const BandList* list, int32_t y) {
    return static_cast<int32_t>((static_cast<uint32_t>(y) - static_cast<uint32_t>(list->top)) >> list->shift);
}

// Depth words or pixels p..end - 1 set to value. With AVX2 a line takes two stores instead of four,
// which is what the fill of lines already in the cache is bound by.
template <class T>
__attribute__((target("avx2"))) void fill_avx2(T* p, T* end, T value) {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    constexpr ptrdiff_t LINE = 64 / sizeof(T);
    for (; p < end && reinterpret_cast<uintptr_t>(p) % 32 != 0; ++p) *p = value;
    const __m256i v = sizeof(T) == 2 ? _mm256_set1_epi16(static_cast<int16_t>(value))
                                     : _mm256_set1_epi32(static_cast<int32_t>(value));
    for (; end - p >= LINE; p += LINE) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(p + LINE / 2), v);
    }
    for (; p < end; ++p) *p = value;
}

template <class T>
void fill_run(T* p, T* end, T value) {
    if (have_avx2())
        fill_avx2(p, end, value);
    else
        std::fill(p, end, value);
}

// Rows y0 .. y1 of the pixel fill, those of them that it has.
void paint_rows(const BandTarget& target, const PixelFill& paint, int64_t y0, int64_t y1) {
    if (y0 < 0) y0 = 0;
    if (y1 >= paint.height) y1 = paint.height - 1;
    for (int64_t y = y0; y <= y1; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(target.dst) + y * target.dst_pitch);
        fill_run(row, row + paint.width, paint.color);
    }
}

// Only a hint: the lines of a short state near the arena's end may lie past it.
void entry_ahead(BandList* list, uint32_t e) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(band_entry(list, e));
    for (int line = 0; line < ENTRY_LINES; ++line) __builtin_prefetch(reinterpret_cast<const void*>(p + 64 * line));
}

// Draws everything recorded, band by band, each band's triangles in the order they were recorded.
void band_flush(BandList* list) {
    for (int32_t b = 0; b < list->bands; ++b) {
        if (list->fill != nullptr)
            fill_run(list->fill + band_fill_start(list, b), list->fill + band_fill_start(list, b + 1), list->fill_value);
        if (list->paint != nullptr) paint_rows(list->target, *list->paint, band_top(list, b), band_bottom(list, b));
        LineRange pixels_ahead = band_pixels(list, b + 1), depths_ahead = band_depths(list, b + 1);
        // The next band's lines are spread over this band's entries, each share asked for before its entry
        // is drawn: a fixed share per entry would leave most of them to arrive during the next fill when
        // this band has few triangles.
        const uint16_t* in_band = list->in_band[b];
        const size_t entries = list->count[b];
        const size_t pixel_lines = pixels_ahead.share(entries), depth_lines = depths_ahead.share(entries);
        const int32_t y_stop = band_bottom(list, b);
        for (size_t i = 0; i < entries; ++i) {
            // The next entry's state is asked for while this one is drawn.
            if (i + 1 < entries) entry_ahead(list, uint32_t{in_band[i + 1]} * alignof(BandEntry));
            depths_ahead.ahead(depth_lines);
            pixels_ahead.ahead(pixel_lines);
            BandEntry* entry = band_entry(list, uint32_t{in_band[i]} * alignof(BandEntry));
            entry->rows(entry + 1, list->target, y_stop);
        }
        list->count[b] = 0;
    }
    list->used = 0;
    list->fill = nullptr;
    list->paint = nullptr;
}

}  // namespace

void* band_reserve(BandList* list, size_t bytes) {
    const size_t size = (sizeof(BandEntry) + bytes + 15) & ~size_t{15};
    if (list->used + size > ARENA_BYTES) band_flush(list);
    list->pending = list->used;
    list->pending_bytes = size;
    return band_entry(list, static_cast<uint32_t>(list->used)) + 1;
}

void band_commit(BandList* list, BandRows rows, int32_t y_first, int32_t y_last) {
    const uint32_t e = static_cast<uint32_t>(list->pending);
    band_entry(list, e)->rows = rows;
    const uint16_t index = static_cast<uint16_t>(e / alignof(BandEntry));
    const int32_t last = band_of(list, y_last);
    for (int32_t b = band_of(list, y_first); b <= last; ++b) list->in_band[b][list->count[b]++] = index;
    list->used += list->pending_bytes;
}

}  // namespace raster_walk_detail

using namespace raster_walk_detail;

namespace {

// Whether the job can be drawn band by band with the same result: every row of the clip rectangle
// lies in its own stretch of each buffer, and the pixels and the depths do not share memory.
bool bands_exact(const RasterJob* job) {
    if (clip_left < 0 || clip_right < clip_left || clip_bottom < clip_top) return false;
    if (job->dst_pitch <= 0 || clip_right >= job->dst_pitch / 2) return false;
    if (job_family(job->flags) == FAMILY_NODEPTH) return true;
    if (job->zbuf_pitch <= 0 || clip_right >= job->zbuf_pitch / 4) return false;
    const auto span = [](const void* base, int32_t pitch) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(base) + static_cast<intptr_t>(clip_top) * pitch;
        return std::pair<uintptr_t, uintptr_t>(a, a + (static_cast<intptr_t>(clip_bottom) - clip_top + 1) * pitch);
    };
    const auto p = span(job->dst, job->dst_pitch);
    const auto z = span(job->zbuf, job->zbuf_pitch);
    return p.second <= z.first || z.second <= p.first;
}

const QueuedTriangle* live_polys[DRAW_QUEUE_CAPACITY];
constexpr int32_t LIVE_AHEAD = 24;
constexpr int32_t STATE_AHEAD = 16;

void rasterize(const RasterJob* job, DepthBuffer* depth, uint32_t value, const PixelFill* paint) {
    raster_walk_detail::texture_patterns_begin();
    const bool banded = bands_exact(job);
    if (banded) {
        BandList* list = &band_store;
        list->used = 0;
        list->target = {job->dst, job->dst_pitch, job->zbuf, job->zbuf_pitch};
        const int64_t rows = static_cast<int64_t>(clip_bottom) - clip_top + 1;
        list->top = clip_top;
        list->shift = BAND_SHIFT;
        while ((rows + (int64_t{1} << list->shift) - 1) >> list->shift > MAX_BANDS) ++list->shift;
        list->rows = int32_t{1} << list->shift;
        list->bands = static_cast<int32_t>((rows + list->rows - 1) >> list->shift);
        for (int32_t b = 0; b < MAX_BANDS; ++b) list->count[b] = 0;
        list->fill = nullptr;
        // The fill can go band by band when no band draws into the words of another band's rows.
        if (depth != nullptr && depth->buffer != nullptr && depth->num_words > 0) {
            if (clip_top >= 0 && job->zbuf == depth->buffer && job->zbuf_pitch > 0 && job->zbuf_pitch % 4 == 0 &&
                clip_right < job->zbuf_pitch / 4) {
                list->fill = depth->buffer;
                list->fill_words = depth->num_words;
                list->fill_row_words = job->zbuf_pitch / 4;
                list->fill_value = value;
            } else {
                depth_buffer_fill(depth, value);
            }
        }
        // The rows that no band holds are painted at once.
        list->paint = paint;
        if (paint != nullptr) {
            paint_rows(list->target, *paint, 0, static_cast<int64_t>(clip_top) - 1);
            paint_rows(list->target, *paint, static_cast<int64_t>(clip_bottom) + 1, paint->height - 1);
        }
        band_list = list;
    } else {
        if (depth != nullptr) depth_buffer_fill(depth, value);
        if (paint != nullptr) paint_rows({job->dst, job->dst_pitch, nullptr, 0}, *paint, 0, paint->height - 1);
    }

    // The triangles that are drawn at all: the stage pass's list when it made one for this queue, else
    // gathered here without a branch on each record, so that the loads of the state words overlap; no
    // rasterizer writes a record. The records themselves are kept, so that the drawing loop need not look
    // them up again.
    const DrawQueue* queue = job->list;
    int32_t drawn = 0;
    const QueuedTriangle* const* tris = draw_queue_active_records(queue, &drawn);
    if (tris == nullptr) {
        for (int32_t i = 0; i < queue->num_polys; ++i) {
            if (i + STATE_AHEAD < queue->num_polys) __builtin_prefetch(queue->poly_ptrs[i + STATE_AHEAD]);
            const QueuedTriangle* tri = queue->poly_ptrs[i];
            live_polys[drawn] = tri;
            drawn += active(tri->state) ? 1 : 0;
        }
        tris = live_polys;
    }
    // The first band has no band before it to ask for its lines while drawn: they are asked for over the
    // set-ups instead, a share for each triangle.
    LineRange first_pixels = {nullptr, nullptr}, first_depths = {nullptr, nullptr};
    if (banded) {
        first_pixels = band_pixels(&band_store, 0);
        first_depths = band_depths(&band_store, 0);
    }
    const size_t pixel_lines = first_pixels.share(static_cast<size_t>(drawn));
    const size_t depth_lines = first_depths.share(static_cast<size_t>(drawn));
    QueuedTriangle copy = {};
    for (int32_t j = 0; j < drawn; ++j) {
        first_depths.ahead(depth_lines);
        first_pixels.ahead(pixel_lines);
        if (j + LIVE_AHEAD < drawn) {
            // The lines that copy_fill reads: the record's head and its work vertices.
            const char* r = reinterpret_cast<const char*>(tris[j + LIVE_AHEAD]);
            __builtin_prefetch(r);
            for (size_t at = offsetof(QueuedTriangle, work_verts); at < offsetof(QueuedTriangle, next); at += 64)
                __builtin_prefetch(r + at);
            __builtin_prefetch(r + offsetof(QueuedTriangle, next) - 1);
        }
        const QueuedTriangle* tri = tris[j];
        const RasterSelection sel = raster_select(job, tri);
        if (sel.member == RASTER_SKIP || !copy_fill(job, tri, &copy)) continue;
        QueuedTriangle* t = &copy;
        uint16_t* dst = job->dst;
        const int32_t p = job->dst_pitch;
        uint32_t* z = job->zbuf;
        const int32_t zp = job->zbuf_pitch;
        const int32_t a = sel.level;
        switch (sel.member) {
        case RASTER_NODEPTH_SOLID: raster_nodepth_solid(t, dst, p); break;
        case RASTER_NODEPTH_SOLID_BLEND: raster_nodepth_solid_blend(t, dst, p, a); break;
        case RASTER_NODEPTH_SMOOTH: raster_nodepth_smooth(t, dst, p); break;
        case RASTER_NODEPTH_SMOOTH_BLEND: raster_nodepth_smooth_blend(t, dst, p, a); break;
        case RASTER_NODEPTH_TEX: raster_nodepth_tex(t, dst, p); break;
        case RASTER_NODEPTH_TEX_FILTERED: raster_nodepth_tex_filtered(t, dst, p); break;
        case RASTER_NODEPTH_TEX_BLEND: raster_nodepth_tex_blend(t, dst, p, a); break;
        case RASTER_NODEPTH_TEX_SOLID: raster_nodepth_tex_solid(t, dst, p); break;
        case RASTER_NODEPTH_TEX_SOLID_BLEND: raster_nodepth_tex_solid_blend(t, dst, p, a); break;
        case RASTER_NODEPTH_TEX_SMOOTH: raster_nodepth_tex_smooth(t, dst, p); break;
        case RASTER_NODEPTH_TEX_SMOOTH_BLEND: raster_nodepth_tex_smooth_blend(t, dst, p, a); break;
        case RASTER_LIN_SOLID: raster_lin_solid(t, dst, p, z, zp); break;
        case RASTER_LIN_SOLID_BLEND: raster_lin_solid_blend(t, dst, p, z, zp, a); break;
        case RASTER_LIN_SMOOTH: raster_lin_smooth(t, dst, p, z, zp); break;
        case RASTER_LIN_SMOOTH_BLEND: raster_lin_smooth_blend(t, dst, p, z, zp, a); break;
        case RASTER_LIN_TEX: raster_lin_tex(t, dst, p, z, zp); break;
        case RASTER_LIN_TEX_FILTERED: raster_lin_tex_filtered(t, dst, p, z, zp); break;
        case RASTER_LIN_TEX_BLEND: raster_lin_tex_blend(t, dst, p, z, zp, a); break;
        case RASTER_LIN_TEX_SOLID: raster_lin_tex_solid(t, dst, p, z, zp); break;
        case RASTER_LIN_TEX_SOLID_BLEND: raster_lin_tex_solid_blend(t, dst, p, z, zp, a); break;
        case RASTER_LIN_TEX_SMOOTH: raster_lin_tex_smooth(t, dst, p, z, zp); break;
        case RASTER_LIN_TEX_SMOOTH_BLEND: raster_lin_tex_smooth_blend(t, dst, p, z, zp, a); break;
        case RASTER_WONLY_TEX: raster_wonly_tex(t, dst, p, z, zp); break;
        case RASTER_WONLY_TEX_SOLID: raster_wonly_tex_solid(t, dst, p, z, zp); break;
        case RASTER_WONLY_SMOOTH: raster_wonly_smooth(t, dst, p, z, zp); break;
        case RASTER_RECIP_SOLID: raster_recip_solid(t, dst, p, z, zp); break;
        case RASTER_RECIP_SOLID_BLEND: raster_recip_solid_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_SMOOTH: raster_recip_smooth(t, dst, p, z, zp); break;
        case RASTER_RECIP_SMOOTH_BLEND: raster_recip_smooth_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX: raster_recip_tex(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_FILTERED: raster_recip_tex_filtered(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_PP: raster_recip_tex_pp(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_PS: raster_recip_tex_ps(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_BLEND: raster_recip_tex_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_PP_BLEND: raster_recip_tex_pp_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_PS_BLEND: raster_recip_tex_ps_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_SOLID: raster_recip_tex_solid(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_SOLID_PP: raster_recip_tex_solid_pp(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_SOLID_PS: raster_recip_tex_solid_ps(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_SOLID_BLEND: raster_recip_tex_solid_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_SOLID_PP_BLEND: raster_recip_tex_solid_pp_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_SOLID_PS_BLEND: raster_recip_tex_solid_ps_blend(t, dst, p, z, zp, a); break;
        case RASTER_RECIP_TEX_SMOOTH: raster_recip_tex_smooth(t, dst, p, z, zp); break;
        case RASTER_RECIP_TEX_SMOOTH_BLEND: raster_recip_tex_smooth_blend(t, dst, p, z, zp, a); break;
        case RASTER_SKIP: break;
        }
    }
    if (banded) {
        band_flush(&band_store);
        band_list = nullptr;
    }
    raster_walk_detail::texture_patterns_end();
}

}  // namespace

void draw_queue_rasterize(const RasterJob* job) { rasterize(job, nullptr, 0, nullptr); }

void draw_queue_rasterize_prepare() {
    const auto touch = [](void* memory, size_t bytes) {
        volatile unsigned char* p = static_cast<unsigned char*>(memory);
        for (size_t at = 0; at < bytes; at += 4096) p[at] = 0;
    };
    touch(&band_store, sizeof band_store);
}

void draw_queue_fill_and_rasterize(const RasterJob* job, DepthBuffer* depth, uint32_t value, const PixelFill* paint) {
    rasterize(job, depth, value, paint);
}
