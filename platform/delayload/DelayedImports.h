// Delayed imports: a module calls a shared library's functions by their own names but loads the
// library the first time one of them is called, not when the module itself is loaded. The table
// of a set of libraries is written at build time (make_delayed_imports.py); the resolver below
// loads the library a function lives in and fills that function's slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>

#define PEEKORA_DELAYED_HIDDEN __attribute__((visibility("hidden")))

namespace peekora {

struct DelayedFunction {
    const char* name;
    uint32_t library;  // index into the set's libraries
};

struct DelayedImportSet {
    const char* const* libraries;       // SONAMEs
    std::atomic<void*>* libraryHandles;  // one per library, null until loaded
    const DelayedFunction* functions;
    void** slots;  // one per function, null until resolved; read by the entries without a lock
};

}  // namespace peekora

// The address of function `index` of the set, with its library loaded and its slot filled. A
// library or function that cannot be found ends the process with the loader's message, as a
// missing library would have ended it at start.
extern "C" PEEKORA_DELAYED_HIDDEN void* PeekoraResolveDelayedImport(const peekora::DelayedImportSet* set,
                                                                     uint32_t index);
