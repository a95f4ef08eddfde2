// The three operations of peekora-reg. Each prints its output and returns the process exit code.
#pragma once

#include "CommandLine.h"

namespace peekora::reg {

int RunQuery(const CommandLine& line);
int RunAdd(const CommandLine& line);
int RunDelete(const CommandLine& line);
// Makes the key refuse every write to it and below it, or lifts that.
int RunRefuseWrites(const CommandLine& line, bool refused);

}  // namespace peekora::reg
