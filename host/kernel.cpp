// Kernel services: backend choice, failures, clock, sleep, threads, memory, resources and files.
#include "host/host_internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

const HostBackend* selected_backend = &host_sdl_backend;

// The fault switch. Atomic: the music thread allocates and creates threads too, and a count per call is
// all that most calls (every blit of a glyph) cost. Setting a fault is serialised.
struct FaultSlot {
    std::atomic<int> calls;
    std::atomic<int> fail_from;   // 0: none
    std::atomic<int> fail_times;  // -1: without end
};
std::mutex fault_mutex;
FaultSlot fault_slots[HOST_OP_LIMIT];

thread_local char last_error[256] = "";

}  // namespace

const HostBackend* host_backend() { return selected_backend; }

void host_select_null() { selected_backend = &host_null_backend; }

bool host_null_selected() { return selected_backend == &host_null_backend; }

void host_set_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
}

const char* host_last_error() { return last_error; }

bool host_fault(int op) {
    if (op < 0 || op >= HOST_OP_LIMIT) return false;
    selected_backend->note(op, nullptr);
    FaultSlot& slot = fault_slots[op];
    const int calls = slot.calls.fetch_add(1) + 1;
    const int from = slot.fail_from.load();
    if (from == 0 || calls < from) return false;
    const int times = slot.fail_times.load();
    return times < 0 || calls < from + times;
}

bool host_fault_fails(int op, const char* what) {
    if (!host_fault(op)) return false;
    host_set_error("%s failed (injected fault)", what);
    return true;
}

void host_null_fail(int op, int nth, int times) {
    if (op < 0 || op >= HOST_OP_LIMIT) return;
    std::lock_guard<std::mutex> lock(fault_mutex);
    FaultSlot& slot = fault_slots[op];
    slot.fail_from = 0;
    slot.fail_times = times;
    slot.fail_from = nth > 0 ? slot.calls + nth : 0;
}

int host_null_calls(int op) {
    if (op < 0 || op >= HOST_OP_LIMIT) return 0;
    return fault_slots[op].calls;
}

void host_faults_reset() {
    std::lock_guard<std::mutex> lock(fault_mutex);
    for (FaultSlot& slot : fault_slots) {
        slot.fail_from = 0;
        slot.fail_times = 0;
        slot.calls = 0;
    }
}

// ---- Clock and sleep ------------------------------------------------------------------------------------

uint32_t host_tick_count() { return selected_backend->tick_count(); }

void host_sleep(uint32_t ms) {
    timespec span{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&span, &span) != 0 && errno == EINTR) {}
}

// ---- Threads --------------------------------------------------------------------------------------------

// A closed (detached) thread's record is freed by whichever of the thread and the closer comes last.
enum { THREAD_ATTACHED, THREAD_DETACHED, THREAD_FINISHED };

struct HostThread {
    pthread_t id;
    HostThreadRoutine routine;
    void* arg;
    uint32_t result;
    std::atomic<int> state;
};

static void* thread_start(void* param) {
    HostThread* thread = static_cast<HostThread*>(param);
    thread->result = thread->routine(thread->arg);
    if (thread->state.exchange(THREAD_FINISHED) == THREAD_DETACHED) free(thread);
    return nullptr;
}

HostThread* host_thread_create(HostThreadRoutine routine, void* arg) {
    if (routine == nullptr || host_fault_fails(HOST_OP_THREAD_CREATE, "thread creation")) return nullptr;
    HostThread* thread = static_cast<HostThread*>(calloc(1, sizeof(HostThread)));
    if (thread == nullptr) return nullptr;
    thread->state.store(THREAD_ATTACHED);
    thread->routine = routine;
    thread->arg = arg;
    int error = pthread_create(&thread->id, nullptr, thread_start, thread);
    if (error != 0) {
        host_set_error("thread creation failed: %s", strerror(error));
        free(thread);
        return nullptr;
    }
    return thread;
}

uint32_t host_thread_join(HostThread* thread) {
    if (thread == nullptr) return 0;
    pthread_join(thread->id, nullptr);
    uint32_t result = thread->result;
    free(thread);
    return result;
}

void host_thread_close(HostThread* thread) {
    if (thread == nullptr) return;
    pthread_detach(thread->id);
    if (thread->state.exchange(THREAD_DETACHED) == THREAD_FINISHED) free(thread);
}

// ---- Memory ---------------------------------------------------------------------------------------------

void* host_local_alloc(size_t bytes, bool zeroed) {
    if (host_fault_fails(HOST_OP_LOCAL_ALLOC, "local memory")) return nullptr;
    return zeroed ? calloc(1, bytes == 0 ? 1 : bytes) : malloc(bytes == 0 ? 1 : bytes);
}

void host_local_free(void* block) { free(block); }

void* host_malloc(size_t bytes) {
    if (host_fault_fails(HOST_OP_ALLOC, "allocation")) return nullptr;
    return malloc(bytes);
}

void* host_calloc(size_t count, size_t size) {
    if (host_fault_fails(HOST_OP_ALLOC, "allocation")) return nullptr;
    return calloc(count, size);
}

void host_free(void* block) { free(block); }

// ---- Resources ------------------------------------------------------------------------------------------

struct HostResource {
    char name[64];
    char type[32];
    const void* data;
    uint32_t size;
};

namespace {
constexpr int RESOURCE_SLOTS = 32;
HostResource resources[RESOURCE_SLOTS];
int resource_count = 0;
}  // namespace

bool host_resource_add(const char* name, const char* type, const void* data, uint32_t size) {
    if (name == nullptr || type == nullptr || data == nullptr || resource_count == RESOURCE_SLOTS) return false;
    if (strlen(name) >= sizeof resources[0].name || strlen(type) >= sizeof resources[0].type) return false;
    HostResource& r = resources[resource_count++];
    snprintf(r.name, sizeof r.name, "%s", name);
    snprintf(r.type, sizeof r.type, "%s", type);
    r.data = data;
    r.size = size;
    return true;
}

const HostResource* host_resource_find(const char* name, const char* type) {
    if (name == nullptr || type == nullptr || host_fault_fails(HOST_OP_RESOURCE_FIND, "resource lookup")) {
        return nullptr;
    }
    for (int i = 0; i < resource_count; i++) {
        if (strcmp(resources[i].name, name) == 0 && strcmp(resources[i].type, type) == 0) return &resources[i];
    }
    host_set_error("no resource %s of type %s", name, type);
    return nullptr;
}

const void* host_resource_load(const HostResource* resource) { return resource ? resource->data : nullptr; }

uint32_t host_resource_size(const HostResource* resource) { return resource ? resource->size : 0; }

void host_resources_reset() { resource_count = 0; }

// ---- Files ----------------------------------------------------------------------------------------------

struct HostFile {
    int fd;
};

HostFile* host_file_open(const char* path) {
    if (path == nullptr || host_fault_fails(HOST_OP_FILE_OPEN, "file open")) return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        host_set_error("%s: %s", path, strerror(errno));
        return nullptr;
    }
    HostFile* file = static_cast<HostFile*>(malloc(sizeof(HostFile)));
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    file->fd = fd;
    return file;
}

bool host_file_read(HostFile* file, void* buffer, uint32_t bytes, uint32_t* read) {
    if (read != nullptr) *read = 0;
    if (file == nullptr || (buffer == nullptr && bytes > 0)) return false;
    if (host_fault_fails(HOST_OP_FILE_READ, "file read")) return false;
    uint32_t done = 0;
    while (done < bytes) {
        ssize_t n = ::read(file->fd, static_cast<uint8_t*>(buffer) + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            host_set_error("file read: %s", strerror(errno));
            return false;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (read != nullptr) *read = done;
    return true;
}

int64_t host_file_seek(HostFile* file, int64_t offset, int origin) {
    if (file == nullptr || host_fault_fails(HOST_OP_FILE_SEEK, "file seek")) return -1;
    int whence = origin == HOST_SEEK_SET   ? SEEK_SET
                 : origin == HOST_SEEK_CUR ? SEEK_CUR
                 : origin == HOST_SEEK_END ? SEEK_END
                                           : -1;
    if (whence < 0) return -1;
    off_t position = lseek(file->fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

void host_file_close(HostFile* file) {
    if (file == nullptr) return;
    close(file->fd);
    free(file);
}
