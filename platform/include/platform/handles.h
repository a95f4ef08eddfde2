// Handle types shared by the file, module and GDI facilities.
#pragma once

#include "platform/wintypes.h"

using HANDLE = void*;
struct HMODULE__;
using HMODULE = HMODULE__*;  // the load address of a shared library
using HINSTANCE = HMODULE;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

extern "C" {
PEEKORA_API BOOL CloseHandle(HANDLE handle);
}
