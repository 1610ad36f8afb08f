// The system's texts. The scroll text is written here in UTF-8, as it reads, and turned into code page
// 1251 by the compiler; the invitation lines and names are plain ASCII.
#include "data/data.h"

#include <cstddef>

#define HOST_NAME "www.quorla.example"

const char web_host_name[] = HOST_NAME;
const char web_address[] = "http://" HOST_NAME "/";

namespace {

// The byte of a code point in code page 1251, or -1. The texts need ASCII and the Russian alphabet only.
constexpr int cp1251_byte(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c >= 0x410 && c <= 0x44F) return static_cast<int>(c - 0x410 + 0xC0);
    if (c == 0x401) return 0xA8;  // Ё
    if (c == 0x451) return 0xB8;  // ё
    return -1;
}

// Decodes one UTF-8 sequence of at most three bytes at s[i], advancing i.
constexpr char32_t utf8_next(const char8_t* s, std::size_t& i) {
    const char32_t b = s[i++];
    if (b < 0x80) return b;
    if ((b & 0xE0) == 0xC0) return ((b & 0x1F) << 6) | (s[i++] & 0x3F);
    const char32_t b1 = s[i++] & 0x3F;
    return ((b & 0x0F) << 12) | (b1 << 6) | (s[i++] & 0x3F);
}

constexpr std::size_t cp1251_length(const char8_t* s) {
    std::size_t n = 0;
    for (std::size_t i = 0; s[i] != 0; ++n) utf8_next(s, i);
    return n;
}

template <std::size_t N>
struct Cp1251Text {
    char bytes[N + 1];
    bool complete;  // every character had a byte
};

template <std::size_t N>
constexpr Cp1251Text<N> cp1251_text(const char8_t* s) {
    Cp1251Text<N> t{};
    t.complete = true;
    std::size_t i = 0;
    for (std::size_t n = 0; n < N; ++n) {
        const int b = cp1251_byte(utf8_next(s, i));
        if (b < 0) t.complete = false;
        t.bytes[n] = static_cast<char>(static_cast<unsigned char>(b));
    }
    t.bytes[N] = 0;
    return t;
}

// Five pieces joined as they stand: no blank after "(Russia).", ten blanks before "And now", one at the end.
constexpr char8_t scroll_text_utf8[] =
    u8"Quorla'2006 - Computer Art Festival will take place the 29th and 30th April in Velmar Ostragon "
    u8"(Russia).For more information visit "
    HOST_NAME
    u8" web site... Code: Olm. Music: Torvem. ...it was an ugly and slow software renderer =)... Be Happy "
    u8"and have Fun at party place at last april weekend!..          And now some information in russian: "
    u8"Quorla 2006 - фестиваль компьютерного искусства, который состоится 29-30 апреля в Velmar Ostragon. "
    u8"Правила участия, подробная информация и архив прошлогоднего демопати доступны на сайте "
    HOST_NAME
    u8". Мы будем рады видеть Вас на Quorla'2006! ";

constexpr std::size_t scroll_length = cp1251_length(scroll_text_utf8);
constexpr Cp1251Text<scroll_length> scroll = cp1251_text<scroll_length>(scroll_text_utf8);
static_assert(scroll.complete, "the scroll text has a character outside code page 1251");

}  // namespace

const char* const scroll_text = scroll.bytes;
const uint32_t scroll_text_length = scroll_length;

const char* const invitation_strings[INVITATION_STRING_COUNT] = {
    "Quorla' 2006  29-30 April",       // 0
    "in Velmar Ostragon (Russia)",     // 1
    "Platforms:",                      // 2
    "ZX-Spectrum",                     // 3
    "Amiga",                           // 4
    "Pegasos",                         // 5
    "PC",                              // 6
    "Mobile platforms",                // 7
    "Demo competitions ",              // 8: the trailing blank counts in the width
    "4k Intro",                        // 9: shown twice
    "64k Intro",                       // 10
    "16mb Demo",                       // 11
    "Graphics competitions",           // 12
    "Gfx Rendered",                    // 13
    "Gfx Handdrawn",                   // 14
    "Gfx Freestyle",                   // 15
    "Gfx Ascii",                       // 16
    "Music competitions",              // 17
    "Multichannel Traditional Music",  // 18
    "Multichannel Alternative Music",  // 19
    "MP3/OGG Music",                   // 20
    "MP3/OGG Song",                    // 21
    "Chip Tune Music",                 // 22
    "ZX-Spectrum competitions",        // 23
    "640k Demo",                       // 24
    "640k Game",                       // 25
    "ZX Spectrum Graphics",            // 26
    "ZX Spectrum AY/YM-Music",         // 27
    "Other competitions",              // 28
    "Animation",                       // 29
    "Wild",                            // 30
    "Flash 4mb demo",                  // 31
    "And of course many many...",      // 32
    "additional fun-compos! :)",       // 33
    web_address,                       // 34
    "",                                // 35: an empty line draws nothing
};

namespace {
constexpr int32_t E = 35;
}

const int32_t invitation_line_string[INVITATION_LINE_COUNT] = {
    0,  1,  E,  2,  3,  4,  5,  6,  7,  E,   // 0-9
    8,  9,  10, 11, E,  12, 13, 14, 15, 16,  // 10-19
    E,  17, 18, 19, 20, 21, 22, E,  23, 9,   // 20-29
    24, 25, E,  26, 27, E,  28, 29, 30, E,   // 30-39
    31, E,  32, 33, E,  34, E,  E,           // 40-47
};

const char window_class_name[] = "DEMOCLASS";
const char window_title[] = "Quorla'06 invitro";
