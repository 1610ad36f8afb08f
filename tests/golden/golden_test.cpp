// The show as the capture tool runs it, over one whole camera cycle: the decoded pixels of frames spread
// over all five shots, day and night, and the sound of the cycle, against the hashes in golden.txt.
// After a deliberate change, scripts/golden-update rewrites the table and the reference frames.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/capture/capture_show.h"
#include "tools/files/files.h"

namespace {

// The sound of a row runs from its frame up to the next row's frame, the last row's up to the cycle's end.
struct GoldenRow {
    long frame;
    uint64_t picture;
    uint64_t sound;
};

struct GoldenTable {
    long cycle = 0;
    std::vector<GoldenRow> rows;
};

const std::string TABLE_PATH = std::string(GOLDEN_DIR) + "/golden.txt";
const std::string OUT_DIR = GOLDEN_OUT;

uint64_t hash_bytes(const uint8_t* bytes, size_t count, uint64_t hash = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    }
    return hash;
}

// The pixel values, low byte first, so that the hash does not depend on the machine's byte order.
uint64_t picture_hash(const HostPicture& picture) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(picture.pixels[i]),
                                  static_cast<uint8_t>(picture.pixels[i] >> 8)};
        hash = hash_bytes(bytes, 2, hash);
    }
    return hash;
}

bool table_read(GoldenTable* table) {
    std::ifstream in(TABLE_PATH);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') {
            continue;
        }
        if (key == "cycle") {
            words >> table->cycle;
        } else if (key == "frame") {
            GoldenRow row{};
            std::string picture_key, sound_key;
            words >> row.frame >> picture_key >> std::hex >> row.picture >> sound_key >> row.sound;
            if (!words || picture_key != "picture" || sound_key != "sound") {
                return false;
            }
            table->rows.push_back(row);
        } else {
            return false;
        }
    }
    for (size_t i = 0; i < table->rows.size(); ++i) {
        const long next = i + 1 < table->rows.size() ? table->rows[i + 1].frame : table->cycle;
        if (table->rows[i].frame < 0 || table->rows[i].frame >= next) {
            return false;
        }
    }
    return table->cycle > 0 && !table->rows.empty();
}

bool table_write(const GoldenTable& table) {
    std::FILE* f = std::fopen(TABLE_PATH.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f,
                 "# One camera cycle of the show as the capture tool runs it. Per listed frame: a hash of its\n"
                 "# pixels and of the sound from it up to the next listed frame (the last: up to the cycle's\n"
                 "# end). The reference frames are in frames/. scripts/golden-update rewrites both.\n"
                 "cycle %ld\n",
                 table.cycle);
    for (const GoldenRow& row : table.rows) {
        std::fprintf(f, "frame %ld picture %016" PRIx64 " sound %016" PRIx64 "\n", row.frame, row.picture, row.sound);
    }
    return std::fclose(f) == 0;
}

std::string frame_name(long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05ld", frame);
    return name;
}

std::string reference_path(long frame) { return std::string(GOLDEN_DIR) + "/frames/" + frame_name(frame) + ".png"; }

// Writes the difference between the frame saved at frame_path and its reference frame: equal pixels show
// as the reference dimmed to grey, differing pixels in full red. Returns how many differ, or -1 when there
// is no reference frame of the same size. Both sides are read from files, so both went through one widening.
long difference_write(const std::string& path, const std::string& frame_path, long frame) {
    std::vector<uint8_t> reference, picture_rgb;
    int width = 0, height = 0, picture_width = 0, picture_height = 0;
    if (!png_read_rgb(reference_path(frame).c_str(), &reference, &width, &height) ||
        !png_read_rgb(frame_path.c_str(), &picture_rgb, &picture_width, &picture_height) || width != picture_width ||
        height != picture_height) {
        return -1;
    }
    long differ = 0;
    std::vector<uint8_t> diff(reference.size());
    for (size_t i = 0; i < reference.size(); i += 3) {
        if (reference[i] == picture_rgb[i] && reference[i + 1] == picture_rgb[i + 1] &&
            reference[i + 2] == picture_rgb[i + 2]) {
            const uint8_t grey = static_cast<uint8_t>((reference[i] + reference[i + 1] + reference[i + 2]) / 9);
            diff[i] = diff[i + 1] = diff[i + 2] = grey;
        } else {
            ++differ;
            diff[i] = 255;
            diff[i + 1] = diff[i + 2] = 0;
        }
    }
    return png_write_rgb(path.c_str(), diff.data(), width, height) ? differ : -1;
}

TEST(Golden, OneCameraCycleShowsTheRecordedPicturesAndPlaysTheRecordedSound) {
    GoldenTable table;
    ASSERT_TRUE(table_read(&table)) << "cannot read " << TABLE_PATH;
    const bool update = std::getenv("QUORLA_GOLDEN_UPDATE") != nullptr;
    const long frames = std::min<long>(GOLDEN_FRAMES, table.cycle);
    if (update) {
        ASSERT_EQ(frames, table.cycle) << "the table is rewritten only by a build that runs the whole cycle";
        std::filesystem::create_directories(std::string(GOLDEN_DIR) + "/frames");
    } else {
        std::filesystem::remove_all(OUT_DIR);
        std::filesystem::create_directories(OUT_DIR);
    }

    ASSERT_TRUE(capture_show_start()) << host_last_error();
    std::string mismatches;
    size_t next_row = 0;
    for (long frame = 0; frame < frames; ++frame) {
        capture_show_frame(frame);
        if (next_row >= table.rows.size() || table.rows[next_row].frame != frame) {
            continue;
        }
        GoldenRow& row = table.rows[next_row++];
        const HostPicture picture = host_null_picture();
        ASSERT_NE(picture.pixels, nullptr);
        const uint64_t hash = picture_hash(picture);
        if (update) {
            row.picture = hash;
            ASSERT_TRUE(png_write_565(reference_path(frame).c_str(), picture.pixels, picture.width, picture.height,
                                      picture.width * 2));
        } else if (hash != row.picture) {
            const std::string base = OUT_DIR + "/" + frame_name(frame);
            ASSERT_TRUE(png_write_565((base + ".png").c_str(), picture.pixels, picture.width, picture.height,
                                      picture.width * 2));
            const long differ = difference_write(base + "-difference.png", base + ".png", frame);
            mismatches += "  frame " + std::to_string(frame) + ": " +
                          (differ >= 0 ? std::to_string(differ) + " pixels differ" : "no reference frame") + "\n";
        }
    }

    capture_show_sound_until(frames);
    std::vector<uint8_t> sound(host_null_wave_played(0, nullptr, 0));
    host_null_wave_played(0, sound.data(), sound.size());
    bool sound_differs = false;
    long sound_checked_to = 0;
    for (size_t i = 0; i < table.rows.size(); ++i) {
        GoldenRow& row = table.rows[i];
        const long end = i + 1 < table.rows.size() ? table.rows[i + 1].frame : table.cycle;
        if (end > frames) {
            break;
        }
        const size_t from = row.frame * CAPTURE_FRAME_SOUND_BYTES, to = end * CAPTURE_FRAME_SOUND_BYTES;
        ASSERT_GE(sound.size(), to) << "the device played less than the frames' sound";
        const uint64_t hash = hash_bytes(sound.data() + from, to - from);
        if (update) {
            row.sound = hash;
        } else if (hash != row.sound) {
            sound_differs = true;
            mismatches += "  sound of frames " + std::to_string(row.frame) + " to " + std::to_string(end - 1) + "\n";
        }
        sound_checked_to = end;
    }
    if (update) {
        ASSERT_TRUE(table_write(table)) << "cannot write " << TABLE_PATH;
        return;
    }
    if (sound_differs) {
        wav_write_stereo16((OUT_DIR + "/music.wav").c_str(), sound.data(), sound.size());
    }
    std::printf("checked %ld of the cycle's %ld frames, the sound of the first %ld\n", frames, table.cycle,
                sound_checked_to);
    EXPECT_TRUE(mismatches.empty()) << "differs from " << TABLE_PATH << ":\n"
                                    << mismatches << "written to " << OUT_DIR
                                    << ": each such frame, its difference to the reference frame of " << GOLDEN_DIR
                                    << "/frames (red where they differ), and music.wav when the sound differs";
}

}  // namespace
