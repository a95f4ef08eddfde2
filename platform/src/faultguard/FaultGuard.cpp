// Signal-based fault guard. Handlers for the four fault signals are installed once per process;
// a thread-local chain of jump frames says whether the faulting thread is inside a guard. Each
// guarded thread gets an alternate signal stack, so an overflow of its own stack is caught too.
#include "platform/faultguard.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstddef>
#include <mutex>

namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame* previous;
};

// Read by the signal handler: initial-exec TLS needs no allocation when it is first touched,
// which may happen inside the handler on a thread that never used a guard.
[[gnu::tls_model("initial-exec")]] thread_local GuardFrame* activeFrame = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kSignalCount = sizeof(kFaultSignals) / sizeof(kFaultSignals[0]);
struct sigaction previousActions[kSignalCount];

constexpr size_t kAltStackSize = 64 * 1024;

// This thread's alternate signal stack, made on first use unless the thread already has one.
class AltStack {
public:
    AltStack() {
        stack_t current{};
        if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
        void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = kAltStackSize;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(memory, kAltStackSize);
            return;
        }
        memory_ = memory;
    }
    ~AltStack() {
        if (!memory_) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
        munmap(memory_, kAltStackSize);
    }
    AltStack(const AltStack&) = delete;
    AltStack& operator=(const AltStack&) = delete;

private:
    void* memory_ = nullptr;
};

void ForwardFault(int signal, siginfo_t* info, void* ucontext) {
    size_t index = 0;
    while (index < kSignalCount && kFaultSignals[index] != signal) ++index;
    if (index == kSignalCount) return;
    const struct sigaction& previous = previousActions[index];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, ucontext);
        return;
    }
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    // Default (an ignored fault would only repeat): restore it and raise again. The signal is
    // blocked inside this handler and is delivered when it returns; a real fault also recurs
    // when the faulting instruction runs again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnFault(int signal, siginfo_t* info, void* ucontext) {
    GuardFrame* frame = activeFrame;
    if (frame) {
        activeFrame = frame->previous;
        siglongjmp(frame->jump, 1);
    }
    ForwardFault(signal, info, ucontext);
}

void InstallHandlers() {
    struct sigaction action {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kFaultSignals[i], &action, &previousActions[i]);
}

void PrepareThread() {
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    thread_local AltStack altStack;
    (void)altStack;
}

}  // namespace

namespace peekora {

bool RunGuarded(void (*body)(void*), void* context) {
    PrepareThread();
    GuardFrame frame;
    frame.previous = activeFrame;
    if (sigsetjmp(frame.jump, 1) != 0) {
        activeFrame = frame.previous;
        return false;
    }
    activeFrame = &frame;
    bool completed = true;
    try {
        body(context);
    } catch (...) {
        completed = false;
    }
    activeFrame = frame.previous;
    return completed;
}

}  // namespace peekora
