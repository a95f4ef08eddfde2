// Runs the body of a COM method or export so that no C++ exception crosses the boundary:
// an exception becomes an HRESULT (E_OUTOFMEMORY for an allocation failure, else E_UNEXPECTED).
#pragma once

#include <exception>
#include <new>

#include "engine/Log.h"
#include "platform/wintypes.h"

template <typename Body>
HRESULT ComGuard(const wchar_t* where, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        try {
            LogMessage(L"Exception in %ls: %s", where, e.what());
        } catch (...) {
        }
        return E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
