// The command line of peekora-reg: an operation, a key path and switches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace peekora::reg {

enum class Operation { Query, Add, Delete, RefuseWrites, AllowWrites };

struct CommandLine {
    Operation operation = Operation::Query;
    HKEY root = nullptr;
    std::wstring rootName;  // the long form, for output
    std::wstring subKey;
    std::optional<std::wstring> valueName;  // /v NAME, or "" for /ve
    bool allValues = false;                 // /va
    bool recursive = false;                 // /s with query
    std::optional<std::wstring> type;       // /t
    std::optional<std::wstring> data;       // /d
    std::wstring separator = L"\\0";        // /se for REG_MULTI_SZ
    REGSAM view = 0;                        // /reg:32 or /reg:64
};

// Parses argv (UTF-8). On failure returns nothing and sets `error`.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

// "HKLM\Software\X" -> root handle, long root name and subkey; false for an unknown root.
bool SplitRootedKey(const std::wstring& text, HKEY* root, std::wstring* rootName, std::wstring* subKey);

}  // namespace peekora::reg
