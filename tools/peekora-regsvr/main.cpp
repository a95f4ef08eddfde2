// peekora-regsvr: registers handler libraries and associates file types with them.
//
//   peekora-regsvr [/u] LIBRARY
//       Loads a server library and calls its DllRegisterServer (or, with /u, DllUnregisterServer),
//       printing the outcome.
//   peekora-regsvr --associate [--system] [video|audio|image|all]...
//       Registers the handler libraries of the named families (all when none is named), found
//       beside the runtime library, with the stand-in servers a handler relies on (the Flash
//       control for video), and associates every extension each handler reads with it.
//       Into the user's registry ($PEEKORA_ROOT), or with --system into the installation's
//       machine-wide registry, which every user reads after their own. Each extension without a
//       perceived type gets its family's; with --system, thumbnails are plain (no border, no type
//       icon) unless set otherwise. Without --system, the user's desktop thumbnailer entries
//       follow (see --sync-desktop).
//   peekora-regsvr --sync-desktop
//       Writes the user's desktop thumbnailer entries for the associations and settings the
//       registry holds now (the user's over the machine's), as the configuration tool does after
//       every change; for a user who has not changed anything yet.
//
// Exit status 0 on success, 1 when anything failed (each failed extension is named on stderr) or
// the command line was wrong.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "DesktopThumbnailers.h"
#include "FormatAssociator.h"
#include "ServerLibraries.h"
#include "TypeDefaults.h"
#include "engine/FileTypes.h"
#include "engine/Identifiers.h"
#include "platform/fileapi.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: peekora-regsvr [/u] LIBRARY\n"
                 "       peekora-regsvr --associate [--system] [video|audio|image|all]...\n"
                 "       peekora-regsvr --sync-desktop\n");
    return 1;
}

// Calls the library's registration export and prints the outcome in one line.
bool CallServerFunction(const std::string& library, bool unregister) {
    std::string outcome;
    const bool ok = SUCCEEDED(peekora::conf::CallServerRegistration(library, unregister, &outcome));
    std::fprintf(ok ? stdout : stderr, "%s\n", outcome.c_str());
    return ok;
}

// Registers and associates the handlers whose family is in `families`; with `machineWide`, the
// file types' defaults are the installation's: plain thumbnails, no border and no type icon.
int Associate(const std::vector<std::wstring>& families, bool machineWide) {
    const std::string folder = peekora::RuntimeLibraryFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "peekora-regsvr: the folder of the handler libraries cannot be found\n");
        return 1;
    }
    bool ok = true;
    for (const peekora::HandlerIdentity& handler : peekora::kHandlers) {
        bool wanted = families.empty();
        for (const auto& family : families) wanted = wanted || family == L"all" || family == handler.family;
        if (!wanted) continue;
        // The handler's library first: without it there is nothing to associate.
        bool handlerRegistered = true;
        for (const peekora::conf::ServerLibrary& server : peekora::conf::ServerLibrariesOf(handler.family)) {
            const bool registered = CallServerFunction(folder + "/" + server.libraryFile, false);
            ok = ok && registered;
            if (!registered && server.classId == handler.classId) {
                handlerRegistered = false;
                break;
            }
        }
        if (!handlerRegistered) continue;
        // Every extension of the file-type table that this handler reads.
        peekora::conf::FormatAssociator associator(*peekora::conf::FamilyNamed(handler.family));
        for (const peekora::FileType& type : peekora::kFileTypes) {
            if (std::wstring_view(type.family) != handler.family || SUCCEEDED(associator.Associate(type.extension))) {
                continue;
            }
            std::fprintf(stderr, "peekora-regsvr: %s could not be associated\n", peekora::ToUtf8(type.extension).c_str());
            ok = false;
        }
        if (FAILED(peekora::conf::WriteTypeDefaults(handler.family, machineWide))) {
            std::fprintf(stderr, "peekora-regsvr: the %s types' defaults could not be written\n",
                         peekora::ToUtf8(handler.family).c_str());
            ok = false;
        }
    }
    if (ok) std::printf("Associated in %s/registry.db.\n", peekora::MachineRoot().c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--sync-desktop") {
        if (peekora::conf::SyncDesktopThumbnailers()) return 0;
        std::fprintf(stderr, "peekora-regsvr: the desktop's thumbnailer entries could not be written\n");
        return 1;
    }
    if (!args.empty() && args[0] == "--associate") {
        std::vector<std::wstring> families;
        bool system = false;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--system") {
                system = true;
            } else if (args[i] == "video" || args[i] == "audio" || args[i] == "image" || args[i] == "all") {
                families.push_back(peekora::FromUtf8(args[i]));
            } else {
                return Usage();
            }
        }
        if (system) {
            // Every write of this process goes to the machine-wide registry, and only there.
            const std::string root = peekora::SystemRoot();
            if (root.empty()) {
                std::fprintf(stderr, "peekora-regsvr: this installation has no machine-wide folder\n");
                return 1;
            }
            setenv("PEEKORA_ROOT", root.c_str(), 1);
            setenv("PEEKORA_MACHINE_ROOT", "", 1);
        }
        const int status = Associate(families, system);
        // The user's own associations decide what the desktop's thumbnail services run for them.
        if (!system && !peekora::conf::SyncDesktopThumbnailers()) {
            std::fprintf(stderr, "peekora-regsvr: the desktop's thumbnailer entries could not be written\n");
        }
        return status;
    }

    bool unregister = false;
    const char* library = nullptr;
    for (const std::string& arg : args) {
        if (arg == "/u" || arg == "/U" || arg == "-u") {
            unregister = true;
        } else if (library == nullptr) {
            library = arg.c_str();
        } else {
            return Usage();
        }
    }
    if (library == nullptr) return Usage();
    return CallServerFunction(library, unregister) ? 0 : 1;
}
