// Marks a test function that faults on purpose (a store through null, a division by zero): kept
// out of line and out of the sanitizers' checks, so that in a sanitizer build too the fault
// reaches the processor, and the fault guard under test, instead of a sanitizer report.
#pragma once

#define PEEKORA_DELIBERATE_FAULT __attribute__((noinline, no_sanitize("address", "undefined")))

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace peekora_test {

// While alive, allocations of this thread are not reported by LeakSanitizer: a caught fault
// abandons the objects FFmpeg was working on (touching them again could fault again), which is
// the guard's stated cost, not a leak of the code under test.
class AbandonedByFault {
public:
    AbandonedByFault() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~AbandonedByFault() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    AbandonedByFault(const AbandonedByFault&) = delete;
    AbandonedByFault& operator=(const AbandonedByFault&) = delete;
};

}  // namespace peekora_test
