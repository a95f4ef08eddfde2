// Registering a handler library in the current $PEEKORA_ROOT: by loading it and calling its own
// export, or through the peekora-regsvr tool as an installer would; and what a server library
// exports.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/fileapi.h"
#include "platform/unique.h"
#include "platform/wintypes.h"

namespace peekora_test {

// Loads the library, calls DllRegisterServer (or DllUnregisterServer) and unloads it again.
// E_FAIL when the library or the export cannot be found.
inline HRESULT CallServerExport(const std::string& libraryPath, const char* exportName) {
    const peekora::UniqueHModule library(LoadLibraryW(peekora::FromUtf8(libraryPath).c_str()));
    if (!library) return E_FAIL;
    auto function = reinterpret_cast<HRESULT (*)()>(GetProcAddress(library.Get(), exportName));
    return function != nullptr ? function() : E_FAIL;
}

// The server library exports the four server functions, and none of `hidden` (names of its own
// code that must stay inside it).
inline void ExpectOnlyServerExports(const std::string& libraryPath, std::initializer_list<const char*> hidden) {
    const peekora::UniqueHModule library(LoadLibraryW(peekora::FromUtf8(libraryPath).c_str()));
    ASSERT_TRUE(library) << libraryPath;
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(GetProcAddress(library.Get(), name), nullptr) << name;
    }
    for (const char* name : hidden) EXPECT_EQ(GetProcAddress(library.Get(), name), nullptr) << name;
}
inline HRESULT RegisterHandlerLibrary(const std::string& libraryPath) {
    return CallServerExport(libraryPath, "DllRegisterServer");
}
inline HRESULT UnregisterHandlerLibrary(const std::string& libraryPath) {
    return CallServerExport(libraryPath, "DllUnregisterServer");
}

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs `peekora-regsvr <arguments>` (the tool's path is known to the build) and collects its output.
inline CommandResult RunRegsvr(const std::string& arguments) {
    CommandResult result;
#ifdef PEEKORA_REGSVR_PATH
    const std::string command = std::string("'") + PEEKORA_REGSVR_PATH + "' " + arguments + " 2>&1";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe) != nullptr) result.output += chunk.data();
        const int status = pclose(pipe);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
#else
    (void)arguments;
    result.output = "peekora-regsvr is not part of this build";
#endif
    return result;
}

}  // namespace peekora_test
