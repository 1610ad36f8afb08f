// Wave output without a sound card: the device plays against the null clock, 44.1 frames per
// millisecond since its write, and keeps every byte it played for inspection.
#include <cstring>
#include <vector>

#include "host/host_internal.h"
#include "host/wave_internal.h"

namespace {

std::mutex played_mutex;
std::vector<uint8_t> played;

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

}  // namespace

const HostWaveBackend host_null_wave = {null_wave_open, null_wave_close, null_wave_write, null_wave_update};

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
