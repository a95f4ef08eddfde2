// Task memory: the allocator shared by every module for memory handed across interfaces.
#include <cstdlib>

#include "platform/com.h"

extern "C" {

void* CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

// A zero size frees the block (and answers null), as the platform does; a null block is allocated.
void* CoTaskMemRealloc(void* pv, SIZE_T cb) {
    if (pv && cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb ? cb : 1);
}

void CoTaskMemFree(void* pv) {
    std::free(pv);
}

}  // extern "C"
