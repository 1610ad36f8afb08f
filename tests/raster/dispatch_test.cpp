// The dispatcher: the selection of one of 44 members, the mip level, and the pass over the queue.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "raster_fixture.h"

namespace {

constexpr uint32_t TA = POLY_HAS_TEXTURE | POLY_UNLIT;
constexpr uint32_t TF = POLY_HAS_TEXTURE | POLY_FACE_LIT;
constexpr uint32_t TG = POLY_HAS_TEXTURE | POLY_VERTEX_LIT;

RasterJob job_with(uint32_t flags, int32_t alpha = -1) {
    RasterJob job = {};
    job.flags = flags;
    job.alpha = alpha;
    job.lod_distance = 1000;
    return job;
}

QueuedTriangle queued(uint32_t attr, float z0 = 10, uint32_t state = POLY_LIVE) {
    QueuedTriangle t = make_tri({0, 0, z0}, {10, 0, z0}, {0, 10, z0});
    t.state = state;
    t.attr = attr;
    return t;
}

// Columns of the selection tables; Dn and Df are the distance mode with z0 at and beyond 1000.
enum Column { A, AF, P, S, DN, DF, COLUMNS };

uint32_t column_flags(Column c) {
    const uint32_t flags[COLUMNS] = {JOB_UV_AFFINE,      JOB_UV_AFFINE | JOB_FILTERING,
                                     JOB_UV_PER_PIXEL,   JOB_UV_PER_SPAN,
                                     JOB_UV_BY_DISTANCE, JOB_UV_BY_DISTANCE};
    return flags[c];
}

float column_z0(Column c) { return c == DF ? std::nextafter(1000.0f, 2000.0f) : c == DN ? 1000.0f : 10.0f; }

struct FamilyTable {
    const char* name;
    uint32_t flag;
    // Rows TA, TA blended, TF, TF blended, TG, TG blended; columns A, Af, P, S, Dn, Df.
    RasterMember textured[6][COLUMNS];
    RasterMember f, f_blend, g, g_blend;
};

#define ALL6(m) \
    { m, m, m, m, m, m }
const FamilyTable TABLES[] = {
    {"no depth",
     JOB_DEPTH_NONE,
     {{RASTER_NODEPTH_TEX, RASTER_NODEPTH_TEX_FILTERED, RASTER_NODEPTH_TEX, RASTER_NODEPTH_TEX, RASTER_NODEPTH_TEX,
       RASTER_NODEPTH_TEX},
      ALL6(RASTER_NODEPTH_TEX_BLEND),
      ALL6(RASTER_NODEPTH_TEX_SOLID),
      ALL6(RASTER_NODEPTH_TEX_SOLID_BLEND),
      ALL6(RASTER_NODEPTH_TEX_SMOOTH),
      ALL6(RASTER_NODEPTH_TEX_SMOOTH_BLEND)},
     RASTER_NODEPTH_SOLID,
     RASTER_NODEPTH_SOLID_BLEND,
     RASTER_NODEPTH_SMOOTH,
     RASTER_NODEPTH_SMOOTH_BLEND},
    {"linear",
     JOB_DEPTH_LINEAR,
     {{RASTER_LIN_TEX, RASTER_LIN_TEX_FILTERED, RASTER_LIN_TEX, RASTER_LIN_TEX, RASTER_LIN_TEX, RASTER_LIN_TEX},
      ALL6(RASTER_LIN_TEX_BLEND),
      ALL6(RASTER_LIN_TEX_SOLID),
      ALL6(RASTER_LIN_TEX_SOLID_BLEND),
      ALL6(RASTER_LIN_TEX_SMOOTH),
      ALL6(RASTER_LIN_TEX_SMOOTH_BLEND)},
     RASTER_LIN_SOLID,
     RASTER_LIN_SOLID_BLEND,
     RASTER_LIN_SMOOTH,
     RASTER_LIN_SMOOTH_BLEND},
    {"reciprocal",
     JOB_DEPTH_RECIPROCAL,
     {{RASTER_RECIP_TEX, RASTER_RECIP_TEX_FILTERED, RASTER_RECIP_TEX_PP, RASTER_RECIP_TEX_PS, RASTER_RECIP_TEX_PS,
       RASTER_RECIP_TEX},
      {RASTER_RECIP_TEX_BLEND, RASTER_RECIP_TEX_BLEND, RASTER_RECIP_TEX_PP_BLEND, RASTER_RECIP_TEX_PS_BLEND,
       RASTER_RECIP_TEX_PS_BLEND, RASTER_RECIP_TEX_BLEND},
      {RASTER_RECIP_TEX_SOLID, RASTER_RECIP_TEX_SOLID, RASTER_RECIP_TEX_SOLID_PP, RASTER_RECIP_TEX_SOLID_PS,
       RASTER_RECIP_TEX_SOLID_PS, RASTER_RECIP_TEX_SOLID},
      {RASTER_RECIP_TEX_SOLID_BLEND, RASTER_RECIP_TEX_SOLID_BLEND, RASTER_RECIP_TEX_SOLID_PP_BLEND,
       RASTER_RECIP_TEX_SOLID_PS_BLEND, RASTER_RECIP_TEX_SOLID_PS_BLEND, RASTER_RECIP_TEX_SOLID_BLEND},
      ALL6(RASTER_RECIP_TEX_SMOOTH),
      ALL6(RASTER_RECIP_TEX_SMOOTH_BLEND)},
     RASTER_RECIP_SOLID,
     RASTER_RECIP_SOLID_BLEND,
     RASTER_RECIP_SMOOTH,
     RASTER_RECIP_SMOOTH_BLEND},
    {"depth write only",
     JOB_DEPTH_WRITE_ONLY,
     {{RASTER_WONLY_TEX, RASTER_LIN_TEX_FILTERED, RASTER_LIN_TEX, RASTER_LIN_TEX, RASTER_LIN_TEX, RASTER_LIN_TEX},
      ALL6(RASTER_LIN_TEX_BLEND),
      {RASTER_WONLY_TEX_SOLID, RASTER_WONLY_TEX_SOLID, RASTER_LIN_TEX_SOLID, RASTER_LIN_TEX_SOLID, RASTER_LIN_TEX_SOLID,
       RASTER_LIN_TEX_SOLID},
      ALL6(RASTER_LIN_TEX_SOLID_BLEND),
      ALL6(RASTER_LIN_TEX_SMOOTH),
      ALL6(RASTER_LIN_TEX_SMOOTH_BLEND)},
     RASTER_LIN_SOLID,
     RASTER_LIN_SOLID_BLEND,
     RASTER_WONLY_SMOOTH,
     RASTER_LIN_SMOOTH_BLEND},
};
#undef ALL6

// A blended row is reached both through the polygon's own bit and through a job-wide level; an
// opaque one with and without JOB_BLENDING. Filtering is also tried in every mode but affine.
TEST(Select, EveryRowOfTheFourTables) {
    std::set<RasterMember> reached;
    auto expect = [&](const RasterJob& job, const QueuedTriangle& tri, RasterMember want, const char* what) {
        const RasterMember got = raster_select(&job, &tri).member;
        EXPECT_EQ(got, want) << what << " flags 0x" << std::hex << job.flags << " attr 0x" << tri.attr << " alpha "
                             << std::dec << job.alpha << " z0 " << tri.work_verts[0].z;
        reached.insert(got);
    };
    const uint32_t kinds[3] = {TA, TF, TG};
    for (const FamilyTable& t : TABLES)
        for (int col = 0; col < COLUMNS; ++col) {
            const Column c = static_cast<Column>(col);
            const float z0 = column_z0(c);
            for (uint32_t filter : {0u, JOB_FILTERING}) {
                if ((c == A || c == AF) && filter) continue;  // A with filtering is column Af
                const uint32_t mode = column_flags(c) | filter;
                for (int k = 0; k < 3; ++k) {
                    expect(job_with(t.flag | mode), queued(kinds[k], z0), t.textured[2 * k][col], t.name);
                    expect(job_with(t.flag | mode | JOB_BLENDING), queued(kinds[k], z0), t.textured[2 * k][col],
                           t.name);
                    expect(job_with(t.flag | mode | JOB_BLENDING), queued(kinds[k] | POLY_BLENDED, z0),
                           t.textured[2 * k + 1][col], t.name);
                    expect(job_with(t.flag | mode | JOB_BLENDING, 2), queued(kinds[k], z0), t.textured[2 * k + 1][col],
                           t.name);
                }
                for (uint32_t flat : {POLY_UNLIT, POLY_FACE_LIT}) {
                    expect(job_with(t.flag | mode), queued(flat, z0), t.f, t.name);
                    expect(job_with(t.flag | mode | JOB_BLENDING), queued(flat | POLY_BLENDED, z0), t.f_blend, t.name);
                }
                expect(job_with(t.flag | mode), queued(POLY_VERTEX_LIT, z0), t.g, t.name);
                expect(job_with(t.flag | mode | JOB_BLENDING, 0), queued(POLY_VERTEX_LIT, z0), t.g_blend, t.name);
            }
        }
    reached.erase(RASTER_SKIP);
    EXPECT_EQ(reached.size(), 44u);
}

TEST(Select, KindsStatesAndPrecedence) {
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t attr;
        uint32_t state;
        RasterMember want;
    };
    const uint32_t intro = JOB_DEPTH_LINEAR | JOB_UV_AFFINE;
    const Case cases[] = {
        {"intro: lettering, face lit", intro, 0x1048, POLY_LIVE, RASTER_LIN_SOLID},
        {"intro: unlit", intro, 0x1028, POLY_LIVE | POLY_SHADED, RASTER_LIN_SOLID},
        {"intro: terrain", intro, 0x1288, POLY_LIVE, RASTER_LIN_TEX_SMOOTH},
        {"vertex lit untextured", intro, POLY_VERTEX_LIT, POLY_LIVE, RASTER_LIN_SMOOTH},
        {"unlit and face lit textured is TA", intro, TA | POLY_FACE_LIT, POLY_LIVE, RASTER_LIN_TEX},
        {"face and vertex lit untextured is F", intro, POLY_FACE_LIT | POLY_VERTEX_LIT, POLY_LIVE, RASTER_LIN_SOLID},
        {"textured without lighting bits is TG", intro, POLY_HAS_TEXTURE, POLY_LIVE, RASTER_LIN_TEX_SMOOTH},
        {"untextured without lighting bits", intro, 0x1008, POLY_LIVE, RASTER_SKIP},
        {"textured without a texture mode", JOB_DEPTH_LINEAR, TA, POLY_LIVE, RASTER_SKIP},
        {"untextured without a texture mode", JOB_DEPTH_LINEAR, POLY_UNLIT, POLY_LIVE, RASTER_LIN_SOLID},
        {"outside", intro, POLY_UNLIT, POLY_LIVE | POLY_OUTSIDE, RASTER_SKIP},
        {"facing away", intro, POLY_UNLIT, POLY_LIVE | POLY_FACING_AWAY, RASTER_SKIP},
        {"not live", intro, POLY_UNLIT, POLY_SHADED, RASTER_SKIP},
        {"no family", JOB_UV_AFFINE | JOB_BLENDING, POLY_UNLIT, POLY_LIVE, RASTER_SKIP},
        {"first family wins", 0x103, POLY_UNLIT, POLY_LIVE, RASTER_NODEPTH_SOLID},
        {"linear before reciprocal", JOB_DEPTH_RECIPROCAL | JOB_DEPTH_LINEAR | JOB_UV_PER_PIXEL, TA, POLY_LIVE,
         RASTER_LIN_TEX},
        {"first texture mode wins", JOB_DEPTH_RECIPROCAL | JOB_UV_PER_SPAN | JOB_UV_PER_PIXEL, TA, POLY_LIVE,
         RASTER_RECIP_TEX_PP},
        {"intro job blends nothing", intro, POLY_UNLIT | POLY_BLENDED, POLY_LIVE, RASTER_LIN_SOLID},
    };
    for (const Case& c : cases) {
        const RasterJob job = job_with(c.flags);
        const QueuedTriangle tri = queued(c.attr, 10, c.state);
        EXPECT_EQ(raster_select(&job, &tri).member, c.want) << c.what;
    }
}

TEST(Select, BlendLevelsFromTheJobOrTheColourWithinTheTable) {
    const uint32_t flags = JOB_DEPTH_LINEAR | JOB_UV_AFFINE | JOB_BLENDING;
    QueuedTriangle own = queued(POLY_UNLIT | POLY_BLENDED);
    own.color = 0xC8001234;  // top byte 200: beyond the blend table, taken as its last row
    QueuedTriangle plain = queued(POLY_UNLIT);
    plain.color = 0x05001234;

    RasterJob job = job_with(flags);
    RasterSelection s = raster_select(&job, &own);
    EXPECT_EQ(s.member, RASTER_LIN_SOLID_BLEND);
    EXPECT_EQ(s.level, 7);
    own.color = 0x06001234;
    EXPECT_EQ(raster_select(&job, &own).level, 6);
    EXPECT_EQ(raster_select(&job, &plain).member, RASTER_LIN_SOLID);

    job = job_with(flags, 3);
    s = raster_select(&job, &plain);
    EXPECT_EQ(s.member, RASTER_LIN_SOLID_BLEND);
    EXPECT_EQ(s.level, 3);
    EXPECT_EQ(raster_select(&job, &own).level, 3);
    job = job_with(flags, 1000);
    EXPECT_EQ(raster_select(&job, &plain).level, 7);
}

TEST(Select, MipLevel) {
    struct Case {
        int32_t shift;
        float z0;
        int32_t mip_scale;
        int32_t want;
    };
    const Case cases[] = {
        {8, 250, 1000, 2}, {8, 5000, 1000, 8}, {8, 124, 1000, 0},      {8, 125, 1000, 1},
        {6, 999, 1000, 5}, {8, 250, 0, 8},     {8, 250, -1000, 0},     {8, 0, 0, 0},
        {0, 250, 1000, 0}, {8, NAN, 1000, 0},  {8, INFINITY, 1000, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raster_mip_level(c.shift, c.z0, c.mip_scale), c.want) << c.shift << " " << c.z0 << " " << c.mip_scale;
}

TEST(Select, WidthShiftTable) {
    const std::pair<int, int> entries[] = {{0, 0},   {1, 0},   {2, 1},   {3, 1},   {4, 2},  {255, 7},
                                           {256, 8}, {257, 8}, {511, 8}, {512, 8}, {64, 6}, {127, 6}};
    for (auto [n, shift] : entries) EXPECT_EQ(WIDTH_SHIFT_TABLE[n], shift) << n;
}

// One queue for the dispatcher tests; 32768 records are too big for the stack.
DrawQueue* test_queue() {
    static std::unique_ptr<DrawQueue> q(new DrawQueue());
    q->num_polys = 0;
    return q.get();
}

void queue_add(DrawQueue* q, const QueuedTriangle& tri) {
    q->polys[q->num_polys] = tri;
    q->poly_ptrs[q->num_polys] = &q->polys[q->num_polys];
    ++q->num_polys;
}

RasterJob job_for(Target& t, DrawQueue* q, uint32_t flags) {
    RasterJob job = job_with(flags);
    job.list = q;
    job.dst = t.dst();
    job.dst_pitch = t.pitch();
    job.zbuf = t.zbuf();
    job.zbuf_pitch = t.zpitch();
    return job;
}

TEST(Dispatch, IntroJobDrawsVisibleTrianglesAndLeavesTheQueueAlone) {
    Texture tex(8, [](int, int) -> uint16_t { return 0xFFFF; });
    DrawQueue* q = test_queue();
    auto tri = [&](float x0, uint32_t attr, uint32_t state, uint32_t color) {
        QueuedTriangle t =
            make_tri({x0, 2, 10, 0, 0, color}, {x0 + 12, 2, 10, 7, 0, color}, {x0, 14, 10, 0, 7, color}, &tex.image);
        t.state = state;
        t.attr = attr;
        t.color = 0xFF000000u | color;
        return t;
    };
    queue_add(q, tri(0, 0x1048, POLY_LIVE | POLY_SHADED, 0xF800));        // flat
    queue_add(q, tri(16, 0x1288, POLY_LIVE | POLY_SHADED, 0xFFFF));       // terrain
    queue_add(q, tri(32, 0x1048, POLY_LIVE | POLY_FACING_AWAY, 0x07E0));  // culled
    queue_add(q, tri(48, 0x1048, POLY_LIVE | POLY_OUTSIDE, 0x07E0));      // clipped away
    const std::vector<QueuedTriangle> before(q->polys, q->polys + q->num_polys);

    Target t(64, 20);
    RasterJob job = job_for(t, q, JOB_DEPTH_LINEAR | JOB_UV_AFFINE);
    job.zbuf_pitch = t.zpitch();
    draw_queue_rasterize(&job);

    EXPECT_EQ(t.at(0, 14), 0xF800) << "flat triangle, bottom vertex drawn: the inclusive member";
    EXPECT_EQ(t.at(17, 3), 0xF7DE) << "white texel times white vertex colours";
    EXPECT_EQ(t.at(16, 13), 0xF7DE);
    EXPECT_EQ(t.at(16, 14), CLEAR_PIXEL) << "the textured member leaves its bottom row";
    for (int x = 32; x < 64; ++x)
        for (int y = 0; y < t.h; ++y) ASSERT_EQ(t.at(x, y), CLEAR_PIXEL);
    EXPECT_TRUE(t.guards_intact());
    for (int i = 0; i < q->num_polys; ++i)
        EXPECT_EQ(std::memcmp(&before[i], &q->polys[i], sizeof(QueuedTriangle)), 0) << "record " << i;
}

// A stage pass's list of active records is not taken for what was queued after it: here the pass left
// nothing active, then the queue was cleared and filled with as many records, which must be drawn.
TEST(Dispatch, DrawsWhatIsQueuedAfterTheStagePassCleared) {
    DrawQueue* q = test_queue();
    queue_add(q, queued(0x1048, 10, 0));
    queue_add(q, queued(0x1048, 10, 0));
    const Camera cam = {};
    draw_queue_run_stages(q, &cam, CLIP_X | CLIP_Y | CLIP_Z, nullptr, 0);
    draw_queue_clear(q);
    for (float x0 : {0.0f, 16.0f}) {
        QueuedTriangle t =
            make_tri({x0, 2, 10, 0, 0, 0xF800}, {x0 + 12, 2, 10, 0, 0, 0xF800}, {x0, 14, 10, 0, 0, 0xF800});
        t.state = POLY_LIVE | POLY_SHADED;
        t.attr = POLY_FACE_LIT;
        queue_add(q, t);
    }
    Target t(32, 20);
    RasterJob job = job_for(t, q, JOB_DEPTH_LINEAR | JOB_UV_AFFINE);
    draw_queue_rasterize(&job);
    EXPECT_EQ(t.at(2, 4), 0xF800);
    EXPECT_EQ(t.at(18, 4), 0xF800);
    draw_queue_clear(q);
}

// The private copy is reused from polygon to polygon: each kind must bring its own colours into it.
TEST(Dispatch, EachTriangleDrawsWithItsOwnColoursAfterOneOfOtherColours) {
    Texture tex(8, [](int, int) -> uint16_t { return 0xFFFF; });
    DrawQueue* q = test_queue();
    auto tri = [&](float x0, uint32_t attr, uint32_t c0, uint32_t c1, uint32_t c2) {
        QueuedTriangle t =
            make_tri({x0, 2, 10, 0, 0, c0}, {x0 + 12, 2, 10, 7, 0, c1}, {x0, 14, 10, 0, 7, c2}, &tex.image);
        t.state = POLY_LIVE | POLY_SHADED;
        t.attr = attr;
        return t;
    };
    const uint32_t red = 0xF800, green = 0x07E0, blue = 0x001F, white = 0xFFFF;
    queue_add(q, tri(0, POLY_FACE_LIT, red, blue, blue));         // F
    queue_add(q, tri(16, POLY_VERTEX_LIT, green, green, green));  // G after F
    queue_add(q, tri(32, TG, blue, red, green));                  // TG
    queue_add(q, tri(48, TF, white, red, red));                   // TF after TG
    queue_add(q, tri(64, POLY_FACE_LIT, red, red, red));          // F
    queue_add(q, tri(80, TG, green, green, green));               // TG after F

    Target t(96, 20);
    RasterJob job = job_for(t, q, JOB_DEPTH_LINEAR | JOB_UV_AFFINE);
    draw_queue_rasterize(&job);

    struct Case {
        const char* what;
        int x;
        uint16_t want;
    };
    const Case cases[] = {
        {"F", 2, red},
        {"G with three equal colours", 18, green},
        {"TF: white texel times white", 50, 0xF7DE},
        {"TG with three equal colours on white", 82, 0x07C0},  // green 63 x 252 / 256 = 62
    };
    for (const Case& c : cases) EXPECT_EQ(t.at(c.x, 4), c.want) << c.what;
}

TEST(Dispatch, MipChainLevelAndScaledCoordinates) {
    // A 256-wide chain down to one texel, each level in its own colour.
    std::vector<std::unique_ptr<Texture>> levels;
    std::vector<Image*> chain;
    for (int level = 0, w = 256; w >= 1; ++level, w /= 2) {
        levels.push_back(std::make_unique<Texture>(w, [=](int, int) { return static_cast<uint16_t>(0x100 + level); }));
        chain.push_back(&levels.back()->image);
    }
    struct Case {
        float z0;
        uint32_t flags;
        int32_t mip_scale;
        int want_level;
    };
    const Case cases[] = {
        {250, JOB_MIP_LEVELS, 1000, 2},
        {5000, JOB_MIP_LEVELS, 1000, 8},
        {10, JOB_MIP_LEVELS, 1000, 0},
        {250, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "z0 " << c.z0 << " flags " << c.flags);
        DrawQueue* q = test_queue();
        // u and v reach 255, valid only for the full-size level unless they are scaled down with it.
        QueuedTriangle tri = make_tri({2, 2, c.z0, 0, 0}, {60, 2, c.z0, 255, 0}, {2, 40, c.z0, 255, 255});
        tri.state = POLY_LIVE;
        tri.attr = TA | POLY_MIP_CHAIN;
        tri.texture = chain.data();
        queue_add(q, tri);
        Target t(64, 48);
        RasterJob job = job_for(t, q, JOB_DEPTH_LINEAR | JOB_UV_AFFINE | c.flags);
        job.mip_scale = c.mip_scale;
        draw_queue_rasterize(&job);
        ASSERT_GT(t.drawn(), 500);
        EXPECT_EQ(t.at(10, 5), 0x100 + c.want_level);
    }
}

// Every member the tables name draws through the dispatcher exactly as when it is called directly,
// opaque and blended (at the job's level 7, row 7 the identity), in each mode that picks its own.
TEST(Dispatch, ReachesEveryMember) {
    BlendTableScope table;
    table.identity(7);
    Texture tex(8, [](int u, int v) { return static_cast<uint16_t>(0x3000 + u * 8 + v); });
    const uint32_t kinds[] = {POLY_UNLIT, POLY_VERTEX_LIT, TA, TF, TG};
    const uint32_t modes[] = {JOB_UV_AFFINE, JOB_UV_AFFINE | JOB_FILTERING, JOB_UV_PER_PIXEL, JOB_UV_PER_SPAN};
    std::set<RasterMember> reached;
    for (const FamilyTable& f : TABLES)
        for (uint32_t attr : kinds)
            for (int32_t alpha : {-1, 7})
                for (uint32_t mode : modes) {
                    const uint32_t flags = f.flag | mode | (alpha >= 0 ? JOB_BLENDING : 0);
                    QueuedTriangle tri = make_tri({2, 2, 20, 0, 0, 0xF800}, {40, 6, 30, 7, 0, 0x07E0},
                                                  {9, 35, 25, 0, 7, 0x001F}, &tex.image);
                    tri.state = POLY_LIVE;
                    tri.attr = attr;
                    RasterJob job = job_with(flags, alpha);
                    const Member* m = find_member(raster_select(&job, &tri).member);
                    if (m == nullptr) continue;
                    SCOPED_TRACE(testing::Message() << f.name << " " << m->name);
                    DrawQueue* q = test_queue();
                    queue_add(q, tri);
                    Target via(48, 40, 8, clear_depth(m->family)), direct(48, 40, 8, clear_depth(m->family));
                    job = job_for(via, q, flags);
                    job.alpha = alpha;
                    draw_queue_rasterize(&job);
                    direct.draw(*m, tri, 7);
                    EXPECT_GT(via.drawn(), 300);
                    EXPECT_EQ(via.pixels, direct.pixels);
                    EXPECT_EQ(via.depth, direct.depth);
                    reached.insert(m->id);
                }
    EXPECT_EQ(reached.size(), std::size(MEMBERS));
}

// Levels beyond the table from the job or from a polygon's colour use its last row.
TEST(Dispatch, LevelsAboveSevenBlendAtSeven) {
    BlendTableScope table;
    struct Case {
        const char* what;
        int32_t alpha;
        uint32_t top_byte;
    };
    const Case cases[] = {{"job 8", 8, 0}, {"job 1000", 1000, 0}, {"colour 8", -1, 8}, {"colour 255", -1, 255}};
    for (uint32_t family : {JOB_DEPTH_NONE, JOB_DEPTH_LINEAR})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " family " << family);
            table.fill(0x4000);
            blend_table.entries[7][0x1234] = 0x1000;
            blend_table.entries[0][CLEAR_PIXEL] = 0x0101;
            QueuedTriangle tri = make_tri({2, 2, 20, 0, 0, 0x1234}, {40, 6, 30}, {9, 35, 25});
            tri.state = POLY_LIVE;
            tri.attr = POLY_UNLIT | POLY_BLENDED;
            tri.color = c.top_byte << 24;
            DrawQueue* q = test_queue();
            queue_add(q, tri);
            Target t(48, 40);
            RasterJob job = job_for(t, q, family | JOB_BLENDING);
            job.alpha = c.alpha;
            draw_queue_rasterize(&job);
            int n = 0;
            for (int y = 0; y < t.h; ++y)
                for (int x = 0; x < t.w; ++x)
                    if (t.at(x, y) != CLEAR_PIXEL) {
                        ASSERT_EQ(t.at(x, y), 0x1101) << x << "," << y;
                        ++n;
                    }
            EXPECT_GT(n, 300);
        }
}

// The dispatcher draws the queue band by band; that must give what drawing its triangles one after
// another gives, with the depth fill in either way: overlapping triangles of every kind, blended
// and opaque, tall ones across every band, culled ones among them, more triangles than it holds
// set up at once, and a picture too tall for bands of the usual height.
TEST(Dispatch, BandsGiveWhatTheTrianglesDrawnInTurnGive) {
    BlendTableScope table;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 65536; ++c) blend_table.entries[r][c] = static_cast<uint16_t>(c * (r + 3) + r * 977);
    Texture tex(16, [](int u, int v) { return static_cast<uint16_t>(u * 4099 + v * 131 + 7); });
    std::mt19937 gen(16);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); };
    const uint32_t attrs[] = {POLY_UNLIT, POLY_FACE_LIT, POLY_VERTEX_LIT, TA, TF, TG};
    struct Case {
        uint32_t flags;
        uint32_t clear;
        int count;
        PixelFill paint;   // none when its height is 0
        bool narrow_clip;  // rows above and below the clip rectangle, which no band holds
        int rows;
    };
    const Case cases[] = {
        {JOB_DEPTH_LINEAR | JOB_UV_AFFINE, CLEAR_DEPTH, 600, {0x5A5A, 100, 320}, false, 320},
        {JOB_DEPTH_NONE | JOB_UV_AFFINE | JOB_BLENDING, CLEAR_DEPTH, 600, {0, 0, 0}, false, 320},
        {JOB_DEPTH_RECIPROCAL | JOB_UV_PER_SPAN | JOB_BLENDING, 0, 600, {0xA5C3, 100, 320}, true, 320},
        {JOB_DEPTH_WRITE_ONLY | JOB_UV_AFFINE | JOB_FILTERING, CLEAR_DEPTH, 600, {0x1234, 60, 290}, true, 320},
        {JOB_DEPTH_LINEAR | JOB_UV_AFFINE | JOB_BLENDING, CLEAR_DEPTH, 20000, {0xFFFF, 100, 320}, false, 320},
        {JOB_DEPTH_LINEAR | JOB_UV_AFFINE, CLEAR_DEPTH, 600, {0x5A5A, 100, 8500}, false, 8500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " triangles " << c.count << " rows " << c.rows);
        const float tall_scale = static_cast<float>(c.rows) / 320;
        std::vector<QueuedTriangle> tris;
        for (int i = 0; i < c.count; ++i) {
            const bool tall = i % 16 == 0;
            const float x = uniform(-20, 120), y = (tall ? uniform(-40, 20) : uniform(-10, 330)) * tall_scale;
            const float h = tall ? uniform(150, 400) * tall_scale : uniform(1, 14), w = uniform(1, tall ? 80 : 14);
            QueuedTriangle t =
                make_tri({x, y, uniform(1, 3000), uniform(0, 15.9f), uniform(0, 15.9f), 0xF81F},
                         {x + w, y + uniform(0, h), uniform(1, 3000), uniform(0, 15.9f), 3, 0x07E0},
                         {x + uniform(-w, w), y + h, uniform(1, 3000), 2, uniform(0, 15.9f), 0xFFE0}, &tex.image);
            const uint32_t culled[] = {0, 0, 0, 0, POLY_OUTSIDE, POLY_FACING_AWAY};
            t.state = POLY_LIVE | culled[gen() % 6];
            t.attr = attrs[gen() % 6] | (gen() % 3 == 0 ? POLY_BLENDED : 0);
            t.color = static_cast<uint32_t>(gen() % 9) << 24;
            t.shaded_color[0] = static_cast<uint32_t>(gen() & 0xFFFF);
            tris.push_back(t);
        }
        Target banded(100, c.rows, 8, 0x12345678), in_turn(100, c.rows, 8, 0x12345678);
        const int32_t words = (c.rows - 1) * banded.stride + 100;
        DepthBuffer banded_depth = {DEPTH_ENTRY_32, banded.zbuf(), 100, c.rows, words};
        DepthBuffer in_turn_depth = {DEPTH_ENTRY_32, in_turn.zbuf(), 100, c.rows, words};

        if (c.narrow_clip) {
            clip_top = 37;
            clip_bottom = 250;
        }

        DrawQueue* q = test_queue();
        for (const QueuedTriangle& t : tris) queue_add(q, t);
        RasterJob job = job_for(banded, q, c.flags);
        draw_queue_fill_and_rasterize(&job, &banded_depth, c.clear, c.paint.height > 0 ? &c.paint : nullptr);

        depth_buffer_fill(&in_turn_depth, c.clear);
        for (int y = 0; y < c.paint.height; ++y)
            for (int x = 0; x < c.paint.width; ++x) in_turn.at(x, y) = c.paint.color;
        job = job_for(in_turn, q, c.flags);
        for (const QueuedTriangle& t : tris) {
            q = test_queue();
            queue_add(q, t);
            draw_queue_rasterize(&job);
        }
        EXPECT_GT(banded.drawn(), 20000);
        EXPECT_EQ(banded.pixels, in_turn.pixels);
        EXPECT_EQ(banded.depth, in_turn.depth);
    }
}

// A job that cannot go band by band (here: an empty clip rectangle) paints its pixels all at once.
TEST(Dispatch, PaintWithoutBandsCoversItsRectangle) {
    Target t(40, 30);
    clip_right = -1;
    DrawQueue* q = test_queue();
    RasterJob job = job_for(t, q, JOB_DEPTH_LINEAR | JOB_UV_AFFINE);
    const PixelFill paint = {0x0F0F, 25, 30};
    draw_queue_fill_and_rasterize(&job, nullptr, 0, &paint);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(t.at(x, y), x < 25 ? 0x0F0F : CLEAR_PIXEL) << x << ", " << y;
    EXPECT_TRUE(t.guards_intact());
}

}  // namespace
