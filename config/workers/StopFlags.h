// The two process-wide stop flags of the Testing page's jobs: the folder walk polls
// `enumerationStop`, the workers poll `processingStop`. The page's Stop sets both; the page clears
// them when it starts the next job. Atomic, so a worker sees Stop without a data race.
#pragma once

#include <atomic>

namespace peekora::conf {

extern std::atomic<bool> enumerationStop;
extern std::atomic<bool> processingStop;

}  // namespace peekora::conf
