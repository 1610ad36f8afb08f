// The show as the capture tool runs it: the device-less backend, the clock moved only by the caller,
// each frame starting exactly 25 ms after the one before. The capture tool and the golden test share it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t CAPTURE_FRAME_MS = 25;
// Bytes of 16-bit stereo sound at 44100 Hz that the device plays in one frame.
constexpr size_t CAPTURE_FRAME_SOUND_BYTES = 4410;

// Opens the window on the device-less backend and starts the show with the clock still. Returns false
// (host_last_error says why) when the window cannot be opened.
bool capture_show_start();

// Draws and presents frame `frame` (0 first); frames go in order.
void capture_show_frame(long frame);

// Lets the wave device play up to the start of frame `frames`, so that it has played all of the
// sound of frames 0 to frames - 1.
void capture_show_sound_until(long frames);
