// Textures whose texels follow from their index, found once per texture in each dispatch.
#pragma once

#include <cstdint>

struct Image;

namespace raster_walk_detail {

// Two texels in squares of 2^square_shift texels (a checkerboard): the texel at index i, with rows
// 2^shift texels apart, is `odd` where (i ^ (i >> shift)) >> square_shift is odd, else `even`. A
// square is narrower than a row (square_shift < shift), or square_shift is 31 and the two are the
// same. `texels` is how many texels from index 0 were found to follow it; 0 when none do.
struct TexturePattern {
    int32_t texels;
    int32_t square_shift;
    uint32_t even, odd;
};

// How many textures a dispatch looks at; the ones after them are loaded from.
constexpr int TEXTURE_PATTERN_SLOTS = 4;

// The pattern of img's texels for rows 2^shift apart; none outside a dispatch, where a texture
// may change between two triangles.
TexturePattern texture_pattern(const Image* img, int32_t shift);

// The dispatch's start and end: what was found in its textures is forgotten at both.
void texture_patterns_begin();
void texture_patterns_end();

}  // namespace raster_walk_detail
