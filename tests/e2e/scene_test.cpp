// The real program's scene a few seconds in, against the capture tool's frame of the same moment.
//
// The sky colour of the top corners names the frame (within a few frames: 5.6.5 keeps the sky steady
// for some frames). In the first shot everything moves by a fixed step per frame, so the capture tool's
// frame of that number is the picture the program should be showing, wherever the camera stands then.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "session.h"
#include "tools/files/files.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int MAX_FRAMES = 600;         // the first shot lasts 15 s; a screenshot comes well before its end
constexpr int FIRST_FRAME_WANTED = 30;  // the scroll text is on screen from about frame 20
// The show opens with a shot of 15 s by the clock; the capture tool's frame n shows that shot only while
// the program's frame n also comes within it.
constexpr long FIRST_SHOT_MS = 15000;
// A loaded machine or a sanitizer build starts the program late; the waits poll until this deadline.
constexpr int SHOW_WAIT_MS = 90000;

struct Fields {
    int r, g, b;  // 5, 6 and 5 bits
};

Fields fields_of_rgb(uint32_t rgb) {
    return {static_cast<int>(rgb >> 19), static_cast<int>((rgb >> 10) & 63), static_cast<int>((rgb >> 3) & 31)};
}

using Picture = std::vector<Fields>;  // WIDTH x HEIGHT, rows top first

Picture picture_of_screenshot(const XwdImage& image) {
    Picture p;
    for (uint32_t rgb : image.rgb) {
        p.push_back(fields_of_rgb(rgb));
    }
    return p;
}

// Reads a PNG that the capture tool wrote.
bool png_load(const std::string& path, Picture* out) {
    std::vector<uint8_t> rgb;
    int width = 0, height = 0;
    if (!png_read_rgb(path.c_str(), &rgb, &width, &height) || width != WIDTH || height != HEIGHT) return false;
    out->clear();
    for (size_t i = 0; i < rgb.size(); i += 3) {
        out->push_back({rgb[i] >> 3, rgb[i + 1] >> 2, rgb[i + 2] >> 3});
    }
    return true;
}

// The frames (1-based) whose sky the top corners show: the first run of them. The sky's colours come
// back as it falls again, some 200 frames later, long after the screenshot that first shows a frame past
// FIRST_FRAME_WANTED.
std::vector<int> frames_of_sky(const Picture& p) {
    const int points[][2] = {{0, 0}, {4, 2}, {WIDTH - 1, 0}, {WIDTH - 5, 2}};
    std::vector<int> frames;
    for (int frame = 1; frame <= MAX_FRAMES; ++frame) {
        int r, g, b;
        sky_fields(frame, &r, &g, &b);
        bool all = true;
        for (const auto& pt : points) {
            const Fields f = p[static_cast<size_t>(pt[1]) * WIDTH + pt[0]];
            all = all && f.r == r && f.g == g && f.b == b;
        }
        if (all) {
            frames.push_back(frame);
        } else if (!frames.empty()) {
            break;
        }
    }
    return frames;
}

// What the picture shows at a pixel.
enum Kind { OTHER, CHECKER_DARK, CHECKER_LIGHT, TITLE_RED, RIM_WHITE, GLYPH };

Kind kind_at(const Picture& p, int x, int y) {
    const Fields f = p[static_cast<size_t>(y) * WIDTH + x];
    if (y >= 400 && f.r == 31 && f.g >= 28 && f.b <= 20) return GLYPH;  // the font's orange to yellow
    if (y < 300 && f.r >= 10 && f.g <= f.r && 2 * f.b <= f.r) return TITLE_RED;
    if (y < 300 && std::min(std::min(f.r, f.g / 2), f.b) >= 18) return RIM_WHITE;
    if (y >= 240 && y < 400 && std::max(std::max(f.r, f.g), f.b) <= 2) return CHECKER_DARK;
    if (y >= 240 && y < 400 && f.r >= 12 && f.g >= 24 && f.b >= 12) return CHECKER_LIGHT;
    return OTHER;
}

// A rim pixel lies right next to the red of the letters.
bool rim_at(const Picture& p, int x, int y) {
    if (kind_at(p, x, y) != RIM_WHITE) return false;
    for (int dx = -4; dx <= 4; ++dx) {
        const int nx = x + dx;
        if (nx >= 0 && nx < WIDTH && kind_at(p, nx, y) == TITLE_RED) return true;
    }
    return false;
}

double same_fraction(const Picture& a, const Picture& b) {
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        same += a[i].r == b[i].r && a[i].g == b[i].g && a[i].b == b[i].b ? 1 : 0;
    }
    return static_cast<double>(same) / static_cast<double>(a.size());
}

class EndToEndScene : public ::testing::Test {
  protected:
    X11Session session;
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session_start_server(&session, WIDTH, HEIGHT, &error)) << error;
        ASSERT_TRUE(session_start_program(&session, &error)) << error;
    }
    void TearDown() override { session_stop(&session); }
};

}  // namespace

TEST_F(EndToEndScene, ShowsTheSceneOfItsMomentAndEndsOnEscape) {
    int status = 0;
    std::string error;
    ASSERT_TRUE(session_wait_window(&session, "Quorla'06 invitro", SHOW_WAIT_MS, &error)) << error;
    const auto shown = std::chrono::steady_clock::now();

    // A screenshot once the scroll text is on screen (a slow machine or build gets there later).
    Picture shot;
    std::vector<int> frames;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHOW_WAIT_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        XwdImage image;
        ASSERT_TRUE(session_screenshot(session, &image, &error)) << error;
        ASSERT_EQ(image.width, WIDTH);
        ASSERT_EQ(image.height, HEIGHT);
        shot = picture_of_screenshot(image);
        // The window is black until the first frame, and a black sky is also the night's.
        const bool drawn = std::any_of(shot.begin(), shot.end(), [](const Fields& f) { return f.r + f.g + f.b > 0; });
        frames = drawn ? frames_of_sky(shot) : std::vector<int>{};
        if (!frames.empty() && frames.front() >= FIRST_FRAME_WANTED) break;
        ASSERT_FALSE(session_wait_program(&session, 250, &status)) << "ended early with status " << status;
    }
    ASSERT_FALSE(frames.empty()) << "the top corners show no sky of the first shot";
    ASSERT_GE(frames.front(), FIRST_FRAME_WANTED);

    const long shot_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown).count());

    // The program ends before the capture tool runs, which would otherwise share the machine with it.
    ASSERT_EQ(session_run(session, {"xdotool", "key", "Escape"}), 0);
    const long end_ms = session_time_to_end(&session, 10 * SESSION_END_BOUND_MS, &status);
    ASSERT_GE(end_ms, 0) << "still running " << 10 * SESSION_END_BOUND_MS << " ms after Escape";
    EXPECT_LE(end_ms, SESSION_END_BOUND_MS) << "after Escape";
    EXPECT_EQ(status, 0);

    // The window shows before the show's clock starts, so a screenshot this soon after it is of the first shot.
    if (shot_ms >= FIRST_SHOT_MS) {
        GTEST_SKIP() << "the program showed frame " << frames.front() << " only " << shot_ms
                     << " ms after its window, perhaps past the first shot: too slow a machine to compare";
    }

    // The capture tool's frames of the moments the sky names (frame n is the capture's frame n - 1).
    char dir[] = "/tmp/quorla-scene-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string save;
    for (int frame : frames) save += (save.empty() ? "" : ",") + std::to_string(frame - 1);
    const std::string command = std::string(QUORLA06_CAPTURE_PATH) + " --frames " + std::to_string(frames.back()) +
                                " --out " + dir + " --save " + save + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Picture best;
    double best_same = -1.0;
    int best_frame = 0;
    for (int frame : frames) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%05d.png", frame - 1);
        Picture captured;
        ASSERT_TRUE(png_load(dir + std::string(name), &captured)) << name;
        std::remove((dir + std::string(name)).c_str());
        const double same = same_fraction(shot, captured);
        if (same > best_same) {
            best_same = same;
            best = captured;
            best_frame = frame;
        }
    }
    std::remove(dir);
    // Allow for a picture caught while the next frame was being shown.
    EXPECT_GE(best_same, 0.95) << "best match: capture frame " << best_frame - 1 << " of " << frames.front() - 1
                               << " to " << frames.back() - 1 << ", the screenshot " << shot_ms
                               << " ms after the window showed";

    // The terrain's checkerboard, the red title with its white rim and the scroll text are on screen,
    // and each stands where the captured frame has it.
    int counts[6] = {}, agreeing[6] = {};
    int rim = 0, rim_agreeing = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Kind k = kind_at(shot, x, y);
            counts[k]++;
            agreeing[k] += kind_at(best, x, y) == k ? 1 : 0;
            if (rim_at(shot, x, y)) {
                rim++;
                rim_agreeing += rim_at(best, x, y) ? 1 : 0;
            }
        }
    }
    const struct {
        Kind kind;
        const char* name;
        int least;
    } kinds[] = {{CHECKER_DARK, "dark squares", 20000},
                 {CHECKER_LIGHT, "light squares", 20000},
                 {TITLE_RED, "red title", 8000},
                 {GLYPH, "scroll text", 300}};
    for (const auto& k : kinds) {
        EXPECT_GE(counts[k.kind], k.least) << k.name;
        EXPECT_GE(agreeing[k.kind], counts[k.kind] * 9 / 10) << k.name << " where the capture has them";
    }
    EXPECT_GE(rim, 500) << "white rim";
    EXPECT_GE(rim_agreeing, rim * 9 / 10) << "white rim where the capture has it";
}
