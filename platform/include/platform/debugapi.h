// Debugger output: one line per call to $PEEKORA_DEBUG_OUTPUT when it is set, else to syslog
// (ident "peekora", debug priority).
#pragma once

#include "platform/wintypes.h"

extern "C" {
PEEKORA_API void OutputDebugStringW(LPCWSTR text);
PEEKORA_API void OutputDebugStringA(LPCSTR text);
}
