// The music driver: opens the wave device, loads the module, pre-renders a ring of 100 chunks that the
// device plays as one endlessly looping buffer, and keeps re-rendering each chunk from a thread of its
// own as soon as the device has left it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "music/music_internal.h"

const HostWaveFormat xm_wave_format = {HOST_WAVE_FORMAT_PCM, 2, MIX_RATE, MIX_RATE * 4, 4, 16};

float mix_ring[CHUNK_COUNT][CHUNK_FRAMES][2];
int16_t output_ring[CHUNK_COUNT][CHUNK_FRAMES][2];
HostWaveHeader output_header;
PlayerStatus player_status;
std::atomic<PositionRecord> chunk_positions[CHUNK_COUNT];
std::atomic<int32_t> render_thread_count{0};
std::atomic<int32_t> audible_chunk{0};

namespace {

constexpr uint32_t RING_FRAMES = CHUNK_COUNT * CHUNK_FRAMES;
// The longest the render thread sleeps without the device moving on: how late it may see a stop request.
constexpr uint32_t STOP_LOOK_MS = 25;
// The render thread sleeps until the device has left this many chunks (about 80 ms), then renders them
// in one wake-up: each wake-up costs the waker a switch, and the ring stays 96 chunks ahead.
constexpr int32_t RENDER_BATCH = 4;

DevicePosition render_position;
DevicePosition caller_position;

// The chunk the device plays now; a failed query leaves the last one.
int32_t playing_chunk(DevicePosition* position) {
    uint32_t bytes = position->last_bytes;
    host_wave_out_position(player_status.device, &bytes);
    return device_chunk(position, bytes);
}

void clear_positions() {
    for (std::atomic<PositionRecord>& record : chunk_positions) record.store(PositionRecord{});
}

// Rounds to nearest (ties to even) and clips, four samples at a time. Clipping first gives the same
// result and keeps the value small enough for the rounding constant 1.5 x 2^23, whose addition rounds in
// the float unit's default mode; the rounded value then converts exactly.
void to_samples(const float* in, int16_t* out, int32_t count) {
    const FloatLanes low = {-32768.0f, -32768.0f, -32768.0f, -32768.0f};
    const FloatLanes high = {32767.0f, 32767.0f, 32767.0f, 32767.0f};
    const FloatLanes rounding = {12582912.0f, 12582912.0f, 12582912.0f, 12582912.0f};
    for (int32_t i = 0; i < count; i += 4) {
        FloatLanes value;
        std::memcpy(&value, in + i, sizeof value);
        value = value > low ? value : low;
        value = value < high ? value : high;
        FloatLanes rounded = (value + rounding) - rounding;
        ShortLanes samples = __builtin_convertvector(__builtin_convertvector(rounded, Lanes), ShortLanes);
        std::memcpy(out + i, &samples, sizeof samples);
    }
}

// Stops the device; the header stays unprepared even when the device refused while it still played.
void close_device() {
    host_wave_out_unprepare(player_status.device, &output_header);
    output_header.flags &= ~HOST_WAVE_PREPARED;
    host_wave_out_reset(player_status.device);
    host_wave_out_close(player_status.device);
    player_status.device = nullptr;
}

// The one load path of the start call and of offline playback: picks the source, opens it, loads the
// module into the song and closes the source. A refused load gives back what it took.
bool load_module(const void* source, uintptr_t second, int32_t mode) {
    source_select(second, mode);
    xm_song = SongState{};
    void* handle = source_io->open(source);
    if (handle == nullptr && mode >= SOURCE_FILE) {
        static char reason[160];
        std::snprintf(reason, sizeof reason, "cannot read the file: %s", host_last_error());
        xm_load_error = reason;
        return false;
    }
    int32_t loaded = load_xm(&xm_song, handle);
    source_io->close(handle);
    if (loaded == 0) xm_free_module(&xm_song);
    return loaded != 0;
}

// Offline playback hands out whole chunks; what the caller did not take yet of the last one waits here.
int32_t offline_chunk = 0;
int32_t offline_taken = CHUNK_FRAMES;

}  // namespace

int32_t device_chunk(DevicePosition* position, uint32_t bytes) {
    position->frames += (bytes - position->last_bytes) / 4;  // unsigned: right across the wrap
    position->last_bytes = bytes;
    return static_cast<int32_t>(position->frames % RING_FRAMES / CHUNK_FRAMES);
}

void xm_reset_playback() {
    std::memset(static_cast<void*>(mix_voice), 0, sizeof mix_voice);
    for (int32_t slot = 0; slot < VOICE_SLOTS; ++slot) {
        mix_voice[slot].slot = slot;
        mix_voice[slot].step_int = 1;
    }
    std::memset(static_cast<void*>(xm_channels), 0, sizeof xm_channels);
    for (int32_t k = 0; k < xm_song.num_channels; ++k) xm_channels[k].voice = &mix_voice[k];
    xm_song.next_order = -1;
    xm_song.next_row = -1;
    xm_song.samples_left = 0;
    xm_song.row = 0;
    xm_song.order = 0;
    xm_song.tick = 0;
    xm_song.pattern_delay = 0;
    xm_song.song_time_ms = 0;
    xm_song.global_volume = 64;
    xm_song.global_slide_memory = 0;
    xm_song.speed = xm_song.default_tempo;
    xm_set_bpm(&xm_song, xm_song.default_bpm);
    player_status.write_index = 0;
    audible_chunk = 0;
    render_position = DevicePosition{};
    caller_position = DevicePosition{};
}

void xm_render_chunk() {
    int32_t w = player_status.write_index.load();
    float* chunk = &mix_ring[w][0][0];
    std::memset(chunk, 0, sizeof mix_ring[w]);
    int32_t left = xm_song.samples_left;
    int32_t done = 0;
    while (done < CHUNK_FRAMES) {
        if (left == 0) {
            xm_tick(&xm_song);
            left = xm_song.samples_per_tick;
        }
        int32_t n = left < CHUNK_FRAMES - done ? left : CHUNK_FRAMES - done;
        mix_voices(chunk + 2 * done, n);
        done += n;
        left -= n;
        xm_song.song_time_ms += static_cast<uint32_t>(n) * 10 / 441;
    }
    xm_song.samples_left = left;
    chunk_positions[w].store(
        PositionRecord{static_cast<uint8_t>(xm_song.order), static_cast<uint8_t>(xm_song.row), xm_song.song_time_ms});
    int16_t* out = &output_ring[w][0][0];
    static_assert(CHUNK_FRAMES * 2 % 4 == 0, "the conversion takes four samples at a time");
    to_samples(chunk, out, CHUNK_FRAMES * 2);
    player_status.write_index.store(w + 1 == CHUNK_COUNT ? 0 : w + 1);
}

uint32_t xm_render_thread(void*) {
    // The start call has counted this thread already, so that a stop right after the start waits for it.
    for (;;) {
        uint32_t bytes = render_position.last_bytes;
        const bool known = host_wave_out_position(player_status.device, &bytes);
        const int32_t p = device_chunk(&render_position, bytes);
        while (player_status.write_index.load() != p) {
            xm_render_chunk();
            audible_chunk.store(audible_chunk.load() + 1 == CHUNK_COUNT ? 0 : audible_chunk.load() + 1);
        }
        if (player_status.stop_request.load() != 0) break;
        // In place of a look every 2 ms: asleep until the device has left chunk p and the rest of the
        // batch after it, or a while for a stop. After a failed query the old position says nothing of
        // when that is.
        if (!known) {
            host_sleep(2);
            continue;
        }
        const uint64_t left = CHUNK_FRAMES - render_position.frames % CHUNK_FRAMES + (RENDER_BATCH - 1) * CHUNK_FRAMES;
        host_wave_out_wait(player_status.device, bytes + static_cast<uint32_t>(left * 4), STOP_LOOK_MS);
    }
    render_thread_count.fetch_sub(1);
    return 0;
}

PlayerStatus* xm_start(const void* source, uintptr_t second, int32_t mode) {
    xm_stop();
    if (source == nullptr) return nullptr;
    if (!host_wave_out_open(&player_status.device, &xm_wave_format)) {
        player_status.device = nullptr;
        return nullptr;
    }
    if (!load_module(source, second, mode)) {
        host_wave_out_close(player_status.device);
        player_status.device = nullptr;
        return nullptr;
    }
    xm_reset_playback();

    output_header = HostWaveHeader{};
    output_header.data = output_ring;
    output_header.bytes = sizeof output_ring;
    output_header.flags = HOST_WAVE_BEGIN_LOOP | HOST_WAVE_END_LOOP;
    output_header.loops = 0xFFFFFFFF;
    host_wave_out_prepare(player_status.device, &output_header);
    do {
        xm_render_chunk();
    } while (player_status.write_index.load() != 0);

    player_status.stop_request = 0;
    host_wave_out_write(player_status.device, &output_header);
    render_thread_count.fetch_add(1);
    HostThread* thread = host_thread_create(xm_render_thread, nullptr);
    if (thread == nullptr) {
        // Without its thread the ring would loop two seconds for ever and no stop could end it.
        render_thread_count.fetch_sub(1);
        close_device();
        xm_free_module(&xm_song);
        return nullptr;
    }
    host_thread_close(thread);
    return &player_status;
}

void xm_stop() {
    if (render_thread_count.load() == 0) return;
    clear_positions();
    player_status.stop_request = 1;
    while (render_thread_count.load() != 0) host_sleep(2);
    player_status.write_index = 0;
    audible_chunk = 0;
    close_device();
    xm_free_module(&xm_song);
}

bool xm_render_caught_up() {
    if (render_thread_count.load() == 0 || player_status.device == nullptr) return true;
    const int32_t owed = playing_chunk(&caller_position) - player_status.write_index.load();
    return (owed + CHUNK_COUNT) % CHUNK_COUNT < RENDER_BATCH;
}

uint32_t xm_get_position() {
    PositionRecord record = chunk_positions[audible_chunk.load()].load();
    return record.order | static_cast<uint32_t>(record.row) << 8;
}

uint32_t xm_get_row() { return chunk_positions[audible_chunk.load()].load().row; }

uint32_t xm_get_time_ms() { return chunk_positions[audible_chunk.load()].load().time_ms; }

const char* xm_offline_start(const void* source, uintptr_t second, int32_t mode) {
    xm_stop();
    xm_offline_stop();
    if (!load_module(source, second, mode)) return xm_load_error;
    xm_reset_playback();
    offline_taken = CHUNK_FRAMES;
    return nullptr;
}

void xm_offline_render(int16_t* out, size_t frames) {
    while (frames > 0) {
        if (offline_taken == CHUNK_FRAMES) {
            offline_chunk = player_status.write_index.load();
            xm_render_chunk();
            offline_taken = 0;
        }
        size_t n = std::min<size_t>(frames, static_cast<size_t>(CHUNK_FRAMES - offline_taken));
        std::memcpy(out, output_ring[offline_chunk][offline_taken], n * 4);
        out += 2 * n;
        frames -= n;
        offline_taken += static_cast<int32_t>(n);
    }
}

void xm_offline_stop() {
    if (render_thread_count.load() == 0) xm_free_module(&xm_song);
}
