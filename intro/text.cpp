// The scroll text along the bottom and the invitation lines that drop in at the top.
#include <cmath>

#include "data/data.h"
#include "intro/intro_internal.h"
#include "platform/platform.h"

namespace {

constexpr int FONT_IGNORED = 52;
constexpr float SCROLL_RESTART_X = 650.0f;
constexpr int LINE_REST_Y = 6;        // top of the resting band
constexpr int LINE_HOLD_FRAMES = 30;  // frames the line stands still in the band
constexpr int LINE_GONE_Y = -40;      // a line this high is off screen apart from two rows

int32_t text_measure(const char* text) {
    // At y = -100 every glyph cell lies above the screen: the call only measures.
    return font_draw_text(&font_sprite, 1, -100, text, FONT_SPACING, FONT_IGNORED, back_surface);
}

void scroll_text_draw() {
    scroll_x -= 4.0f;
    const int x = static_cast<int>(scroll_x);
    const int y = static_cast<int>(420.0f + 16.0f * std::sin(scroll_wave));
    scroll_wave += 0.1f;
    const int32_t w = font_draw_text(&font_sprite, x, y, scroll_text, FONT_SPACING, FONT_IGNORED, back_surface);
    if (static_cast<float>(-w) > scroll_x) {
        scroll_x = SCROLL_RESTART_X;
    }
}

void invitation_line_draw() {
    const int cx = (640 - line_width) / 2;
    const int y = static_cast<int>(32.0f * std::sin(line_phase) - 22.0f);
    if (y >= LINE_REST_Y) {
        line_hold += 1;
        if (line_hold > LINE_HOLD_FRAMES) {
            line_phase += 0.18f;
        }
        line_shown = 1;
    } else {
        line_phase += 0.13f;
    }
    if (y <= LINE_GONE_Y && line_shown) {
        line_hold = 0;
        line_index += 1;
        if (line_index >= line_count) {
            line_index = 0;
        }
        line_width = text_measure(invitation_lines[line_index]);
        line_shown = 0;
        line_hold = 0;
    }
    // On the frame of a change the new line still stands where the old one was centred.
    line_width =
        font_draw_text(&font_sprite, cx, y, invitation_lines[line_index], FONT_SPACING, FONT_IGNORED, back_surface);
}

}  // namespace

float scroll_wave;
int32_t line_index;
int32_t line_width;
float line_phase;
int32_t line_hold;
int32_t line_shown;

void texts_first_frame() {
    font_init("", &font_sprite);
    first_frame = 0;
    line_width = text_measure(invitation_lines[0]);
}

void texts_draw() {
    scroll_text_draw();
    invitation_line_draw();
}
