// The fault guard: runs a piece of work so that a processor fault inside it (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL on the calling thread, a stack overflow included) ends only that piece of work.
// FFmpeg calls that parse file data run inside it, so a damaged file fails its request instead
// of ending the host process.
#pragma once

#include <type_traits>

// Runs body(context). True when it ran to its end; false when a fault was caught inside it or
// it let a C++ exception escape. Guards nest. A fault outside any guard goes to the handler that
// was installed before the guard (or ends the process as it would have without the guard).
bool RunGuarded(void (*body)(void*), void* context);

// Logs the message of a caught fault through the diagnostic log.
void ReportFault(const wchar_t* message);

// Runs body() guarded; on a fault logs `faultMessage` and returns false. The body must not own
// objects with destructors: a fault leaves it without unwinding.
template <typename Body>
bool Guarded(const wchar_t* faultMessage, Body&& body) {
    using BodyType = std::remove_reference_t<Body>;
    auto trampoline = [](void* context) { (*static_cast<BodyType*>(context))(); };
    if (RunGuarded(trampoline, const_cast<void*>(static_cast<const void*>(&body)))) return true;
    ReportFault(faultMessage);
    return false;
}
