// Window system: classes, windows, the thread's message queue, key states, cursor, screen saver.
#include "host/host_internal.h"

#include <cstdio>
#include <cstring>
#include <deque>

namespace {

constexpr int CLASS_SLOTS = 8;
constexpr int WINDOW_SLOTS = 8;

struct ClassSlot {
    bool used;
    char name[64];
    HostWindowProc proc;
};

ClassSlot classes[CLASS_SLOTS];
HostWindow windows[WINDOW_SLOTS];
std::deque<HostMessage> queue;

// A state of every key by device key code (bit 7: down). A key released before any read saw it down
// stays down until one has: a tap shorter than a frame still counts.
struct KeySet {
    uint8_t states[HOST_KEY_STATE_BYTES];
    bool seen[HOST_KEY_STATE_BYTES];
    bool release_pending[HOST_KEY_STATE_BYTES];
};
// What the window's own key events say: keys reach it only while it has the focus.
KeySet window_keys;
// The whole keyboard, whatever window has the focus, from a backend that can watch it.
KeySet keyboard_keys;

int32_t cursor_count = 0;
bool screen_saver_active = true;

int module_token;

// The virtual-key code and the character of the keys the backends report, by device key code.
struct KeyName {
    int32_t key_code;
    int32_t virtual_key;
    char character;
};
constexpr KeyName KEY_NAMES[] = {
    {1, 0x1B, 27},  {2, '1', '1'},  {3, '2', '2'},  {4, '3', '3'},  {5, '4', '4'},  {6, '5', '5'},   {7, '6', '6'},
    {8, '7', '7'},  {9, '8', '8'},  {10, '9', '9'}, {11, '0', '0'}, {14, 0x08, 8},  {15, 0x09, 9},   {16, 'Q', 'q'},
    {17, 'W', 'w'}, {18, 'E', 'e'}, {19, 'R', 'r'}, {20, 'T', 't'}, {21, 'Y', 'y'}, {22, 'U', 'u'},  {23, 'I', 'i'},
    {24, 'O', 'o'}, {25, 'P', 'p'}, {28, 0x0D, 13}, {30, 'A', 'a'}, {31, 'S', 's'}, {32, 'D', 'd'},  {33, 'F', 'f'},
    {34, 'G', 'g'}, {35, 'H', 'h'}, {36, 'J', 'j'}, {37, 'K', 'k'}, {38, 'L', 'l'}, {44, 'Z', 'z'},  {45, 'X', 'x'},
    {46, 'C', 'c'}, {47, 'V', 'v'}, {48, 'B', 'b'}, {49, 'N', 'n'}, {50, 'M', 'm'}, {57, 0x20, ' '}, {200, 0x26, 0},
    {203, 0x25, 0}, {205, 0x27, 0}, {208, 0x28, 0},
};

const KeyName* key_name(int32_t key_code) {
    for (const KeyName& k : KEY_NAMES) {
        if (k.key_code == key_code) return &k;
    }
    return nullptr;
}

bool window_valid(const HostWindow* window) {
    return window != nullptr && window >= windows && window < windows + WINDOW_SLOTS && window->used;
}

}  // namespace

HostInstance host_module_instance() { return &module_token; }

bool host_register_class(const HostWindowClass* window_class) {
    if (host_fault_fails(HOST_OP_REGISTER_CLASS, "window class registration")) return false;
    if (window_class == nullptr || window_class->name == nullptr || window_class->proc == nullptr ||
        strlen(window_class->name) >= sizeof classes[0].name) {
        host_set_error("window class registration: incomplete class");
        return false;
    }
    ClassSlot* free_slot = nullptr;
    for (ClassSlot& c : classes) {
        if (c.used && strcmp(c.name, window_class->name) == 0) {
            host_set_error("window class %s is already registered", window_class->name);
            return false;
        }
        if (!c.used && free_slot == nullptr) free_slot = &c;
    }
    if (free_slot == nullptr) {
        host_set_error("window class registration: no room");
        return false;
    }
    free_slot->used = true;
    snprintf(free_slot->name, sizeof free_slot->name, "%s", window_class->name);
    free_slot->proc = window_class->proc;
    return true;
}

HostWindow* host_create_window(uint32_t, const char* class_name, const char* title, uint32_t style, int32_t x,
                               int32_t y, int32_t width, int32_t height, HostWindow*, void*, HostInstance, void*) {
    if (host_fault_fails(HOST_OP_CREATE_WINDOW, "window creation")) return nullptr;
    const ClassSlot* window_class = nullptr;
    for (const ClassSlot& c : classes) {
        if (c.used && class_name != nullptr && strcmp(c.name, class_name) == 0) window_class = &c;
    }
    if (window_class == nullptr) {
        host_set_error("window creation: class %s is not registered", class_name ? class_name : "(null)");
        return nullptr;
    }
    HostWindow* window = nullptr;
    for (HostWindow& w : windows) {
        if (!w.used) {
            window = &w;
            break;
        }
    }
    if (window == nullptr) {
        host_set_error("window creation: no room");
        return nullptr;
    }
    static uint32_t serial = 0;
    *window = HostWindow{};
    window->serial = ++serial;
    window->used = true;
    window->alive = true;
    window->proc = window_class->proc;
    window->style = style;
    window->rect = HostRect{x, y, x + width, y + height};
    window->needs_paint = (style & HOST_WS_VISIBLE) != 0;
    snprintf(window->title, sizeof window->title, "%s", title ? title : "");
    window->proc(window, HOST_WM_CREATE, 0, 0);
    return window;
}

bool host_destroy_window(HostWindow* window) {
    if (!window_valid(window) || !window->alive) return false;
    window->alive = false;
    window->needs_paint = false;
    window->proc(window, HOST_WM_DESTROY, 0, 0);
    return true;
}

HostWindow* host_top_window() {
    HostWindow* top = nullptr;
    for (HostWindow& w : windows) {
        if (w.used && w.alive && (top == nullptr || w.serial > top->serial)) top = &w;
    }
    return top;
}

bool host_window_alive(const HostWindow* window) { return window_valid(window) && window->alive; }

const char* host_window_title(const HostWindow* window) { return window_valid(window) ? window->title : ""; }

bool host_window_rect(const HostWindow* window, HostRect* rect) {
    if (!host_window_alive(window) || rect == nullptr) {
        host_set_error("window rectangle: no window");
        return false;
    }
    if (host_fault_fails(HOST_OP_WINDOW_RECT, "window rectangle")) return false;
    *rect = window->rect;
    return true;
}

// ---- Message queue --------------------------------------------------------------------------------------

bool host_peek_message(HostMessage* message, bool remove) {
    host_backend()->pump();
    if (message == nullptr) return false;
    if (!queue.empty()) {
        *message = queue.front();
        if (remove) queue.pop_front();
        return true;
    }
    for (HostWindow& w : windows) {
        if (w.used && w.alive && w.needs_paint) {
            *message = HostMessage{&w, HOST_WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

bool host_translate_message(const HostMessage* message) {
    if (message == nullptr || message->message != HOST_WM_KEYDOWN) return false;
    for (const KeyName& k : KEY_NAMES) {
        if (k.virtual_key == static_cast<int32_t>(message->wparam) && k.character != 0) {
            return host_post_message(message->window, HOST_WM_CHAR, static_cast<uintptr_t>(k.character),
                                     message->lparam);
        }
    }
    return false;
}

intptr_t host_dispatch_message(const HostMessage* message) {
    if (message == nullptr || !host_window_alive(message->window)) return 0;
    return message->window->proc(message->window, message->message, message->wparam, message->lparam);
}

bool host_post_message(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (!host_window_alive(window)) {
        host_set_error("posting a message: no window");
        return false;
    }
    if (host_fault_fails(HOST_OP_POST_MESSAGE, "posting a message")) return false;
    queue.push_back(HostMessage{window, message, wparam, lparam});
    return true;
}

void host_post_quit_message(int32_t exit_code) {
    queue.push_back(HostMessage{nullptr, HOST_WM_QUIT, static_cast<uintptr_t>(exit_code), 0});
}

intptr_t host_default_window_proc(HostWindow* window, uint32_t message, uintptr_t, intptr_t) {
    if (message == HOST_WM_CLOSE) {
        host_destroy_window(window);
    } else if (message == HOST_WM_PAINT) {
        host_begin_paint(window);
        host_end_paint(window);
    }
    return 0;
}

bool host_begin_paint(HostWindow* window) {
    if (!host_window_alive(window)) return false;
    window->needs_paint = false;
    return true;
}

bool host_end_paint(HostWindow* window) { return host_window_alive(window); }

void host_windows_reset() {
    for (ClassSlot& c : classes) c = ClassSlot{};
    for (HostWindow& w : windows) w = HostWindow{};
    queue.clear();
    cursor_count = 0;
    screen_saver_active = true;
}

// ---- Keys, cursor, screen saver -------------------------------------------------------------------------

namespace {

void key_change(KeySet* set, int32_t key_code, bool down) {
    if (down) {
        set->seen[key_code] = false;
        set->release_pending[key_code] = false;
        set->states[key_code] = 0x80;
    } else if (set->states[key_code] != 0 && !set->seen[key_code]) {
        set->release_pending[key_code] = true;
    } else {
        set->states[key_code] = 0;
    }
}

// Applies the releases that waited for a read.
void key_releases_apply(KeySet* set) {
    for (int32_t k = 0; k < HOST_KEY_STATE_BYTES; k++) {
        if (set->release_pending[k] && set->seen[k]) {
            set->release_pending[k] = false;
            set->states[k] = 0;
        }
    }
}

// Applies the releases that waited for a read, then lets the backend deliver what is pending.
void keys_refresh() {
    key_releases_apply(&window_keys);
    key_releases_apply(&keyboard_keys);
    host_backend()->pump();
}

// Reads a key and marks it seen: the window's own events and, where the backend watches it, the whole
// keyboard.
uint8_t key_read(bool whole_keyboard, int32_t key_code) {
    window_keys.seen[key_code] = true;
    uint8_t state = window_keys.states[key_code];
    if (whole_keyboard && host_backend()->watches_keyboard()) {
        keyboard_keys.seen[key_code] = true;
        state |= keyboard_keys.states[key_code];
    }
    return state;
}

}  // namespace

void host_key_event(HostWindow* window, int32_t key_code, bool down) {
    if (key_code <= 0 || key_code >= HOST_KEY_STATE_BYTES) return;
    key_change(&window_keys, key_code, down);
    const KeyName* name = key_name(key_code);
    if (name != nullptr && host_window_alive(window)) {
        host_post_message(window, down ? HOST_WM_KEYDOWN : HOST_WM_KEYUP, static_cast<uintptr_t>(name->virtual_key), 0);
    }
}

void host_keyboard_event(int32_t key_code, bool down) {
    if (key_code <= 0 || key_code >= HOST_KEY_STATE_BYTES) return;
    key_change(&keyboard_keys, key_code, down);
}

void host_keys_read(bool whole_keyboard, uint8_t* states) {
    keys_refresh();
    for (int32_t k = 0; k < HOST_KEY_STATE_BYTES; k++) states[k] = key_read(whole_keyboard, k);
}

void host_keys_reset() {
    window_keys = KeySet{};
    keyboard_keys = KeySet{};
}

int16_t host_async_key_state(int32_t virtual_key) {
    keys_refresh();
    bool down = false;
    for (const KeyName& k : KEY_NAMES) {
        if (k.virtual_key == virtual_key) down = key_read(true, k.key_code) != 0 || down;
    }
    return down ? static_cast<int16_t>(0x8000) : 0;
}

int32_t host_show_cursor(bool show) {
    cursor_count += show ? 1 : -1;
    host_backend()->cursor(cursor_count >= 0);
    return cursor_count;
}

int32_t host_null_cursor_count() { return cursor_count; }

bool host_set_screen_saver_active(bool active) {
    if (host_fault_fails(HOST_OP_SCREEN_SAVER, "screen-saver switch")) return false;
    screen_saver_active = active;
    host_backend()->screen_saver(active);
    return true;
}

bool host_null_screen_saver_active() { return screen_saver_active; }
