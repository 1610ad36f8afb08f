// The platform layer: entry point and message loop, display, clock and tables, log writer, bitmaps,
// sprites and the bitmap font, the 2D toolkit, keyboard. Built on the host layer, whose types it hands out.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/host.h"

// ---- Entry point and message loop ---------------------------------------------------------------------

extern HostWindow* main_hwnd;
extern HostInstance main_hinstance;

// Registers the window class and opens the one window, a 640 x 480 pop-up at the screen origin, with the
// class name and title of the data image; sets main_hwnd and main_hinstance. Returns 1, or 0 when either
// step fails. Everything that drives the intro's frames itself opens its window with it.
int main_window_open(HostInstance instance);
// Opens the window, runs the intro until the quit message; returns the quit message's exit code.
int win_main(HostInstance instance, HostInstance prev_instance, const char* cmd_line, int show_cmd);
intptr_t window_proc(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The intro's entry points, called by the loop with 0 (defined by the intro).
int demo_init(int unused);
int demo_frame(int unused);
int demo_shutdown(int unused);

// ---- Display ----------------------------------------------------------------------------------------------

typedef uint32_t (*PixelPacker)(int32_t r, int32_t g, int32_t b);

extern HostDisplay* ddraw;
extern HostSurface* primary_surface;
extern HostSurface* back_surface;
extern HostPalette* ddraw_palette;
extern HostClipper* back_clipper;
extern HostClipper* window_clipper;
extern HostSurfaceDesc back_desc;
extern uint32_t back_caps;
extern int32_t display_width, display_height, display_bits;
extern uint32_t pixel_format_bits;
extern int32_t windowed, page_flip;
extern PixelPacker rgb_to_pixel;
// The clip rectangle, inclusive on all four sides.
extern int32_t clip_left, clip_top, clip_right, clip_bottom;
// The locked back surface; null and 0 while it is not locked.
extern uint16_t* video_buffer;
extern int32_t video_pitch;
extern HostPaletteEntry palette_shadow[256];

// Why the last init_display failed: the system's reason and, in brackets, the step; empty after a
// success. The program shows it when it cannot open the display.
extern char display_error[256];

// A page flip that keeps failing is tried this often before the frame is dropped.
constexpr int PRESENT_FLIP_TRIES = 100;

int init_display(int32_t width, int32_t height, int32_t bpp, int32_t windowed_mode, int32_t page_flipping);
uint16_t* back_buffer_lock();
// back_buffer_lock for a caller that replaces every pixel before it reads one: the buffer need not hold
// the last picture, which spares copying it away from the one the last present shows.
uint16_t* back_buffer_lock_to_replace();
int back_buffer_unlock();
int present_frame();
int display_release();
int surface_fill(HostSurface* surface, uint16_t color, const HostRect* rect);
int rect_fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t color, HostSurface* surface);
HostSurface* offscreen_surface_create(int32_t width, int32_t height, uint32_t mem_flags, uint32_t color_key);
HostClipper* surface_clip_to_rects(HostSurface* surface, int32_t count, const HostRect* rects);

// ---- Clock, colour packers, tables, log writer, palette file ----------------------------------------------

extern uint32_t frame_start_ms;
extern float sin_table[361];
extern float cos_table[361];
// The log stream; nothing in the program opens it (tests set it to read the lines).
extern FILE* log_file;

constexpr int LOG_LINE_BYTES = 1024;

uint32_t frame_clock_mark();
uint32_t clock_now_ms();
uint32_t frame_wait_ms(uint32_t ms);
uint32_t pack_565(int32_t r, int32_t g, int32_t b);
uint32_t pack_555(int32_t r, int32_t g, int32_t b);
void trig_tables_fill();
float approx_length3(float x, float y, float z);
// One printf-style line; cut at LOG_LINE_BYTES - 1 bytes. Returns 0 for a null format or no stream.
int write_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
int palette_read_text_file(const char* name, HostPaletteEntry* palette);

// ---- Bitmap records, images, sprites, bitmap font -----------------------------------------------------------

// A bitmap held in memory: the stored record's headers and palette, and the pixel rows, top row first.
struct BitmapRecord {
    // file header
    uint16_t type;  // "BM"
    uint32_t file_size;
    uint16_t reserved1, reserved2;
    uint32_t pixel_offset;
    // information header
    uint32_t header_size;
    int32_t width, height;
    uint16_t planes, bpp;
    uint32_t compression, image_size;
    int32_t x_resolution, y_resolution;
    uint32_t colors_used, colors_important;
    uint8_t palette[256][4];  // not read by the program
    const uint8_t* pixels;
};

// Reads the first 1080 bytes of a stored record (its layout is the data image's) field by field and
// points `pixels` behind the record.
int bitmap_record_load(BitmapRecord* bitmap, const unsigned char* stored);

constexpr int32_t IMAGE_FILLED = 0x80;

struct Image {
    int32_t state;
    int32_t attr;
    int32_t x, y;
    int32_t width, height;
    int32_t num_bytes;
    int32_t bpp;
    uint8_t* buffer;
};

constexpr int32_t SPRITE_SHOWN = 0x10;
constexpr int32_t SPRITE_FILLED = 0x80;
constexpr int SPRITE_FRAME_SLOTS = 256;

struct Sprite {
    int32_t state;
    int32_t anim_state;
    int32_t attr;
    float x, y;
    float xv, yv;
    int32_t width, height;
    int32_t width_fill;
    int32_t bpp;
    int32_t counters[4];
    int32_t curr_frame;
    int32_t num_frames;
    int32_t curr_animation, anim_counter, anim_index, anim_count_max;
    int32_t* animations[16];
    HostSurface* frames[SPRITE_FRAME_SLOTS];
};

constexpr int32_t FONT_CELL_WIDTH = 48;
constexpr int32_t FONT_CELL_HEIGHT = 42;

extern Sprite font_sprite;
extern BitmapRecord work_bitmap;

int image_create(Image* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t bpp);
int image_copy_cell8(Image* image, const BitmapRecord* bitmap, int32_t cx, int32_t cy, int32_t mode);
int image_copy_cell16(Image* image, const BitmapRecord* bitmap, int32_t cx, int32_t cy, int32_t mode);
int sprite_create(Sprite* sprite, int32_t x, int32_t y, int32_t width, int32_t height, int32_t num_frames, int32_t attr,
                  uint32_t mem_flags, uint32_t color_key, int32_t bpp);
int sprite_load_frame16(Sprite* sprite, const BitmapRecord* bitmap, int32_t frame, int32_t cx, int32_t cy,
                        int32_t mode);
int sprite_draw(Sprite* sprite, HostSurface* surface);
int font_init(const char* name, Sprite* font);
int32_t font_draw_text(Sprite* font, int32_t x, int32_t y, const char* text, int32_t spacing, int32_t ignored,
                       HostSurface* surface);

// ---- 2D toolkit: lines, line clipper, palette, screen transitions ---------------------------------------------

// Lines of the pixels x1 to x2 (y1 to y2), ends included, cut to the clip rectangle. A row starts at
// buffer + y x pitch bytes. The vertical ones take the running coordinates first, the column third.
void horizontal_line16(int32_t x1, int32_t x2, int32_t y, uint16_t color, uint16_t* buffer, int32_t pitch);
void horizontal_line8(int32_t x1, int32_t x2, int32_t y, uint8_t color, uint8_t* buffer, int32_t pitch);
void vertical_line16(int32_t y1, int32_t y2, int32_t x, uint16_t color, uint16_t* buffer, int32_t pitch);
void vertical_line8(int32_t y1, int32_t y2, int32_t x, uint8_t color, uint8_t* buffer, int32_t pitch);
// 1 with the end points moved onto the clip rectangle when some of the line lies in it; 0 and the end
// points unchanged when none does.
int line_clip_to_rect(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
// Copies the 256 entries into palette_shadow and puts them on the display palette, if there is one.
int palette_apply(const HostPaletteEntry* palette);
// Runs transition 0 to 8 on the locked buffer (16 or 8 bits, as display_bits says) or on the palette,
// and returns when it is over: 0 fade to black, 1 fade to white, 2 side wipe, 3 top and bottom wipe,
// 4 random dissolve, 5 side and row wipe, 6 blue, 7 red, 8 green tint. Other numbers do nothing. The
// wipes pause 12 ms through the frame mark before each step, the palette effects after each; without a
// palette (the 16-bit display) the palette effects return at once.
void screen_effect(int32_t effect, void* buffer, int32_t pitch);

// ---- Keyboard -------------------------------------------------------------------------------------------------

extern HostInput* dinput;
extern HostInputDevice* keyboard_device;
// One byte per key code, bit 7 set while down (Escape is HOST_DIK_ESCAPE, 1).
extern uint8_t key_states[256];

int dinput_open();
int keyboard_open();
int keyboard_poll();
void keyboard_close();
void dinput_close();
