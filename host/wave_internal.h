// The wave-output device record and the hooks each backend supplies for it. Not for use outside host/.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/host.h"

struct HostWaveOut {
    HostWaveFormat format;
    std::mutex mutex;         // guards everything below; the backends play under it
    HostWaveHeader* playing;  // the written header, null when none plays
    uint64_t bytes_to_play;   // buffer length times its plays
    uint64_t bytes_played;    // since the write
    uint32_t written_ms;      // the null clock at the write
    uint32_t backend_device;  // the backend's own handle
    std::condition_variable played_on;  // SDL's callback has played more
};

using HostWaveDeadline = std::chrono::steady_clock::time_point;

struct HostWaveBackend {
    bool (*open)(HostWaveOut* device);  // false with host_set_error when there is no device
    void (*close)(HostWaveOut* device);
    void (*write)(HostWaveOut* device);   // playing has just started (under the lock)
    void (*update)(HostWaveOut* device);  // plays what is due by now before a position query (under the lock)
    // Blocks, the lock held on entry, until bytes_played can reach `target` or the deadline passes.
    void (*wait)(HostWaveOut* device, std::unique_lock<std::mutex>& lock, uint64_t target, HostWaveDeadline deadline);
};

extern const HostWaveBackend host_sdl_wave;
extern const HostWaveBackend host_null_wave;

// Copies the next `bytes` bytes of the playing buffer into out (silence when nothing plays) and counts
// them as played. Called by the backends with the device's lock held.
void host_wave_play(HostWaveOut* device, uint8_t* out, uint32_t bytes);

// The null backend's clock without advancing it, and the null device's reset (host_null_reset).
uint32_t host_null_clock_peek();
void host_null_wave_reset();
// The null clock has moved: wakes a wait whose time has come.
void host_null_wave_clock_moved();
