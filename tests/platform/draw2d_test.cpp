// The 2D toolkit: clipped lines, the line clipper, the palette and the screen transitions.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform_fixture.h"

namespace {

void set_clip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    clip_left = left;
    clip_top = top;
    clip_right = right;
    clip_bottom = bottom;
}

// A pixel buffer with spare bytes at the end of every row, filled with a colour that no routine writes.
template <typename Pixel>
struct Canvas {
    int32_t width, height, pitch;
    std::vector<uint8_t> bytes;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pitch(w * static_cast<int32_t>(sizeof(Pixel)) + 6) {
        bytes.assign(static_cast<size_t>(pitch) * h, 0xAB);
    }
    Pixel* buffer() { return reinterpret_cast<Pixel*>(bytes.data()); }
    Pixel at(int32_t x, int32_t y) const {
        Pixel v;
        memcpy(&v, bytes.data() + static_cast<size_t>(y) * pitch + x * sizeof(Pixel), sizeof v);
        return v;
    }
    Pixel untouched() const { return static_cast<Pixel>(0xABABABAB); }
    // Every spare byte still holds the fill.
    bool spare_untouched() const {
        for (int32_t y = 0; y < height; y++) {
            for (int32_t i = width * static_cast<int32_t>(sizeof(Pixel)); i < pitch; i++) {
                if (bytes[static_cast<size_t>(y) * pitch + i] != 0xAB) return false;
            }
        }
        return true;
    }
};

// ---- Lines ----------------------------------------------------------------------------------------------

struct LineCase {
    bool horizontal;
    int32_t a, b, fixed;  // the running coordinates, then the fixed one
    int32_t first, last;  // the run drawn along the line; first > last: nothing
};

template <typename Pixel>
void check_line(const LineCase& c, Pixel color, void (*draw)(int32_t, int32_t, int32_t, Pixel, Pixel*, int32_t)) {
    Canvas<Pixel> canvas(640, 480);
    draw(c.a, c.b, c.fixed, color, canvas.buffer(), canvas.pitch);
    for (int32_t y = 0; y < canvas.height; y++) {
        for (int32_t x = 0; x < canvas.width; x++) {
            int32_t along = c.horizontal ? x : y, across = c.horizontal ? y : x;
            bool drawn = across == c.fixed && along >= c.first && along <= c.last;
            if (canvas.at(x, y) != (drawn ? color : canvas.untouched())) {
                FAIL() << "pixel " << x << ", " << y << (drawn ? " not drawn" : " drawn");
            }
        }
    }
    EXPECT_TRUE(canvas.spare_untouched());
}

TEST(Lines, ClippedRunsInBothWidths) {
    const LineCase cases[] = {
        {true, 700, -5, 10, 0, 639}, {true, 700, -5, 480, 1, 0},     {true, 0, 639, -1, 1, 0},
        {true, 3, 1, 2, 1, 3},       {true, 5, 5, 0, 5, 5},          {true, 639, 639, 479, 639, 639},
        {true, -10, -1, 5, 1, 0},    {true, 640, 700, 5, 1, 0},      {true, -1, 0, 5, 0, 0},
        {false, 5, 5, 0, 5, 5},      {false, 500, -3, 639, 0, 479},  {false, 0, 479, 640, 1, 0},
        {false, 0, 479, -1, 1, 0},   {false, 9, 2, 7, 2, 9},         {false, 480, 900, 7, 1, 0},
        {false, -9, -1, 7, 1, 0},    {false, 479, 479, 0, 479, 479},
    };
    set_clip(0, 0, 639, 479);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.horizontal ? "horizontal " : "vertical ") << c.a << ", " << c.b << " at " << c.fixed);
        check_line<uint16_t>(c, 0x1234, c.horizontal ? horizontal_line16 : vertical_line16);
        check_line<uint8_t>(c, 0x56, c.horizontal ? horizontal_line8 : vertical_line8);
    }
}

TEST(Lines, FollowTheClipRectangleNotTheBuffer) {
    set_clip(10, 20, 99, 59);
    const LineCase cases[] = {
        {true, 0, 639, 20, 10, 99},  {true, 0, 639, 19, 1, 0},   {true, 0, 9, 30, 1, 0},
        {false, 0, 479, 99, 20, 59}, {false, 0, 479, 100, 1, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << ", " << c.b << " at " << c.fixed);
        check_line<uint16_t>(c, 0x1234, c.horizontal ? horizontal_line16 : vertical_line16);
    }
}

// ---- Line clipper ----------------------------------------------------------------------------------------

struct ClipCase {
    int32_t left, top, right, bottom;
    int32_t x1, y1, x2, y2;
    int result;
    int32_t ex1, ey1, ex2, ey2;
};

TEST(LineClip, AcceptsCutsAndRejects) {
    const ClipCase cases[] = {
        // wholly inside: unchanged
        {0, 0, 639, 479, 5, 5, 600, 400, 1, 5, 5, 600, 400},
        {0, 0, 639, 479, -10, 10, 10, 10, 1, 0, 10, 10, 10},
        // both ends left of the rectangle
        {0, 0, 639, 479, -10, -10, -5, 300, 0, -10, -10, -5, 300},
        {0, 0, 639, 479, -100, 240, 740, 240, 1, 0, 240, 639, 240},
        {0, 0, 639, 479, 10, 10, 10, 500, 1, 10, 10, 10, 479},
        {0, 0, 639, 479, -10, 300, 300, 500, 1, 0, 306, 268, 479},
        // the quotient truncates toward zero: 13 - 1.83 gives 12, not 11
        {0, 0, 639, 479, 700, 13, 600, 10, 1, 639, 12, 600, 10},
        // corners: the top or bottom bound when its x lies inside, else the side
        {0, 0, 639, 479, -5, -100, 100, 200, 1, 30, 0, 100, 200},
        {0, 0, 639, 479, -50, -10, 100, 200, 1, 0, 60, 100, 200},
        {0, 0, 639, 479, 600, 400, 700, 1000, 1, 600, 400, 614, 479},
        {0, 0, 639, 479, 600, 400, 1000, 500, 1, 600, 400, 639, 410},
        {0, 0, 639, 479, 0, 0, 1279, 959, 1, 0, 0, 639, 479},
        // the farthest end points still give the point on the line
        {0, 0, 639, 479, INT32_MIN, 10, 10, 10, 1, 0, 10, 10, 10},
        {0, 0, 639, 479, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1, 0, 0, 479, 479},
        // passing outside the corner at (0, 0): the cut ends lie outside
        {0, 0, 639, 479, -10, 5, 5, -10, 0, -10, 5, 5, -10},
        // end 1 rounds -1 up to 0, end 2 keeps -1: still outside
        {0, 0, 639, 479, -10, 9, 9, -10, 0, -10, 9, 9, -10},
        // negative sums: end 1's single bound rises by one, end 2's does not
        {-100, -100, 100, 100, -10, -200, -10, 0, 1, -9, -100, -10, 0},
        {-100, -100, 100, 100, -10, 0, -10, -200, 1, -10, 0, -10, -100},
        // a corner's x of -101 rounds to -100 and stays on the top bound, for either end
        {-100, -100, 100, 100, -200, -200, -2, 0, 1, -100, -100, -2, 0},
        {-100, -100, 100, 100, -2, 0, -200, -200, 1, -2, 0, -100, -100},
        // a corner's x of -105 rounds to -104, outside: the side instead, whose -95 rounds to -94
        {-100, -100, 100, 100, -200, -200, -10, 0, 1, -100, -94, -10, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")");
        set_clip(c.left, c.top, c.right, c.bottom);
        int32_t x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        EXPECT_EQ(line_clip_to_rect(x1, y1, x2, y2), c.result);
        EXPECT_EQ(x1, c.ex1);
        EXPECT_EQ(y1, c.ey1);
        EXPECT_EQ(x2, c.ex2);
        EXPECT_EQ(y2, c.ey2);
    }
}

// Where the segment from (x1, y1) to (x2, y2) meets the rectangle, by exact parametric clipping;
// false when it misses it.
bool segment_meets(double x1, double y1, double x2, double y2, double left, double top, double right, double bottom) {
    double t0 = 0, t1 = 1;
    double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    return true;
}

double distance_to_segment(double px, double py, double x1, double y1, double x2, double y2) {
    double dx = x2 - x1, dy = y2 - y1;
    double t = ((px - x1) * dx + (py - y1) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

// Random rectangles and segments, far ends included: what comes back lies inside and on the segment.
TEST(LineClip, RandomSegmentsStayOnTheLineAndInside) {
    std::mt19937 rng(1105);
    auto uniform = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };

    int accepted = 0, refused = 0;
    for (int n = 0; n < 40000; n++) {
        int32_t left = uniform(-300, 300), top = uniform(-300, 300);
        int32_t right = left + uniform(0, 700), bottom = top + uniform(0, 500);
        set_clip(left, top, right, bottom);
        int32_t reach = n % 10 == 0 ? INT32_MAX : 2000;
        int32_t p[4] = {uniform(-reach, reach), uniform(-reach, reach), uniform(-reach, reach), uniform(-reach, reach)};
        if (p[0] == p[2] && p[1] == p[3]) continue;
        int32_t x1 = p[0], y1 = p[1], x2 = p[2], y2 = p[3];
        bool inside1 = x1 >= left && x1 <= right && y1 >= top && y1 <= bottom;
        bool inside2 = x2 >= left && x2 <= right && y2 >= top && y2 <= bottom;
        int result = line_clip_to_rect(x1, y1, x2, y2);
        SCOPED_TRACE(::testing::Message() << "rectangle " << left << ", " << top << ", " << right << ", " << bottom
                                          << ": (" << p[0] << ", " << p[1] << ") to (" << p[2] << ", " << p[3] << ")");
        // More than two pixels away from the rectangle: refused.
        if (!segment_meets(p[0], p[1], p[2], p[3], left - 2.0, top - 2.0, right + 2.0, bottom + 2.0)) {
            ASSERT_EQ(result, 0);
        }
        // Through the rectangle's interior, two pixels in from its edges: accepted. (Only where the bounds
        // are not negative, as a display's are: beside a negative bound the rule that raises negative sums
        // by one can move a cut end out of the rectangle and refuse a line that crosses it.)
        if (left >= 0 && top >= 0 && right - left > 4 && bottom - top > 4 &&
            segment_meets(p[0], p[1], p[2], p[3], left + 2.0, top + 2.0, right - 2.0, bottom - 2.0)) {
            ASSERT_EQ(result, 1);
        }
        if (result == 0) {
            refused++;
            ASSERT_FALSE(inside1 && inside2);
            ASSERT_EQ(x1, p[0]);
            ASSERT_EQ(y1, p[1]);
            ASSERT_EQ(x2, p[2]);
            ASSERT_EQ(y2, p[3]);
            continue;
        }
        accepted++;
        int32_t ends[2][2] = {{x1, y1}, {x2, y2}};
        bool kept[2] = {inside1, inside2};
        for (int e = 0; e < 2; e++) {
            int32_t x = ends[e][0], y = ends[e][1];
            ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << "end " << e + 1;
            if (kept[e]) {
                ASSERT_EQ(x, p[2 * e]) << "end " << e + 1;
                ASSERT_EQ(y, p[2 * e + 1]) << "end " << e + 1;
            } else {
                ASSERT_TRUE(x == left || x == right || y == top || y == bottom) << "end " << e + 1;
                // truncation and the 0.5 rule move a coordinate by less than two pixels
                ASSERT_LT(distance_to_segment(x, y, p[0], p[1], p[2], p[3]), 2.0) << "end " << e + 1;
            }
        }
    }
    // Both outcomes were well exercised.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}

// ---- Palette and screen transitions -----------------------------------------------------------------------

class ScreenEffectTest : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
        // Every clock reading moves it on 12 ms, so each pause costs the same few readings.
        host_null_set_clock_step(12);
    }

    void open_display(int32_t width, int32_t height, int32_t bpp) {
        ASSERT_EQ(init_display(width, height, bpp, 0, 0), 1);
    }

    // Milliseconds that `run` moved the clock on.
    template <typename Run>
    uint32_t clock_cost(Run run) {
        uint32_t before = clock_now_ms();
        run();
        return clock_now_ms() - before;
    }

    // The pauses that `run` made, each measured as one pause of the transitions is: a mark, then the wait.
    template <typename Run>
    uint32_t pauses_of(Run run) {
        uint32_t none = clock_cost([] {});
        uint32_t one = clock_cost([] {
                           frame_clock_mark();
                           frame_wait_ms(12);
                       }) -
                       none;
        uint32_t cost = clock_cost(run) - none;
        EXPECT_EQ(cost % one, 0u) << "a pause of another length";
        return cost / one;
    }

    // Runs a wipe on a fresh 29 x 9 canvas and compares every pixel with `black`.
    template <typename Pixel, typename Black>
    void check_wipe(int32_t effect, uint32_t pauses, Black black) {
        Canvas<Pixel> canvas(29, 9);
        EXPECT_EQ(pauses_of([&] { screen_effect(effect, canvas.buffer(), canvas.pitch); }), pauses);
        for (int32_t y = 0; y < 9; y++) {
            for (int32_t x = 0; x < 29; x++) {
                ASSERT_EQ(canvas.at(x, y), black(x, y) ? 0 : canvas.untouched()) << x << ", " << y;
            }
        }
        EXPECT_TRUE(canvas.spare_untouched());
    }

    std::vector<HostPaletteEntry> display_palette() {
        std::vector<HostPaletteEntry> entries(256);
        EXPECT_TRUE(host_palette_get_entries(ddraw_palette, 0, 256, entries.data()));
        return entries;
    }
};

bool same_entry(const HostPaletteEntry& a, const HostPaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.flags == b.flags;
}

TEST_F(ScreenEffectTest, PaletteApplySetsTheShadowAndTheDisplayPalette) {
    open_display(64, 32, 8);
    HostPaletteEntry palette[256];
    for (int i = 0; i < 256; i++) {
        palette[i] = HostPaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                      static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i % 3)};
    }
    EXPECT_EQ(palette_apply(palette), 1);
    std::vector<HostPaletteEntry> shown = display_palette();
    for (int i = 0; i < 256; i++) {
        EXPECT_TRUE(same_entry(palette_shadow[i], palette[i])) << i;
        EXPECT_TRUE(same_entry(shown[i], palette[i])) << i;
    }
    display_release();

    // Without a display palette only the shadow takes the entries.
    open_display(64, 32, 16);
    ASSERT_EQ(ddraw_palette, nullptr);
    palette[9].red = 1;
    EXPECT_EQ(palette_apply(palette), 1);
    EXPECT_EQ(palette_shadow[9].red, 1);
}

TEST_F(ScreenEffectTest, PaletteEffectsChangeTheEntriesStepByStep) {
    // entry 0 first: fade to black leaves it alone
    const HostPaletteEntry start[] = {
        {200, 255, 5, 2}, {5, 4, 3, 0}, {255, 200, 7, 1}, {0, 0, 0, 0}, {6, 100, 1, 4},
    };
    struct Case {
        int32_t effect;
        uint32_t pauses;
        HostPaletteEntry entry0, end[5];  // entry 0, and the others by their start
    } cases[] = {
        // 80 steps of -3 while above 4: 255 ends at 15, 200 at 2, 100 at 4
        {0, 80, {200, 255, 5, 2}, {{2, 15, 2, 2}, {2, 4, 3, 0}, {15, 2, 4, 1}, {0, 0, 0, 0}, {3, 4, 1, 4}}},
        {1,
         64,
         {255, 255, 255, 2},
         {{255, 255, 255, 2}, {255, 255, 255, 0}, {255, 255, 255, 1}, {255, 255, 255, 0}, {255, 255, 255, 4}}},
        {6, 64, {0, 0, 255, 2}, {{0, 0, 255, 2}, {0, 0, 255, 0}, {0, 0, 255, 1}, {0, 0, 255, 0}, {0, 0, 255, 4}}},
        {7, 64, {255, 0, 0, 2}, {{255, 0, 0, 2}, {255, 0, 0, 0}, {255, 0, 0, 1}, {255, 0, 0, 0}, {255, 0, 0, 4}}},
        {8, 64, {0, 255, 0, 2}, {{0, 255, 0, 2}, {0, 255, 0, 0}, {0, 255, 0, 1}, {0, 255, 0, 0}, {0, 255, 0, 4}}},
    };
    open_display(64, 32, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "effect " << c.effect);
        HostPaletteEntry palette[256];
        for (int i = 0; i < 256; i++) palette[i] = start[i % 5];
        palette_apply(palette);
        Canvas<uint8_t> canvas(64, 32);
        EXPECT_EQ(pauses_of([&] { screen_effect(c.effect, canvas.buffer(), canvas.pitch); }), c.pauses);
        std::vector<HostPaletteEntry> shown = display_palette();
        for (int i = 0; i < 256; i++) {
            const HostPaletteEntry& expected = i == 0 ? c.entry0 : c.end[i % 5];
            ASSERT_TRUE(same_entry(palette_shadow[i], expected)) << "entry " << i;
            ASSERT_TRUE(same_entry(shown[i], expected)) << "entry " << i;
        }
        EXPECT_EQ(canvas.at(0, 0), canvas.untouched());
    }
}

TEST_F(ScreenEffectTest, PaletteEffectsWithoutAPaletteReturnAtOnce) {
    open_display(64, 32, 16);
    for (int i = 0; i < 256; i++) palette_shadow[i] = HostPaletteEntry{100, 100, 100, 0};
    Canvas<uint16_t> canvas(64, 32);
    for (int32_t effect : {0, 1, 6, 7, 8}) {
        EXPECT_EQ(clock_cost([&] { screen_effect(effect, canvas.buffer(), canvas.pitch); }), clock_cost([] {}))
            << "effect " << effect;
        EXPECT_EQ(palette_shadow[1].red, 100) << "effect " << effect;
    }
}

// On a 29 x 9 display the side wipe's columns stop short of the middle column 14 and the row wipe's rows
// of the middle row 4; the side and row wipe takes its rows modulo the half height, so row 4 stays too.
TEST_F(ScreenEffectTest, WipesBlackenTheirRowsAndColumns) {
    struct Case {
        int32_t effect;
        uint32_t pauses;
        bool column_14_stays, row_4_stays;
    } cases[] = {
        {2, 7, true, false},
        {3, 2, false, true},
        {5, 7, true, true},
    };
    for (int32_t bpp : {16, 8}) {
        open_display(29, 9, bpp);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "effect " << c.effect << " at " << bpp << " bits");
            auto black = [&](int32_t x, int32_t y) {
                bool kept = c.column_14_stays && c.row_4_stays ? (x == 14 && y == 4)
                            : c.column_14_stays                ? x == 14
                                                               : y == 4;
                return !kept;
            };
            if (bpp == 16) {
                check_wipe<uint16_t>(c.effect, c.pauses, black);
            } else {
                check_wipe<uint8_t>(c.effect, c.pauses, black);
            }
        }
        display_release();
    }
}

TEST_F(ScreenEffectTest, WipesAtTheFullSizeAndOnOtherDepths) {
    // 640 wide: 160 steps of four columns cover every column.
    open_display(640, 480, 16);
    Canvas<uint16_t> canvas(640, 480);
    EXPECT_EQ(pauses_of([&] { screen_effect(2, canvas.buffer(), canvas.pitch); }), 160u);
    for (int32_t y = 0; y < 480; y += 7) {
        for (int32_t x = 0; x < 640; x++) ASSERT_EQ(canvas.at(x, y), 0) << x << ", " << y;
    }
    EXPECT_EQ(pauses_of([&] { screen_effect(3, canvas.buffer(), canvas.pitch); }), 120u);
    display_release();

    // A depth without line routines: the wipes pause but draw nothing, the dissolve does nothing.
    open_display(29, 9, 32);
    Canvas<uint32_t> deep(29, 9);
    const std::vector<uint8_t> before = deep.bytes;
    EXPECT_EQ(pauses_of([&] { screen_effect(2, deep.buffer(), deep.pitch); }), 7u);
    EXPECT_EQ(pauses_of([&] { screen_effect(3, deep.buffer(), deep.pitch); }), 2u);
    EXPECT_EQ(pauses_of([&] { screen_effect(5, deep.buffer(), deep.pitch); }), 7u);
    EXPECT_EQ(pauses_of([&] { screen_effect(4, deep.buffer(), deep.pitch); }), 0u);
    EXPECT_EQ(deep.bytes, before);
}

// The dissolve blackens width x 4 x height + 1 pixels, each at the next two numbers of the generator,
// x first; it does not pause.
TEST_F(ScreenEffectTest, DissolveFollowsTheSeededGenerator) {
    constexpr int32_t W = 16, H = 8;
    constexpr int N = W * 4 * H + 1;
    for (int32_t bpp : {16, 8}) {
        SCOPED_TRACE(::testing::Message() << bpp << " bits");
        open_display(W, H, bpp);
        std::srand(4242);
        bool hit[H][W] = {};
        for (int n = 0; n < N; n++) {
            int x = std::rand() % W;
            int y = std::rand() % H;
            hit[y][x] = true;
        }
        int after = std::rand();
        int missed = 0;
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) missed += hit[y][x] ? 0 : 1;
        }
        ASSERT_GT(missed, 0) << "a seed that leaves some pixels shows the order";

        std::srand(4242);
        std::vector<uint8_t> bytes;
        int32_t pitch = W * bpp / 8 + 6;
        bytes.assign(static_cast<size_t>(pitch) * H, 0xAB);
        EXPECT_EQ(pauses_of([&] { screen_effect(4, bytes.data(), pitch); }), 0u);
        EXPECT_EQ(std::rand(), after) << "two numbers taken per pixel";
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) {
                for (int32_t b = 0; b < bpp / 8; b++) {
                    ASSERT_EQ(bytes[static_cast<size_t>(y) * pitch + x * bpp / 8 + b], hit[y][x] ? 0 : 0xAB)
                        << x << ", " << y;
                }
            }
            for (int32_t i = W * bpp / 8; i < pitch; i++) ASSERT_EQ(bytes[static_cast<size_t>(y) * pitch + i], 0xAB);
        }
        display_release();
    }
}

TEST_F(ScreenEffectTest, OtherNumbersDoNothing) {
    open_display(29, 9, 8);
    for (int i = 0; i < 256; i++) palette_shadow[i] = HostPaletteEntry{100, 100, 100, 0};
    Canvas<uint8_t> canvas(29, 9);
    const std::vector<uint8_t> before = canvas.bytes;
    std::srand(7);
    int next = std::rand();
    for (int32_t effect : {9, -1, 100}) {
        std::srand(7);
        EXPECT_EQ(pauses_of([&] { screen_effect(effect, canvas.buffer(), canvas.pitch); }), 0u);
        EXPECT_EQ(std::rand(), next);
        EXPECT_EQ(canvas.bytes, before);
        EXPECT_EQ(palette_shadow[5].red, 100);
    }
}

}  // namespace
