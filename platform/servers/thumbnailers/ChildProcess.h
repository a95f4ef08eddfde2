// Running a thumbnailer program under a time limit: without a shell, in a process group of its
// own, with its standard streams on /dev/null, below a keeper process that outlives it; however
// the run ends, the program's group is killed and every process it started (in whatever group or
// session) is killed and reaped, so that no process outlives the request.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace peekora::thumbnailers {

enum class RunOutcome {
    Succeeded,   // exited with status 0
    Failed,      // exited with another status, or ended by a signal
    TimedOut,    // still running at the time limit: killed with its whole process group
    NotStarted,  // the program could not be started
};

// Runs `program` with `arguments` (arguments[0] is the name the program sees) in `workFolder`,
// waits at most `timeLimit`, and kills what is left of it and its descendants when it ends.
RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workFolder, std::chrono::milliseconds timeLimit);

}  // namespace peekora::thumbnailers
