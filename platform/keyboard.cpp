// The keyboard: the input interface and the system keyboard, polled as one 256-byte state per frame.
#include "platform/platform.h"

#include <cstring>

HostInput* dinput = nullptr;
HostInputDevice* keyboard_device = nullptr;
uint8_t key_states[256];

int dinput_open() {
    dinput = host_input_create(main_hinstance, HOST_INPUT_VERSION);
    return dinput != nullptr ? 1 : 0;
}

int keyboard_open() {
    if (dinput == nullptr) return 0;
    keyboard_device = host_input_create_keyboard(dinput);
    if (keyboard_device == nullptr) return 0;
    if (!host_input_set_cooperative_level(keyboard_device, main_hwnd,
                                          HOST_DISCL_BACKGROUND | HOST_DISCL_NONEXCLUSIVE)) {
        return 0;
    }
    if (!host_input_set_keyboard_format(keyboard_device)) return 0;
    if (!host_input_acquire(keyboard_device)) return 0;
    return 1;
}

int keyboard_poll() {
    if (keyboard_device == nullptr) {
        memset(key_states, 0, sizeof key_states);
        return 0;
    }
    return host_input_keyboard_state(keyboard_device, sizeof key_states, key_states) ? 1 : 0;
}

void keyboard_close() {
    if (keyboard_device == nullptr) return;
    host_input_unacquire(keyboard_device);
    host_input_device_release(keyboard_device);
}

void dinput_close() {
    if (dinput != nullptr) host_input_release(dinput);
}
