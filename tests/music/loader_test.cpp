// The loader: packed cells, normalisation of notes, instruments and loops, sample decoding, missing
// patterns, and refusal of modules that the records cannot hold.
#include <unistd.h>
#include <cstdio>

#include "tests/music/music_test_util.h"

namespace {

using Loader = MusicTest;

const uint8_t* cell(int pattern, int row, int channel) {
    return xm_song.patterns[pattern].cells + 5 * (row * xm_song.num_channels + channel);
}

TEST_F(Loader, UnpacksPackedAndPlainCells) {
    XmModule m;
    m.channels = 2;
    XmPattern p;
    p.rows = 3;
    // row 0: empty cell (0x80); a plain cell: note 0x31 and four bytes
    // row 1: note + effect type only; parameter + volume only
    // row 2: key-off (97); instrument 0x81 and note 98 in plain form
    p.raw = {0x80, 0x31, 2, 0x20, 0x0A, 0x05, 0x89, 60, 0x0C, 0x94, 0x40, 0x33, 0x81, 97, 0x83, 0x62, 0x80};
    m.patterns = {p};
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    struct Case {
        int row, channel;
        uint8_t expect[5];
    } cases[] = {
        {0, 0, {0, 0, 0, 0, 0}},       {0, 1, {0x31, 2, 0x20, 0x0A, 0x05}}, {1, 0, {60, 0, 0, 0x0C, 0}},
        {1, 1, {0, 0, 0x40, 0, 0x33}}, {2, 0, {NOTE_KEY_OFF, 0, 0, 0, 0}},  {2, 1, {0, 128, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(cell(0, c.row, c.channel)[f], c.expect[f]) << c.row << "," << c.channel << " field " << f;
    }
}

TEST_F(Loader, NormalisesNotesAndInstrumentsInPlainCells) {
    XmModule m;
    m.channels = 4;
    XmPattern p;
    p.rows = 1;
    p.plain = true;
    p.cells = {{97, 0x81, 0, 0, 0}, {0x7F, 0x80, 0, 0, 0}, {96, 1, 0x10, 0x0F, 0x03}, {98, 200, 0, 0, 0}};
    m.patterns = {p};
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    EXPECT_EQ(cell(0, 0, 0)[0], NOTE_KEY_OFF);
    EXPECT_EQ(cell(0, 0, 0)[1], 0);    // 0x81 is no instrument
    EXPECT_EQ(cell(0, 0, 1)[0], 0);    // above 97: no note
    EXPECT_EQ(cell(0, 0, 1)[1], 128);  // 0x80 stays
    EXPECT_EQ(cell(0, 0, 2)[0], 96);
    EXPECT_EQ(cell(0, 0, 2)[4], 3);
    EXPECT_EQ(cell(0, 0, 3)[0], 0);
    EXPECT_EQ(cell(0, 0, 3)[1], 0);
}

TEST_F(Loader, ReadsHeaderFieldsAndAddsMissingPatterns) {
    XmModule m;
    m.channels = 3;
    m.restart_position = 1;
    m.tempo = 4;
    m.bpm = 140;
    m.flags = 0;
    m.orders = {0, 20, 1};
    m.patterns.resize(13);
    for (XmPattern& p : m.patterns) p.rows = 8;
    m.patterns[1].rows = 0;  // plays as 64 empty rows
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    EXPECT_EQ(xm_song.song_length, 3);
    EXPECT_EQ(xm_song.restart_position, 1);
    EXPECT_EQ(xm_song.num_channels, 3);
    EXPECT_EQ(xm_song.default_tempo, 4);
    EXPECT_EQ(xm_song.default_bpm, 140);
    EXPECT_EQ(xm_song.flags, 0);
    ASSERT_EQ(xm_song.num_patterns, 21);
    EXPECT_EQ(xm_song.patterns[0].rows, 8);
    EXPECT_EQ(xm_song.patterns[1].rows, 64);
    for (int i = 13; i <= 20; ++i) {
        EXPECT_EQ(xm_song.patterns[i].rows, 64);
        EXPECT_EQ(xm_song.patterns[i].packed_size, 0);
        for (int b = 0; b < 64 * 3 * 5; ++b) ASSERT_EQ(xm_song.patterns[i].cells[b], 0);
    }
}

TEST_F(Loader, ClampsSongLengthToTheOrderTable) {
    XmModule m;
    m.orders.assign(256, 0);
    m.song_length = 300;
    m.patterns.resize(1);
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    EXPECT_EQ(xm_song.song_length, 256);
}

TEST_F(Loader, DecodesEightAndSixteenBitDeltas) {
    XmModule m;
    m.patterns.resize(1);
    XmSample eight;
    eight.raw = {10, 5, static_cast<uint8_t>(-20)};
    eight.raw_length = 3;
    XmSample sixteen;
    sixteen.is_16bit = true;
    sixteen.data = {1000, -32768, 32767, 5};  // differences wrap in 16 bits
    XmInstrument in;
    in.samples = {eight, sixteen};
    m.instruments = {in};
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    const SampleRecord* a = xm_song.instruments[0].samples[0];
    ASSERT_EQ(a->length, 3u);
    EXPECT_EQ(a->frames[0], 2560);
    EXPECT_EQ(a->frames[1], 3840);
    EXPECT_EQ(a->frames[2], -1280);
    EXPECT_EQ(a->frames[3], -1280);  // guard of an unlooped sample: its last frame
    const SampleRecord* b = xm_song.instruments[0].samples[1];
    ASSERT_EQ(b->length, 4u);
    EXPECT_EQ(b->is_16bit, 1);
    EXPECT_EQ(b->frames[0], 1000);
    EXPECT_EQ(b->frames[1], -32768);
    EXPECT_EQ(b->frames[2], 32767);
    EXPECT_EQ(b->frames[3], 5);
}

TEST_F(Loader, NormalisesLoops) {
    struct Case {
        const char* what;
        bool is_16bit;
        uint8_t type;
        uint32_t length_bytes, loop_start_bytes, loop_length_bytes;
        uint32_t length, loop_start, loop_length;
        uint8_t loop_type;
    } cases[] = {
        {"16-bit, odd loop start", true, 1, 200, 51, 100, 100, 25, 50, 1},
        {"8-bit, odd loop start", false, 1, 100, 51, 20, 100, 50, 20, 1},
        {"forward loop of length 0", false, 1, 40, 8, 0, 40, 0, 40, 0},
        {"no loop type", false, 0, 40, 8, 8, 40, 0, 40, 0},
        {"loop ends beyond the sample", false, 2, 40, 30, 100, 40, 30, 10, 2},
        {"loop starts beyond the sample", false, 1, 40, 50, 10, 40, 0, 40, 0},
        {"loop type 3 stays", false, 3, 40, 4, 8, 40, 4, 8, 3},
        {"odd 16-bit length", true, 0, 9, 0, 0, 4, 0, 4, 0},
    };
    for (const Case& c : cases) {
        XmModule m;
        m.patterns.resize(1);
        XmSample s;
        s.is_16bit = c.is_16bit;
        s.loop_type = c.type;
        s.raw.assign(c.length_bytes + 64, 1);
        s.raw_length = c.length_bytes;
        s.raw_loop_start = c.loop_start_bytes;
        s.raw_loop_length = c.loop_length_bytes;
        m.instruments = {one_sample_instrument(s)};
        ASSERT_EQ(load_module_bytes(xm_write(m)), 1) << c.what;
        const SampleRecord* r = xm_song.instruments[0].samples[0];
        EXPECT_EQ(r->length, c.length) << c.what;
        EXPECT_EQ(r->loop_start, c.loop_start) << c.what;
        EXPECT_EQ(r->loop_length, c.loop_length) << c.what;
        EXPECT_EQ(r->loop_type, c.loop_type) << c.what;
    }
}

TEST_F(Loader, WritesGuardFrames) {
    XmModule m;
    m.patterns.resize(1);
    XmSample forward;
    forward.data = {10, 20, 30, 40};
    forward.loop_type = 1;
    forward.loop_start = 2;
    forward.loop_length = 2;
    XmSample ping = forward;
    ping.loop_type = 2;
    XmSample empty;
    XmInstrument in;
    in.samples = {forward, ping, empty};
    m.instruments = {in};
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    EXPECT_EQ(xm_song.instruments[0].samples[0]->frames[4], 30 * 256);  // frame at the loop start
    EXPECT_EQ(xm_song.instruments[0].samples[1]->frames[4], 40 * 256);  // last frame
    EXPECT_EQ(xm_song.instruments[0].samples[2]->length, 0u);
    EXPECT_EQ(xm_song.instruments[0].samples[2]->frames[0], 0);
}

TEST_F(Loader, ReadsInstrumentsAndNormalisesThem) {
    XmModule m;
    m.patterns.resize(1);
    XmInstrument full = one_sample_instrument(looped_sample(16));
    full.note_map[10] = 3;
    full.fadeout = 0x800;
    full.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    full.volume.type = 7;
    full.volume.sustain = 1;
    full.volume.loop_start = 0;
    full.volume.loop_end = 2;
    full.panning.points = {{0, 32}};  // one point: off
    full.panning.type = 1;
    full.vibrato_type = 1;
    full.vibrato_sweep = 2;
    full.vibrato_depth = 3;
    full.vibrato_rate = 4;
    XmInstrument none;  // no samples: all slots empty
    none.fadeout = 0x9000;
    m.instruments = {full, none};
    ASSERT_EQ(load_module_bytes(xm_write(m)), 1);
    const InstrumentRecord& a = xm_song.instruments[0];
    EXPECT_EQ(a.num_samples, 1u);
    EXPECT_EQ(a.note_map[10], 3);
    EXPECT_EQ(a.fadeout, 0x1000);
    EXPECT_EQ(a.num_volume_points, 3);
    EXPECT_EQ(a.volume_envelope[1][0], 10);
    EXPECT_EQ(a.volume_envelope[1][1], 32);
    EXPECT_EQ(a.volume_type, 7);
    EXPECT_EQ(a.volume_sustain, 1);
    EXPECT_EQ(a.volume_loop_end, 2);
    EXPECT_EQ(a.panning_type, 0);
    EXPECT_EQ(a.vibrato_type, 1);
    EXPECT_EQ(a.vibrato_sweep, 2);
    EXPECT_EQ(a.vibrato_depth, 3);
    EXPECT_EQ(a.vibrato_rate, 4);
    for (int s = 1; s < 16; ++s) EXPECT_EQ(a.samples[s], &empty_sample);
    const InstrumentRecord& b = xm_song.instruments[1];
    EXPECT_EQ(b.num_samples, 0u);
    EXPECT_EQ(b.fadeout, 0x2000);  // doubled in 16 bits
    for (SampleRecord* s : b.samples) EXPECT_EQ(s, &empty_sample);
}

TEST_F(Loader, CutsEnvelopesToTheirTwelvePoints) {
    XmModule m;
    m.patterns.resize(1);
    XmInstrument in = one_sample_instrument(looped_sample(4));
    in.volume.points.assign(12, {0, 64});
    in.volume.type = 5;
    in.volume.loop_start = 14;
    in.volume.loop_end = 15;
    m.instruments = {in};
    std::vector<uint8_t> bytes = xm_write(m);
    // The point count byte sits at instrument offset 225.
    size_t instrument = 336 + 9 + 64 * 4 * 1;  // one empty 64-row pattern of 4 channels, packed as 0x80 each
    ASSERT_EQ(bytes[instrument + 225], 12);
    bytes[instrument + 225] = 40;
    ASSERT_EQ(load_module_bytes(bytes), 1);
    EXPECT_EQ(xm_song.instruments[0].num_volume_points, 12);
    EXPECT_EQ(xm_song.instruments[0].volume_type, 1);  // a loop start beyond the points is dropped
}

TEST_F(Loader, RefusesWhatTheRecordsCannotHold) {
    XmModule good;
    good.patterns.resize(1);
    good.instruments = {one_sample_instrument(looped_sample(8))};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> bytes = xm_write(good);
    bytes[0] = 'X';
    cases.push_back({"identification", bytes});
    XmModule m = good;
    m.channels = 0;
    cases.push_back({"no channels", xm_write(m)});
    m.channels = 33;
    cases.push_back({"33 channels", xm_write(m)});
    m = good;
    m.instruments[0].declared_samples = 17;
    cases.push_back({"17 samples", xm_write(m)});
    m = good;
    m.instruments[0].samples[0].raw = {1, 2, 3};
    m.instruments[0].samples[0].raw_length = 0xFFFFFFF0u;  // beyond what a module may take
    cases.push_back({"huge sample", xm_write(m)});
    m = good;
    m.instruments.resize(2);
    m.instruments[1] = m.instruments[0];
    m.instruments[1].declared_samples = 200;
    cases.push_back({"second instrument refused after the first loaded", xm_write(m)});
    for (const Case& c : cases) {
        EXPECT_EQ(load_module_bytes(c.bytes), 0) << c.what;
        EXPECT_STRNE(xm_load_error, "") << c.what;
        xm_free_module(&xm_song);  // gives back what the refused load took (the sanitizer build checks it)
    }
}

TEST_F(Loader, RefusesOlderFormatVersionsNamingThem) {
    struct Case {
        uint16_t version;
        const char* reason;  // empty: loads
    } cases[] = {
        {0x0102, "the module's format version 0x0102 is older than 0x0104, the one read here"},
        {0x0103, "the module's format version 0x0103 is older than 0x0104, the one read here"},
        {0x0000, "the module's format version 0x0000 is older than 0x0104, the one read here"},
        {0x0104, ""},
        {0x0105, ""},
    };
    for (const Case& c : cases) {
        XmModule m;
        m.version = c.version;
        m.patterns.resize(1);
        m.instruments = {one_sample_instrument(looped_sample(8))};
        xm_load_error = "";
        EXPECT_EQ(load_module_bytes(xm_write(m)), c.reason[0] == 0 ? 1 : 0) << std::hex << c.version;
        EXPECT_STREQ(xm_load_error, c.reason) << std::hex << c.version;
        xm_free_module(&xm_song);
    }
}

// A song of length 0 loads with the file's patterns and plays order entry 0 over and over; an entry 0
// that names a pattern the file lacks gets an empty one, as any named pattern does.
TEST_F(Loader, SongLengthZeroPlaysOrderEntryZero) {
    struct Case {
        uint8_t entry;
        uint16_t patterns, rows;
    } cases[] = {{1, 3, 5}, {0, 3, 4}, {6, 7, 64}};
    for (const Case& c : cases) {
        XmModule m;
        m.channels = 1;
        m.orders = {c.entry, 2};
        m.song_length = 0;
        m.tempo = 1;
        m.patterns = {pattern_with(4, 1, {}), pattern_with(5, 1, {{0, 0, note_cell(49)}}), pattern_with(6, 1, {})};
        m.instruments = {one_sample_instrument(looped_sample(8))};
        ASSERT_TRUE(play_module(m)) << xm_load_error;
        EXPECT_EQ(xm_song.song_length, 0);
        EXPECT_EQ(xm_song.num_patterns, c.patterns) << static_cast<int>(c.entry);
        for (int tick = 0; tick < 2 * c.rows + 1; ++tick) {
            xm_tick(&xm_song);
            EXPECT_EQ(xm_song.order, 0) << static_cast<int>(c.entry);
            EXPECT_EQ(xm_song.row, tick % c.rows) << static_cast<int>(c.entry);
        }
    }
}

TEST_F(Loader, RefusesWhenAnAllocationFails) {
    XmModule m;
    m.patterns.resize(2);
    m.instruments = {one_sample_instrument(looped_sample(8))};
    std::vector<uint8_t> bytes = xm_write(m);
    for (int nth = 1; nth <= 4; ++nth) {  // table block, two cell arrays, the sample
        host_null_reset();
        host_null_fail(HOST_OP_LOCAL_ALLOC, nth, 1);
        EXPECT_EQ(load_module_bytes(bytes), 0) << nth;
        xm_free_module(&xm_song);
    }
    host_null_reset();
    EXPECT_EQ(load_module_bytes(bytes), 1);
}

TEST_F(Loader, LoadsTruncatedModulesWithZeros) {
    XmModule m;
    m.patterns.resize(1);
    XmSample s;
    s.data.assign(100, 50);
    m.instruments = {one_sample_instrument(s)};
    std::vector<uint8_t> bytes = xm_write(m);
    bytes.resize(bytes.size() - 60);
    ASSERT_EQ(load_module_bytes(bytes), 1);
    const SampleRecord* r = xm_song.instruments[0].samples[0];
    EXPECT_EQ(r->frames[39], 50 * 256);
    EXPECT_EQ(r->frames[40], 50 * 256);  // the missing differences are 0
}

TEST(MemorySource, ReadsAndSeeksInsideTheBlock) {
    const uint8_t block[6] = {1, 2, 3, 4, 5, 6};
    source_select(sizeof block, SOURCE_MEMORY);
    source_io->open(block);
    uint8_t out[8] = {};
    source_io->read(nullptr, out, 4);
    EXPECT_EQ(out[3], 4);
    std::fill(out, out + 8, 0xEE);
    source_io->read(nullptr, out, 4);  // two remain
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(source_pos, 8);  // the position moves by the whole request
    source_io->read(nullptr, out, 4);
    EXPECT_EQ(out[0], 5);                          // nothing copied past the end
    EXPECT_EQ(source_io->seek(nullptr, 0, 1), 6);  // limited to the size
    EXPECT_EQ(source_io->seek(nullptr, -10, 1), 0);
    EXPECT_EQ(source_io->seek(nullptr, 3, 0), 3);
    source_io->read(nullptr, out, 0xFFFFFFFFu);  // a huge request copies what remains
    EXPECT_EQ(out[2], 6);
    EXPECT_EQ(source_pos, INT32_MAX);
    source_io->read(nullptr, out, 0xFFFFFFFFu);  // and the position stays at the top of its range
    EXPECT_EQ(source_pos, INT32_MAX);
}

TEST_F(Loader, LoadsThroughTheFileAndResourceSources) {
    XmModule m;
    m.patterns.resize(1);
    m.instruments = {one_sample_instrument(looped_sample(8, 7))};
    std::vector<uint8_t> bytes = xm_write(m);
    char path[] = "/tmp/music_loader_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    source_select(0, SOURCE_FILE);
    void* handle = source_io->open(path);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(load_xm(&xm_song, handle), 1);
    source_io->close(handle);
    EXPECT_EQ(xm_song.instruments[0].samples[0]->frames[5], 7 * 256);
    xm_free_module(&xm_song);
    unlink(path);

    ASSERT_TRUE(host_resource_add("SONG", XM_RESOURCE_TYPE, bytes.data(), static_cast<uint32_t>(bytes.size())));
    xm_song = SongState{};
    source_select(0, SOURCE_RESOURCE);
    handle = source_io->open("SONG");
    EXPECT_EQ(source_size, bytes.size());
    EXPECT_EQ(load_xm(&xm_song, handle), 1);
    xm_free_module(&xm_song);
    xm_song = SongState{};
    source_select(0, SOURCE_RESOURCE);
    source_io->open("NOSONG");
    EXPECT_EQ(load_xm(&xm_song, nullptr), 0);
}

}  // namespace
