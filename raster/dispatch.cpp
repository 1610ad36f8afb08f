// The per-frame dispatcher: one rasterizer per visible triangle of the draw queue.
#include "raster/raster.h"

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
    for (int k = 0; k < 3; ++k) {
        copy->work_verts[k].x = tri->work_verts[k].x;
        copy->work_verts[k].y = tri->work_verts[k].y;
        copy->work_verts[k].z = tri->work_verts[k].z;
    }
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

void draw_queue_rasterize(const RasterJob* job) {
    const DrawQueue* queue = job->list;
    QueuedTriangle copy = {};
    for (int32_t i = 0; i < queue->num_polys; ++i) {
        const QueuedTriangle* tri = queue->poly_ptrs[i];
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
}
