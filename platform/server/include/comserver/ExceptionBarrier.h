// The exception barrier: runs the body of a COM method or export so that no C++ exception crosses
// the boundary (processor faults are the fault guard's, platform/faultguard.h): an
// exception becomes an HRESULT (E_OUTOFMEMORY for an allocation failure, else E_UNEXPECTED), and
// the optional `report` is told where it happened and what it said.
#pragma once

#include <exception>
#include <new>

#include "platform/wintypes.h"

namespace peekora {

using ExceptionReport = void (*)(const wchar_t* where, const char* what);

template <typename Body>
HRESULT CatchExceptions(const wchar_t* where, ExceptionReport report, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        if (report != nullptr) {
            try {
                report(where, e.what());
            } catch (...) {
            }
        }
        return E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace peekora
