// The host layer's own records and the hooks a backend supplies. Not for use outside host/.
#pragma once

#include "host/host.h"

// What a backend does; everything else of the host layer is shared plain memory.
struct HostBackend {
    uint32_t (*tick_count)();
    // Opens the video device for a display object; false (with host_set_error) when there is none.
    bool (*video_open)();
    void (*video_close)();
    // Shows the window for the display (full screen or at its rectangle).
    bool (*window_show)(HostWindow* window, bool fullscreen);
    // Shows the primary surface's picture.
    void (*present)(const HostSurface* primary);
    // The surface's picture is about to change or go without being presented again: a backend that
    // has not yet taken the last presented picture from it takes it now.
    void (*keep)(const HostSurface* surface);
    // Feeds pending device events into the message queue and the key states.
    void (*pump)();
    void (*cursor)(bool shown);
    void (*screen_saver)(bool active);
    // The RGB bit count that a surface of `bpp` bits reports.
    uint32_t (*reported_bits)(int32_t bpp);
    // True while the backend feeds host_keyboard_event with the whole keyboard, whatever window has the
    // focus (a desktop may forbid that; the key states then come from the window's own events alone).
    bool (*watches_keyboard)();
    // A call was made: an operation that can fail (no object) or a release of a live object.
    void (*note)(int op, const void* object);
};

extern const HostBackend host_sdl_backend;
extern const HostBackend host_null_backend;
const HostBackend* host_backend();

// True when an injected fault makes this call of `op` fail (also counts the call).
bool host_fault(int op);
void host_set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Fails `op` with an error saying so when a fault is injected; returns true when the call must fail.
bool host_fault_fails(int op, const char* what);

struct HostWindow {
    bool used;
    bool alive;
    bool needs_paint;
    uint32_t serial;  // creation order
    HostWindowProc proc;
    char title[128];
    uint32_t style;
    HostRect rect;
};

// A key event of the window that has the focus (by key code): updates the window's key state and posts
// the key message to `window` when it is alive.
void host_key_event(HostWindow* window, int32_t key_code, bool down);
// A physical key changed, seen on the whole keyboard whatever window has the focus.
void host_keyboard_event(int32_t key_code, bool down);
// Reads the 256-byte state by key code (and marks every key as seen): as the window's own key events
// left it and, with whole_keyboard where the backend watches it, the keys down on the whole keyboard.
void host_keys_read(bool whole_keyboard, uint8_t* states);
void host_keys_reset();
void host_faults_reset();
void host_resources_reset();
void host_windows_reset();
// The most recently created window that is still alive (the program's main window), or null.
HostWindow* host_top_window();
// The window that the display shows (the one bound by the display's cooperative level).
HostWindow* host_display_window();

struct HostPalette {
    uint32_t refs;
    HostPaletteEntry entries[256];
};

struct HostClipper {
    uint32_t refs;
    HostWindow* window;       // a window clipper clips to the window's rectangle
    HostRegionHeader header;  // the clip list's header as it was set
    uint32_t count;
    HostRect* rects;
};

struct HostSurface {
    uint32_t refs;
    uint32_t caps;
    int32_t width, height, bpp, pitch;
    // Where pixel (0, 0) lies in the coordinates that blits onto the surface use: the window's screen
    // corner for the primary of a windowed display, which holds only the window's part of the screen.
    int32_t origin_x, origin_y;
    uint8_t* pixels;
    bool locked;
    bool has_key;
    uint32_t key_low, key_high;
    HostClipper* clipper;
    HostPalette* palette;
    HostSurface* back_buffer;  // attached to a flipping primary
    // A copy of a whole surface onto another of the same shape is put off: the destination shows the
    // source's pixels (`mirror`) until one of the two is next written, and only then gets its own.
    HostSurface* mirror;
    HostSurface* mirrored_by;
    // Per row, the columns that a keyed blit from the surface draws (first | end << 16, 0 for a row of
    // key colour only), worked out when a blit first needs the row; null until a keyed blit needs any.
    uint32_t* key_rows;
};

// The pixels that hold a surface's picture, `pitch` bytes a row: its own or those it mirrors.
const uint8_t* host_surface_picture(const HostSurface* surface);
// Converts the picture of a primary surface to 5.6.5 rows of width pixels (8-bit through its palette).
void host_surface_to_565(const HostSurface* surface, uint16_t* out);
