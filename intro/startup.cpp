// Start-up of the show, and the shutdown.
#include <cstdio>
#include <cstdlib>

#include "host/host.h"
#include "intro/intro.h"
#include "platform/platform.h"

int demo_init(int) {
    host_set_screen_saver_active(false);
    if (!init_display(640, 480, 16, 0, 0)) {
        std::fprintf(stderr, "quorla06: cannot open the display: %s\n", display_error);
        demo_shutdown(0);
        std::exit(1);
    }
    dinput_open();
    keyboard_open();
    host_show_cursor(false);
    std::srand(frame_clock_mark());
    trig_tables_fill();
    return 1;
}

int demo_shutdown(int) {
    keyboard_close();
    dinput_close();
    display_release();
    host_set_screen_saver_active(true);
    return 1;
}
