// The XM loader: header, packed patterns, instruments and delta-coded samples, read through the chosen
// module source into the song's records. Modules are untrusted: every count and size is checked against
// the records it fills, and nothing later can read outside them.
#include <cstdio>
#include <cstring>

#include "music/music_internal.h"

SampleRecord empty_sample;
InstrumentRecord empty_instrument;

const char* xm_load_error = "";

namespace {
char version_error[96];
}

namespace {

constexpr uint32_t HEADER_BYTES = 336;
constexpr uint32_t INSTRUMENT_HEAD_BYTES = 29;
constexpr uint32_t INSTRUMENT_BODY_BYTES = 212;
constexpr uint32_t SAMPLE_HEADER_BYTES = 40;
constexpr uint16_t EMPTY_PATTERN_ROWS = 64;

uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Memory of the module being loaded, counted against XM_MEMORY_LIMIT.
uint64_t loaded_bytes;

void* module_alloc(uint64_t bytes, bool zeroed) {
    if (bytes > XM_MEMORY_LIMIT - loaded_bytes) {
        xm_load_error = "the module needs more memory than a module may take";
        return nullptr;
    }
    void* block = host_local_alloc(static_cast<size_t>(bytes), zeroed);
    if (block == nullptr) {
        xm_load_error = "out of memory";
        return nullptr;
    }
    loaded_bytes += bytes;
    return block;
}

void read_bytes(void* handle, void* buffer, uint32_t count) { source_io->read(handle, buffer, count); }

int32_t tell(void* handle) { return source_io->seek(handle, 0, 1); }

// Reads rows x channels packed cells into five-byte cells.
void unpack_cells(void* handle, uint8_t* cells, uint32_t count) {
    for (uint32_t c = 0; c < count; ++c) {
        uint8_t* cell = cells + 5 * c;
        uint8_t b = 0;
        read_bytes(handle, &b, 1);
        if ((b & 0x80) != 0) {
            uint8_t fields[5] = {};
            uint32_t present = 0;
            for (int32_t f = 0; f < 5; ++f) present += (b >> f) & 1;
            uint8_t bytes[5] = {};
            read_bytes(handle, bytes, present);
            for (int32_t f = 0, k = 0; f < 5; ++f) {
                if ((b >> f) & 1) fields[f] = bytes[k++];
            }
            std::memcpy(cell, fields, 5);
        } else {
            cell[0] = b;
            read_bytes(handle, cell + 1, 4);
        }
        if (cell[0] == 97) {
            cell[0] = NOTE_KEY_OFF;
        } else if (cell[0] > 97) {
            cell[0] = 0;  // not a note any tracker writes
        }
        if (cell[1] > 128) cell[1] = 0;
    }
}

bool load_patterns(SongState* song, void* handle, uint32_t file_patterns) {
    uint32_t channels = song->num_channels;
    for (uint32_t i = 0; i < song->num_patterns; ++i) {
        PatternRecord* pattern = &song->patterns[i];
        uint32_t rows = EMPTY_PATTERN_ROWS;
        uint32_t packed = 0;
        if (i < file_patterns) {
            uint8_t header[9] = {};
            read_bytes(handle, header, 9);
            rows = u16_at(header + 5);
            packed = u16_at(header + 7);
        }
        // A pattern of 0 rows plays as 64 empty ones.
        bool unpack = rows != 0 && packed != 0;
        if (rows == 0) rows = EMPTY_PATTERN_ROWS;
        pattern->rows = static_cast<uint16_t>(rows);
        pattern->packed_size = static_cast<uint16_t>(packed);
        pattern->cells = static_cast<uint8_t*>(module_alloc(uint64_t{rows} * channels * 5, true));
        if (pattern->cells == nullptr) return false;
        if (unpack) unpack_cells(handle, pattern->cells, rows * channels);
    }
    return true;
}

// Envelope point counts and loop points that the 12 stored points cannot hold are cut back to them.
void check_envelope(uint8_t* points, uint8_t* type, uint8_t* loop_start) {
    if (*points > 12) *points = 12;
    if (*points < 2) *type = 0;
    if (*loop_start >= *points) *type &= ~4;
}

// The 212 bytes from offset 29: sample header size (not kept), note map, envelopes, vibrato, fadeout.
void read_instrument_body(InstrumentRecord* instrument, const uint8_t* body) {
    std::memcpy(instrument->note_map, body + 4, 96);
    for (int32_t p = 0; p < 12; ++p) {
        instrument->volume_envelope[p][0] = u16_at(body + 100 + 4 * p);
        instrument->volume_envelope[p][1] = u16_at(body + 102 + 4 * p);
        instrument->panning_envelope[p][0] = u16_at(body + 148 + 4 * p);
        instrument->panning_envelope[p][1] = u16_at(body + 150 + 4 * p);
    }
    instrument->num_volume_points = body[196];
    instrument->num_panning_points = body[197];
    instrument->volume_sustain = body[198];
    instrument->volume_loop_start = body[199];
    instrument->volume_loop_end = body[200];
    instrument->panning_sustain = body[201];
    instrument->panning_loop_start = body[202];
    instrument->panning_loop_end = body[203];
    instrument->volume_type = body[204];
    instrument->panning_type = body[205];
    instrument->vibrato_type = body[206];
    instrument->vibrato_sweep = body[207];
    instrument->vibrato_depth = body[208];
    instrument->vibrato_rate = body[209];
    instrument->fadeout = u16_at(body + 210);
}

// Header fields of one sample, turned from bytes into frames; loops that end beyond the sample are cut
// back to it.
SampleRecord sample_header(const uint8_t* h) {
    SampleRecord s{};
    uint32_t length = u32_at(h);
    uint32_t loop_start = u32_at(h + 4) & ~1u;
    uint32_t loop_length = u32_at(h + 8);
    s.volume = h[12];
    s.finetune = static_cast<int8_t>(h[13]);
    s.loop_type = h[14] & 3;
    s.is_16bit = (h[14] >> 4) & 1;
    s.panning = h[15];
    s.relative_note = static_cast<int8_t>(h[16]);
    if (s.is_16bit) {
        length /= 2;
        loop_start /= 2;
        loop_length /= 2;
    }
    if (loop_start >= length) {
        loop_length = 0;
    } else if (loop_length > length - loop_start) {
        loop_length = length - loop_start;
    }
    if (s.loop_type == 0 || loop_length == 0) {
        s.loop_type = 0;
        loop_start = 0;
        loop_length = length;
    }
    s.length = length;
    s.loop_start = loop_start;
    s.loop_length = loop_length;
    return s;
}

void read_sample_data(void* handle, SampleRecord* sample) {
    uint32_t length = sample->length;
    int16_t* frames = sample->frames;
    auto* bytes = reinterpret_cast<uint8_t*>(frames);
    if (sample->is_16bit) {
        read_bytes(handle, bytes, length * 2);
        for (uint32_t i = 0; i < length; ++i) {
            frames[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        }
    } else {
        read_bytes(handle, bytes, length);
        for (uint32_t i = length; i-- > 0;) frames[i] = static_cast<int16_t>(static_cast<int8_t>(bytes[i]) * 256);
    }
    int16_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) {
        sum = static_cast<int16_t>(sum + frames[i]);
        frames[i] = sum;
    }
    // The guard frame makes reading frame p + 1 safe at every place the mixer reaches.
    if (sample->loop_type == 1) {
        frames[length] = frames[sample->loop_start];
    } else {
        frames[length] = length > 0 ? frames[length - 1] : 0;
    }
}

bool load_instrument(void* handle, InstrumentRecord* instrument) {
    int32_t start = tell(handle);
    uint8_t head[INSTRUMENT_HEAD_BYTES] = {};
    read_bytes(handle, head, INSTRUMENT_HEAD_BYTES);
    uint32_t size = u32_at(head);
    uint32_t count = u16_at(head + 27);
    instrument->num_samples = count;
    if (count > 16) {
        xm_load_error = "an instrument has more than 16 samples";
        return false;
    }
    uint8_t body[INSTRUMENT_BODY_BYTES] = {};
    read_bytes(handle, body, INSTRUMENT_BODY_BYTES);
    read_instrument_body(instrument, body);
    source_io->seek(handle, static_cast<int32_t>(static_cast<uint32_t>(start) + size), 0);

    instrument->fadeout = static_cast<uint16_t>(instrument->fadeout * 2);
    check_envelope(&instrument->num_volume_points, &instrument->volume_type, &instrument->volume_loop_start);
    check_envelope(&instrument->num_panning_points, &instrument->panning_type, &instrument->panning_loop_start);

    for (uint32_t s = 0; s < count; ++s) {
        uint8_t h[SAMPLE_HEADER_BYTES] = {};
        read_bytes(handle, h, SAMPLE_HEADER_BYTES);
        SampleRecord header = sample_header(h);
        uint64_t bytes = offsetof(SampleRecord, frames) + (uint64_t{header.length} + 1) * sizeof(int16_t);
        // Zero-filled, so data that a short file lacks plays as silence.
        auto* sample = static_cast<SampleRecord*>(module_alloc(bytes, true));
        if (sample == nullptr) return false;
        std::memcpy(sample, &header, offsetof(SampleRecord, frames));
        instrument->samples[s] = sample;
    }
    for (uint32_t s = count; s < 16; ++s) instrument->samples[s] = &empty_sample;
    for (uint32_t s = 0; s < count; ++s) read_sample_data(handle, instrument->samples[s]);
    return true;
}

}  // namespace

int32_t load_xm(SongState* song, void* handle) {
    loaded_bytes = 0;
    uint8_t header[HEADER_BYTES] = {};
    read_bytes(handle, header, HEADER_BYTES);
    if (std::memcmp(header, "Exte", 4) != 0) {
        xm_load_error = "not an XM module";
        return 0;
    }
    // Older layouts order their fields differently; read as this one they would play as silence.
    uint16_t version = u16_at(header + 58);
    if (version < 0x0104) {
        std::snprintf(version_error, sizeof version_error,
                      "the module's format version 0x%04X is older than 0x0104, the one read here", version);
        xm_load_error = version_error;
        return 0;
    }
    uint32_t header_size = u32_at(header + 60);
    song->song_length = u16_at(header + 64);
    song->restart_position = u16_at(header + 66);
    song->num_channels = u16_at(header + 68);
    song->num_patterns = u16_at(header + 70);
    song->num_instruments = u16_at(header + 72);
    song->flags = u16_at(header + 74);
    song->default_tempo = u16_at(header + 76);
    song->default_bpm = u16_at(header + 78);
    std::memcpy(song->order_table, header + 80, 256);
    // Channel records and the order table bound what a module may ask for.
    if (song->num_channels == 0 || song->num_channels > MAX_CHANNELS) {
        xm_load_error = "the module has no channels or more than 32";
        return 0;
    }
    if (song->song_length > 256) song->song_length = 256;
    source_io->seek(handle, static_cast<int32_t>(60 + header_size), 0);

    uint32_t file_patterns = song->num_patterns;
    // A song of length 0 still plays order entry 0, so that entry must name a pattern that exists.
    uint32_t highest = 0;
    uint32_t named = song->song_length > 0 ? song->song_length : 1;
    for (uint32_t i = 0; i < named; ++i) {
        if (song->order_table[i] > highest) highest = song->order_table[i];
    }
    if (highest + 1 > song->num_patterns) song->num_patterns = static_cast<uint16_t>(highest + 1);

    uint64_t table_bytes = uint64_t{song->num_patterns} * sizeof(PatternRecord) +
                           uint64_t{song->num_instruments} * sizeof(InstrumentRecord);
    auto* block = static_cast<uint8_t*>(module_alloc(table_bytes, true));
    if (block == nullptr) return 0;
    song->patterns = reinterpret_cast<PatternRecord*>(block);
    song->instruments = reinterpret_cast<InstrumentRecord*>(block + song->num_patterns * sizeof(PatternRecord));

    if (!load_patterns(song, handle, file_patterns)) return 0;
    for (uint32_t i = 0; i < song->num_instruments; ++i) {
        if (!load_instrument(handle, &song->instruments[i])) return 0;
    }
    return 1;
}

void xm_free_module(SongState* song) {
    if (song->patterns != nullptr) {
        for (uint32_t i = 0; i < song->num_instruments; ++i) {
            for (SampleRecord* sample : song->instruments[i].samples) {
                if (sample != nullptr && sample != &empty_sample) host_local_free(sample);
            }
        }
        for (uint32_t i = 0; i < song->num_patterns; ++i) host_local_free(song->patterns[i].cells);
        host_local_free(song->patterns);
    }
    song->patterns = nullptr;
    song->instruments = nullptr;
}
