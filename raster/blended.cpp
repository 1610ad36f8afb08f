// The blend table and the blended members of the linear family: their twins' walk and depth rule,
// with each passing pixel blended. The flat one keeps the exclusive ranges, unlike its twin.
#include "raster/kinds.h"
#include "raster/raster.h"

using namespace raster_walk_detail;

BlendTable blend_table;

void raster_lin_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                            int32_t level) {
    walk<Blended<SolidKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_lin_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                             int32_t level) {
    walk<Blended<SmoothKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_lin_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch,
                          int32_t level) {
    walk<Blended<TexKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_lin_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                int32_t zbuf_pitch, int32_t level) {
    walk<Blended<TexSolidKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}

void raster_lin_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                                 int32_t zbuf_pitch, int32_t level) {
    walk<Blended<TexSmoothKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch, level);
}
