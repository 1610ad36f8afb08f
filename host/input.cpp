// Keyboard device: the input interface and the system keyboard with its 256-byte state.
#include "host/host_internal.h"

#include <cstdlib>

struct HostInput {
    uint32_t refs;
};

struct HostInputDevice {
    uint32_t refs;
    bool background;  // reads the whole keyboard, not only what reaches the window in front
    bool formatted;
    bool acquired;
};

HostInput* host_input_create(HostInstance instance, uint32_t version) {
    if (host_fault_fails(HOST_OP_INPUT_CREATE, "input interface")) return nullptr;
    if (instance == nullptr || version != HOST_INPUT_VERSION) {
        host_set_error("input interface: invalid instance or version");
        return nullptr;
    }
    HostInput* input = static_cast<HostInput*>(calloc(1, sizeof(HostInput)));
    if (input != nullptr) input->refs = 1;
    return input;
}

HostInputDevice* host_input_create_keyboard(HostInput* input) {
    if (host_fault_fails(HOST_OP_KEYBOARD_CREATE, "keyboard device")) return nullptr;
    if (input == nullptr) return nullptr;
    HostInputDevice* device = static_cast<HostInputDevice*>(calloc(1, sizeof(HostInputDevice)));
    if (device != nullptr) {
        device->refs = 1;
        device->background = true;
    }
    return device;
}

bool host_input_set_cooperative_level(HostInputDevice* device, HostWindow* window, uint32_t flags) {
    if (host_fault_fails(HOST_OP_KEYBOARD_COOPERATIVE, "keyboard cooperative level")) return false;
    // Exactly one of each pair; a keyboard cannot be taken exclusively in the background.
    uint32_t sharing = flags & (HOST_DISCL_NONEXCLUSIVE | HOST_DISCL_EXCLUSIVE);
    uint32_t place = flags & (HOST_DISCL_FOREGROUND | HOST_DISCL_BACKGROUND);
    if (device == nullptr || !host_window_alive(window) ||
        (sharing != HOST_DISCL_NONEXCLUSIVE && sharing != HOST_DISCL_EXCLUSIVE) ||
        (place != HOST_DISCL_FOREGROUND && place != HOST_DISCL_BACKGROUND) ||
        flags == (HOST_DISCL_EXCLUSIVE | HOST_DISCL_BACKGROUND)) {
        host_set_error("keyboard cooperative level: invalid arguments");
        return false;
    }
    device->background = place == HOST_DISCL_BACKGROUND;
    return true;
}

bool host_input_set_keyboard_format(HostInputDevice* device) {
    if (host_fault_fails(HOST_OP_KEYBOARD_FORMAT, "keyboard data format")) return false;
    if (device == nullptr || device->acquired) return false;
    device->formatted = true;
    return true;
}

bool host_input_acquire(HostInputDevice* device) {
    if (host_fault_fails(HOST_OP_KEYBOARD_ACQUIRE, "keyboard acquire")) return false;
    if (device == nullptr || !device->formatted) {
        host_set_error("keyboard acquire: no data format");
        return false;
    }
    device->acquired = true;
    return true;
}

bool host_input_unacquire(HostInputDevice* device) {
    if (device == nullptr || !device->acquired) return false;
    device->acquired = false;
    return true;
}

bool host_input_keyboard_state(HostInputDevice* device, uint32_t bytes, uint8_t* state) {
    if (host_fault_fails(HOST_OP_KEYBOARD_STATE, "keyboard state")) return false;
    if (device == nullptr || !device->acquired || bytes != HOST_KEY_STATE_BYTES || state == nullptr) {
        host_set_error("keyboard state: device not acquired");
        return false;
    }
    host_keys_read(device->background, state);
    return true;
}

uint32_t host_input_device_release(HostInputDevice* device) {
    if (device == nullptr || device->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, device);
    if (--device->refs > 0) return device->refs;
    free(device);
    return 0;
}

uint32_t host_input_release(HostInput* input) {
    if (input == nullptr || input->refs == 0) return 0;
    host_backend()->note(HOST_CALL_RELEASE, input);
    if (--input->refs > 0) return input->refs;
    free(input);
    return 0;
}
