// The terrain's height map and the record that sets the size of its generated texture.
#include "data/data.h"

namespace {

// Row by row, the first stored row first: value (c, r) is the height of terrain vertex (c, r).
constexpr unsigned char heights[HEIGHT_MAP_SIZE * HEIGHT_MAP_SIZE] = {
    67,  75,  74,  70,  78,  83,  79,  68,  73,  83,  88,  87,  82,  79,  135, 112, 125, 96,  117, 90,  76,  74,  78,
    80,  85,  76,  80,  69,  79,  77,  90,  115, 124, 103, 92,  92,  144, 121, 99,  113, 81,  70,  64,  78,  74,  77,
    85,  81,  69,  96,  92,  68,  74,  95,  70,  59,  43,  112, 141, 97,  86,  65,  70,  71,  81,  67,  79,  81,  66,
    96,  122, 89,  59,  96,  90,  94,  33,  108, 112, 123, 150, 92,  68,  67,  81,  74,  72,  80,  46,  34,  123, 93,
    109, 136, 117, 132, 29,  112, 150, 124, 104, 145, 115, 90,  83,  82,  67,  73,  79,  47,  57,  115, 91,  116, 62,
    94,  114, 51,  108, 108, 85,  104, 140, 122, 68,  68,  69,  75,  76,  71,  20,  35,  74,  118, 74,  88,  132, 87,
    115, 99,  95,  95,  110, 127, 79,  77,  99,  99,  80,  61,  55,  34,  36,  74,  50,  51,  80,  104, 50,  66,  48,
    111, 123, 123, 131, 112, 121, 144, 95,  84,  100, 104, 60,  62,  78,  94,  30,  69,  82,  74,  89,  82,  82,  101,
    108, 108, 38,  82,  95,  75,  59,  117, 84,  81,  58,  144, 95,  61,  77,  65,  38,  57,  58,  34,  83,  86,  71,
    58,  81,  95,  89,  67,  66,  36,  40,  57,  89,  65,  77,  72,  100, 41,  98,  79,  72,  77,  67,  64,  67,  83,
    88,  78,  76,  61,  79,  69,  81,  74,  71,  75,  108, 80,  82,  92,  73,  78,  75,  77,  86,  105, 104, 70,  73,
    80,  73,  72,  77,  76,  65,  66,  119, 109, 72,  75,  75,  80,  78,  86,  93,  118, 99,  76,  92,  90,  87,  84,
    84,  75,  87,  92,  108, 122, 75,  78,  76,  65,  78,  79,  75,  89,  156, 117, 116, 153, 123, 101, 102, 132, 122,
    131, 110, 83,  69,  77,  78,  83,  84,  63,  59,  45,  72,  133, 66,  40,  65,  53,  34,  80,  56,  106, 135, 127,
    84,  100, 149, 124, 123, 51,  43,  54,  26,  27,  61,  47,  51,  47,  15,  89,  92,  99,  105, 127, 90,  77,  86,
    107, 136, 83,  57,  57,  55,  48,  45,  52,  48,  70,  82,  93,  80,  72,  114, 129, 63,  48,  51,  83,  108, 143,
    100, 109, 78,  69,  57,  89,  82,  31,  71,  104, 48,  32,  114, 120, 81,  50,  56,  140, 87,  134, 134, 103, 149,
    134, 114, 115, 109, 104, 40,  88,  75,  112,
};

template <uint32_t N>
struct Block {
    alignas(MESH_ARRAY_ALIGN) unsigned char bytes[N];
};

constexpr Block<HEIGHT_MAP_BYTES> height_map_block() {
    Block<HEIGHT_MAP_BYTES> b{};
    bitmap_record_store(b.bytes, HEIGHT_MAP_SIZE, HEIGHT_MAP_SIZE, 8, BITMAP_PALETTE_GREY);
    for (int i = 0; i < HEIGHT_MAP_SIZE * HEIGHT_MAP_SIZE; ++i) b.bytes[BITMAP_RECORD_BYTES + i] = heights[i];
    return b;
}

constexpr Block<BITMAP_RECORD_BYTES> texture_header_block() {
    Block<BITMAP_RECORD_BYTES> b{};
    bitmap_record_store(b.bytes, 256, 256, 16, BITMAP_PALETTE_NONE);
    return b;
}

constexpr Block<HEIGHT_MAP_BYTES> height_map_stored = height_map_block();
constexpr Block<BITMAP_RECORD_BYTES> texture_header_stored = texture_header_block();

}  // namespace

const unsigned char (&height_map)[HEIGHT_MAP_BYTES] = height_map_stored.bytes;
const unsigned char (&terrain_texture_header)[BITMAP_RECORD_BYTES] = texture_header_stored.bytes;
