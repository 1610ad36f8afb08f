// The music player: plays an XM module on the sound card from memory, a resource or a file, from a
// thread of its own that keeps the device fed; and plays one offline, without device or thread, for the
// tools, benchmarks and tests.
#pragma once

#include <cstddef>
#include <cstdint>

// Output frames per second: 16-bit stereo.
constexpr int32_t MIX_RATE = 44100;

// Source modes of xm_start.
constexpr int32_t SOURCE_RESOURCE = 0;
constexpr int32_t SOURCE_MEMORY = 1;
constexpr int32_t SOURCE_FILE = 2;

// The playing song's device and render position.
struct PlayerStatus;

// Plays a module: mode SOURCE_MEMORY (source = address, second = size), SOURCE_RESOURCE (source = name,
// second = module), SOURCE_FILE (source = path). Null when nothing plays.
PlayerStatus* xm_start(const void* source, uintptr_t second, int32_t mode);
void xm_stop();
// True once the render thread has re-rendered every chunk that the device has left but the few that it
// lets gather for its next wake-up (tools that play faster than real time wait for it before they let
// the device move on).
bool xm_render_caught_up();
// Where the song is that the device plays now: order in the low byte and row in the next, the row alone,
// and the song time in milliseconds.
uint32_t xm_get_position();
uint32_t xm_get_row();
uint32_t xm_get_time_ms();

// Offline playback: loads the module as the start call does and sets playback to its start; null when
// loaded, else why it was refused.
const char* xm_offline_start(const void* source, uintptr_t second, int32_t mode);
// The next `frames` stereo frames of the song, as the device would play them.
void xm_offline_render(int16_t* out, size_t frames);
// Gives back the module that offline playback loaded.
void xm_offline_stop();
