/*
 * Measures time with steady_clock in nanoseconds, so the frequency is fixed at one billion ticks
 * per second, and formats a difference of two readings as minutes, seconds and hundredths, each at
 * least two digits wide.
 */
#include "FormatElapsed.h"

#include <chrono>

namespace peekora::conf {

int64_t PerformanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceFrequency() {
    return 1'000'000'000;
}

QString FormatElapsed(int64_t startCounter, int64_t frequency) {
    return FormatElapsedBetween(startCounter, PerformanceCounter(), frequency);
}

QString FormatElapsedBetween(int64_t startCounter, int64_t endCounter, int64_t frequency) {
    // A zero or negative frequency cannot scale ticks to seconds, so it gives an empty string.
    if (frequency <= 0) return QString();
    const double seconds = static_cast<double>(endCounter - startCounter) / static_cast<double>(frequency);
    // Spans of zero or less show as 00'00''00. Truncation, not rounding: 83.456 s gives 8345
    // hundredths, so 1 minute, 83 - 60 = 23 seconds and 45 hundredths.
    const auto hundredths = seconds > 0 ? static_cast<int64_t>(seconds * 100.0) : int64_t{0};
    const int64_t minutes = hundredths / 6000;
    const int64_t wholeSeconds = hundredths / 100 - minutes * 60;
    // Precision 2 on an integer pads it to at least two digits: 5 shows as 05, while 120 stays
    // 120.
    return QString::asprintf("%.2lli'%.2lli''%.2lli", static_cast<long long>(minutes),
                             static_cast<long long>(wholeSeconds), static_cast<long long>(hundredths % 100));
}

}  // namespace peekora::conf
