#include "xwd.h"

#include <fstream>
#include <iterator>

namespace {

constexpr size_t HEADER_WORDS = 25;
// Header words, in file order.
enum {
    XWD_HEADER_SIZE,
    XWD_FILE_VERSION,
    XWD_PIXMAP_FORMAT,
    XWD_PIXMAP_DEPTH,
    XWD_PIXMAP_WIDTH,
    XWD_PIXMAP_HEIGHT,
    XWD_XOFFSET,
    XWD_BYTE_ORDER,
    XWD_BITMAP_UNIT,
    XWD_BITMAP_BIT_ORDER,
    XWD_BITMAP_PAD,
    XWD_BITS_PER_PIXEL,
    XWD_BYTES_PER_LINE,
    XWD_VISUAL_CLASS,
    XWD_RED_MASK,
    XWD_GREEN_MASK,
    XWD_BLUE_MASK,
    XWD_BITS_PER_RGB,
    XWD_COLORMAP_ENTRIES,
    XWD_NCOLORS,
};
constexpr uint32_t ZPIXMAP = 2;
constexpr size_t COLOR_BYTES = 12;

uint32_t big_endian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

// The 8-bit value of the channel that `mask` selects.
uint32_t channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) shift++;
    uint32_t max = mask >> shift;
    return ((value & mask) >> shift) * 255 / max;
}

}  // namespace

bool xwd_load(const std::string& path, XwdImage* image, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < HEADER_WORDS * 4) {
        *error = "too short for a header";
        return false;
    }
    uint32_t h[HEADER_WORDS];
    for (size_t i = 0; i < HEADER_WORDS; i++) h[i] = big_endian(&bytes[4 * i]);
    if (h[XWD_FILE_VERSION] != 7 || h[XWD_PIXMAP_FORMAT] != ZPIXMAP ||
        (h[XWD_BITS_PER_PIXEL] != 32 && h[XWD_BITS_PER_PIXEL] != 24) || h[XWD_HEADER_SIZE] < HEADER_WORDS * 4 ||
        h[XWD_PIXMAP_WIDTH] == 0 || h[XWD_PIXMAP_HEIGHT] == 0 || h[XWD_PIXMAP_WIDTH] > 16384 ||
        h[XWD_PIXMAP_HEIGHT] > 16384 || h[XWD_NCOLORS] > 65536) {
        *error = "not a 24- or 32-bit ZPixmap dump";
        return false;
    }
    uint64_t pixel_bytes = h[XWD_BITS_PER_PIXEL] / 8;
    uint64_t data = static_cast<uint64_t>(h[XWD_HEADER_SIZE]) + static_cast<uint64_t>(h[XWD_NCOLORS]) * COLOR_BYTES;
    uint64_t line = h[XWD_BYTES_PER_LINE];
    if (line < h[XWD_PIXMAP_WIDTH] * pixel_bytes || data + line * h[XWD_PIXMAP_HEIGHT] > bytes.size()) {
        *error = "image data cut short";
        return false;
    }
    image->width = static_cast<int32_t>(h[XWD_PIXMAP_WIDTH]);
    image->height = static_cast<int32_t>(h[XWD_PIXMAP_HEIGHT]);
    image->rgb.assign(static_cast<size_t>(image->width) * image->height, 0);
    bool msb_first = h[XWD_BYTE_ORDER] != 0;
    for (int32_t y = 0; y < image->height; y++) {
        const unsigned char* row = &bytes[data + line * y];
        for (int32_t x = 0; x < image->width; x++) {
            const unsigned char* p = row + pixel_bytes * x;
            uint32_t value = 0;
            for (uint64_t i = 0; i < pixel_bytes; i++) {
                value |= static_cast<uint32_t>(p[msb_first ? pixel_bytes - 1 - i : i]) << (8 * i);
            }
            image->rgb[static_cast<size_t>(y) * image->width + x] = channel(value, h[XWD_RED_MASK]) << 16 |
                                                                    channel(value, h[XWD_GREEN_MASK]) << 8 |
                                                                    channel(value, h[XWD_BLUE_MASK]);
        }
    }
    return true;
}
