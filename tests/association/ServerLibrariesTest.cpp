// Calling a server library's registration export: the line that says what happened when the
// library cannot be loaded or lacks the export.
#include <gtest/gtest.h>

#include <fstream>

#include "ServerLibraries.h"
#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"

namespace peekora_test {
namespace {

using peekora::conf::CallServerRegistration;

TEST(CallServerRegistration, SaysWhyALibraryCannotBeUsed) {
    TempRoot root;
    const std::string notALibrary = root.File("NotALibrary.so");
    // The file exists but holds text, so loading gets past the file lookup and fails in the
    // dynamic linker instead.
    std::ofstream(notALibrary) << "not a shared object";
    const std::string runtime = peekora::RuntimeLibraryFile();
    // Keeps only the part after the last slash; with no slash, rfind gives npos and npos + 1 wraps
    // to 0, so the whole path is kept.
    const std::string runtimeName = runtime.substr(runtime.rfind('/') + 1);

    struct Case {
        const char* name;
        std::string library;
        bool unregister;
        HRESULT result;
        std::string outcomeStart;
        std::string reasonMentions;  // in the rest of the line
    };
    // The runtime library is one that loads, so its two cases reach the export lookup; their
    // expected line names it by file name only, while the load failures quote the full path.
    const Case cases[] = {
        {"missing file", root.File("Missing.so"), false, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
         "LoadLibrary(\"" + root.File("Missing.so") + "\") failed: ", "No such file"},
        // The dynamic linker's reason names the file it refused.
        {"not a library", notALibrary, false, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
         "LoadLibrary(\"" + notALibrary + "\") failed: ", notALibrary},
        {"no register export", runtime, false, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
         "DllRegisterServer was not found in " + runtimeName + ".", ""},
        {"no unregister export", runtime, true, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND),
         "DllUnregisterServer was not found in " + runtimeName + ".", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string outcome;
        EXPECT_EQ(CallServerRegistration(c.library, c.unregister, &outcome), c.result);
        // ASSERT ends the whole test on a wrong start, because the reason below is cut at the
        // start's length and would compare the wrong text.
        ASSERT_EQ(outcome.substr(0, c.outcomeStart.size()), c.outcomeStart) << outcome;
        const std::string reason = outcome.substr(c.outcomeStart.size());
        // An empty mention means nothing may follow the expected start.
        if (c.reasonMentions.empty()) {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.reasonMentions), std::string::npos) << outcome;
        }
    }
}

}  // namespace
}  // namespace peekora_test
