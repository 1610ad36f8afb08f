#include <gtest/gtest.h>

#include <cstring>

#include "engine/engine.h"
#include "host/host.h"

namespace {

class DepthBufferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host_select_null();
        host_null_reset();
    }
    void TearDown() override { host_free(record.buffer); }

    DepthBuffer record = {};
};

TEST_F(DepthBufferTest, WordCountsByEntryWidth) {
    struct Case {
        int width, height;
        uint32_t attr;
        int result, words;
    };
    const Case cases[] = {
        {640, 480, DEPTH_ENTRY_32, 1, 640 * 480},
        {640, 480, DEPTH_ENTRY_16, 1, 640 * 480 / 2},
        {3, 3, DEPTH_ENTRY_16, 1, 4},
        {3, 3, DEPTH_ENTRY_16 | DEPTH_ENTRY_32, 1, 4},  // 16 wins
        {3, 3, 0x40, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depth_buffer_alloc(&record, c.width, c.height, c.attr), c.result);
        EXPECT_EQ(record.num_words, c.words);
        EXPECT_EQ(record.width, c.width);
        EXPECT_EQ(record.height, c.height);
        EXPECT_EQ(record.attr, c.attr);
        EXPECT_EQ(record.buffer != nullptr, c.result == 1);
    }
    EXPECT_EQ(depth_buffer_alloc(nullptr, 640, 480, DEPTH_ENTRY_32), 0);
}

TEST_F(DepthBufferTest, FillWritesTheWholeWords) {
    ASSERT_EQ(depth_buffer_alloc(&record, 640, 480, DEPTH_ENTRY_32), 1);
    depth_buffer_fill(&record, 0x3E800000u);
    EXPECT_EQ(record.buffer[0], 0x3E800000u);
    EXPECT_EQ(record.buffer[640 * 480 - 1], 0x3E800000u);

    // Nine 16-bit entries: four words cover eight of them, low half first.
    ASSERT_EQ(depth_buffer_alloc(&record, 3, 3, DEPTH_ENTRY_16), 1);
    uint16_t* entries = reinterpret_cast<uint16_t*>(record.buffer);
    entries[8] = 0xBEEF;
    depth_buffer_fill(&record, 0x11112222u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(entries[i], (i % 2) ? 0x1111 : 0x2222) << i;
    EXPECT_EQ(entries[8], 0xBEEF);
}

TEST_F(DepthBufferTest, AnAllocationThatDidNotHappenLeavesNothingToFill) {
    ASSERT_EQ(depth_buffer_alloc(&record, 64, 64, DEPTH_ENTRY_32), 1);
    host_null_fail(HOST_OP_ALLOC, 1, 1);
    EXPECT_EQ(depth_buffer_alloc(&record, 640, 480, DEPTH_ENTRY_32), 0);
    EXPECT_EQ(record.buffer, nullptr);  // the first block was released, not kept
    EXPECT_EQ(record.num_words, 0);
    depth_buffer_fill(&record, 1);

    ASSERT_EQ(depth_buffer_alloc(&record, 64, 64, DEPTH_ENTRY_32), 1);
    EXPECT_EQ(depth_buffer_alloc(&record, 64, 64, 0), 0);
    EXPECT_EQ(record.buffer, nullptr);
    EXPECT_EQ(record.num_words, 0);
    depth_buffer_fill(&record, 1);
}

}  // namespace
