// Triangle rasterization: the per-frame dispatcher over the draw queue and the rasterizers it calls.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"
#include "platform/platform.h"

// Job flags. The family is the first depth flag that is set, the texture mode the first UV flag.
constexpr uint32_t JOB_DEPTH_NONE = 0x1;
constexpr uint32_t JOB_DEPTH_LINEAR = 0x2;
constexpr uint32_t JOB_DEPTH_RECIPROCAL = 0x4;
constexpr uint32_t JOB_DEPTH_WRITE_ONLY = 0x8;
constexpr uint32_t JOB_MIP_LEVELS = 0x10;
constexpr uint32_t JOB_BLENDING = 0x20;
constexpr uint32_t JOB_FILTERING = 0x40;
constexpr uint32_t JOB_UV_AFFINE = 0x100;
constexpr uint32_t JOB_UV_PER_PIXEL = 0x200;
constexpr uint32_t JOB_UV_PER_SPAN = 0x400;
constexpr uint32_t JOB_UV_BY_DISTANCE = 0x800;

struct RasterJob {
    uint32_t flags;
    DrawQueue* list;
    uint16_t* dst;
    int32_t dst_pitch;  // bytes
    uint32_t* zbuf;
    int32_t zbuf_pitch;  // bytes
    int32_t alpha;       // blend level for the whole job when >= 0; negative: each polygon's colour top byte
    int32_t mip_scale;
    int32_t lod_distance;
};

extern RasterJob raster_job;

// Draws every visible triangle of job->list with one rasterizer each, in insertion order.
void draw_queue_rasterize(const RasterJob* job);

// Writes a word of each page of the rasterizers' own working memory, so that the first frame drawn
// does not take a page fault on each of them.
void draw_queue_rasterize_prepare();

// One colour for the destination's rows 0 .. height - 1, columns 0 .. width - 1.
struct PixelFill {
    uint16_t color;
    int32_t width, height;
};

// The same as depth_buffer_fill(depth, value), then, when paint is not null, the pixel fill it
// describes, followed by draw_queue_rasterize(job); the fills are done a band of rows at a time,
// just before the band is drawn, while the band is in the cache.
void draw_queue_fill_and_rasterize(const RasterJob* job, DepthBuffer* depth, uint32_t value, const PixelFill* paint);

// The 44 rasterizers a polygon can be sent to, and RASTER_SKIP for a polygon that is not drawn.
enum RasterMember {
    RASTER_SKIP,
    RASTER_NODEPTH_SOLID,
    RASTER_NODEPTH_SOLID_BLEND,
    RASTER_NODEPTH_SMOOTH,
    RASTER_NODEPTH_SMOOTH_BLEND,
    RASTER_NODEPTH_TEX,
    RASTER_NODEPTH_TEX_FILTERED,
    RASTER_NODEPTH_TEX_BLEND,
    RASTER_NODEPTH_TEX_SOLID,
    RASTER_NODEPTH_TEX_SOLID_BLEND,
    RASTER_NODEPTH_TEX_SMOOTH,
    RASTER_NODEPTH_TEX_SMOOTH_BLEND,
    RASTER_LIN_SOLID,
    RASTER_LIN_SOLID_BLEND,
    RASTER_LIN_SMOOTH,
    RASTER_LIN_SMOOTH_BLEND,
    RASTER_LIN_TEX,
    RASTER_LIN_TEX_FILTERED,
    RASTER_LIN_TEX_BLEND,
    RASTER_LIN_TEX_SOLID,
    RASTER_LIN_TEX_SOLID_BLEND,
    RASTER_LIN_TEX_SMOOTH,
    RASTER_LIN_TEX_SMOOTH_BLEND,
    RASTER_RECIP_SOLID,
    RASTER_RECIP_SOLID_BLEND,
    RASTER_RECIP_SMOOTH,
    RASTER_RECIP_SMOOTH_BLEND,
    RASTER_RECIP_TEX,
    RASTER_RECIP_TEX_FILTERED,
    RASTER_RECIP_TEX_PP,
    RASTER_RECIP_TEX_PS,
    RASTER_RECIP_TEX_BLEND,
    RASTER_RECIP_TEX_PP_BLEND,
    RASTER_RECIP_TEX_PS_BLEND,
    RASTER_RECIP_TEX_SOLID,
    RASTER_RECIP_TEX_SOLID_PP,
    RASTER_RECIP_TEX_SOLID_PS,
    RASTER_RECIP_TEX_SOLID_BLEND,
    RASTER_RECIP_TEX_SOLID_PP_BLEND,
    RASTER_RECIP_TEX_SOLID_PS_BLEND,
    RASTER_RECIP_TEX_SMOOTH,
    RASTER_RECIP_TEX_SMOOTH_BLEND,
    RASTER_WONLY_TEX,
    RASTER_WONLY_TEX_SOLID,
    RASTER_WONLY_SMOOTH,
};

struct RasterSelection {
    RasterMember member;
    int32_t level;  // blend level handed to blended members, 0 to 7
};

// Which rasterizer the dispatcher sends this queued triangle to under this job.
RasterSelection raster_select(const RasterJob* job, const QueuedTriangle* tri);

// Mip level for a chain whose largest entry has row shift `shift`, seen at depth z0.
int32_t raster_mip_level(int32_t shift, float z0, int32_t mip_scale);

// floor(log2 n) for n in 1..511, 0 for 0 and 8 for 512: a texture width's row shift.
extern const std::array<uint8_t, 513> WIDTH_SHIFT_TABLE;

// Eight rows of 65536 entries; a column is a whole 16-bit pixel value. Nothing fills the one table
// of the system, so every entry stays 0.
struct BlendTable {
    uint16_t entries[8][65536];
};

extern BlendTable blend_table;

// The blend level that every blended member and the dispatcher use: above 7 is 7, below 0 is 0.
inline int32_t blend_level(int32_t level) { return level > 7 ? 7 : level < 0 ? 0 : level; }

// The opaque members of the linear 16.16 depth-buffer family. Each may overwrite x and y of tri's
// work vertices with their snapped values.
void raster_lin_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_lin_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_lin_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_lin_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_lin_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_lin_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);

// The members without depth buffer: every visited pixel is written, the later triangle covers.
void raster_nodepth_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);
void raster_nodepth_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);
void raster_nodepth_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);
void raster_nodepth_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);
void raster_nodepth_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);
void raster_nodepth_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch);

// Their blended siblings: each pixel becomes T[a][s] + T[7 - a][d] of `blend_table`.
void raster_nodepth_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level);
void raster_nodepth_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level);
void raster_nodepth_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level);
void raster_nodepth_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level);
void raster_nodepth_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level);

// The blended members of the linear family: the depth test and write of their twins, the blend of
// the pixels that pass.
void raster_lin_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                            int32_t level);
void raster_lin_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                             int32_t level);
void raster_lin_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                          int32_t level);
void raster_lin_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                int32_t zbuf_pitch, int32_t level);
void raster_lin_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                 int32_t zbuf_pitch, int32_t level);

// The depth-write-only members: the linear depth written at every visited pixel, never tested.
void raster_wonly_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_wonly_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_wonly_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
// The reciprocal-depth family: 2^28 / z in the depth buffer, nearer is larger, cleared to 0.
void raster_recip_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch);
void raster_recip_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
// Perspective-correct: u/z and v/z divided per drawn pixel (pp) or at both ends of each span (ps).
void raster_recip_tex_pp(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_tex_ps(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch);
void raster_recip_tex_solid_pp(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch);
void raster_recip_tex_solid_ps(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch);
// Blended through the blend table at `level`, writing the reciprocal depth like their opaque twins.
void raster_recip_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                              int32_t level);
void raster_recip_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                            int32_t level);
void raster_recip_tex_pp_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_ps_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                               int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                  int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_solid_pp_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                     int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_solid_ps_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                     int32_t zbuf_pitch, int32_t level);
void raster_recip_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                   int32_t zbuf_pitch, int32_t level);
