/*
 * Exports the functions the delayed-imports test calls, each returning a value that depends on
 * every argument's position, so a lost or shifted argument changes the result.
 */
#include "DelayedTestLibrary.h"

#include <cstdarg>
#include <cstdio>

extern "C" {
__attribute__((visibility("default"))) long DelayedSumIntegers(long a, long b, long c, long d, long e, long f,
                                                               long g) {
    // Each argument gets its own decimal digit: 1 to 7 gives 7654321.
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g;
}

__attribute__((visibility("default"))) double DelayedSumDoubles(double a, double b, double c, double d, double e,
                                                                double f, double g, double h, long scale,
                                                                double i) {
    // With a to h all 1, scale 2 and i 0.5: (36 + 4.5) * 2 = 81.
    return (a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i) * static_cast<double>(scale);
}

__attribute__((visibility("default"))) int DelayedFormat(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it meant to write, not counting the terminator.
    const int written = std::vsnprintf(out, size, format, args);
    va_end(args);
    return written;
}

__attribute__((visibility("default"))) int DelayedTwice(int value) {
    return 2 * value;
}
}
