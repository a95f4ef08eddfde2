// A library of the delayed-imports test's own, linked through delayed imports only: its functions
// take every kind of argument a call passes in registers and on the stack.
#pragma once

#include <cstddef>

extern "C" {
long DelayedSumIntegers(long a, long b, long c, long d, long e, long f, long g);  // the last on the stack
double DelayedSumDoubles(double a, double b, double c, double d, double e, double f, double g, double h,
                         long scale, double i);  // eight vector registers, then the stack
int DelayedFormat(char* out, size_t size, const char* format, ...);  // a variadic call counts its vectors
int DelayedTwice(int value);
}
