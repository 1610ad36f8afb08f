// Clock and pacing, colour packers, trigonometry tables, the approximate length, the log writer and the
// palette text file.
#include "platform/platform.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <utility>

// The window and instance that win_main sets up; the display and the keyboard attach to them. They live
// here, not beside the loop, so that a library user of the tables and packers does not pull in the loop.
HostWindow* main_hwnd = nullptr;
HostInstance main_hinstance = nullptr;

uint32_t frame_start_ms = 0;
float sin_table[361];
float cos_table[361];
FILE* log_file = nullptr;

uint32_t frame_clock_mark() {
    frame_start_ms = host_tick_count();
    return frame_start_ms;
}

uint32_t clock_now_ms() { return host_tick_count(); }

uint32_t frame_wait_ms(uint32_t ms) {
    // Unsigned difference: the tick count's wrap at 2^32 does not disturb it.
    while (host_tick_count() - frame_start_ms < ms) {}
    return host_tick_count();
}

uint32_t pack_565(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>(((r >> 3) & 31) << 11 | ((g >> 2) & 63) << 5 | ((b >> 3) & 31));
}

uint32_t pack_555(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>(((r >> 3) & 31) << 10 | ((g >> 3) & 31) << 5 | ((b >> 3) & 31));
}

void trig_tables_fill() {
    const long double pi = 3.1415927f;  // pi as the nearest float, then widened
    for (int d = 0; d <= 360; d++) {
        long double angle = static_cast<long double>(d) * pi / static_cast<long double>(180.0f);
        cos_table[d] = static_cast<float>(cosl(angle));
        sin_table[d] = static_cast<float>(sinl(angle));
    }
}

float approx_length3(float x, float y, float z) {
    int32_t a = static_cast<int32_t>(fabsf(x) * 1024.0f);
    int32_t b = static_cast<int32_t>(fabsf(y) * 1024.0f);
    int32_t c = static_cast<int32_t>(fabsf(z) * 1024.0f);
    int32_t lo = a, mid = b, hi = c;
    if (lo > mid) std::swap(lo, mid);
    if (mid > hi) std::swap(mid, hi);
    if (lo > mid) std::swap(lo, mid);
    return static_cast<float>((hi + (lo >> 2) + 11 * (mid >> 5)) >> 10);
}

int write_log(const char* format, ...) {
    if (format == nullptr || log_file == nullptr) return 0;
    char line[LOG_LINE_BYTES];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return 0;
    // A longer line is cut to the buffer.
    size_t bytes = static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1;
    fwrite(line, 1, bytes, log_file);
    fflush(log_file);
    return 1;
}

// Reads one decimal integer and keeps its low 8 bits; false at the end of the numbers.
static bool read_byte_number(FILE* file, uint8_t* out) {
    int ch;
    do {
        ch = fgetc(file);
    } while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f');
    bool negative = false;
    if (ch == '-' || ch == '+') {
        negative = ch == '-';
        ch = fgetc(file);
    }
    if (ch < '0' || ch > '9') return false;
    uint32_t low = 0;  // the number modulo 256, however long it is
    while (ch >= '0' && ch <= '9') {
        low = (low * 10 + static_cast<uint32_t>(ch - '0')) & 0xFF;
        ch = fgetc(file);
    }
    if (ch != EOF) ungetc(ch, file);
    *out = static_cast<uint8_t>(negative ? (256 - low) & 0xFF : low);
    return true;
}

int palette_read_text_file(const char* name, HostPaletteEntry* palette) {
    if (name == nullptr || palette == nullptr) return 0;
    FILE* file = fopen(name, "r");
    if (file == nullptr) return 0;
    for (int i = 0; i < 256; i++) {
        uint8_t* fields[4] = {&palette[i].red, &palette[i].green, &palette[i].blue, &palette[i].flags};
        bool complete = true;
        for (uint8_t* field : fields) {
            if (!read_byte_number(file, field)) {
                complete = false;
                break;
            }
        }
        if (!complete) break;  // a file that ends early leaves the rest as it was
    }
    fclose(file);
    return 1;
}
