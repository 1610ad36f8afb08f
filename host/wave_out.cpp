// Wave output: the device record, its header bookkeeping and the playing of a looping buffer, shared
// by both backends; the backends only move the bytes (SDL's audio callback, or the null clock).
#include <cstring>
#include <new>

#include "host/host_internal.h"
#include "host/wave_internal.h"

namespace {

const HostWaveBackend* wave_backend() { return host_null_selected() ? &host_null_wave : &host_sdl_wave; }

bool fails(int op, const char* what, HostWaveOut* device) {
    if (device == nullptr) {
        host_set_error("%s: no device", what);
        return true;
    }
    return host_fault_fails(op, what);
}

void stop_playing(HostWaveOut* device) {
    if (device->playing != nullptr) {
        device->playing->flags = (device->playing->flags & ~HOST_WAVE_IN_QUEUE) | HOST_WAVE_DONE;
        device->playing = nullptr;
    }
    device->bytes_to_play = 0;
    device->bytes_played = 0;
}

}  // namespace

void host_wave_play(HostWaveOut* device, uint8_t* out, uint32_t bytes) {
    uint32_t done = 0;
    while (done < bytes && device->playing != nullptr) {
        const HostWaveHeader* header = device->playing;
        uint64_t left = device->bytes_to_play - device->bytes_played;
        uint32_t offset = static_cast<uint32_t>(device->bytes_played % header->bytes);
        uint64_t n = header->bytes - offset;
        if (n > bytes - done) n = bytes - done;
        if (n > left) n = left;
        std::memcpy(out + done, static_cast<const uint8_t*>(header->data) + offset, static_cast<size_t>(n));
        done += static_cast<uint32_t>(n);
        device->bytes_played += n;
        if (device->bytes_played == device->bytes_to_play) {
            device->playing->flags = (device->playing->flags & ~HOST_WAVE_IN_QUEUE) | HOST_WAVE_DONE;
            device->playing = nullptr;
        }
    }
    std::memset(out + done, 0, bytes - done);
}

bool host_wave_out_open(HostWaveOut** device, const HostWaveFormat* format) {
    if (device == nullptr || format == nullptr) {
        host_set_error("wave output: no device or format");
        return false;
    }
    *device = nullptr;
    if (host_fault_fails(HOST_OP_WAVE_OPEN, "wave output open")) return false;
    if (format->format_tag != HOST_WAVE_FORMAT_PCM || format->bits_per_sample != 16 || format->channels < 1 ||
        format->channels > 2 || format->samples_per_second != 44100 || format->block_align != format->channels * 2) {
        host_set_error("wave output: only 16-bit PCM at 44100 Hz, mono or stereo");
        return false;
    }
    auto* opened = new (std::nothrow) HostWaveOut{};
    if (opened == nullptr) {
        host_set_error("wave output: out of memory");
        return false;
    }
    opened->format = *format;
    if (!wave_backend()->open(opened)) {
        delete opened;
        return false;
    }
    *device = opened;
    return true;
}

bool host_wave_out_prepare(HostWaveOut* device, HostWaveHeader* header) {
    if (fails(HOST_OP_WAVE_PREPARE, "wave output prepare", device)) return false;
    if (header == nullptr || header->data == nullptr || header->bytes == 0 ||
        header->bytes % device->format.block_align != 0) {
        host_set_error("wave output prepare: no buffer, or not whole frames");
        return false;
    }
    std::lock_guard<std::mutex> lock(device->mutex);
    header->flags = (header->flags & (HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP)) | HOST_WAVE_PREPARED;
    return true;
}

bool host_wave_out_write(HostWaveOut* device, HostWaveHeader* header) {
    if (fails(HOST_OP_WAVE_WRITE, "wave output write", device)) return false;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (header == nullptr || (header->flags & HOST_WAVE_PREPARED) == 0) {
        host_set_error("wave output write: header not prepared");
        return false;
    }
    if (device->playing != nullptr) {
        host_set_error("wave output write: a buffer already plays");
        return false;
    }
    bool looped =
        (header->flags & (HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP)) == (HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP);
    uint64_t plays = looped && header->loops > 0 ? header->loops : 1;
    header->flags = (header->flags & ~HOST_WAVE_DONE) | HOST_WAVE_IN_QUEUE;
    device->playing = header;
    device->bytes_to_play = uint64_t{header->bytes} * plays;
    device->bytes_played = 0;
    if (wave_backend()->write != nullptr) wave_backend()->write(device);
    return true;
}

bool host_wave_out_position(HostWaveOut* device, uint32_t* bytes) {
    if (fails(HOST_OP_WAVE_POSITION, "wave output position", device)) return false;
    if (bytes == nullptr) {
        host_set_error("wave output position: no result");
        return false;
    }
    std::lock_guard<std::mutex> lock(device->mutex);
    if (wave_backend()->update != nullptr) wave_backend()->update(device);
    *bytes = static_cast<uint32_t>(device->bytes_played);
    return true;
}

bool host_wave_out_wait(HostWaveOut* device, uint32_t bytes, uint32_t ms) {
    if (device == nullptr) {
        host_set_error("wave output wait: no device");
        return false;
    }
    const HostWaveDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(device->mutex);
    for (;;) {
        if (wave_backend()->update != nullptr) wave_backend()->update(device);
        const uint32_t ahead = bytes - static_cast<uint32_t>(device->bytes_played);
        if (ahead == 0 || ahead > 0x80000000u) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wave_backend()->wait(device, lock, device->bytes_played + ahead, deadline);
    }
}

bool host_wave_out_reset(HostWaveOut* device) {
    if (fails(HOST_OP_WAVE_RESET, "wave output reset", device)) return false;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (wave_backend()->update != nullptr) wave_backend()->update(device);
    stop_playing(device);
    return true;
}

bool host_wave_out_unprepare(HostWaveOut* device, HostWaveHeader* header) {
    if (fails(HOST_OP_WAVE_UNPREPARE, "wave output unprepare", device)) return false;
    std::lock_guard<std::mutex> lock(device->mutex);
    if (header == nullptr) {
        host_set_error("wave output unprepare: no header");
        return false;
    }
    if (device->playing == header) {
        host_set_error("wave output unprepare: the buffer still plays");
        return false;
    }
    header->flags &= ~HOST_WAVE_PREPARED;
    return true;
}

bool host_wave_out_close(HostWaveOut* device) {
    if (fails(HOST_OP_WAVE_CLOSE, "wave output close", device)) return false;
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        if (device->playing != nullptr) {
            host_set_error("wave output close: a buffer still plays");
            return false;
        }
    }
    // Outside the lock: closing waits for a running audio callback, which takes it.
    wave_backend()->close(device);
    delete device;
    return true;
}
