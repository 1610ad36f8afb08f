// The opaque members of the linear 16.16 depth-buffer family, each one instantiation of the walk.
#include "raster/kinds.h"
#include "raster/raster.h"

using namespace raster_walk_detail;

namespace {

constexpr std::array<uint8_t, 513> width_shifts() {
    std::array<uint8_t, 513> t{};
    for (int n = 2; n < 512; ++n) t[n] = static_cast<uint8_t>(t[n / 2] + 1);
    t[512] = 8;  // a 512-wide texture addresses its rows 256 texels apart
    return t;
}

// The one member that draws the bottom row and the right end of its spans.
struct LinSolid : SolidKind {
    static constexpr bool INCLUSIVE = true;
};

}  // namespace

extern const std::array<uint8_t, 513> WIDTH_SHIFT_TABLE = width_shifts();

void raster_lin_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    if (have_avx2())
        walk_avx2<OnAvx2<LinSolid>>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
    else
        walk<LinSolid>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_lin_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<SmoothKind>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_lin_tex(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<TexKind>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_lin_tex_filtered(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf,
                             int32_t zbuf_pitch) {
    walk<TexFilteredKind>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_lin_tex_solid(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    walk<TexSolidKind>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}

void raster_lin_tex_smooth(QueuedTriangle* tri, uint16_t* dst, int32_t dst_pitch, uint32_t* zbuf, int32_t zbuf_pitch) {
    if (have_avx2())
        walk_avx2<OnAvx2<TexSmoothKind>>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
    else
        walk<TexSmoothKind>(tri, dst, dst_pitch, zbuf, zbuf_pitch);
}
