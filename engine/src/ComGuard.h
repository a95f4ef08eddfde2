// Runs the body of a COM method or export so that no C++ exception crosses the boundary: an
// exception becomes an HRESULT (E_OUTOFMEMORY for an allocation failure, else E_UNEXPECTED) and
// is written to the engine log.
#pragma once

#include <utility>

#include "comserver/CallGuard.h"
#include "engine/Log.h"

inline void LogComException(const wchar_t* where, const char* what) {
    LogMessage(L"Exception in %ls: %s", where, what);
}

template <typename Body>
HRESULT ComGuard(const wchar_t* where, Body&& body) noexcept {
    return peekora::CallGuard(where, &LogComException, std::forward<Body>(body));
}
