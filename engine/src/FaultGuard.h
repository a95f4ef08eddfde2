// Guarded FFmpeg calls: FFmpeg calls that parse file data run inside the runtime's fault guard,
// so a damaged file fails its request instead of ending the host process.
#pragma once

#include "platform/faultguard.h"

#include <type_traits>

// Logs the message of a caught fault through the diagnostic log.
void ReportFault(const wchar_t* message);

// Runs body() guarded; on a fault logs `faultMessage` and returns false. The body must not own
// objects with destructors: a fault leaves it without unwinding.
template <typename Body>
bool Guarded(const wchar_t* faultMessage, Body&& body) {
    using BodyType = std::remove_reference_t<Body>;
    auto trampoline = [](void* context) { (*static_cast<BodyType*>(context))(); };
    if (peekora::RunGuarded(trampoline, const_cast<void*>(static_cast<const void*>(&body)))) return true;
    ReportFault(faultMessage);
    return false;
}
