#include "tools/files/files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

bool file_write(const char* path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Widens a 5- or 6-bit channel to 8 bits so that full intensity stays 255.
uint8_t widen(uint32_t value, int bits) {
    return static_cast<uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
}

}  // namespace

bool png_write_rgb(const char* path, const uint8_t* rgb, int width, int height) {
    const size_t row_bytes = 3 * static_cast<size_t>(width);
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + row_bytes));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb + static_cast<size_t>(y) * row_bytes, rgb + static_cast<size_t>(y + 1) * row_bytes);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", packed);
    png_chunk(out, "IEND", {});
    return file_write(path, out);
}

bool png_write_565(const char* path, const uint16_t* pixels, int width, int height, int pitch) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(height) * 3 * static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                                                static_cast<size_t>(y) * pitch);
        for (int x = 0; x < width; ++x) {
            const uint16_t p = row[x];
            rgb.push_back(widen((p >> 11) & 31, 5));
            rgb.push_back(widen((p >> 5) & 63, 6));
            rgb.push_back(widen(p & 31, 5));
        }
    }
    return png_write_rgb(path, rgb.data(), width, height);
}

bool wav_write_stereo16(const char* path, const uint8_t* pcm, size_t bytes) {
    std::vector<uint8_t> out;
    out.reserve(44 + bytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put_le(out, static_cast<uint32_t>(36 + bytes), 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, 2, 2);  // stereo
    put_le(out, 44100, 4);
    put_le(out, 44100 * 4, 4);  // bytes per second
    put_le(out, 4, 2);          // block alignment
    put_le(out, 16, 2);         // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put_le(out, static_cast<uint32_t>(bytes), 4);
    out.insert(out.end(), pcm, pcm + bytes);
    return file_write(path, out);
}

bool png_read_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
    }
    std::fclose(f);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() < 8 || !std::equal(signature, signature + 8, data.begin())) {
        return false;
    }
    std::vector<uint8_t> packed;
    uint32_t w = 0, h = 0;
    bool rgb8 = false;
    for (size_t pos = 8; pos + 12 <= data.size();) {
        const uint32_t length = be32(&data[pos]);
        if (length > data.size() - pos - 12) {
            return false;
        }
        const uint8_t* type = &data[pos + 4];
        const uint8_t* body = &data[pos + 8];
        if (std::equal(type, type + 4, "IHDR") && length >= 13) {
            w = be32(body);
            h = be32(body + 4);
            rgb8 = body[8] == 8 && body[9] == 2 && body[12] == 0;
        } else if (std::equal(type, type + 4, "IDAT")) {
            packed.insert(packed.end(), body, body + length);
        }
        pos += 12 + length;
    }
    if (!rgb8 || w == 0 || h == 0 || w > 16384 || h > 16384) {
        return false;
    }
    const size_t stride = 1 + 3 * static_cast<size_t>(w);
    std::vector<uint8_t> raw(stride * h);
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        raw_size != raw.size()) {
        return false;
    }
    rgb->clear();
    rgb->reserve(3 * static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = &raw[y * stride];
        if (row[0] != 0) {
            return false;
        }
        rgb->insert(rgb->end(), row + 1, row + stride);
    }
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}
