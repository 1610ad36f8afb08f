// The operating-system services the program uses, as one small API of our own.
//
// Every operation that the platform layer or the music player performs on the system is one function
// here, and each one that can fail reports it by its result, so every failure path above can be reached
// from a test. Surfaces, clippers and palettes are plain memory owned by this layer; a backend only shows
// the primary surface, feeds the message queue and the key states (and plays the wave buffer):
//   host/sdl   a real full-screen window, keyboard and sound card (the program's default);
//   host/null  no devices: settable clock, kept pictures, fault injection (tests and tools select it with
//              host_select_null before start-up; its controls are at the end of this file).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Failures ---------------------------------------------------------------------------------------

// Every operation that can fail, for the null backend's fault switch (host_null_fail).
enum HostOp : int {
    HOST_OP_REGISTER_CLASS,
    HOST_OP_CREATE_WINDOW,
    HOST_OP_POST_MESSAGE,
    HOST_OP_SCREEN_SAVER,
    HOST_OP_WINDOW_RECT,
    HOST_OP_DISPLAY_CREATE,
    HOST_OP_DISPLAY_COOPERATIVE,
    HOST_OP_DISPLAY_MODE,
    HOST_OP_SURFACE_CREATE,
    HOST_OP_SURFACE_ATTACHED,
    HOST_OP_SURFACE_LOCK,
    HOST_OP_SURFACE_UNLOCK,
    HOST_OP_SURFACE_BLIT,
    HOST_OP_SURFACE_FLIP,
    HOST_OP_SURFACE_PIXEL_FORMAT,
    HOST_OP_SURFACE_COLOR_KEY,
    HOST_OP_SURFACE_CLIPPER,
    HOST_OP_SURFACE_PALETTE,
    HOST_OP_CLIPPER_CREATE,
    HOST_OP_CLIPPER_LIST,
    HOST_OP_CLIPPER_WINDOW,
    HOST_OP_PALETTE_CREATE,
    HOST_OP_INPUT_CREATE,
    HOST_OP_KEYBOARD_CREATE,
    HOST_OP_KEYBOARD_COOPERATIVE,
    HOST_OP_KEYBOARD_FORMAT,
    HOST_OP_KEYBOARD_ACQUIRE,
    HOST_OP_KEYBOARD_STATE,
    HOST_OP_THREAD_CREATE,
    HOST_OP_LOCAL_ALLOC,
    HOST_OP_ALLOC,  // host_malloc / host_calloc: the standard allocator's heap blocks
    HOST_OP_RESOURCE_FIND,
    HOST_OP_FILE_OPEN,
    HOST_OP_FILE_READ,
    HOST_OP_FILE_SEEK,
    // Wave output numbers its operations from here (see its section below).
    HOST_OP_WAVE_FIRST = 40,
    HOST_OP_LIMIT = 64
};

// A short text saying why the last failed operation failed (the system's reason where there is one).
const char* host_last_error();

// ---- Kernel: clock, sleep, threads, memory, resources, files ------------------------------------------

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t host_tick_count();
void host_sleep(uint32_t ms);

struct HostThread;
typedef uint32_t (*HostThreadRoutine)(void* arg);
// Starts routine(arg) on a thread of its own; null on failure.
HostThread* host_thread_create(HostThreadRoutine routine, void* arg);
// Waits for the thread to end, frees the handle and returns the routine's result.
uint32_t host_thread_join(HostThread* thread);
// Lets the thread run on unwatched and frees the handle.
void host_thread_close(HostThread* thread);

// The system's local memory; null on failure. `zeroed` clears the block.
void* host_local_alloc(size_t bytes, bool zeroed);
void host_local_free(void* block);

// malloc, calloc and free for the heap blocks that stay for the whole run (mesh arrays, images, the depth
// buffer); null on failure, which the null backend can force.
void* host_malloc(size_t bytes);
void* host_calloc(size_t count, size_t size);
void host_free(void* block);

// Named resources built into the program. Nothing is registered by default.
struct HostResource;
bool host_resource_add(const char* name, const char* type, const void* data, uint32_t size);
const HostResource* host_resource_find(const char* name, const char* type);  // null when absent
const void* host_resource_load(const HostResource* resource);
uint32_t host_resource_size(const HostResource* resource);

// Files opened for reading by handle.
struct HostFile;
enum { HOST_SEEK_SET = 0, HOST_SEEK_CUR = 1, HOST_SEEK_END = 2 };
HostFile* host_file_open(const char* path);  // null when the file cannot be opened
// Reads up to `bytes`; `*read` gets the count actually read (0 at the end of the file).
bool host_file_read(HostFile* file, void* buffer, uint32_t bytes, uint32_t* read);
// Returns the new position, or -1 on failure.
int64_t host_file_seek(HostFile* file, int64_t offset, int origin);
void host_file_close(HostFile* file);

// ---- Window system ------------------------------------------------------------------------------------

struct HostWindow;
typedef void* HostInstance;

// The module instance handed to the entry point (never null).
HostInstance host_module_instance();

struct HostRect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

typedef intptr_t (*HostWindowProc)(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

enum : uint32_t {
    HOST_CS_VREDRAW = 0x1,
    HOST_CS_HREDRAW = 0x2,
    HOST_CS_DBLCLKS = 0x8,
    HOST_CS_OWNDC = 0x20,
    HOST_WS_POPUP = 0x80000000u,
    HOST_WS_VISIBLE = 0x10000000u,
};
enum { HOST_IDI_APPLICATION = 1, HOST_IDC_ARROW = 1, HOST_BLACK_BRUSH = 1 };

struct HostWindowClass {
    uint32_t style;
    HostWindowProc proc;
    int32_t class_extra, window_extra;
    HostInstance instance;
    int32_t icon, cursor, background;  // HOST_IDI_*, HOST_IDC_*, HOST_*_BRUSH
    const char* menu;
    const char* name;
};

enum : uint32_t {
    HOST_WM_CREATE = 0x0001,
    HOST_WM_DESTROY = 0x0002,
    HOST_WM_PAINT = 0x000F,
    HOST_WM_CLOSE = 0x0010,
    HOST_WM_QUIT = 0x0012,
    HOST_WM_KEYDOWN = 0x0100,
    HOST_WM_KEYUP = 0x0101,
    HOST_WM_CHAR = 0x0102,
};

struct HostMessage {
    HostWindow* window;  // null for a thread message (the quit message)
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

// False when the class is already registered or the record is incomplete.
bool host_register_class(const HostWindowClass* window_class);
// Creates the window and sends it HOST_WM_CREATE; null when the class is unknown or creation fails.
HostWindow* host_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style, int32_t x,
                               int32_t y, int32_t width, int32_t height, HostWindow* parent, void* menu,
                               HostInstance instance, void* param);
// Sends HOST_WM_DESTROY to the window's procedure and retires the window.
bool host_destroy_window(HostWindow* window);
bool host_window_alive(const HostWindow* window);
const char* host_window_title(const HostWindow* window);

// Non-blocking: takes the next message of the thread's queue (any window, any kind) into *message.
// A window that needs painting yields HOST_WM_PAINT when nothing else is queued, until it is validated.
bool host_peek_message(HostMessage* message, bool remove);
// Posts the character message that a key-down message stands for, if any.
bool host_translate_message(const HostMessage* message);
// Calls the procedure of the message's window and returns its result (0 for thread messages).
intptr_t host_dispatch_message(const HostMessage* message);
bool host_post_message(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void host_post_quit_message(int32_t exit_code);
// The default procedure: a close request destroys the window, painting validates it, the rest gives 0.
intptr_t host_default_window_proc(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Painting: begin and end validate the window's dirty region.
bool host_begin_paint(HostWindow* window);
bool host_end_paint(HostWindow* window);

enum { HOST_VK_ESCAPE = 0x1B };
// High bit (0x8000) set while the key with this virtual-key code is down: in the window's own key events
// and, where the desktop lets the backend watch it (X11), on the whole keyboard whatever window has the
// focus.
int16_t host_async_key_state(int32_t virtual_key);
// The cursor display counter: show adds one, hide takes one away; the cursor shows while it is >= 0.
int32_t host_show_cursor(bool show);
// The system's screen-saver switch.
bool host_set_screen_saver_active(bool active);
bool host_window_rect(const HostWindow* window, HostRect* rect);

// ---- Display --------------------------------------------------------------------------------------------

struct HostDisplay;
struct HostSurface;
struct HostClipper;
struct HostPalette;

enum : uint32_t {
    // cooperative level
    HOST_DDSCL_FULLSCREEN = 0x1,
    HOST_DDSCL_ALLOWREBOOT = 0x2,
    HOST_DDSCL_NORMAL = 0x8,
    HOST_DDSCL_EXCLUSIVE = 0x10,
    HOST_DDSCL_ALLOWMODEX = 0x40,
    HOST_DDSCL_MULTITHREADED = 0x400,
    // surface description flags
    HOST_DDSD_CAPS = 0x1,
    HOST_DDSD_HEIGHT = 0x2,
    HOST_DDSD_WIDTH = 0x4,
    HOST_DDSD_BACKBUFFERCOUNT = 0x20,
    // surface capabilities
    HOST_DDSCAPS_BACKBUFFER = 0x4,
    HOST_DDSCAPS_COMPLEX = 0x8,
    HOST_DDSCAPS_FLIP = 0x10,
    HOST_DDSCAPS_OFFSCREENPLAIN = 0x40,
    HOST_DDSCAPS_PRIMARYSURFACE = 0x200,
    HOST_DDSCAPS_SYSTEMMEMORY = 0x800,
    // blits, locks, flips
    HOST_DDBLT_COLORFILL = 0x400,
    HOST_DDBLT_KEYSRC = 0x8000,
    HOST_DDBLT_WAIT = 0x1000000,
    HOST_DDLOCK_WAIT = 0x1,
    HOST_DDLOCK_OVERWRITE = 0x2,  // the caller replaces every pixel before it reads one
    HOST_DDFLIP_WAIT = 0x1,
    // colour keys and palettes
    HOST_DDCKEY_SRCBLT = 0x8,
    HOST_DDPCAPS_8BIT = 0x4,
    HOST_DDPCAPS_ALLOW256 = 0x40,
    HOST_PC_EXPLICIT = 0x2,
    // pixel format flags
    HOST_DDPF_PALETTEINDEXED8 = 0x20,
    HOST_DDPF_RGB = 0x40,
    // region data
    HOST_RDH_RECTANGLES = 1,
};

struct HostPixelFormat {
    uint32_t size;  // sizeof(HostPixelFormat), set by the caller
    uint32_t flags;
    uint32_t rgb_bit_count;
    uint32_t red_mask, green_mask, blue_mask;
};

struct HostSurfaceDesc {
    uint32_t size;  // sizeof(HostSurfaceDesc), set by the caller
    uint32_t flags;
    uint32_t width, height;
    int32_t pitch;  // bytes between row starts, filled by a lock
    uint32_t back_buffer_count;
    void* surface;  // the pixels, filled by a lock
    uint32_t caps;
    HostPixelFormat pixel_format;
};

struct HostPaletteEntry {
    uint8_t red, green, blue, flags;
};

// A clip list: this 32-byte header followed by `count` rectangles.
struct HostRegionHeader {
    uint32_t size;  // 32
    uint32_t type;  // HOST_RDH_RECTANGLES
    uint32_t count;
    uint32_t region_size;  // 16 x count
    HostRect bound;
};

// Display object and mode.
HostDisplay* host_display_create();  // null when no display can be opened
bool host_display_set_cooperative_level(HostDisplay* display, HostWindow* window, uint32_t flags);
bool host_display_set_mode(HostDisplay* display, int32_t width, int32_t height, int32_t bpp);
uint32_t host_display_release(HostDisplay* display);  // returns the references left

// Surfaces. The primary surface has the display's size; with HOST_DDSCAPS_FLIP and a back-buffer count
// of one it carries an attached back buffer. Without a display mode (a windowed display) it holds the
// window's part of the screen, and blits onto it place their rectangles in screen coordinates.
// Off-screen surfaces take the display's pixel format.
HostSurface* host_surface_create(HostDisplay* display, const HostSurfaceDesc* desc);
HostSurface* host_surface_attached(HostSurface* surface, uint32_t caps);
// Locks the whole surface (rect must be null) and fills desc->surface, pitch, width, height, format.
// With HOST_DDLOCK_OVERWRITE the pixels handed out need not hold the surface's picture, which spares
// copying it when a present shares it with the primary.
bool host_surface_lock(HostSurface* surface, const HostRect* rect, HostSurfaceDesc* desc, uint32_t flags);
bool host_surface_unlock(HostSurface* surface, const HostRect* rect);
// Copies src_rect of src (null: all of it) to dst_rect of dst (null: all of it), one to one; with
// HOST_DDBLT_KEYSRC pixels equal to the source colour key are skipped; with HOST_DDBLT_COLORFILL src is
// unused and dst_rect is filled with fill_color. A clipper attached to dst clips the destination;
// without one a rectangle outside dst fails.
bool host_surface_blit(HostSurface* dst, const HostRect* dst_rect, HostSurface* src, const HostRect* src_rect,
                       uint32_t flags, uint32_t fill_color);
bool host_surface_flip(HostSurface* primary, HostSurface* target, uint32_t flags);
bool host_surface_pixel_format(HostSurface* surface, HostPixelFormat* format);
bool host_surface_set_color_key(HostSurface* surface, uint32_t flags, uint32_t low, uint32_t high);
bool host_surface_set_clipper(HostSurface* surface, HostClipper* clipper);
bool host_surface_set_palette(HostSurface* surface, HostPalette* palette);
uint32_t host_surface_release(HostSurface* surface);

// Clippers: a list of rectangles, or the rectangle of a window.
HostClipper* host_clipper_create(HostDisplay* display, uint32_t flags);
bool host_clipper_set_clip_list(HostClipper* clipper, const HostRegionHeader* region, uint32_t flags);
bool host_clipper_set_window(HostClipper* clipper, uint32_t flags, HostWindow* window);
// Gives back the clip list's header as it was set and up to `max_rects` of its rectangles.
bool host_clipper_get_clip_list(const HostClipper* clipper, HostRegionHeader* header, HostRect* rects,
                                uint32_t max_rects);
uint32_t host_clipper_release(HostClipper* clipper);

// 256-entry palettes (HOST_DDPCAPS_8BIT required).
HostPalette* host_palette_create(HostDisplay* display, uint32_t flags, const HostPaletteEntry* entries);
// Sets or reads `count` entries from `start` on; false when they do not fit the 256. A primary surface
// that shows the palette shows the new colours at once.
bool host_palette_set_entries(HostPalette* palette, uint32_t start, uint32_t count, const HostPaletteEntry* entries);
bool host_palette_get_entries(const HostPalette* palette, uint32_t start, uint32_t count, HostPaletteEntry* entries);
uint32_t host_palette_release(HostPalette* palette);

// ---- Keyboard device ------------------------------------------------------------------------------------

struct HostInput;
struct HostInputDevice;

enum : uint32_t {
    HOST_DISCL_EXCLUSIVE = 0x1,
    HOST_DISCL_NONEXCLUSIVE = 0x2,
    HOST_DISCL_FOREGROUND = 0x4,
    HOST_DISCL_BACKGROUND = 0x8,
    HOST_INPUT_VERSION = 0x0800,
};
enum { HOST_DIK_ESCAPE = 1, HOST_KEY_STATE_BYTES = 256 };

HostInput* host_input_create(HostInstance instance, uint32_t version);  // null without an instance
HostInputDevice* host_input_create_keyboard(HostInput* input);
// Background (the default) or foreground, exclusive or not; exclusive in the background is refused.
// A background keyboard sees the whole keyboard whatever window has the focus, where the desktop lets
// the backend watch it; a foreground one only the keys that reach its window while it has the focus.
bool host_input_set_cooperative_level(HostInputDevice* device, HostWindow* window, uint32_t flags);
bool host_input_set_keyboard_format(HostInputDevice* device);
bool host_input_acquire(HostInputDevice* device);
bool host_input_unacquire(HostInputDevice* device);
// Reads the 256-byte state (bit 7 set: key down, by key code) of an acquired, formatted keyboard.
bool host_input_keyboard_state(HostInputDevice* device, uint32_t bytes, uint8_t* state);
uint32_t host_input_device_release(HostInputDevice* device);
uint32_t host_input_release(HostInput* input);

// ---- Wave output ------------------------------------------------------------------------------------------
// (the music player's device: its operations are numbered from HOST_OP_WAVE_FIRST)
//
// One device plays one buffer at a time: open, prepare the header, write it (a header with both loop flags
// plays its buffer `loops` times over, which 0xFFFFFFFF makes endless), ask for the play position, reset
// (stops and rewinds), unprepare, close. Unprepare and close refuse while a written buffer still plays.

enum : int {
    HOST_OP_WAVE_OPEN = HOST_OP_WAVE_FIRST,
    HOST_OP_WAVE_PREPARE,
    HOST_OP_WAVE_WRITE,
    HOST_OP_WAVE_POSITION,
    HOST_OP_WAVE_RESET,
    HOST_OP_WAVE_UNPREPARE,
    HOST_OP_WAVE_CLOSE
};

constexpr uint16_t HOST_WAVE_FORMAT_PCM = 1;

struct HostWaveFormat {
    uint16_t format_tag;  // HOST_WAVE_FORMAT_PCM
    uint16_t channels;
    uint32_t samples_per_second;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

enum : uint32_t {
    HOST_WAVE_DONE = 0x01,
    HOST_WAVE_PREPARED = 0x02,
    HOST_WAVE_BEGIN_LOOP = 0x04,
    HOST_WAVE_END_LOOP = 0x08,
    HOST_WAVE_IN_QUEUE = 0x10
};

struct HostWaveHeader {
    void* data;
    uint32_t bytes;
    uint32_t flags;
    uint32_t loops;
};

struct HostWaveOut;

// Opens the default output device for 16-bit PCM at 44100 Hz (mono or stereo); false when there is none.
bool host_wave_out_open(HostWaveOut** device, const HostWaveFormat* format);
bool host_wave_out_prepare(HostWaveOut* device, HostWaveHeader* header);
// Starts playing the header's buffer; the play position counts from here.
bool host_wave_out_write(HostWaveOut* device, HostWaveHeader* header);
// Bytes played since the write, wrapping at 2^32.
bool host_wave_out_position(HostWaveOut* device, uint32_t* bytes);
// Blocks until the position reaches `bytes` (counted as the position is, at most 2^31 ahead of it) or
// `ms` milliseconds have passed; true when it was reached.
bool host_wave_out_wait(HostWaveOut* device, uint32_t bytes, uint32_t ms);
bool host_wave_out_reset(HostWaveOut* device);
bool host_wave_out_unprepare(HostWaveOut* device, HostWaveHeader* header);
bool host_wave_out_close(HostWaveOut* device);

// ---- Backends ---------------------------------------------------------------------------------------------

// Selects the device-less backend; call before anything else of this layer.
void host_select_null();
bool host_null_selected();

// ---- Null backend controls (tests and tools) ----------------------------------------------------------------

// Back to the start: no classes, windows, messages, keys, faults; clock at 0 stepping 1 ms per reading.
void host_null_reset();

// The clock reads `now`, and every reading advances it by `step` ms afterwards (so spin waits end).
void host_null_set_clock(uint32_t now);
void host_null_set_clock_step(uint32_t step);
void host_null_advance_clock(uint32_t ms);

// From the n-th next call of `op` on (1 = the very next), `times` calls fail (-1: all of them);
// nth 0 turns the switch off.
void host_null_fail(int op, int nth, int times);
// Calls of `op` made since the last reset.
int host_null_calls(int op);

// The flags of the open display's cooperative level (0 without a display).
uint32_t host_null_display_cooperative_level();

// The first 4096 calls made since the last reset, in order: each call of an operation that can fail (its
// HostOp, no object) and each release of a live object (HOST_CALL_RELEASE and the object).
constexpr int HOST_CALL_RELEASE = HOST_OP_LIMIT;
struct HostCall {
    int32_t op;
    const void* object;
};
// Copies up to `max` of them into `out` (which may be null) and returns how many there are.
int host_null_call_record(HostCall* out, int max);

// The primary surface's pixel format reports this bit count (15 or 16) for 16-bit surfaces.
void host_null_set_pixel_bits(uint32_t bits);

// A key goes down or up: the key states change and, while it is in front, the window gets the key
// message, as from a keyboard.
void host_null_key(int32_t key_code, bool down);
// False: another program's window is in front and has the focus; the program's window gets no key
// messages, and only what watches the whole keyboard sees the keys. Reset puts the window in front.
void host_null_window_in_front(bool in_front);
// The user asks to close the window (as a window manager's close button does).
void host_null_close_request();

// The last picture shown on the primary surface, as 5.6.5 pixels without row padding.
struct HostPicture {
    int32_t width, height;
    const uint16_t* pixels;  // width x height, null before the first picture
    int32_t shown;           // pictures shown since the last reset
};
HostPicture host_null_picture();

// Wave output: the device plays 44.1 frames per millisecond of the clock since its write; each position
// query (and the reset) first takes what was played up to then from the buffer and keeps it. Copies up
// to `bytes` of the bytes kept since the last open (or host_null_reset), from `offset` on, into `out`
// (which may be null) and returns how many are kept in all.
size_t host_null_wave_played(size_t offset, void* out, size_t bytes);
bool host_null_screen_saver_active();
int32_t host_null_cursor_count();
