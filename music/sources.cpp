// Module sources: a block in memory, a named resource, or a file, behind one table of operations.
#include <cstring>

#include "music/music_internal.h"

uint32_t source_size;
int32_t source_pos;
const uint8_t* source_base;
const SourceIo* source_io = &memory_source_io;

namespace {

void* memory_open(const void* source) {
    source_base = static_cast<const uint8_t*>(source);
    source_pos = 0;
    return nullptr;
}

// Copies what remains of the request inside the block; the position moves on by the whole request,
// so reads past the end copy nothing. It stops at the top of its 32-bit range instead of wrapping.
void memory_read(void*, void* buffer, uint32_t count) {
    int64_t position = source_pos;
    int64_t end = position + count;
    int64_t copy = end < int64_t{source_size} ? int64_t{count} : int64_t{source_size} - position;
    if (copy > 0 && position >= 0) std::memcpy(buffer, source_base + position, static_cast<size_t>(copy));
    source_pos = static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : end);
}

int32_t memory_seek(void*, int32_t offset, int32_t origin) {
    int64_t position = origin == 0 ? int64_t{offset} : int64_t{source_pos} + offset;
    if (position < 0) position = 0;
    if (position > int64_t{source_size}) position = source_size;
    source_pos = static_cast<int32_t>(position);
    return source_pos;
}

void memory_close(void*) {}

void* resource_open(const void* source) {
    const HostResource* resource = host_resource_find(static_cast<const char*>(source), XM_RESOURCE_TYPE);
    source_pos = 0;
    if (resource == nullptr) {
        source_size = 0;
        source_base = nullptr;
        return nullptr;
    }
    source_size = host_resource_size(resource);
    source_base = static_cast<const uint8_t*>(host_resource_load(resource));
    if (source_base == nullptr) source_size = 0;
    return nullptr;
}

void* file_open(const void* source) { return host_file_open(static_cast<const char*>(source)); }

void file_read(void* handle, void* buffer, uint32_t count) {
    if (handle == nullptr) return;
    uint32_t got = 0;
    host_file_read(static_cast<HostFile*>(handle), buffer, count, &got);
}

int32_t file_seek(void* handle, int32_t offset, int32_t origin) {
    if (handle == nullptr) return 0;
    int64_t position =
        host_file_seek(static_cast<HostFile*>(handle), offset, origin == 0 ? HOST_SEEK_SET : HOST_SEEK_CUR);
    return static_cast<int32_t>(position < 0 ? 0 : (position > INT32_MAX ? INT32_MAX : position));
}

void file_close(void* handle) {
    if (handle != nullptr) host_file_close(static_cast<HostFile*>(handle));
}

}  // namespace

const SourceIo resource_source_io = {resource_open, memory_read, memory_seek, memory_close};
const SourceIo memory_source_io = {memory_open, memory_read, memory_seek, memory_close};
const SourceIo file_source_io = {file_open, file_read, file_seek, file_close};

void source_select(uintptr_t second, int32_t mode) {
    source_size = static_cast<uint32_t>(second);
    source_pos = 0;
    source_io =
        mode <= SOURCE_RESOURCE ? &resource_source_io : (mode == SOURCE_MEMORY ? &memory_source_io : &file_source_io);
}
