/*
 * Defines the two process-wide atomic stop flags, both starting false.
 */
#include "StopFlags.h"

namespace peekora::conf {

std::atomic<bool> enumerationStop{false};
std::atomic<bool> processingStop{false};

}  // namespace peekora::conf
