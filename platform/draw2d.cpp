// The 2D toolkit: clipped horizontal and vertical lines, the line clipper, the palette and the screen
// transitions.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t PAUSE_MS = 12;

template <typename Pixel>
Pixel* row_at(Pixel* buffer, int32_t y, int32_t pitch) {
    return reinterpret_cast<Pixel*>(reinterpret_cast<uint8_t*>(buffer) + static_cast<ptrdiff_t>(y) * pitch);
}

// Orders the run and cuts it to [low, high]; false when nothing of it is left.
bool clip_run(int32_t* a, int32_t* b, int32_t low, int32_t high) {
    if (*a > *b) std::swap(*a, *b);
    if (*b < low || *a > high) return false;
    if (*a < low) *a = low;
    if (*b > high) *b = high;
    return true;
}

template <typename Pixel>
void horizontal_line(int32_t x1, int32_t x2, int32_t y, Pixel color, Pixel* buffer, int32_t pitch) {
    if (y < clip_top || y > clip_bottom) return;
    if (!clip_run(&x1, &x2, clip_left, clip_right)) return;
    Pixel* row = row_at(buffer, y, pitch);
    for (int32_t x = x1; x <= x2; x++) row[x] = color;
}

template <typename Pixel>
void vertical_line(int32_t y1, int32_t y2, int32_t x, Pixel color, Pixel* buffer, int32_t pitch) {
    if (x < clip_left || x > clip_right) return;
    if (!clip_run(&y1, &y2, clip_top, clip_bottom)) return;
    for (int32_t y = y1; y <= y2; y++) row_at(buffer, y, pitch)[x] = color;
}

enum : int32_t { CODE_LEFT = 1, CODE_RIGHT = 2, CODE_BOTTOM = 4, CODE_TOP = 8 };

int32_t region_code(int32_t x, int32_t y) {
    int32_t code = 0;
    if (y < clip_top) {
        code |= CODE_TOP;
    } else if (y > clip_bottom) {
        code |= CODE_BOTTOM;
    }
    if (x < clip_left) {
        code |= CODE_LEFT;
    } else if (x > clip_right) {
        code |= CODE_RIGHT;
    }
    return code;
}

// Where the line from (a, b) to (other_a, other_b) reaches b = bound: a + (bound - b) x (other_a - a) /
// (other_b - b), the quotient truncated toward zero. The product is taken wide enough for any two 32-bit
// end points, so that far-away ones give the point on the line instead of a wrapped one.
int64_t crossing(int32_t a, int32_t b, int32_t other_a, int32_t other_b, int32_t bound) {
    __int128 product = static_cast<__int128>(static_cast<int64_t>(bound) - b) * (static_cast<int64_t>(other_a) - a);
    return a + static_cast<int64_t>(product / (static_cast<int64_t>(other_b) - b));
}

// The rounded form of a sum: 0.5 added in floating point and truncated toward zero, so that a negative
// sum rises by one.
int64_t rounded(int64_t sum) { return static_cast<int64_t>(static_cast<double>(sum) + 0.5); }

bool inside_x(int64_t x) { return x >= clip_left && x <= clip_right; }
bool inside_y(int64_t y) { return y >= clip_top && y <= clip_bottom; }

// Moves end point (x, y), whose region code is `code`, onto the rectangle along the line to (ox, oy).
// `round_single` says whether the single-bound cases take the rounded sum; the corner cases always do.
void clip_end(int32_t code, int32_t x, int32_t y, int32_t ox, int32_t oy, bool round_single, int64_t* cx, int64_t* cy) {
    *cx = x;
    *cy = y;
    if (code == 0) return;
    bool corner = (code & (CODE_TOP | CODE_BOTTOM)) != 0 && (code & (CODE_LEFT | CODE_RIGHT)) != 0;
    bool round = corner || round_single;
    if ((code & (CODE_TOP | CODE_BOTTOM)) != 0) {
        int32_t bound = (code & CODE_TOP) != 0 ? clip_top : clip_bottom;
        int64_t sum = crossing(x, y, ox, oy, bound);
        *cy = bound;
        *cx = round ? rounded(sum) : sum;
        if (!corner || inside_x(*cx)) return;
    }
    int32_t bound = (code & CODE_LEFT) != 0 ? clip_left : clip_right;
    int64_t sum = crossing(y, x, oy, ox, bound);
    *cx = bound;
    *cy = round ? rounded(sum) : sum;
}

uint8_t shifted(uint8_t value, int32_t by) {
    int32_t v = value + by;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One pause of a transition: a fresh frame mark, then the frame wait.
void pause() {
    frame_clock_mark();
    frame_wait_ms(PAUSE_MS);
}

// A palette transition: `steps` times, change a copy of the shadow palette entry by entry from
// `first_entry` on and apply it; fade_to_black lowers each channel above 4 by 3, otherwise the channels
// move by the three deltas within 0 to 255.
void palette_steps(int32_t steps, int32_t first_entry, bool fade_to_black, int32_t red, int32_t green, int32_t blue) {
    if (ddraw_palette == nullptr) return;  // nothing to change without a palette
    HostPaletteEntry work[256];
    for (int32_t step = 0; step < steps; step++) {
        memcpy(work, palette_shadow, sizeof work);
        for (int32_t i = first_entry; i < 256; i++) {
            HostPaletteEntry* e = &work[i];
            if (fade_to_black) {
                for (uint8_t* c : {&e->red, &e->green, &e->blue}) {
                    if (*c > 4) *c = static_cast<uint8_t>(*c - 3);
                }
            } else {
                e->red = shifted(e->red, red);
                e->green = shifted(e->green, green);
                e->blue = shifted(e->blue, blue);
            }
        }
        palette_apply(work);
        pause();
    }
}

// The black rows and columns of one wipe step: the four lines at the edges' offset k.
void wipe_rows(int32_t k, void* buffer, int32_t pitch) {
    int32_t rows[4] = {display_height - 1 - k, k, display_height - 2 - k, k + 1};
    for (int32_t y : rows) {
        if (display_bits == 16) {
            horizontal_line16(0, display_width - 1, y, 0, static_cast<uint16_t*>(buffer), pitch);
        } else if (display_bits == 8) {
            horizontal_line8(0, display_width - 1, y, 0, static_cast<uint8_t*>(buffer), pitch);
        }
    }
}

void wipe_columns(int32_t k, void* buffer, int32_t pitch) {
    int32_t columns[4] = {display_width - 1 - k, k, display_width - 2 - k, k + 1};
    for (int32_t x : columns) {
        if (display_bits == 16) {
            vertical_line16(0, display_height - 1, x, 0, static_cast<uint16_t*>(buffer), pitch);
        } else if (display_bits == 8) {
            vertical_line8(0, display_height - 1, x, 0, static_cast<uint8_t*>(buffer), pitch);
        }
    }
}

void dissolve(void* buffer, int32_t pitch) {
    if (display_bits != 16 && display_bits != 8) return;
    if (display_width <= 0 || display_height <= 0) return;
    int64_t pixels = static_cast<int64_t>(display_width) * 4 * display_height + 1;
    for (int64_t n = 0; n < pixels; n++) {
        int32_t x = std::rand() % display_width;
        int32_t y = std::rand() % display_height;
        if (display_bits == 16) {
            row_at(static_cast<uint16_t*>(buffer), y, pitch)[x] = 0;
        } else {
            row_at(static_cast<uint8_t*>(buffer), y, pitch)[x] = 0;
        }
    }
}

}  // namespace

void horizontal_line16(int32_t x1, int32_t x2, int32_t y, uint16_t color, uint16_t* buffer, int32_t pitch) {
    horizontal_line(x1, x2, y, color, buffer, pitch);
}

void horizontal_line8(int32_t x1, int32_t x2, int32_t y, uint8_t color, uint8_t* buffer, int32_t pitch) {
    horizontal_line(x1, x2, y, color, buffer, pitch);
}

void vertical_line16(int32_t y1, int32_t y2, int32_t x, uint16_t color, uint16_t* buffer, int32_t pitch) {
    vertical_line(y1, y2, x, color, buffer, pitch);
}

void vertical_line8(int32_t y1, int32_t y2, int32_t x, uint8_t color, uint8_t* buffer, int32_t pitch) {
    vertical_line(y1, y2, x, color, buffer, pitch);
}

int line_clip_to_rect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    int32_t code1 = region_code(x1, y1);
    int32_t code2 = region_code(x2, y2);
    if ((code1 & code2) != 0) return 0;
    if (code1 == 0 && code2 == 0) return 1;
    int64_t cx1, cy1, cx2, cy2;
    clip_end(code1, x1, y1, x2, y2, true, &cx1, &cy1);
    clip_end(code2, x2, y2, x1, y1, false, &cx2, &cy2);
    if (!inside_x(cx1) || !inside_y(cy1) || !inside_x(cx2) || !inside_y(cy2)) return 0;
    x1 = static_cast<int32_t>(cx1);
    y1 = static_cast<int32_t>(cy1);
    x2 = static_cast<int32_t>(cx2);
    y2 = static_cast<int32_t>(cy2);
    return 1;
}

int palette_apply(const HostPaletteEntry* palette) {
    memmove(palette_shadow, palette, sizeof palette_shadow);
    if (ddraw_palette != nullptr) host_palette_set_entries(ddraw_palette, 0, 256, palette_shadow);
    return 1;
}

void screen_effect(int32_t effect, void* buffer, int32_t pitch) {
    switch (effect) {
    case 0: palette_steps(80, 1, true, 0, 0, 0); break;
    case 1: palette_steps(64, 0, false, 4, 4, 4); break;
    case 2:
        for (int32_t k = 0; k < display_width / 2; k += 2) {
            pause();
            wipe_columns(k, buffer, pitch);
        }
        break;
    case 3:
        for (int32_t k = 0; k < display_height / 2; k += 2) {
            pause();
            wipe_rows(k, buffer, pitch);
        }
        break;
    case 4: dissolve(buffer, pitch); break;
    case 5:
        for (int32_t k = 0; k < display_width / 2; k += 2) {
            pause();
            if (display_height / 2 > 0) wipe_rows(k % (display_height / 2), buffer, pitch);
            wipe_columns(k, buffer, pitch);
        }
        break;
    case 6: palette_steps(64, 0, false, -4, -4, 6); break;
    case 7: palette_steps(64, 0, false, 6, -4, -4); break;
    case 8: palette_steps(64, 0, false, -4, 6, -4); break;
    default: break;
    }
}
