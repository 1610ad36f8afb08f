// PNG and WAV writers shared by the inspection tools (capture, dataview, xmrender).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes 8-bit RGB rows, width * 3 bytes each, top row first, as a PNG. Returns false on a write error.
bool png_write_rgb(const char* path, const uint8_t* rgb, int width, int height);

// Writes a 5.6.5 picture as an 8-bit RGB PNG; rows are pitch bytes apart. Returns false on a write error.
bool png_write_565(const char* path, const uint16_t* pixels, int width, int height, int pitch);

// Writes 16-bit stereo PCM at 44100 Hz as a WAV file. Returns false on a write error.
bool wav_write_stereo16(const char* path, const uint8_t* pcm, size_t bytes);

// Reads an 8-bit RGB PNG of the kind png_write_rgb writes (no interlace, every row filter 0) into rows
// of width * 3 bytes. Returns false when the file is missing, damaged or of another kind.
bool png_read_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height);
