// peekora-reg: the registry from the command line, in the manner of the platform's reg tool.
//   peekora-reg query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
//   peekora-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/se SEP] [/f] [/reg:32 | /reg:64]
//   peekora-reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
//   peekora-reg refuse-writes KEY | allow-writes KEY   (every write under KEY is denied, or no longer)
// KEY begins with HKLM, HKCU or HKCR (or their long names). Exit status 0 on success, 1 on failure.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "RegCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "/?" || args[0] == "-h" || args[0] == "--help") {
        std::printf(
            "usage:\n"
            "  peekora-reg query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]\n"
            "  peekora-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/se SEP] [/f] [/reg:32 | /reg:64]\n"
            "  peekora-reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
            "  peekora-reg refuse-writes KEY     (every write to KEY and below it is denied)\n"
            "  peekora-reg allow-writes KEY      (lifts that)\n"
            "KEY: HKLM\\..., HKCU\\... or HKCR\\...; TYPE: REG_SZ REG_EXPAND_SZ REG_MULTI_SZ REG_DWORD\n"
            "REG_QWORD REG_BINARY REG_NONE. The registry is $PEEKORA_ROOT/registry.db.\n");
        return args.empty() ? 1 : 0;
    }
    try {
        std::string error;
        const auto line = peekora::reg::ParseCommandLine(args, &error);
        if (!line) {
            std::fprintf(stderr, "ERROR: %s\n", error.c_str());
            return 1;
        }
        switch (line->operation) {
            case peekora::reg::Operation::Query:
                return peekora::reg::RunQuery(*line);
            case peekora::reg::Operation::Add:
                return peekora::reg::RunAdd(*line);
            case peekora::reg::Operation::Delete:
                return peekora::reg::RunDelete(*line);
            case peekora::reg::Operation::RefuseWrites:
            case peekora::reg::Operation::AllowWrites:
                return peekora::reg::RunRefuseWrites(*line, line->operation == peekora::reg::Operation::RefuseWrites);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
    }
    return 1;
}
