// The elapsed-time text of the job summaries: minutes'seconds''hundredths, "01'23''45" for
// 83.456 s. Minutes are not wrapped into hours (two hours are "120'00''00").
#pragma once

#include <QString>
#include <cstdint>

namespace peekora::conf {

// The performance counter (a monotonic clock) and its ticks per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();

// The text for the time from `startCounter` until now.
QString FormatElapsed(int64_t startCounter, int64_t frequency);
// The text for the time between two counter readings.
QString FormatElapsedBetween(int64_t startCounter, int64_t endCounter, int64_t frequency);

}  // namespace peekora::conf
