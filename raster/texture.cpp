// Finding the checkerboard in a texture, so that the textured blocks can form its texels from their
// indices instead of loading them one by one.
#include "raster/texture.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include "platform/platform.h"

namespace raster_walk_detail {

namespace {

constexpr int32_t MAX_ROW = 1 << 9;

struct PatternSlot {
    const Image* img;
    TexturePattern pattern;
};

// What this dispatch found; read only while a dispatch is under way.
struct PatternCache {
    PatternSlot slots[TEXTURE_PATTERN_SLOTS];
    int used;
};

PatternCache cache;
bool active = false;

TexturePattern find_pattern(const Image* img, int32_t shift) {
    const TexturePattern none = {0, 0, 0, 0};
    if (img->buffer == nullptr || img->num_bytes < 2 || shift < 0 || shift > 9) return none;
    const uint16_t* t = reinterpret_cast<const uint16_t*>(img->buffer);
    const int32_t n = img->num_bytes / 2, row = 1 << shift;
    TexturePattern p = {n, 31, t[0], t[0]};
    // The first change along the top row is where the second square starts; a row with none may
    // still be one colour throughout.
    for (int32_t x = 1; x < row && x < n; ++x) {
        if (t[x] == t[0]) continue;
        if ((x & (x - 1)) != 0) return none;
        p.square_shift = __builtin_ctz(static_cast<uint32_t>(x));
        p.odd = t[x];
        break;
    }
    uint16_t rows[2][MAX_ROW];
    for (int32_t x = 0; x < row; ++x) {
        const bool odd = ((x >> p.square_shift) & 1) != 0;
        rows[0][x] = static_cast<uint16_t>(odd ? p.odd : p.even);
        rows[1][x] = static_cast<uint16_t>(odd ? p.even : p.odd);
    }
    // Every texel against its row of the two, a line of 32 at a time, the differences gathered
    // without a branch; the rest of a row shorter than 32, or of a last part row, one at a time.
    // Nothing else reads the texture once its pattern is known, so it comes from memory: its lines are
    // asked for a page ahead (only a hint: the last ones lie past it).
    __m128i differ = _mm_setzero_si128();
    uint32_t differ_one = 0;
    for (int32_t at = 0; at < n; at += row) {
        const int32_t y = at >> shift;
        const int32_t count = n - at < row ? n - at : row;
        const uint16_t* expect = rows[(y >> p.square_shift) & 1];
        int32_t x = 0;
        for (; x + 32 <= count; x += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(t + at + x) + 4096), _MM_HINT_T0);
            const __m128i* have = reinterpret_cast<const __m128i*>(t + at + x);
            const __m128i* want = reinterpret_cast<const __m128i*>(expect + x);
            const __m128i d0 = _mm_xor_si128(_mm_loadu_si128(have), _mm_loadu_si128(want));
            const __m128i d1 = _mm_xor_si128(_mm_loadu_si128(have + 1), _mm_loadu_si128(want + 1));
            const __m128i d2 = _mm_xor_si128(_mm_loadu_si128(have + 2), _mm_loadu_si128(want + 2));
            const __m128i d3 = _mm_xor_si128(_mm_loadu_si128(have + 3), _mm_loadu_si128(want + 3));
            differ = _mm_or_si128(differ, _mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3)));
        }
        for (; x < count; ++x) differ_one |= static_cast<uint32_t>(t[at + x] ^ expect[x]);
    }
    if (differ_one != 0 || _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return none;
    return p;
}

}  // namespace

TexturePattern texture_pattern(const Image* img, int32_t shift) {
    if (!active) return {0, 0, 0, 0};
    for (int i = 0; i < cache.used; ++i)
        if (cache.slots[i].img == img) return cache.slots[i].pattern;
    // A texture beyond the slots is loaded from, rather than looked at again for every triangle.
    if (cache.used == TEXTURE_PATTERN_SLOTS) return {0, 0, 0, 0};
    const TexturePattern p = find_pattern(img, shift);
    cache.slots[cache.used++] = {img, p};
    return p;
}

void texture_patterns_begin() {
    cache.used = 0;
    active = true;
}

void texture_patterns_end() {
    cache.used = 0;
    active = false;
}

}  // namespace raster_walk_detail
