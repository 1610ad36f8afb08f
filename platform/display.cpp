// The display: set-up of the mode and surfaces, the back-surface lock, present, fills, clippers, release.
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

HostDisplay* ddraw = nullptr;
HostSurface* primary_surface = nullptr;
HostSurface* back_surface = nullptr;
HostPalette* ddraw_palette = nullptr;
HostClipper* back_clipper = nullptr;
HostClipper* window_clipper = nullptr;
HostSurfaceDesc back_desc;
uint32_t back_caps = 0;
int32_t display_width = 0, display_height = 0, display_bits = 0;
uint32_t pixel_format_bits = 0;
int32_t windowed = 0, page_flip = 0;
PixelPacker rgb_to_pixel = nullptr;
int32_t clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
uint16_t* video_buffer = nullptr;
int32_t video_pitch = 0;
HostPaletteEntry palette_shadow[256];
char display_error[256] = "";

namespace {

constexpr uint32_t FULLSCREEN_LEVEL = HOST_DDSCL_FULLSCREEN | HOST_DDSCL_ALLOWREBOOT | HOST_DDSCL_EXCLUSIVE |
                                      HOST_DDSCL_ALLOWMODEX | HOST_DDSCL_MULTITHREADED;  // 0x453

int display_failed(const char* step) {
    snprintf(display_error, sizeof display_error, "%s (%s)", host_last_error(), step);
    return 0;
}

}  // namespace

int init_display(int32_t width, int32_t height, int32_t bpp, int32_t windowed_mode, int32_t page_flipping) {
    display_error[0] = '\0';
    ddraw = host_display_create();
    if (ddraw == nullptr) return display_failed("display object");
    if (windowed_mode) {
        if (!host_display_set_cooperative_level(ddraw, main_hwnd, HOST_DDSCL_NORMAL)) {
            return display_failed("cooperative level");
        }
    } else {
        if (!host_display_set_cooperative_level(ddraw, main_hwnd, FULLSCREEN_LEVEL)) {
            return display_failed("cooperative level");
        }
        if (!host_display_set_mode(ddraw, width, height, bpp)) return display_failed("display mode");
    }
    display_width = width;
    display_height = height;
    display_bits = bpp;
    windowed = windowed_mode;
    page_flip = page_flipping;
    bool flipping = !windowed && page_flip;

    memset(&back_desc, 0, sizeof back_desc);
    back_desc.size = sizeof back_desc;
    if (flipping) {
        back_desc.flags = HOST_DDSD_CAPS | HOST_DDSD_BACKBUFFERCOUNT;
        back_desc.caps = HOST_DDSCAPS_PRIMARYSURFACE | HOST_DDSCAPS_FLIP | HOST_DDSCAPS_COMPLEX;
        back_desc.back_buffer_count = 1;
    } else {
        back_desc.flags = HOST_DDSD_CAPS;
        back_desc.caps = HOST_DDSCAPS_PRIMARYSURFACE;
    }
    primary_surface = host_surface_create(ddraw, &back_desc);
    if (primary_surface == nullptr) return display_failed("primary surface");

    HostPixelFormat format;
    memset(&format, 0, sizeof format);
    format.size = sizeof format;
    pixel_format_bits = host_surface_pixel_format(primary_surface, &format) ? format.rgb_bit_count : 0;
    write_log("\npixel format = %d", static_cast<int>(pixel_format_bits));
    if (pixel_format_bits == 15) {
        rgb_to_pixel = pack_555;
        write_log("\npixel format = 5.5.5");
    } else {
        rgb_to_pixel = pack_565;
        write_log("\npixel format = 5.6.5");
    }

    if (flipping) {
        back_caps = HOST_DDSCAPS_BACKBUFFER;
        back_surface = host_surface_attached(primary_surface, back_caps);
        if (back_surface == nullptr) return display_failed("back buffer");
    } else {
        back_surface = offscreen_surface_create(width, height, HOST_DDSCAPS_SYSTEMMEMORY, 0);
        if (back_surface == nullptr) return display_failed("back surface");
    }

    if (bpp == 8) {
        memset(palette_shadow, 0, sizeof palette_shadow);
        palette_read_text_file("PALDATA2.PAL", palette_shadow);
        uint32_t caps = HOST_DDPCAPS_8BIT | HOST_DDPCAPS_ALLOW256;
        if (windowed) {
            // Entries the system reserves keep the system's colours.
            for (int i = 0; i < 10; i++) palette_shadow[i].flags = HOST_PC_EXPLICIT;
            for (int i = 246; i < 256; i++) palette_shadow[i].flags = HOST_PC_EXPLICIT;
            caps = HOST_DDPCAPS_8BIT;
        }
        ddraw_palette = host_palette_create(ddraw, caps, palette_shadow);
        if (ddraw_palette == nullptr) return display_failed("palette");
        if (!host_surface_set_palette(primary_surface, ddraw_palette)) return display_failed("palette");
    }

    if (!windowed) surface_fill(primary_surface, 0, nullptr);
    surface_fill(back_surface, 0, nullptr);

    clip_left = 0;
    clip_top = 0;
    clip_right = display_width - 1;
    clip_bottom = display_height - 1;

    HostRect whole{0, 0, display_width, display_height};
    back_clipper = surface_clip_to_rects(back_surface, 1, &whole);

    if (windowed) {
        window_clipper = host_clipper_create(ddraw, 0);
        if (window_clipper == nullptr) return display_failed("window clipper");
        if (!host_clipper_set_window(window_clipper, 0, main_hwnd)) return display_failed("window clipper");
        if (!host_surface_set_clipper(primary_surface, window_clipper)) return display_failed("window clipper");
    }
    return 1;
}

static uint16_t* back_lock(uint32_t flags) {
    if (video_buffer != nullptr) return video_buffer;
    memset(&back_desc, 0, sizeof back_desc);
    back_desc.size = sizeof back_desc;
    // A failed lock leaves the description cleared: no buffer, pitch 0.
    host_surface_lock(back_surface, nullptr, &back_desc, flags);
    video_buffer = static_cast<uint16_t*>(back_desc.surface);
    video_pitch = back_desc.pitch;
    return video_buffer;
}

uint16_t* back_buffer_lock() { return back_lock(HOST_DDLOCK_WAIT); }

uint16_t* back_buffer_lock_to_replace() { return back_lock(HOST_DDLOCK_WAIT | HOST_DDLOCK_OVERWRITE); }

int back_buffer_unlock() {
    if (video_buffer == nullptr) return 0;
    host_surface_unlock(back_surface, nullptr);
    video_buffer = nullptr;
    video_pitch = 0;
    return 1;
}

int present_frame() {
    if (video_buffer != nullptr) return 0;
    if (!windowed && page_flip) {
        // Surfaces lost while the user is away keep the flip failing: give the frame up after a while.
        for (int tries = 0; tries < PRESENT_FLIP_TRIES; tries++) {
            if (host_surface_flip(primary_surface, nullptr, HOST_DDFLIP_WAIT)) return 1;
        }
        return 0;
    }
    HostRect window_rect;
    if (!host_window_rect(main_hwnd, &window_rect)) return 0;
    HostRect target{window_rect.left, window_rect.top, window_rect.left + display_width,
                    window_rect.top + display_height};
    return host_surface_blit(primary_surface, &target, back_surface, nullptr, HOST_DDBLT_WAIT, 0) ? 1 : 0;
}

int display_release() {
    // Each reference is dropped once: a second release, or a release after a failed set-up, is harmless.
    host_clipper_release(back_clipper);
    host_clipper_release(window_clipper);
    host_palette_release(ddraw_palette);
    host_surface_release(back_surface);
    host_surface_release(primary_surface);
    host_display_release(ddraw);
    back_clipper = nullptr;
    window_clipper = nullptr;
    ddraw_palette = nullptr;
    back_surface = nullptr;
    primary_surface = nullptr;
    ddraw = nullptr;
    return 1;
}

int surface_fill(HostSurface* surface, uint16_t color, const HostRect* rect) {
    host_surface_blit(surface, rect, nullptr, nullptr, HOST_DDBLT_COLORFILL | HOST_DDBLT_WAIT, color);
    return 1;
}

int rect_fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t color, HostSurface* surface) {
    HostRect rect{x1, y1, x2, y2};
    host_surface_blit(surface, &rect, nullptr, nullptr, HOST_DDBLT_COLORFILL | HOST_DDBLT_WAIT, color);
    return 1;
}

HostSurface* offscreen_surface_create(int32_t width, int32_t height, uint32_t mem_flags, uint32_t color_key) {
    HostSurfaceDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    desc.flags = HOST_DDSD_CAPS | HOST_DDSD_HEIGHT | HOST_DDSD_WIDTH;
    desc.caps = mem_flags | HOST_DDSCAPS_OFFSCREENPLAIN;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    HostSurface* surface = host_surface_create(ddraw, &desc);
    if (surface == nullptr) return nullptr;
    host_surface_set_color_key(surface, HOST_DDCKEY_SRCBLT, color_key, color_key);
    return surface;
}

HostClipper* surface_clip_to_rects(HostSurface* surface, int32_t count, const HostRect* rects) {
    if (count < 0 || (count > 0 && rects == nullptr)) return nullptr;
    HostClipper* clipper = host_clipper_create(ddraw, 0);
    if (clipper == nullptr) return nullptr;

    size_t bytes = sizeof(HostRegionHeader) + sizeof(HostRect) * static_cast<size_t>(count);
    uint8_t* region = static_cast<uint8_t*>(host_malloc(bytes));
    if (region == nullptr) {
        host_clipper_release(clipper);
        return nullptr;
    }
    HostRegionHeader header;
    header.size = sizeof(HostRegionHeader);
    header.type = HOST_RDH_RECTANGLES;
    header.count = static_cast<uint32_t>(count);
    header.region_size = static_cast<uint32_t>(sizeof(HostRect) * static_cast<size_t>(count));
    header.bound = HostRect{64000, 64000, -64000, -64000};
    for (int32_t i = 0; i < count; i++) {
        if (rects[i].left < header.bound.left) header.bound.left = rects[i].left;
        if (rects[i].top < header.bound.top) header.bound.top = rects[i].top;
        if (rects[i].right > header.bound.right) header.bound.right = rects[i].right;
        if (rects[i].bottom > header.bound.bottom) header.bound.bottom = rects[i].bottom;
    }
    memcpy(region, &header, sizeof header);
    if (count > 0) memcpy(region + sizeof header, rects, sizeof(HostRect) * static_cast<size_t>(count));

    bool attached = host_clipper_set_clip_list(clipper, reinterpret_cast<const HostRegionHeader*>(region), 0) &&
                    host_surface_set_clipper(surface, clipper);
    host_free(region);
    if (!attached) {
        host_clipper_release(clipper);
        return nullptr;
    }
    return clipper;
}
