// Wave output without a sound card: the device plays against the null clock, 44.1 frames per
// millisecond since its write, and keeps every byte it played for inspection.
#include <atomic>
#include <cstring>
#include <vector>

#include "host/host_internal.h"
#include "host/wave_internal.h"

namespace {

std::mutex played_mutex;
// Never destroyed: the music thread plays on while the process exits, and must not find it freed.
std::vector<uint8_t>& played = *new std::vector<uint8_t>;

bool null_wave_open(HostWaveOut*) {
    std::lock_guard<std::mutex> lock(played_mutex);
    played.clear();
    return true;
}

void null_wave_close(HostWaveOut*) {}

void null_wave_write(HostWaveOut* device) { device->written_ms = host_null_clock_peek(); }

// Plays the frames that the clock says are due since the write.
void null_wave_update(HostWaveOut* device) {
    if (device->playing == nullptr) return;
    uint32_t elapsed = host_null_clock_peek() - device->written_ms;
    uint64_t due = uint64_t{elapsed} * device->format.samples_per_second / 1000 * device->format.block_align;
    if (due > device->bytes_to_play) due = device->bytes_to_play;
    if (due <= device->bytes_played) return;
    uint64_t bytes = due - device->bytes_played;
    std::lock_guard<std::mutex> lock(played_mutex);
    while (bytes > 0) {
        uint32_t n = bytes > (1u << 20) ? (1u << 20) : static_cast<uint32_t>(bytes);
        size_t at = played.size();
        played.resize(at + n);
        host_wave_play(device, played.data() + at, n);
        bytes -= n;
    }
}

// Waits for the clock. A wait registers the clock reading at which its bytes are due; whoever moves the
// clock past the earliest of them wakes the waits, and the others register again.
std::mutex clock_wait_mutex;
std::condition_variable clock_moved;
std::atomic<int> clock_waiters{0};
std::atomic<uint32_t> wake_at_ms{0};

bool clock_reached(uint32_t ms) { return static_cast<int32_t>(host_null_clock_peek() - ms) >= 0; }

void wake_register(uint32_t ms) {
    if (clock_waiters.load() == 1 || static_cast<int32_t>(ms - wake_at_ms.load()) < 0) wake_at_ms = ms;
}

void null_wave_wait(HostWaveOut* device, std::unique_lock<std::mutex>& lock, uint64_t target,
                    HostWaveDeadline deadline) {
    // Past the end of what plays the clock never brings the bytes: only the deadline ends the wait.
    const bool reachable = device->playing != nullptr && target <= device->bytes_to_play;
    uint32_t due_ms = 0;
    if (reachable) {
        const uint64_t frames = (target + device->format.block_align - 1) / device->format.block_align;
        const uint64_t rate = device->format.samples_per_second;
        due_ms = device->written_ms + static_cast<uint32_t>((frames * 1000 + rate - 1) / rate);
    }
    lock.unlock();
    {
        std::unique_lock<std::mutex> waiting(clock_wait_mutex);
        clock_waiters++;
        if (reachable) wake_register(due_ms);
        while (!reachable || !clock_reached(due_ms)) {
            if (clock_moved.wait_until(waiting, deadline) == std::cv_status::timeout) break;
            if (reachable) wake_register(due_ms);
        }
        clock_waiters--;
    }
    lock.lock();
}

}  // namespace

const HostWaveBackend host_null_wave = {null_wave_open, null_wave_close, null_wave_write, null_wave_update,
                                        null_wave_wait};

void host_null_wave_clock_moved() {
    if (clock_waiters.load() == 0 || !clock_reached(wake_at_ms.load())) return;
    std::lock_guard<std::mutex> lock(clock_wait_mutex);
    wake_at_ms = host_null_clock_peek() + 0x7FFFFFFFu;  // until the woken waits register again
    clock_moved.notify_all();
}

void host_null_wave_reset() {
    std::lock_guard<std::mutex> lock(played_mutex);
    played.clear();
    played.shrink_to_fit();
}

size_t host_null_wave_played(size_t offset, void* out, size_t bytes) {
    std::lock_guard<std::mutex> lock(played_mutex);
    if (offset >= played.size()) return played.size();
    size_t n = played.size() - offset < bytes ? played.size() - offset : bytes;
    if (out != nullptr) std::memcpy(out, played.data() + offset, n);
    return played.size();
}
