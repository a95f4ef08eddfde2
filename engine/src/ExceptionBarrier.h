// The exception barrier of the handler's COM methods and exports: no C++ exception crosses the
// boundary; it becomes an HRESULT (E_OUTOFMEMORY for an allocation failure, else E_UNEXPECTED)
// and is written to the engine log. Processor faults are the fault guard's (FaultGuard.h).
#pragma once

#include <utility>

#include "comserver/ExceptionBarrier.h"
#include "engine/Log.h"

inline void LogComException(const wchar_t* where, const char* what) {
    LogMessage(L"Exception in %ls: %s", where, what);
}

template <typename Body>
HRESULT CatchComExceptions(const wchar_t* where, Body&& body) noexcept {
    return peekora::CatchExceptions(where, &LogComException, std::forward<Body>(body));
}
