// The entry point, the one window and the message loop that carries control to the intro.
#include "platform/platform.h"

#include "data/data.h"

int main_window_open(HostInstance instance) {
    HostWindowClass window_class{};
    window_class.style = HOST_CS_VREDRAW | HOST_CS_HREDRAW | HOST_CS_DBLCLKS | HOST_CS_OWNDC;
    window_class.proc = window_proc;
    window_class.class_extra = 0;
    window_class.window_extra = 0;
    window_class.instance = instance;
    window_class.icon = HOST_IDI_APPLICATION;
    window_class.cursor = HOST_IDC_ARROW;
    window_class.background = HOST_BLACK_BRUSH;
    window_class.menu = nullptr;
    window_class.name = window_class_name;
    if (!host_register_class(&window_class)) return 0;

    HostWindow* window = host_create_window(0, window_class_name, window_title, HOST_WS_POPUP | HOST_WS_VISIBLE, 0, 0,
                                            640, 480, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 0;
    main_hwnd = window;
    main_hinstance = instance;
    return 1;
}

int win_main(HostInstance instance, HostInstance, const char*, int) {
    if (!main_window_open(instance)) return 0;

    demo_init(0);
    for (;;) {
        // At most one message per pass, and never a wait: the frame paces the loop.
        HostMessage message;
        if (host_peek_message(&message, true)) {
            if (message.message == HOST_WM_QUIT) {
                demo_shutdown(0);
                return static_cast<int>(message.wparam);
            }
            host_translate_message(&message);
            host_dispatch_message(&message);
        }
        demo_frame(0);
    }
}

intptr_t window_proc(HostWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
    case HOST_WM_CREATE: return 0;
    case HOST_WM_PAINT:
        // Validate only: the picture comes from the display surfaces.
        host_begin_paint(window);
        host_end_paint(window);
        return 0;
    case HOST_WM_DESTROY: host_post_quit_message(0); return 0;
    default: return host_default_window_proc(window, message, wparam, lparam);
    }
}
