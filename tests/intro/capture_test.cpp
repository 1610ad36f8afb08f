// quorla06-capture: the files it writes, and the same bytes on every run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CaptureRun {
    int status;
    std::string out;
};

CaptureRun capture_run(const std::string& args) {
    const std::string command = std::string(QUORLA06_CAPTURE_PATH) + " " + args + " 2>&1";
    CaptureRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string temp_dir() {
    char dir[] = "/tmp/quorla-capture-XXXXXX";
    return mkdtemp(dir) != nullptr ? dir : "";
}

TEST(Capture, WritesTheListedFramesAndTheMusicTheSameOnEveryRun) {
    const std::string a = temp_dir(), b = temp_dir();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const CaptureRun first = capture_run("--frames 60 --out " + a + " --save 0,59 --wav");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_EQ(first.out, a + "/frame-00000.png\n" + a + "/frame-00059.png\n" + a + "/music.wav\n");
    const CaptureRun second = capture_run("--frames 60 --out " + b + " --save 0,59 --wav");
    ASSERT_EQ(second.status, 0) << second.out;

    for (const char* name : {"/frame-00000.png", "/frame-00059.png", "/music.wav"}) {
        const std::string bytes = file_bytes(a + name);
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, file_bytes(b + name)) << name;
    }
    const std::string png = file_bytes(a + "/frame-00059.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\xe0", 8));  // 640 x 480
    EXPECT_NE(file_bytes(a + "/frame-00000.png"), png);

    // 60 frames of 25 ms are 1.5 s: 66150 stereo frames of 4 bytes behind a 44-byte header.
    const std::string wav = file_bytes(a + "/music.wav");
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.size(), 44u + 66150u * 4u);
    for (const std::string& dir : {a, b}) {
        for (const char* name : {"/frame-00000.png", "/frame-00059.png", "/music.wav"}) {
            std::remove((dir + name).c_str());
        }
        std::remove(dir.c_str());
    }
}

TEST(Capture, RefusesIncompleteOrMalformedArguments) {
    for (const char* args : {"", "--frames 10", "--out /tmp", "--frames x --out /tmp",
                             "--frames 10 --out /tmp --save 1,,2", "--frames 10 --out /tmp --bogus"}) {
        const CaptureRun run = capture_run(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.out.find("usage: quorla06-capture"), std::string::npos) << args;
    }
}

}  // namespace
