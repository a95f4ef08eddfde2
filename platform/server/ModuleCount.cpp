// The module count on its own, so that a program linking a server's object code for its tests
// gets the count without the library entry point and exports.
#include "comserver/ComServer.h"

std::atomic<int32_t> moduleObjectCount{0};
