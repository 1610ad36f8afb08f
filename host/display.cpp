// Display: the display object and its mode, surfaces as plain memory, blits, flips, clippers, palettes.
#include "host/host_internal.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct HostDisplay {
    uint32_t refs;
    HostWindow* window;
    uint32_t cooperative_flags;
    bool mode_set;
    int32_t width, height, bpp;
    HostSurface* primary;
};

namespace {

// One display object at a time: it owns the video device.
HostDisplay* open_display = nullptr;

constexpr int32_t MAX_SIDE = 8192;
// Rows carry spare bytes, as video memory often does, so code that ignores the pitch shows it.
constexpr int32_t ROW_SPARE_BYTES = 16;

bool fail(const char* what) {
    host_set_error("%s", what);
    return false;
}

int32_t bytes_per_pixel(const HostSurface* s) { return s->bpp == 8 ? 1 : s->bpp == 32 ? 4 : 2; }

uint32_t pixel_at(const HostSurface* s, int32_t x, int32_t y) {
    const uint8_t* row = host_surface_picture(s) + static_cast<size_t>(y) * s->pitch;
    switch (bytes_per_pixel(s)) {
    case 1: return row[x];
    case 4: {
        uint32_t v;
        memcpy(&v, row + 4 * x, 4);
        return v;
    }
    default: {
        uint16_t v;
        memcpy(&v, row + 2 * x, 2);
        return v;
    }
    }
}

void put_pixel(HostSurface* s, int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = s->pixels + static_cast<size_t>(y) * s->pitch;
    switch (bytes_per_pixel(s)) {
    case 1: row[x] = static_cast<uint8_t>(value); break;
    case 4: memcpy(row + 4 * x, &value, 4); break;
    default: {
        uint16_t v = static_cast<uint16_t>(value);
        memcpy(row + 2 * x, &v, 2);
        break;
    }
    }
}

// Surface records come in blocks, so that many small surfaces (the font's 256 glyphs) share a few pages:
// every blit reads its source's record, also where it draws nothing. Freed records are kept for reuse,
// linked through back_buffer (and poisoned for the address sanitizer).
constexpr int RECORDS_PER_BLOCK = 64;
HostSurface* free_records = nullptr;

void record_free(HostSurface* s) {
    *s = HostSurface{};
    s->back_buffer = free_records;
    free_records = s;
    ASAN_POISON_MEMORY_REGION(s, sizeof *s);
}

HostSurface* record_new() {
    if (free_records == nullptr) {
        HostSurface* block = static_cast<HostSurface*>(calloc(RECORDS_PER_BLOCK, sizeof(HostSurface)));
        if (block == nullptr) return nullptr;
        for (int i = 0; i < RECORDS_PER_BLOCK; i++) record_free(&block[i]);
    }
    HostSurface* s = free_records;
    ASAN_UNPOISON_MEMORY_REGION(s, sizeof *s);
    free_records = s->back_buffer;
    *s = HostSurface{};
    return s;
}

HostSurface* surface_new(uint32_t caps, int32_t width, int32_t height, int32_t bpp) {
    HostSurface* s = record_new();
    if (s == nullptr) return nullptr;
    s->refs = 1;
    s->caps = caps;
    s->width = width;
    s->height = height;
    s->bpp = bpp;
    s->pitch = (width * bytes_per_pixel(s) + 15) / 16 * 16 + ROW_SPARE_BYTES;
    s->pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(s->pitch) * height, 1));
    if (s->pixels == nullptr) {
        record_free(s);
        return nullptr;
    }
    return s;
}

bool rect_empty(const HostRect& r) { return r.right <= r.left || r.bottom <= r.top; }

HostRect intersect(const HostRect& a, const HostRect& b) {
    HostRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
               a.bottom < b.bottom ? a.bottom : b.bottom};
    return r;
}

bool rect_within(const HostRect& r, const HostRect& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

void show_if_primary(const HostSurface* s) {
    if ((s->caps & HOST_DDSCAPS_PRIMARYSURFACE) != 0 && open_display != nullptr) host_backend()->present(s);
}

bool same_shape(const HostSurface* a, const HostSurface* b) {
    return a->width == b->width && a->height == b->height && a->bpp == b->bpp && a->pitch == b->pitch;
}

void pixels_copy(HostSurface* dst, const uint8_t* src) {
    const size_t row_bytes = static_cast<size_t>(dst->width) * bytes_per_pixel(dst);
    for (int32_t y = 0; y < dst->height; y++) {
        const size_t at = static_cast<size_t>(y) * dst->pitch;
        memcpy(dst->pixels + at, src + at, row_bytes);
    }
}

constexpr uint32_t KEY_ROW_UNKNOWN = 0xFFFFFFFF;

void key_rows_forget(HostSurface* s) {
    if (s->key_rows != nullptr) memset(s->key_rows, 0xFF, static_cast<size_t>(s->height) * sizeof(uint32_t));
}

// Glyphs fill little of their cells: a keyed blit touches only the columns of each row that draw.
uint32_t key_row(HostSurface* s, int32_t y) {
    uint32_t& known = s->key_rows[y];
    if (known != KEY_ROW_UNKNOWN) return known;
    const uint16_t* row =
        reinterpret_cast<const uint16_t*>(host_surface_picture(s) + static_cast<size_t>(y) * s->pitch);
    uint32_t first = 0, end = 0;
    for (int32_t x = 0; x < s->width; x++) {
        if (row[x] < s->key_low || row[x] > s->key_high) {
            if (end == 0) first = static_cast<uint32_t>(x);
            end = static_cast<uint32_t>(x) + 1;
        }
    }
    known = first | end << 16;
    return known;
}

// A keyed row of at least 8 pixels, 8 at a time: a pixel whose value v has v - base <= span (unsigned,
// 16 bits) keeps the destination's. Only [from, to) may draw; the other pixels of [0, width) are keyed in
// `in`, so blocks may reach past `to` (those pixels stay), and at the row's end the last block overlaps
// the one before it (a pixel done twice comes out the same). Source and destination are different
// surfaces. Overlapping only where it must: a load that overlaps the last store in part waits for it.
typedef uint16_t Pixels8 __attribute__((vector_size(16)));

Pixels8 lanes16(uint32_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    return Pixels8{v, v, v, v, v, v, v, v};
}

void keyed_blocks16(uint16_t* out, const uint16_t* in, size_t from, size_t to, size_t width, Pixels8 base,
                    Pixels8 span) {
    typedef Pixels8 Pixels;
    size_t x = std::min(from, width - 8);
    for (;;) {
        Pixels v, d;
        memcpy(&v, in + x, sizeof v);
        memcpy(&d, out + x, sizeof d);
        const Pixels result = v - base > span ? v : d;
        memcpy(out + x, &result, sizeof result);
        x += 8;
        if (x >= to) return;
        x = std::min(x, width - 8);
    }
}

// Called before a surface's own pixels are written, handed out or freed. A surface that mirrors another
// gets its own copy of the picture first; one that another mirrors leaves that one its picture. With
// `overwritten` (every pixel is about to be replaced, or the surface goes) nothing needs copying: the
// mirroring surface takes the pixels themselves and gives its own, which are about to be replaced.
void surface_take(HostSurface* s, bool overwritten) {
    key_rows_forget(s);
    if (s->mirror != nullptr) {
        if (!overwritten) pixels_copy(s, s->mirror->pixels);
        s->mirror->mirrored_by = nullptr;
        s->mirror = nullptr;
    }
    if (s->mirrored_by != nullptr) {
        HostSurface* m = s->mirrored_by;
        if (overwritten) {
            std::swap(m->pixels, s->pixels);
        } else {
            pixels_copy(m, s->pixels);
        }
        m->mirror = nullptr;
        s->mirrored_by = nullptr;
    }
}

}  // namespace

HostWindow* host_display_window() { return open_display ? open_display->window : nullptr; }

uint32_t host_null_display_cooperative_level() { return open_display ? open_display->cooperative_flags : 0; }

// ---- Display object ---------------------------------------------------------------------------------------

HostDisplay* host_display_create() {
    if (host_fault_fails(HOST_OP_DISPLAY_CREATE, "display creation")) return nullptr;
    if (open_display != nullptr) {
        fail("the display is in use");
        return nullptr;
    }
    if (!host_backend()->video_open()) return nullptr;
    HostDisplay* d = static_cast<HostDisplay*>(calloc(1, sizeof(HostDisplay)));
    if (d == nullptr) {
        host_backend()->video_close();
        fail("display creation: out of memory");
        return nullptr;
    }
    d->refs = 1;
    open_display = d;
    return d;
}

bool host_display_set_cooperative_level(HostDisplay* display, HostWindow* window, uint32_t flags) {
    if (host_fault_fails(HOST_OP_DISPLAY_COOPERATIVE, "cooperative level")) return false;
    if (display == nullptr) return fail("cooperative level: no display");
    bool fullscreen = (flags & HOST_DDSCL_FULLSCREEN) != 0;
    bool exclusive = (flags & HOST_DDSCL_EXCLUSIVE) != 0;
    bool normal = (flags & HOST_DDSCL_NORMAL) != 0;
    if (fullscreen != exclusive || (normal && fullscreen) || (!normal && !fullscreen)) {
        return fail("cooperative level: inconsistent flags");
    }
    if (!host_window_alive(window)) return fail("cooperative level: no window");
    if (!host_backend()->window_show(window, fullscreen)) return false;
    display->window = window;
    display->cooperative_flags = flags;
    return true;
}

bool host_display_set_mode(HostDisplay* display, int32_t width, int32_t height, int32_t bpp) {
    if (host_fault_fails(HOST_OP_DISPLAY_MODE, "display mode")) return false;
    if (display == nullptr) return fail("display mode: no display");
    if ((display->cooperative_flags & HOST_DDSCL_EXCLUSIVE) == 0) return fail("display mode: not exclusive");
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE || (bpp != 8 && bpp != 16 && bpp != 32)) {
        return fail("display mode: unsupported mode");
    }
    display->mode_set = true;
    display->width = width;
    display->height = height;
    display->bpp = bpp;
    return true;
}

uint32_t host_display_release(HostDisplay* display) {
    if (display == nullptr || display->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, display);
    if (--display->refs > 0) return display->refs;
    if (open_display == display) {
        if (display->primary != nullptr) display->primary->caps &= ~HOST_DDSCAPS_PRIMARYSURFACE;
        open_display = nullptr;
        host_backend()->video_close();
    }
    free(display);
    return 0;
}

// ---- Surfaces ---------------------------------------------------------------------------------------------

HostSurface* host_surface_create(HostDisplay* display, const HostSurfaceDesc* desc) {
    if (host_fault_fails(HOST_OP_SURFACE_CREATE, "surface creation")) return nullptr;
    if (display == nullptr || desc == nullptr || desc->size != sizeof(HostSurfaceDesc) ||
        (desc->flags & HOST_DDSD_CAPS) == 0) {
        fail("surface creation: invalid description");
        return nullptr;
    }
    int32_t bpp = display->mode_set ? display->bpp : 16;
    if ((desc->caps & HOST_DDSCAPS_PRIMARYSURFACE) != 0) {
        if (display->window == nullptr) {
            fail("primary surface: no cooperative level set");
            return nullptr;
        }
        if (display->primary != nullptr) {
            fail("primary surface: already created");
            return nullptr;
        }
        int32_t width = display->mode_set ? display->width : display->window->rect.right - display->window->rect.left;
        int32_t height = display->mode_set ? display->height : display->window->rect.bottom - display->window->rect.top;
        bool flipping = (desc->caps & HOST_DDSCAPS_FLIP) != 0;
        if (flipping && ((desc->caps & HOST_DDSCAPS_COMPLEX) == 0 || (desc->flags & HOST_DDSD_BACKBUFFERCOUNT) == 0 ||
                         desc->back_buffer_count != 1 || (display->cooperative_flags & HOST_DDSCL_EXCLUSIVE) == 0)) {
            fail("primary surface: unsupported flipping chain");
            return nullptr;
        }
        if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) {
            fail("primary surface: invalid size");
            return nullptr;
        }
        HostSurface* primary = surface_new(desc->caps, width, height, bpp);
        if (primary == nullptr) {
            fail("primary surface: out of memory");
            return nullptr;
        }
        if (flipping) {
            primary->back_buffer =
                surface_new(HOST_DDSCAPS_BACKBUFFER | HOST_DDSCAPS_FLIP | HOST_DDSCAPS_COMPLEX, width, height, bpp);
            if (primary->back_buffer == nullptr) {
                host_surface_release(primary);
                fail("back buffer: out of memory");
                return nullptr;
            }
        }
        if (!display->mode_set) {
            primary->origin_x = display->window->rect.left;
            primary->origin_y = display->window->rect.top;
        }
        display->primary = primary;
        return primary;
    }
    if ((desc->caps & HOST_DDSCAPS_OFFSCREENPLAIN) == 0 || (desc->flags & HOST_DDSD_WIDTH) == 0 ||
        (desc->flags & HOST_DDSD_HEIGHT) == 0) {
        fail("surface creation: unsupported kind");
        return nullptr;
    }
    if (desc->width == 0 || desc->height == 0 || desc->width > MAX_SIDE || desc->height > MAX_SIDE) {
        fail("surface creation: invalid size");
        return nullptr;
    }
    HostSurface* s =
        surface_new(desc->caps, static_cast<int32_t>(desc->width), static_cast<int32_t>(desc->height), bpp);
    if (s == nullptr) fail("surface creation: out of memory");
    return s;
}

HostSurface* host_surface_attached(HostSurface* surface, uint32_t caps) {
    if (host_fault_fails(HOST_OP_SURFACE_ATTACHED, "attached surface")) return nullptr;
    if (surface == nullptr || surface->back_buffer == nullptr || (caps & HOST_DDSCAPS_BACKBUFFER) == 0) {
        fail("attached surface: not found");
        return nullptr;
    }
    surface->back_buffer->refs++;
    return surface->back_buffer;
}

bool host_surface_lock(HostSurface* surface, const HostRect* rect, HostSurfaceDesc* desc, uint32_t flags) {
    if (host_fault_fails(HOST_OP_SURFACE_LOCK, "surface lock")) return false;
    if (surface == nullptr || desc == nullptr || desc->size != sizeof(HostSurfaceDesc) || rect != nullptr) {
        return fail("surface lock: invalid arguments");
    }
    if (surface->locked) return fail("surface lock: already locked");
    host_backend()->keep(surface);
    surface_take(surface, (flags & HOST_DDLOCK_OVERWRITE) != 0);
    surface->locked = true;
    desc->flags = HOST_DDSD_CAPS | HOST_DDSD_WIDTH | HOST_DDSD_HEIGHT;
    desc->width = static_cast<uint32_t>(surface->width);
    desc->height = static_cast<uint32_t>(surface->height);
    desc->pitch = surface->pitch;
    desc->surface = surface->pixels;
    desc->caps = surface->caps;
    desc->pixel_format.size = sizeof(HostPixelFormat);
    host_surface_pixel_format(surface, &desc->pixel_format);
    return true;
}

bool host_surface_unlock(HostSurface* surface, const HostRect*) {
    if (host_fault_fails(HOST_OP_SURFACE_UNLOCK, "surface unlock")) return false;
    if (surface == nullptr || !surface->locked) return fail("surface unlock: not locked");
    surface->locked = false;
    show_if_primary(surface);
    return true;
}

bool host_surface_blit(HostSurface* dst, const HostRect* dst_rect, HostSurface* src, const HostRect* src_rect,
                       uint32_t flags, uint32_t fill_color) {
    if (host_fault_fails(HOST_OP_SURFACE_BLIT, "blit")) return false;
    if (dst == nullptr) return fail("blit: no destination");
    if (dst->locked) return fail("blit: destination locked");
    // Destination rectangles and clip lists are in the surface's own coordinates, which start at its
    // origin (the screen's, for a windowed primary).
    const HostRect bounds{dst->origin_x, dst->origin_y, dst->origin_x + dst->width, dst->origin_y + dst->height};
    HostRect d = dst_rect ? *dst_rect : bounds;
    if (rect_empty(d)) return fail("blit: empty rectangle");
    bool filling = (flags & HOST_DDBLT_COLORFILL) != 0;
    HostRect s{};
    if (!filling) {
        if (src == nullptr) return fail("blit: no source");
        if (src->locked) return fail("blit: source locked");
        s = src_rect ? *src_rect : HostRect{0, 0, src->width, src->height};
        if (rect_empty(s) || !rect_within(s, HostRect{0, 0, src->width, src->height})) {
            return fail("blit: invalid source rectangle");
        }
        if (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top) {
            return fail("blit: stretching is not supported");
        }
        if (src->bpp != dst->bpp) return fail("blit: pixel formats differ");
    }

    // The rectangles the destination may be written in.
    HostRect window_rect;
    const HostRect* clips = &d;
    uint32_t clip_count = 1;
    const HostClipper* clipper = dst->clipper;
    if (clipper != nullptr && clipper->window != nullptr) {
        if (!host_window_rect(clipper->window, &window_rect)) return fail("blit: clipper window is gone");
        clips = &window_rect;
    } else if (clipper != nullptr) {
        clips = clipper->rects;
        clip_count = clipper->count;
    } else if (!rect_within(d, bounds)) {
        return fail("blit: rectangle outside the surface without a clipper");
    }

    bool keyed = !filling && (flags & HOST_DDBLT_KEYSRC) != 0 && src->has_key;
    bool writes = false, covers = false;
    for (uint32_t i = 0; i < clip_count; i++) {
        const HostRect c = intersect(intersect(d, clips[i]), bounds);
        writes = writes || !rect_empty(c);
        covers = covers ||
                 (c.left == bounds.left && c.top == bounds.top && c.right == bounds.right && c.bottom == bounds.bottom);
    }
    if (!writes) {
        show_if_primary(dst);
        return true;
    }
    // Every pixel of the destination replaced, whatever it held before.
    const bool overwritten = covers && (filling || (!keyed && src != dst));
    // A copy of a whole surface onto one of its shape (the present): the destination mirrors the source.
    // Covering the destination, the source rectangle of the same size is the whole source.
    if (overwritten && !filling && same_shape(dst, src) && src->mirror == nullptr &&
        (src->mirrored_by == nullptr || src->mirrored_by == dst)) {
        surface_take(dst, true);
        dst->mirror = src;
        src->mirrored_by = dst;
        show_if_primary(dst);
        return true;
    }
    surface_take(dst, overwritten);
    const uint8_t* src_pixels = filling ? nullptr : host_surface_picture(src);
    // Not for a blit of a surface onto itself, whose rows change under it.
    if (keyed && dst->bpp == 16 && src != dst && src->key_rows == nullptr) {
        src->key_rows = static_cast<uint32_t*>(malloc(static_cast<size_t>(src->height) * sizeof(uint32_t)));
        key_rows_forget(src);
    }
    const bool by_key_rows = keyed && src != dst && src->key_rows != nullptr;
    // Set up once: built per row, the lanes would wait on a narrower store.
    const Pixels8 key_base = keyed ? lanes16(src->key_low) : Pixels8{};
    const Pixels8 key_span = keyed ? lanes16(src->key_high - src->key_low) : Pixels8{};
    const int32_t ox = dst->origin_x, oy = dst->origin_y;
    const HostRect dl{d.left - ox, d.top - oy, d.right - ox, d.bottom - oy};  // in the surface's pixels
    for (uint32_t i = 0; i < clip_count; i++) {
        HostRect c = intersect(intersect(d, clips[i]), bounds);
        if (rect_empty(c)) continue;
        const HostRect r{c.left - ox, c.top - oy, c.right - ox, c.bottom - oy};
        for (int32_t y = r.top; y < r.bottom; y++) {
            if (filling && dst->bpp == 16) {
                uint16_t* row = reinterpret_cast<uint16_t*>(dst->pixels + static_cast<size_t>(y) * dst->pitch);
                std::fill(row + r.left, row + r.right, static_cast<uint16_t>(fill_color));
            } else if (filling) {
                for (int32_t x = r.left; x < r.right; x++) put_pixel(dst, x, y, fill_color);
            } else if (!keyed) {
                int32_t n = bytes_per_pixel(dst);
                memmove(dst->pixels + static_cast<size_t>(y) * dst->pitch + static_cast<size_t>(r.left) * n,
                        src_pixels + static_cast<size_t>(s.top + (y - dl.top)) * src->pitch +
                            static_cast<size_t>(s.left + (r.left - dl.left)) * n,
                        static_cast<size_t>(r.right - r.left) * n);
            } else if (dst->bpp == 16) {
                // Sprites and font glyphs: the common keyed case, a row at a time.
                const int32_t sy = s.top + (y - dl.top), sx = s.left + (r.left - dl.left);
                uint16_t* out = reinterpret_cast<uint16_t*>(dst->pixels + static_cast<size_t>(y) * dst->pitch) + r.left;
                const uint16_t* in =
                    reinterpret_cast<const uint16_t*>(src_pixels + static_cast<size_t>(sy) * src->pitch) + sx;
                size_t from = 0, n = static_cast<size_t>(r.right - r.left);
                if (by_key_rows) {
                    const uint32_t drawn = key_row(src, sy);
                    const int32_t first = static_cast<int32_t>(drawn & 0xFFFF), end = static_cast<int32_t>(drawn >> 16);
                    const int32_t lo = std::max(sx, first), hi = std::min(sx + (r.right - r.left), end);
                    if (lo >= hi) continue;
                    from = static_cast<size_t>(lo - sx);
                    n = static_cast<size_t>(hi - sx);
                }
                const uint32_t low = src->key_low, high = src->key_high;
                const size_t width = static_cast<size_t>(r.right - r.left);
                if (low <= high && high <= 0xFFFF && src != dst && width >= 8) {
                    keyed_blocks16(out, in, from, n, width, key_base, key_span);
                } else if (low <= high && high <= 0xFFFF) {
                    // v outside [low, high] as one unsigned 16-bit compare and no branch per pixel, so the
                    // loop runs several pixels at a time.
                    const uint16_t base = static_cast<uint16_t>(low), span = static_cast<uint16_t>(high - low);
                    for (size_t i = from; i < n; i++) {
                        const uint16_t v = in[i];
                        out[i] = static_cast<uint16_t>(v - base) > span ? v : out[i];
                    }
                } else {
                    for (size_t i = from; i < n; i++) {
                        const uint32_t v = in[i];
                        if (v < low || v > high) out[i] = static_cast<uint16_t>(v);
                    }
                }
            } else {
                for (int32_t x = r.left; x < r.right; x++) {
                    uint32_t v = pixel_at(src, s.left + (x - dl.left), s.top + (y - dl.top));
                    if (v < src->key_low || v > src->key_high) put_pixel(dst, x, y, v);
                }
            }
        }
    }
    show_if_primary(dst);
    return true;
}

bool host_surface_flip(HostSurface* primary, HostSurface* target, uint32_t) {
    if (host_fault_fails(HOST_OP_SURFACE_FLIP, "flip")) return false;
    if (primary == nullptr || primary->back_buffer == nullptr ||
        (target != nullptr && target != primary->back_buffer)) {
        return fail("flip: no flipping chain");
    }
    if (primary->locked || primary->back_buffer->locked) return fail("flip: surface locked");
    surface_take(primary, false);
    surface_take(primary->back_buffer, false);
    uint8_t* pixels = primary->pixels;
    primary->pixels = primary->back_buffer->pixels;
    primary->back_buffer->pixels = pixels;
    show_if_primary(primary);
    return true;
}

bool host_surface_pixel_format(HostSurface* surface, HostPixelFormat* format) {
    if (host_fault_fails(HOST_OP_SURFACE_PIXEL_FORMAT, "pixel format")) return false;
    if (surface == nullptr || format == nullptr || format->size != sizeof(HostPixelFormat)) {
        return fail("pixel format: invalid arguments");
    }
    *format = HostPixelFormat{sizeof(HostPixelFormat), HOST_DDPF_RGB, 0, 0, 0, 0};
    if (surface->bpp == 8) {
        format->flags = HOST_DDPF_RGB | HOST_DDPF_PALETTEINDEXED8;
        format->rgb_bit_count = 8;
    } else if (surface->bpp == 32) {
        *format = HostPixelFormat{sizeof(HostPixelFormat), HOST_DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF};
    } else if (host_backend()->reported_bits(surface->bpp) == 15) {
        *format = HostPixelFormat{sizeof(HostPixelFormat), HOST_DDPF_RGB, 15, 0x7C00, 0x3E0, 0x1F};
    } else {
        *format = HostPixelFormat{sizeof(HostPixelFormat), HOST_DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F};
    }
    return true;
}

bool host_surface_set_color_key(HostSurface* surface, uint32_t flags, uint32_t low, uint32_t high) {
    if (host_fault_fails(HOST_OP_SURFACE_COLOR_KEY, "colour key")) return false;
    if (surface == nullptr || (flags & HOST_DDCKEY_SRCBLT) == 0) return fail("colour key: unsupported");
    key_rows_forget(surface);
    surface->has_key = true;
    surface->key_low = low;
    surface->key_high = high;
    return true;
}

bool host_surface_set_clipper(HostSurface* surface, HostClipper* clipper) {
    if (host_fault_fails(HOST_OP_SURFACE_CLIPPER, "attaching a clipper")) return false;
    if (surface == nullptr) return fail("attaching a clipper: no surface");
    if (clipper != nullptr) clipper->refs++;
    if (surface->clipper != nullptr) host_clipper_release(surface->clipper);
    surface->clipper = clipper;
    return true;
}

bool host_surface_set_palette(HostSurface* surface, HostPalette* palette) {
    if (host_fault_fails(HOST_OP_SURFACE_PALETTE, "attaching a palette")) return false;
    if (surface == nullptr || surface->bpp != 8) return fail("attaching a palette: surface is not palettized");
    host_backend()->keep(surface);
    if (palette != nullptr) palette->refs++;
    if (surface->palette != nullptr) host_palette_release(surface->palette);
    surface->palette = palette;
    return true;
}

uint32_t host_surface_release(HostSurface* surface) {
    if (surface == nullptr || surface->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, surface);
    if (--surface->refs > 0) return surface->refs;
    host_backend()->keep(surface);
    surface_take(surface, true);
    if (open_display != nullptr && open_display->primary == surface) open_display->primary = nullptr;
    if (surface->clipper != nullptr) host_clipper_release(surface->clipper);
    if (surface->palette != nullptr) host_palette_release(surface->palette);
    if (surface->back_buffer != nullptr) host_surface_release(surface->back_buffer);
    free(surface->key_rows);
    free(surface->pixels);
    record_free(surface);
    return 0;
}

const uint8_t* host_surface_picture(const HostSurface* s) {
    return s->mirror != nullptr ? s->mirror->pixels : s->pixels;
}

void host_surface_to_565(const HostSurface* s, uint16_t* out) {
    const uint8_t* pixels = host_surface_picture(s);
    for (int32_t y = 0; y < s->height; y++) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * s->pitch;
        uint16_t* o = out + static_cast<size_t>(y) * s->width;
        if (s->bpp == 16) {
            memcpy(o, row, static_cast<size_t>(s->width) * 2);
            continue;
        }
        for (int32_t x = 0; x < s->width; x++) {
            uint32_t v = pixel_at(s, x, y);
            uint16_t p;
            if (s->bpp == 8) {
                HostPaletteEntry e = s->palette ? s->palette->entries[v] : HostPaletteEntry{0, 0, 0, 0};
                p = static_cast<uint16_t>((e.red >> 3) << 11 | (e.green >> 2) << 5 | (e.blue >> 3));
            } else {
                p = static_cast<uint16_t>(((v >> 19) & 31) << 11 | ((v >> 10) & 63) << 5 | ((v >> 3) & 31));
            }
            o[x] = p;
        }
    }
}

// ---- Clippers and palettes --------------------------------------------------------------------------------

HostClipper* host_clipper_create(HostDisplay* display, uint32_t) {
    if (host_fault_fails(HOST_OP_CLIPPER_CREATE, "clipper creation")) return nullptr;
    if (display == nullptr) {
        fail("clipper creation: no display");
        return nullptr;
    }
    HostClipper* c = static_cast<HostClipper*>(calloc(1, sizeof(HostClipper)));
    if (c == nullptr) {
        fail("clipper creation: out of memory");
        return nullptr;
    }
    c->refs = 1;
    return c;
}

bool host_clipper_set_clip_list(HostClipper* clipper, const HostRegionHeader* region, uint32_t) {
    if (host_fault_fails(HOST_OP_CLIPPER_LIST, "clip list")) return false;
    constexpr uint32_t MAX_RECTS = 4096;
    if (clipper == nullptr || region == nullptr || region->size != sizeof(HostRegionHeader) ||
        region->type != HOST_RDH_RECTANGLES || region->count > MAX_RECTS ||
        region->region_size < region->count * sizeof(HostRect)) {
        return fail("clip list: invalid region");
    }
    HostRect* rects = nullptr;
    if (region->count > 0) {
        rects = static_cast<HostRect*>(malloc(region->count * sizeof(HostRect)));
        if (rects == nullptr) return fail("clip list: out of memory");
        memcpy(rects, reinterpret_cast<const uint8_t*>(region) + sizeof(HostRegionHeader),
               region->count * sizeof(HostRect));
    }
    free(clipper->rects);
    clipper->rects = rects;
    clipper->count = region->count;
    clipper->header = *region;
    clipper->window = nullptr;
    return true;
}

bool host_clipper_get_clip_list(const HostClipper* clipper, HostRegionHeader* header, HostRect* rects,
                                uint32_t max_rects) {
    if (clipper == nullptr || clipper->window != nullptr || header == nullptr) return false;
    *header = clipper->header;
    for (uint32_t i = 0; i < clipper->count && i < max_rects && rects != nullptr; i++) rects[i] = clipper->rects[i];
    return true;
}

bool host_clipper_set_window(HostClipper* clipper, uint32_t, HostWindow* window) {
    if (host_fault_fails(HOST_OP_CLIPPER_WINDOW, "clipper window")) return false;
    if (clipper == nullptr || !host_window_alive(window)) return fail("clipper window: no window");
    free(clipper->rects);
    clipper->rects = nullptr;
    clipper->count = 0;
    clipper->header = HostRegionHeader{};
    clipper->window = window;
    return true;
}

uint32_t host_clipper_release(HostClipper* clipper) {
    if (clipper == nullptr || clipper->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, clipper);
    if (--clipper->refs > 0) return clipper->refs;
    free(clipper->rects);
    free(clipper);
    return 0;
}

HostPalette* host_palette_create(HostDisplay* display, uint32_t flags, const HostPaletteEntry* entries) {
    if (host_fault_fails(HOST_OP_PALETTE_CREATE, "palette creation")) return nullptr;
    if (display == nullptr || entries == nullptr || (flags & HOST_DDPCAPS_8BIT) == 0) {
        fail("palette creation: invalid arguments");
        return nullptr;
    }
    HostPalette* p = static_cast<HostPalette*>(calloc(1, sizeof(HostPalette)));
    if (p == nullptr) {
        fail("palette creation: out of memory");
        return nullptr;
    }
    p->refs = 1;
    memcpy(p->entries, entries, sizeof p->entries);
    return p;
}

bool host_palette_set_entries(HostPalette* palette, uint32_t start, uint32_t count, const HostPaletteEntry* entries) {
    if (palette == nullptr || entries == nullptr || start > 256 || count > 256 - start) {
        return fail("palette entries: invalid arguments");
    }
    memcpy(palette->entries + start, entries, count * sizeof(HostPaletteEntry));
    if (open_display != nullptr && open_display->primary != nullptr && open_display->primary->palette == palette) {
        show_if_primary(open_display->primary);
    }
    return true;
}

bool host_palette_get_entries(const HostPalette* palette, uint32_t start, uint32_t count, HostPaletteEntry* entries) {
    if (palette == nullptr || entries == nullptr || start > 256 || count > 256 - start) {
        return fail("palette entries: invalid arguments");
    }
    memcpy(entries, palette->entries + start, count * sizeof(HostPaletteEntry));
    return true;
}

uint32_t host_palette_release(HostPalette* palette) {
    if (palette == nullptr || palette->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, palette);
    if (--palette->refs > 0) return palette->refs;
    free(palette);
    return 0;
}
