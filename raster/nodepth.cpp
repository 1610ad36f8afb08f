// The members without depth buffer, opaque and blended: the linear members' kinds with every
// visited pixel written. The flat member keeps the exclusive ranges and both smooth kinds truncate.
#include "raster/kinds.h"
#include "raster/raster.h"

using namespace raster_walk_detail;

namespace {

template <class K>
struct Nodepth : K {
    using Depth = NoDepth;
};

struct NodepthSmooth : Nodepth<SmoothKind> {
    static constexpr bool SNAP_HALF = false;
};

}  // namespace

void raster_nodepth_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<Nodepth<SolidKind>>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<NodepthSmooth>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<Nodepth<TexKind>>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<Nodepth<TexFilteredKind>>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<Nodepth<TexSolidKind>>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch) {
    walk<Nodepth<TexSmoothKind>>(tri, dst, dst_pitch, nullptr, 0);
}

void raster_nodepth_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level) {
    walk<Blended<Nodepth<SolidKind>>>(tri, dst, dst_pitch, nullptr, 0, level);
}

void raster_nodepth_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level) {
    walk<Blended<NodepthSmooth>>(tri, dst, dst_pitch, nullptr, 0, level);
}

void raster_nodepth_tex_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level) {
    walk<Blended<Nodepth<TexKind>>>(tri, dst, dst_pitch, nullptr, 0, level);
}

void raster_nodepth_tex_solid_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level) {
    walk<Blended<Nodepth<TexSolidKind>>>(tri, dst, dst_pitch, nullptr, 0, level);
}

void raster_nodepth_tex_smooth_blend(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, int32_t level) {
    walk<Blended<Nodepth<TexSmoothKind>>>(tri, dst, dst_pitch, nullptr, 0, level);
}
