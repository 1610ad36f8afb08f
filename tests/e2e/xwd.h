// Reads screenshots in the X window dump format that xwd writes (ZPixmap, 24 or 32 bits per pixel).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XwdImage {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, rows top first
};

// False, with the reason in *error, for a file that is not such a dump or is cut short.
bool xwd_load(const std::string& path, XwdImage* image, std::string* error);

inline uint32_t xwd_pixel(const XwdImage& image, int32_t x, int32_t y) {
    return image.rgb[static_cast<size_t>(y) * image.width + x];
}
