// The depth buffer: allocation at the display's size and the clear that every frame starts with.
#include "engine/engine.h"

#include <algorithm>

#include "host/host.h"

DepthBuffer depth_buffer;

int depth_buffer_alloc(DepthBuffer* record, int width, int height, uint32_t attr) {
    if (!record) return 0;
    if (record->buffer) {
        host_free(record->buffer);
        record->buffer = nullptr;
    }
    record->width = width;
    record->height = height;
    record->attr = attr;
    // A record that ends up without a buffer must not let a fill write anything.
    record->num_words = 0;
    if (width <= 0 || height <= 0) return 0;
    size_t entries = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t bytes;
    int32_t words;
    if (attr & DEPTH_ENTRY_16) {
        words = static_cast<int32_t>(entries / 2);
        bytes = entries * 2;
    } else if (attr & DEPTH_ENTRY_32) {
        words = static_cast<int32_t>(entries);
        bytes = entries * 4;
    } else {
        return 0;
    }
    record->buffer = static_cast<uint32_t*>(host_malloc(bytes));
    if (!record->buffer) return 0;
    // A word of each page written now, so that the first frame's fill does not take a page fault on every
    // page. A whole fill with zero would be made a calloc, which leaves the pages out.
    for (size_t at = 0; at < bytes / 4; at += 1024) record->buffer[at] = 0;
    record->num_words = words;
    return 1;
}

void depth_buffer_fill(DepthBuffer* record, uint32_t value) {
    uint32_t* p = record->buffer;
    if (!p || record->num_words <= 0) return;
    // The count is read once: stores through p could otherwise alias the record and keep the loop scalar.
    std::fill(p, p + record->num_words, value);
}
