// Reporting of faults caught by the runtime's fault guard.
#include "FaultGuard.h"

#include "engine/Log.h"

void ReportFault(const wchar_t* message) {
    LogMessage(L"%ls", message);
}
