// A private X server, the program running on it, and what the tests do to it.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

#include "xwd.h"

struct _XDisplay;

// How long the program may take from Escape or a close request to its end: the frame under way, the next
// one that sees the request, the shutdown and the exit. Set per build (the sanitizers make it slower).
constexpr int SESSION_END_BOUND_MS = QUORLA06_END_BOUND_MS;

struct X11Session {
    pid_t xvfb = -1;
    int display = -1;
    pid_t program = -1;
};

// Starts Xvfb on a free display number that it picks itself (so parallel runs never collide).
bool session_start_server(X11Session* session, int width, int height, std::string* error);
// Starts build/quorla06 on the session's display with SDL's X11 driver and no sound device.
bool session_start_program(X11Session* session, std::string* error);
// Runs a helper program (xwd, xdotool) on the session's display and returns its exit status, or -1.
int session_run(const X11Session& session, const std::vector<std::string>& argv);
// Waits up to timeout_ms for the program to end; true with its exit status when it did.
bool session_wait_program(X11Session* session, int timeout_ms, int* exit_status);
// Waits up to timeout_ms for the program to end; the milliseconds it took, or -1 when it did not end.
long session_time_to_end(X11Session* session, int timeout_ms, int* exit_status);
// Waits up to timeout_ms for a window of that title to be mapped on the session's display; false with the
// reason when it is not, or when the program ends first.
bool session_wait_window(X11Session* session, const char* title, int timeout_ms, std::string* error);
bool session_screenshot(const X11Session& session, XwdImage* image, std::string* error);
// Asks the program's window to close as a window manager's close button does (WM_DELETE_WINDOW).
bool session_send_delete_window(const X11Session& session, const char* title, std::string* error);
// A window of another program, mapped over the whole screen in front of everything, with the focus.
struct OtherWindow {
    _XDisplay* display = nullptr;
    unsigned long window = 0;
};
bool session_open_window_in_front(const X11Session& session, OtherWindow* other, std::string* error);
void session_close_window(OtherWindow* other);
// Ends whatever of the session still runs.
void session_stop(X11Session* session);

// The sky of frame n (1-based) as 5.6.5 fields: the cycle of the intro's frame formula.
void sky_fields(int frame, int* r5, int* g6, int* b5);
