// xmrender: a WAV of the requested length from an XM file; one clear line and status 1 otherwise.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/music/music_test_util.h"

namespace {

struct ToolRun {
    int status;
    std::string error;
};

ToolRun xmrender(const std::string& arguments) {
    std::string err = "/tmp/xmrender_err_" + std::to_string(getpid());
    std::string command = std::string(XMRENDER_PATH) + " " + arguments + " 2>" + err;
    int raw = std::system(command.c_str());
    std::ifstream in(err);
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(std::istreambuf_iterator<char>(in), {})};
    std::remove(err.c_str());
    return run;
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = "/tmp/" + name + "_" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

XmModule tune() {
    XmModule m;
    m.channels = 2;
    m.patterns = {pattern_with(8, 2, {{0, 0, note_cell(49)}, {4, 1, note_cell(53)}})};
    XmSample s;
    for (int i = 0; i < 64; ++i) s.data.push_back((i % 16) * 12 - 90);
    s.loop_type = 1;
    s.loop_length = 64;
    m.instruments = {one_sample_instrument(s)};
    return m;
}

TEST(XmRender, WritesTheChunkRenderingAsAWav) {
    std::string module = write_file("xmrender_in.xm", xm_write(tune()));
    std::string wav = "/tmp/xmrender_out_" + std::to_string(getpid()) + ".wav";
    ToolRun run = xmrender(module + " 0.5 " + wav);
    ASSERT_EQ(run.status, 0) << run.error;
    std::vector<uint8_t> bytes = read_file(wav);
    ASSERT_EQ(bytes.size(), 44u + 22050u * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(bytes[22], 2);                                         // channels
    EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, 44100);  // rate
    EXPECT_EQ(bytes[34], 16);

    host_select_null();
    ASSERT_TRUE(play_module(tune()));
    std::vector<uint8_t> expect;
    while (expect.size() < 22050u * 4) {
        int32_t w = player_status.write_index.load();
        xm_render_chunk();
        const uint8_t* chunk = reinterpret_cast<const uint8_t*>(output_ring[w]);
        expect.insert(expect.end(), chunk, chunk + CHUNK_FRAMES * 4);
    }
    expect.resize(22050u * 4);
    xm_offline_stop();
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), bytes.begin() + 44));
    std::remove(module.c_str());
    std::remove(wav.c_str());
}

TEST(XmRender, NamesTheFileAndTheReasonOnFailure) {
    std::vector<uint8_t> refused = xm_write(tune());
    refused[68] = 0;  // no channels
    std::string bad = write_file("xmrender_bad.xm", refused);
    std::string text = write_file("xmrender_text.xm", {'h', 'e', 'l', 'l', 'o'});
    struct Case {
        std::string file, reason;
    } cases[] = {{"/nonexistent/tune.xm", "cannot read"}, {bad, "32"}, {text, "not an XM module"}};
    for (const Case& c : cases) {
        ToolRun run = xmrender(c.file + " 1 /tmp/xmrender_never.wav");
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_NE(run.error.find(c.file), std::string::npos) << run.error;
        EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
        EXPECT_EQ(std::count(run.error.begin(), run.error.end(), '\n'), 1) << run.error;
    }
    EXPECT_EQ(access("/tmp/xmrender_never.wav", F_OK), -1);
    std::remove(bad.c_str());
    std::remove(text.c_str());
}

}  // namespace
