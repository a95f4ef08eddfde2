// The fault guard: runs a piece of work so that a processor fault inside it (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL on the calling thread, a stack overflow included) ends only that piece of work.
// It lives in the runtime, which outlives every handler library of the process, so the signal
// handlers and each thread's alternate signal stack never point into a library that was unloaded.
#pragma once

#include "platform/wintypes.h"

namespace peekora {

// Runs body(context). True when it ran to its end; false when a fault was caught inside it or
// it let a C++ exception escape. Guards nest. A fault outside any guard goes to the handler that
// was installed before the guard (or ends the process as it would have without the guard).
// The body must not own objects with destructors: a fault leaves it without unwinding.
PEEKORA_API bool RunGuarded(void (*body)(void*), void* context);

}  // namespace peekora
