// Preloaded into a program under test (LD_PRELOAD): gives the program a second
// thread, idle from the start, as a vendor's library may, and sends the whole
// process a signal as it enters a given fsync, as kill from a shell does, so
// that the kernel may hand it to any thread that does not block it.
//
//   SIM_SIGNAL_AT_SYNC="SIGNAL CALL"   the signal's number, and which fsync (1 the first)
//
// The commands the program runs get neither the setting nor the preload.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

int signalToSend = 0;
int atCall = 0;
std::atomic<int> calls{0};

void* Idle(void*)
{
    for (;;)
        pause();
    return nullptr;
}

__attribute__((constructor)) void Start()
{
    const char* setting = std::getenv("SIM_SIGNAL_AT_SYNC");
    if (setting == nullptr || std::sscanf(setting, "%d %d", &signalToSend, &atCall) != 2)
        return;
    unsetenv("SIM_SIGNAL_AT_SYNC");
    unsetenv("LD_PRELOAD");
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Idle, nullptr) == 0)
        pthread_detach(thread);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int fsync(int descriptor)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (signalToSend != 0 && ++calls == atCall)
        kill(getpid(), signalToSend);
    return real(descriptor);
}
