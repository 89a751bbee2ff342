// Preloaded into a test program (LD_PRELOAD) to make the system refuse
// threads as a process limit would: with YEAREND_THREADS_ALLOWED=N, at most
// N threads besides the main one live at once; one more is refused with
// EAGAIN, which std::thread reports as std::system_error. Without the
// variable every thread is had as usual.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> alive{0};

int Allowed()
{
    static const int allowed = [] {
        const char* v = std::getenv("YEAREND_THREADS_ALLOWED");
        return v && *v ? std::atoi(v) : -1;
    }();
    return allowed;
}

struct Start {
    void* (*routine)(void*);
    void* arg;
};

void* Counted(void* p)
{
    const Start start = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    // Counted out however the thread ends (pthread_exit unwinds).
    struct Leave {
        ~Leave() { alive.fetch_sub(1); }
    } leave;
    return start.routine(start.arg);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg)
{
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int allowed = Allowed();
    if (allowed < 0) return real(thread, attr, routine, arg);
    if (alive.fetch_add(1) >= allowed) {
        alive.fetch_sub(1);
        return EAGAIN;
    }
    auto* start = new Start{routine, arg};
    const int r = real(thread, attr, Counted, start);
    if (r != 0) {
        delete start;
        alive.fetch_sub(1);
    }
    return r;
}
