#include "session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The environment with DISPLAY set to the session's and the extra variables given.
std::vector<std::string> environment(int display, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        bool replaced =
            strncmp(*e, "DISPLAY=", 8) == 0 || strncmp(*e, "SDL_", 4) == 0 || strncmp(*e, "ASAN_OPTIONS=", 13) == 0;
        if (!replaced) env.emplace_back(*e);
    }
    env.push_back("DISPLAY=:" + std::to_string(display));
    for (const std::string& e : extra) env.push_back(e);
    return env;
}

pid_t spawn(std::vector<std::string> argv, std::vector<std::string> env, posix_spawn_file_actions_t* actions) {
    std::vector<char*> args = c_strings(argv);
    std::vector<char*> envp = c_strings(env);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return -1;
    return pid;
}

bool wait_for(pid_t pid, int timeout_ms, int* status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int raw = 0;
        pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return true;
        }
        if (done < 0 || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void end_process(pid_t* pid) {
    if (*pid <= 0) return;
    int status;
    kill(*pid, SIGTERM);
    if (!wait_for(*pid, 2000, &status)) {
        kill(*pid, SIGKILL);
        waitpid(*pid, &status, 0);
    }
    *pid = -1;
}

Window find_window(Display* display, Window parent, const char* title) {
    Window root, up, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; i++) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (strcmp(name, title) == 0) found = children[i];
            XFree(name);
        }
        if (found == 0) found = find_window(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

bool session_start_server(X11Session* session, int width, int height, std::string* error) {
    int fds[2];
    if (pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    session->xvfb =
        spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
              environment(0, {}), &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (session->xvfb < 0) {
        close(fds[0]);
        *error = "cannot start Xvfb";
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        end_process(&session->xvfb);
        *error = "Xvfb did not report its display";
        return false;
    }
    session->display = atoi(number.c_str());
    return true;
}

bool session_start_program(X11Session* session, std::string* error) {
    // In the sanitizer build the X and D-Bus libraries leave blocks behind at exit; the program's own
    // memory is checked by the unit tests.
    session->program = spawn(
        {QUORLA06_PATH},
        environment(session->display, {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}),
        nullptr);
    if (session->program < 0) {
        *error = "cannot start " QUORLA06_PATH;
        return false;
    }
    return true;
}

int session_run(const X11Session& session, const std::vector<std::string>& argv) {
    pid_t pid = spawn(argv, environment(session.display, {}), nullptr);
    int status = -1;
    if (pid < 0) return -1;
    if (!wait_for(pid, 10000, &status)) {
        end_process(&pid);
        return -1;
    }
    return status;
}

bool session_wait_program(X11Session* session, int timeout_ms, int* exit_status) {
    if (session->program <= 0 || !wait_for(session->program, timeout_ms, exit_status)) return false;
    session->program = -1;
    return true;
}

long session_time_to_end(X11Session* session, int timeout_ms, int* exit_status) {
    const auto start = std::chrono::steady_clock::now();
    if (!session_wait_program(session, timeout_ms, exit_status)) return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

bool session_wait_window(X11Session* session, const char* title, int timeout_ms, std::string* error) {
    std::string name = ":" + std::to_string(session->display);
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        *error = "cannot open " + name;
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool shown = false;
    for (;;) {
        const Window window = find_window(display, DefaultRootWindow(display), title);
        XWindowAttributes attributes;
        shown = window != 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
        int status = 0;
        if (shown || session_wait_program(session, 50, &status)) {
            if (!shown)
                *error = "the program ended with status " + std::to_string(status) + " before its window showed";
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            *error = "no window titled " + std::string(title) + " within " + std::to_string(timeout_ms) + " ms";
            break;
        }
    }
    XCloseDisplay(display);
    return shown;
}

bool session_screenshot(const X11Session& session, XwdImage* image, std::string* error) {
    char path[] = "/tmp/quorla-shot-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        *error = "cannot make a file for the screenshot";
        return false;
    }
    close(fd);
    bool ok = session_run(session, {"xwd", "-root", "-silent", "-out", path}) == 0;
    if (!ok) *error = "xwd failed";
    ok = ok && xwd_load(path, image, error);
    unlink(path);
    return ok;
}

bool session_send_delete_window(const X11Session& session, const char* title, std::string* error) {
    std::string name = ":" + std::to_string(session.display);
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        *error = "cannot open " + name;
        return false;
    }
    Window window = find_window(display, DefaultRootWindow(display), title);
    if (window == 0) {
        XCloseDisplay(display);
        *error = "no window titled " + std::string(title);
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    if (!sent) *error = "XSendEvent failed";
    return sent;
}

bool session_open_window_in_front(const X11Session& session, OtherWindow* other, std::string* error) {
    std::string name = ":" + std::to_string(session.display);
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) {
        *error = "cannot open " + name;
        return false;
    }
    other->display = display;
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                        static_cast<unsigned>(DisplayWidth(display, screen)),
                                        static_cast<unsigned>(DisplayHeight(display, screen)), 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    other->window = window;
    XStoreName(display, window, "another program");
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    XFlush(display);
    // The focus can only go to a window once it is mapped.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        mapped = event.type == MapNotify && event.xmap.window == window;
    }
    if (!mapped) {
        *error = "the other window was not mapped";
        return false;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != window) {
        *error = "the other window did not get the focus";
        return false;
    }
    return true;
}

void session_close_window(OtherWindow* other) {
    if (other->display == nullptr) return;
    XCloseDisplay(other->display);
    other->display = nullptr;
    other->window = 0;
}

void session_stop(X11Session* session) {
    end_process(&session->program);
    end_process(&session->xvfb);
}

void sky_fields(int frame, int* r5, int* g6, int* b5) {
    float phase = 0.0f;
    for (int i = 0; i < frame; i++) phase += 0.01f;
    const float s = std::sin(phase);
    *r5 = static_cast<int>(70.0f + 70.0f * s) >> 3;
    *g6 = static_cast<int>(91.0f + 90.0f * s) >> 2;
    *b5 = static_cast<int>(118.0f + 117.0f * s) >> 3;
}
