// The keyboard device: opening step by step, polling, and the state without a device.
#include <cstring>

#include "platform_fixture.h"

class KeyboardTest : public PlatformTest {
  protected:
    void SetUp() override {
        PlatformTest::SetUp();
        ASSERT_EQ(main_window_open(host_module_instance()), 1);
    }
};

TEST_F(KeyboardTest, WithoutADeviceAllKeysAreUp) {
    memset(key_states, 0xFF, sizeof key_states);
    EXPECT_EQ(keyboard_poll(), 0);
    for (uint8_t state : key_states) ASSERT_EQ(state, 0);
    EXPECT_EQ(keyboard_open(), 0);  // no input interface
    keyboard_close();
    dinput_close();
}

TEST_F(KeyboardTest, EscapeHeldShowsAtKeyCodeOne) {
    ASSERT_EQ(dinput_open(), 1);
    ASSERT_EQ(keyboard_open(), 1);
    EXPECT_EQ(keyboard_poll(), 1);
    EXPECT_EQ(key_states[HOST_DIK_ESCAPE], 0);
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_EQ(keyboard_poll(), 1);
    EXPECT_NE(key_states[1] & 0x80, 0);
    EXPECT_NE(host_async_key_state(HOST_VK_ESCAPE) & 0x8000, 0);
    host_null_key(HOST_DIK_ESCAPE, false);
    EXPECT_EQ(keyboard_poll(), 1);
    EXPECT_EQ(key_states[1], 0);
}

// The keyboard is opened in the background: with another window in front, Escape still shows.
TEST_F(KeyboardTest, EscapeShowsWhileAnotherWindowIsInFront) {
    ASSERT_EQ(dinput_open(), 1);
    ASSERT_EQ(keyboard_open(), 1);
    host_null_window_in_front(false);
    host_null_key(HOST_DIK_ESCAPE, true);
    EXPECT_EQ(keyboard_poll(), 1);
    EXPECT_EQ(key_states[HOST_DIK_ESCAPE], 0x80);
}

TEST_F(KeyboardTest, EachFailingStepFailsTheOpen) {
    for (int op :
         {HOST_OP_KEYBOARD_CREATE, HOST_OP_KEYBOARD_COOPERATIVE, HOST_OP_KEYBOARD_FORMAT, HOST_OP_KEYBOARD_ACQUIRE}) {
        ASSERT_EQ(dinput_open(), 1);
        host_null_fail(op, 1, 1);
        EXPECT_EQ(keyboard_open(), 0) << op;
        keyboard_close();
        dinput_close();
        keyboard_device = nullptr;
        dinput = nullptr;
    }
    host_null_fail(HOST_OP_INPUT_CREATE, 1, 1);
    EXPECT_EQ(dinput_open(), 0);
    EXPECT_EQ(dinput, nullptr);
}

TEST_F(KeyboardTest, FailedPollReportsIt) {
    ASSERT_EQ(dinput_open(), 1);
    ASSERT_EQ(keyboard_open(), 1);
    host_null_fail(HOST_OP_KEYBOARD_STATE, 1, 1);
    EXPECT_EQ(keyboard_poll(), 0);
    EXPECT_EQ(keyboard_poll(), 1);
}
