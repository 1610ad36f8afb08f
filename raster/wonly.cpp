// The depth-write-only members: the linear members' walk with the depth written at every visited
// pixel and never tested.
#include "raster/kinds.h"
#include "raster/raster.h"

using namespace raster_walk_detail;

namespace {

template <class K>
struct WriteOnly : K {
    using Depth = WriteOnlyDepth;
};

}  // namespace

void raster_wonly_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<WriteOnly<TexKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_wonly_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<WriteOnly<TexSolidKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_wonly_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<WriteOnly<SmoothKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}
