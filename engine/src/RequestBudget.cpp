// The time limit of a request, and its one log line when it passes.
#include "engine/RequestBudget.h"

#include "engine/Log.h"

bool RequestBudget::Expired() {
    if (!deadline_.Passed()) return false;
    if (!reported_) {
        reported_ = true;
        LogMessage(L"Time limit of %d ms reached.", static_cast<int>(timeLimit_.count()));
    }
    return true;
}
