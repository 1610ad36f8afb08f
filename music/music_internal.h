// Inside the music player: the module sources and the loader's records; the replayer with its effects,
// envelopes and both frequency tables; a 64-voice mixer with interpolation and volume ramps; and the
// driver whose render thread keeps a looping wave buffer of 100 chunks filled ahead of the sound card.
// Only music/ and its tests and benchmarks use this header; everyone else uses music/music.h.
//
// All state is static (one song, 32 channels, 256 voice slots). Between xm_start and xm_stop only the
// render thread touches it; the caller's thread shares nothing with it but the stop request and the
// thread count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "music/music.h"

// ---- Numbers ------------------------------------------------------------------------------------------

constexpr int32_t CHUNK_COUNT = 100;
constexpr int32_t CHUNK_FRAMES = 884;
constexpr int32_t MAX_CHANNELS = 32;
constexpr int32_t VOICE_SLOTS = 256;
constexpr int32_t MIXED_VOICES = 64;
constexpr int32_t RAMP_FRAMES = 128;

constexpr uint8_t NOTE_KEY_OFF = 0xFF;
constexpr uint16_t XM_FLAG_LINEAR = 1;

// Channel update requests for update_voice.
constexpr uint8_t UPDATE_FREQUENCY = 0x01;
constexpr uint8_t UPDATE_VOLUME = 0x02;
constexpr uint8_t UPDATE_PANNING = 0x04;
constexpr uint8_t TRIGGER_NOTE = 0x08;
constexpr uint8_t RESET_POSITION = 0x20;

// Untrusted modules: the loader refuses a module whose records would take more memory than this.
constexpr uint64_t XM_MEMORY_LIMIT = 256ull << 20;

// Effect types of a cell.
constexpr uint8_t EFFECT_ARPEGGIO = 0x00;
constexpr uint8_t EFFECT_PORTAMENTO_UP = 0x01;
constexpr uint8_t EFFECT_PORTAMENTO_DOWN = 0x02;
constexpr uint8_t EFFECT_TONE_PORTAMENTO = 0x03;
constexpr uint8_t EFFECT_VIBRATO = 0x04;
constexpr uint8_t EFFECT_TONE_PORTAMENTO_VOLUME_SLIDE = 0x05;
constexpr uint8_t EFFECT_VIBRATO_VOLUME_SLIDE = 0x06;
constexpr uint8_t EFFECT_TREMOLO = 0x07;
constexpr uint8_t EFFECT_SET_PANNING = 0x08;
constexpr uint8_t EFFECT_SAMPLE_OFFSET = 0x09;
constexpr uint8_t EFFECT_VOLUME_SLIDE = 0x0A;
constexpr uint8_t EFFECT_POSITION_JUMP = 0x0B;
constexpr uint8_t EFFECT_SET_VOLUME = 0x0C;
constexpr uint8_t EFFECT_PATTERN_BREAK = 0x0D;
constexpr uint8_t EFFECT_EXTENDED = 0x0E;
constexpr uint8_t EFFECT_SPEED_OR_TEMPO = 0x0F;
constexpr uint8_t EFFECT_GLOBAL_VOLUME = 0x10;
constexpr uint8_t EFFECT_GLOBAL_VOLUME_SLIDE = 0x11;
constexpr uint8_t EFFECT_KEY_OFF = 0x14;
constexpr uint8_t EFFECT_ENVELOPE_POSITION = 0x15;
constexpr uint8_t EFFECT_PANNING_SLIDE = 0x19;
constexpr uint8_t EFFECT_MULTI_RETRIGGER = 0x1B;
constexpr uint8_t EFFECT_TREMOR = 0x1D;
constexpr uint8_t EFFECT_EXTRA_FINE_PORTAMENTO = 0x21;

// Extended effects: the high nibble of effect E's parameter.
constexpr int32_t EXTENDED_FINE_PORTAMENTO_UP = 0x1;
constexpr int32_t EXTENDED_FINE_PORTAMENTO_DOWN = 0x2;
constexpr int32_t EXTENDED_VIBRATO_WAVEFORM = 0x4;
constexpr int32_t EXTENDED_SET_FINETUNE = 0x5;
constexpr int32_t EXTENDED_PATTERN_LOOP = 0x6;
constexpr int32_t EXTENDED_TREMOLO_WAVEFORM = 0x7;
constexpr int32_t EXTENDED_COARSE_PANNING = 0x8;
constexpr int32_t EXTENDED_RETRIGGER = 0x9;
constexpr int32_t EXTENDED_FINE_VOLUME_UP = 0xA;
constexpr int32_t EXTENDED_FINE_VOLUME_DOWN = 0xB;
constexpr int32_t EXTENDED_NOTE_CUT = 0xC;
constexpr int32_t EXTENDED_NOTE_DELAY = 0xD;
constexpr int32_t EXTENDED_PATTERN_DELAY = 0xE;

// Volume-column commands: bytes 0x10 to 0x50 set the volume, the others are named by their high nibble.
constexpr uint8_t VOLUME_COLUMN_SET_LOW = 0x10;
constexpr uint8_t VOLUME_COLUMN_SET_HIGH = 0x50;
constexpr int32_t VOLUME_COLUMN_SLIDE_DOWN = 0x6;
constexpr int32_t VOLUME_COLUMN_SLIDE_UP = 0x7;
constexpr int32_t VOLUME_COLUMN_FINE_DOWN = 0x8;
constexpr int32_t VOLUME_COLUMN_FINE_UP = 0x9;
constexpr int32_t VOLUME_COLUMN_VIBRATO_SPEED = 0xA;
constexpr int32_t VOLUME_COLUMN_VIBRATO_DEPTH = 0xB;
constexpr int32_t VOLUME_COLUMN_SET_PANNING = 0xC;
constexpr int32_t VOLUME_COLUMN_PANNING_LEFT = 0xD;
constexpr int32_t VOLUME_COLUMN_PANNING_RIGHT = 0xE;
constexpr int32_t VOLUME_COLUMN_TONE_PORTAMENTO = 0xF;

// Keeps a value inside [low, high].
inline int32_t clamp(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// ---- Module sources -----------------------------------------------------------------------------------

// The four operations of one module source. The handle is what open returned; the memory and resource
// sources ignore it.
struct SourceIo {
    void* (*open)(const void* source);
    void (*read)(void* handle, void* buffer, uint32_t count);
    int32_t (*seek)(void* handle, int32_t offset, int32_t origin);  // origin 0: from the start
    void (*close)(void* handle);
};

extern const SourceIo resource_source_io;
extern const SourceIo memory_source_io;
extern const SourceIo file_source_io;

// State of the memory and resource sources, and the row chosen by the start call.
extern uint32_t source_size;
extern int32_t source_pos;
extern const uint8_t* source_base;
extern const SourceIo* source_io;

// Resources of modules are looked up under this type.
constexpr const char* XM_RESOURCE_TYPE = "RCDATA";

// Keeps the second argument as the source size, rewinds, and picks the row for the mode: 0 or less
// resource, 1 memory, 2 or more file.
void source_select(uintptr_t second, int32_t mode);

// ---- Loaded records -----------------------------------------------------------------------------------

// Five bytes per cell: note, instrument, volume, effect type, effect parameter.
struct PatternRecord {
    uint16_t rows;
    uint16_t packed_size;
    uint8_t* cells;  // rows x num_channels cells
};

struct SampleRecord {
    uint32_t length;  // frames
    uint32_t loop_start;
    uint32_t loop_length;
    uint8_t volume;
    int8_t finetune;
    uint8_t is_16bit;
    uint8_t panning;
    int8_t relative_note;
    uint8_t loop_type;  // 0 none, 1 forward, 2 ping-pong (3 stays 3 and plays as none)
    int16_t frames[];   // length frames and one guard frame
};

struct InstrumentRecord {
    uint32_t num_samples;
    SampleRecord* samples[16];  // those beyond num_samples are &empty_sample
    uint8_t note_map[96];
    uint16_t volume_envelope[12][2];  // x (ticks), y (0 to 64)
    uint16_t panning_envelope[12][2];
    uint8_t num_volume_points;
    uint8_t num_panning_points;
    uint8_t volume_sustain;
    uint8_t volume_loop_start;
    uint8_t volume_loop_end;
    uint8_t panning_sustain;
    uint8_t panning_loop_start;
    uint8_t panning_loop_end;
    uint8_t volume_type;  // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t panning_type;
    uint8_t vibrato_type;
    uint8_t vibrato_sweep;
    uint8_t vibrato_depth;
    uint8_t vibrato_rate;
    uint16_t fadeout;
};

extern SampleRecord empty_sample;
extern InstrumentRecord empty_instrument;

struct SongState {
    // From the module header.
    uint16_t song_length;
    uint16_t restart_position;
    uint16_t num_channels;
    uint16_t num_patterns;
    uint16_t num_instruments;
    uint16_t flags;
    uint16_t default_tempo;
    uint16_t default_bpm;
    uint8_t order_table[256];
    // One block: the patterns, then the instruments.
    PatternRecord* patterns;
    InstrumentRecord* instruments;
    // Playback.
    int32_t samples_left;  // frames still to mix before the next tick
    int32_t global_volume;
    int32_t tick;
    int32_t speed;
    int32_t row;
    int32_t order;
    int32_t pattern_delay;
    int32_t next_row;    // -1: none pending
    int32_t next_order;  // -1: none pending
    uint32_t song_time_ms;
    uint8_t global_slide_memory;
    int32_t samples_per_tick;
};

// ---- Mixer --------------------------------------------------------------------------------------------

struct MixVoice {
    int32_t slot;
    int32_t volume;   // 0 to 128
    int32_t panning;  // 0 left to 255 right
    uint32_t start_position;
    const SampleRecord* sample;  // null: silent, skipped
    int32_t target_left_gain;    // 1/255 units
    int32_t target_right_gain;
    int32_t position;  // 32.32 sample frame
    uint32_t position_frac;
    uint32_t step_frac;  // 32.32 frames per output frame
    uint32_t step_int;
    int32_t direction;  // 0 forward, 1 backward
    int32_t ramp_target_left;
    int32_t ramp_target_right;
    int32_t current_left_gain;
    int32_t current_right_gain;
    float ramp_increment_left;
    float ramp_increment_right;
    int32_t ramp_frames;
};

extern MixVoice mix_voice[VOICE_SLOTS];

// Adds `frames` frames of voices 0 to 63 into the stereo float block at `out`, advancing them.
void mix_voices(float* out, int32_t frames);

// Four lanes of 32 bits that the mixer and the chunk conversion work on side by side; each lane does
// exactly what the same arithmetic on one value does.
typedef int32_t Lanes __attribute__((vector_size(16)));
typedef uint32_t UnsignedLanes __attribute__((vector_size(16)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int16_t ShortLanes __attribute__((vector_size(8)));

// ---- Replayer state -----------------------------------------------------------------------------------

struct ChannelState {
    uint8_t note;
    uint8_t flags;
    uint8_t instrument;
    MixVoice* voice;
    int32_t period;
    int32_t volume;
    int32_t volume_offset;
    int32_t period_offset;
    int32_t panning;
    int32_t volume_envelope_tick;
    int32_t volume_envelope_point;
    int32_t volume_envelope_slope;
    int32_t panning_envelope_point;
    int32_t panning_envelope_tick;
    int32_t panning_envelope_slope;
    int32_t auto_vibrato_sweep;
    int32_t auto_vibrato_position;
    uint8_t key_off;
    uint8_t volume_envelope_finished;
    uint8_t panning_envelope_finished;
    uint8_t tremor_counter;
    int32_t volume_envelope_value;  // 16.16
    int32_t envelope_volume;        // 0 to 64
    int32_t panning_envelope_value;
    int32_t envelope_panning;  // 0 to 64, 32 centre
    int32_t fadeout_volume;    // 65536 down to 0
    int32_t note_period;
    int32_t sample_offset_memory;
    int32_t tone_portamento_target;
    int32_t pattern_loop_row;
    int32_t pattern_loop_counter;
    uint8_t real_note;
    uint8_t last_effect;
    uint8_t portamento_down_memory;
    uint8_t portamento_up_memory;
    uint8_t extra_fine_down_memory;
    uint8_t extra_fine_up_memory;
    uint8_t volume_slide_memory;
    uint8_t panning_slide_memory;
    uint8_t retrigger_volume_change;
    uint8_t retrigger_interval;
    uint8_t tone_portamento_speed;
    int8_t vibrato_position;
    uint8_t vibrato_speed;
    uint8_t vibrato_depth;
    int8_t tremolo_position;
    uint8_t tremolo_speed;
    uint8_t tremolo_depth;
    uint8_t tremor_on;
    uint8_t tremor_off;
    uint8_t wave_control;
    uint8_t fine_volume_slide_memory;
    uint8_t fine_portamento_up_memory;
    uint8_t fine_portamento_down_memory;
};

extern SongState xm_song;
extern ChannelState xm_channels[MAX_CHANNELS];

constexpr int32_t ENVELOPE_VOLUME = 2;
constexpr int32_t ENVELOPE_PANNING = 4;

void envelope_step(ChannelState* channel, const InstrumentRecord* instrument, int32_t which);
// Effect L: places the volume envelope at tick position p.
void envelope_place(ChannelState* channel, const InstrumentRecord* instrument, int32_t p);
void apply_vibrato(ChannelState* channel);
void apply_tremolo(ChannelState* channel);
void apply_auto_vibrato(ChannelState* channel, const InstrumentRecord* instrument);
long double semitone_scale(long double x);
int32_t amiga_period(int32_t note, int32_t finetune);
int32_t linear_period(int32_t note, int32_t finetune);
void update_voice(ChannelState* channel, const SampleRecord* sample, const SongState* song);

// ---- Loader -------------------------------------------------------------------------------------------

// Reads a module through source_io into `song`; 1 when loaded, 0 when refused. What a refused load
// allocated stays in the song's tables for xm_free_module.
int32_t load_xm(SongState* song, void* handle);
// Why the last refused load was refused.
extern const char* xm_load_error;
// Gives back the samples, the cells and the pattern-and-instrument block, and clears the tables.
void xm_free_module(SongState* song);

// ---- Replayer -----------------------------------------------------------------------------------------

int32_t xm_set_bpm(SongState* song, int32_t bpm);
// One tick: the row on tick 0, the running effects on the others; leaves samples_per_tick set.
void xm_tick(SongState* song);
void process_row(SongState* song);
void process_tick_effects(SongState* song);
void volume_column_tick0(ChannelState* channel, uint8_t volume_byte);
void reset_channel_from_sample(ChannelState* channel, const SampleRecord* sample);
void tremor_step(ChannelState* channel);
void tone_portamento_step(ChannelState* channel);

// ---- Driver -------------------------------------------------------------------------------------------

struct PlayerStatus {
    HostWaveOut* device;
    std::atomic<int32_t> write_index;  // next chunk to render
    std::atomic<int32_t> stop_request;
};

struct alignas(8) PositionRecord {  // eight-byte aligned: one lock-free atomic word
    uint8_t order;
    uint8_t row;
    uint32_t time_ms;
};

// The device's byte position, followed across its 32-bit wrap (one record per thread that asks).
struct DevicePosition {
    uint32_t last_bytes;
    uint64_t frames;
};

// Takes a new byte position and returns the ring chunk that the device plays.
int32_t device_chunk(DevicePosition* position, uint32_t bytes);

extern const HostWaveFormat xm_wave_format;
extern float mix_ring[CHUNK_COUNT][CHUNK_FRAMES][2];
extern int16_t output_ring[CHUNK_COUNT][CHUNK_FRAMES][2];
extern PlayerStatus player_status;
extern HostWaveHeader output_header;
// Atomic so that the getters may read what the render thread writes.
extern std::atomic<PositionRecord> chunk_positions[CHUNK_COUNT];
extern std::atomic<int32_t> render_thread_count;
extern std::atomic<int32_t> audible_chunk;

// Song, channels and voices to their start values for the loaded module (part of xm_start).
void xm_reset_playback();
void xm_render_chunk();
uint32_t xm_render_thread(void* parameter);
