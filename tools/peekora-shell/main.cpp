// peekora-shell: the desktop shell's side of a thumbnail request, for the command line.
//
//   peekora-shell thumbnail [-s SIZE] [--protocol stream|nameless|item|extract]
//                           [--handler video|audio|image|{CLSID}] INPUT OUTPUT.png
//   peekora-shell thumbnail [options] --out-dir DIR FILE...
//   (options also: --setting NAME=NUMBER, an engine setting for this run; --adornment WORD, the
//   border and type icon the desktop draws around it: none, shadow, frame or reel, with "+icon")
//   peekora-shell handlers
//   peekora-shell types
//   peekora-shell --version
//
// Finds each file's handler through the registry as the shell does (unless --handler names
// one), creates it through COM, asks for the thumbnail and writes it as a PNG. Prints one line
// per file, tab-separated: file, handler, result, size, milliseconds of the request, and the
// PNG written ("-" when none); with --quiet only the lines of files that got no thumbnail, so that
// the desktop's thumbnailer entry, which runs it so, adds nothing to the file manager's log for a
// thumbnail made. A PNG is written to a temporary file beside its target and renamed
// over it: a regular file there is replaced, a symbolic link or anything else is left alone.
// Exit status, the highest any file asks for: 0 when every thumbnail was written, 1 when a request
// gave no picture, 2 for a usage error or no handler, 3 when a PNG could not be written or its
// target was refused, 4 when the registry could not be read (also told on stderr).
// With --setting, the run reads no registry of the user's: the settings given, over the
// installation's machine-wide registry, so that a thumbnailer in a sandbox that hides the user's
// files gets them from its command line. A setting of another name or a number that is no 32-bit
// one is told on stderr and left out: the request runs with the setting's stored or default value.
// "handlers" prints one line per handler: family, class identifier in registry form, library file.
// "types" prints one line per file type the handlers read: extension, family, MIME type or "-".
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HandlerNames.h"
#include "PeekoraVersion.h"
#include "engine/FileTypes.h"
#include "engine/Identifiers.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "platform/sysinfo.h"
#include "pngfile/PngFile.h"
#include "shellclient/Adornment.h"
#include "shellclient/HandlerLookup.h"
#include "shellclient/ThumbnailRequest.h"

namespace fs = std::filesystem;

using peekora::RequestProtocol;

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNoPicture = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotWritten = 3;
constexpr int kExitRegistry = 4;

// The largest picture the shell's thumbnail protocol gives.
constexpr UINT kShellThumbnailEdge = 256;

struct Options {
    UINT size = 256;
    std::optional<RequestProtocol> protocol;
    std::optional<CLSID> handler;
    bool byContent = false;  // with no handler for the extension, let the handlers' sniffers decide
    bool quiet = false;      // no line for a thumbnail written
    std::string outDir;
    std::vector<std::string> inputs;
    std::string output;  // single-file form
    std::vector<std::pair<std::wstring, DWORD>> settings;
    peekora::Adornment adornment;  // plain unless --adornment names one
};

int Usage(const char* message) {
    if (message) std::fprintf(stderr, "peekora-shell: %s\n", message);
    std::fprintf(stderr,
                 "usage: peekora-shell thumbnail [-s SIZE] [--protocol stream|nameless|item|extract]\n"
                 "                               [--handler video|audio|image|{CLSID}] [--by-content]\n"
                 "                               [-q|--quiet] [--setting NAME=NUMBER]...\n"
                 "                               [--adornment none|shadow|frame|reel[+icon]] INPUT OUTPUT.png\n"
                 "       peekora-shell thumbnail [options] --out-dir DIR FILE...\n"
                 "       peekora-shell handlers\n"
                 "       peekora-shell types\n"
                 "       peekora-shell --version\n"
                 "The default protocol is stream (extract when PEEKORA_WINDOWS_VERSION is below 6, or\n"
                 "for a SIZE above 256, up to 1024).\n");
    return kExitUsage;
}

bool ParseSize(const char* text, UINT* size) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno || end == text || *end || value < 1 || value > 4096) return false;
    *size = static_cast<UINT>(value);
    return true;
}

// An engine setting NAME=NUMBER; told on stderr and absent when either part is wrong.
std::optional<std::pair<std::wstring, DWORD>> ParseSetting(const char* text) {
    const char* equals = std::strchr(text, '=');
    if (equals != nullptr) {
        const std::wstring name = peekora::FromUtf8(std::string(text, equals));
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(equals + 1, &end, 10);
        const bool number = equals[1] >= '0' && equals[1] <= '9' && !errno && *end == '\0' && value <= UINT32_MAX;
        for (const auto& known : peekora::setting::kAll) {
            if (number && name == known.name) return std::make_pair(name, static_cast<DWORD>(value));
        }
    }
    std::fprintf(stderr, "peekora-shell: setting %s left out (NAME=NUMBER with an engine setting's name)\n", text);
    return std::nullopt;
}

// Parses the arguments after "thumbnail"; a message on error.
std::optional<std::string> ParseOptions(int argc, char** argv, Options* options) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "-s" || arg == "--size") {
            const char* v = value();
            if (!v || !ParseSize(v, &options->size)) return "-s needs a size from 1 to 4096";
        } else if (arg == "--protocol") {
            const char* v = value();
            options->protocol = v ? peekora::ParseProtocolWord(v) : std::nullopt;
            if (!options->protocol) return "--protocol is stream, nameless, item or extract";
        } else if (arg == "--handler") {
            const char* v = value();
            auto clsid = v ? peekora::ParseHandlerName(peekora::FromUtf8(v)) : std::nullopt;
            if (!clsid) return "--handler is video, audio, image or a class identifier in braces";
            options->handler = clsid;
        } else if (arg == "--setting") {
            const char* v = value();
            if (!v) return "--setting needs NAME=NUMBER";
            if (auto setting = ParseSetting(v)) options->settings.push_back(*setting);
        } else if (arg == "--adornment") {
            const char* v = value();
            auto adornment = v ? peekora::ParseAdornmentWord(v) : std::nullopt;
            if (!adornment) return "--adornment is none, shadow, frame or reel, each with or without +icon";
            options->adornment = *adornment;
        } else if (arg == "--by-content") {
            options->byContent = true;
        } else if (arg == "-q" || arg == "--quiet") {
            options->quiet = true;
        } else if (arg == "--out-dir") {
            const char* v = value();
            if (!v || !*v) return "--out-dir needs a folder";
            options->outDir = v;
        } else if (arg == "--") {
            for (++i; i < argc; ++i) positional.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            positional.push_back(arg);
        }
    }
    if (options->outDir.empty()) {
        if (positional.size() != 2) return std::string("expected INPUT OUTPUT.png (or --out-dir DIR FILE...)");
        options->inputs = {positional[0]};
        options->output = positional[1];
    } else {
        if (positional.empty()) return std::string("--out-dir needs at least one FILE");
        options->inputs = positional;
    }
    return std::nullopt;
}

std::string ResultText(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case E_NOTIMPL:
            return "E_NOTIMPL";
        case E_FAIL:
            return "E_FAIL";
        case E_INVALIDARG:
            return "E_INVALIDARG";
        case E_OUTOFMEMORY:
            return "E_OUTOFMEMORY";
        case REGDB_E_CLASSNOTREG:
            return "REGDB_E_CLASSNOTREG";
        case CO_E_DLLNOTFOUND:
            return "CO_E_DLLNOTFOUND";
        case CO_E_ERRORINDLL:
            return "CO_E_ERRORINDLL";
        default:
            break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Output names inside --out-dir: the input's file name plus ".png", made unique.
std::string OutputName(const std::string& outDir, const std::string& input, std::set<std::string>& taken) {
    std::string base = fs::path(input).filename().string();
    if (base.empty()) base = "thumbnail";
    std::string name = base + ".png";
    for (int n = 2; !taken.insert(name).second; ++n) name = base + "-" + std::to_string(n) + ".png";
    return (fs::path(outDir) / name).string();
}

void PrintLine(const std::string& file, const std::string& handler, const std::string& result, const std::string& size,
               double milliseconds, const std::string& png = "-") {
    std::printf("%s\t%s\t%s\t%s\t%.1f\t%s\n", file.c_str(), handler.c_str(), result.c_str(), size.c_str(), milliseconds,
                png.c_str());
    std::fflush(stdout);
}

// The file's line and a message on stderr for a registry that could not be read.
int RegistryUnreadable(const std::string& input, const std::string& handler, LONG code, double milliseconds) {
    const std::string reason = "code " + std::to_string(code) + ": " + peekora::RegistryErrorText(code);
    std::fprintf(stderr, "peekora-shell: %s: the registry could not be read (%s)\n", input.c_str(), reason.c_str());
    PrintLine(input, handler, "registry unreadable (" + reason + ")", "-", milliseconds);
    return kExitRegistry;
}

// One file: lookup, request, PNG. Returns the exit status this file asks for.
int Thumbnail(const Options& options, RequestProtocol protocol, const std::string& input, const std::string& output) {
    std::error_code ec;
    fs::path absolute = fs::absolute(input, ec);
    std::string path = ec ? input : absolute.lexically_normal().string();

    std::optional<CLSID> clsid = options.handler;
    if (!clsid) {
        const peekora::HandlerLookup found =
            peekora::FindThumbnailHandler(peekora::FromUtf8(fs::path(input).extension().string()));
        if (found.registryError != ERROR_SUCCESS) return RegistryUnreadable(input, "-", found.registryError, 0.0);
        clsid = found.handler;
    }
    // The handlers to ask: the one found, or with --by-content and none found, each handler in
    // turn on a nameless stream, so that its sniffer judges the file by its first bytes alone.
    std::vector<CLSID> candidates;
    if (clsid) {
        candidates.push_back(*clsid);
    } else if (options.byContent) {
        for (const peekora::HandlerIdentity& known : peekora::kHandlers) candidates.push_back(known.classId);
        protocol = RequestProtocol::NamelessStream;
    }
    if (candidates.empty()) {
        PrintLine(input, "-", "no handler", "-", 0.0);
        return kExitUsage;
    }

    auto start = std::chrono::steady_clock::now();
    HBITMAP bitmap = nullptr;
    std::string stage;
    HRESULT hr = E_FAIL;
    for (const CLSID& candidate : candidates) {
        clsid = candidate;
        hr = peekora::RequestThumbnail(candidate, protocol, peekora::FromUtf8(path), options.size, &bitmap, &stage);
        if (SUCCEEDED(hr)) break;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::string handler = peekora::ToUtf8(peekora::HandlerDisplayName(*clsid));
    if (FAILED(hr) && candidates.size() > 1) {
        PrintLine(input, "-", "no handler", "-", ms);
        return kExitUsage;
    }
    if (hr == REGDB_E_CLASSNOTREG) {
        // Activation answers "not registered" for a registry it cannot read, too.
        if (LONG code = peekora::CheckRegistryReadable(); code != ERROR_SUCCESS) {
            return RegistryUnreadable(input, handler, code, ms);
        }
    }
    if (FAILED(hr)) {
        std::string result = ResultText(hr);
        if (stage != "GetThumbnail" && stage != "Extract") result += " (" + stage + ")";
        PrintLine(input, handler, result, "-", ms);
        return kExitNoPicture;
    }

    // A border or icon that cannot be drawn leaves the picture plain rather than failing it.
    peekora::AdornBitmap(options.adornment, &bitmap);
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    std::string size = std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight);
    std::string error;
    const PngWrite written = WriteBitmapPng(bitmap, output, &error);
    DeleteObject(bitmap);
    if (written != PngWrite::kWritten) {
        std::fprintf(stderr, "peekora-shell: %s\n", error.c_str());
        PrintLine(input, handler, "S_OK, " + error, size, ms);
        return kExitNotWritten;
    }
    if (!options.quiet) PrintLine(input, handler, ResultText(hr), size, ms, output);
    return kExitWritten;
}

// This run's registry: a private one holding the settings in both registry views (each handler
// reads its own, and the tool writes both alike), over the machine-wide registry.
void UseSettings(const std::vector<std::pair<std::wstring, DWORD>>& settings) {
    peekora::UsePrivateRegistry();
    for (const REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
        peekora::UniqueHKey key;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS | view,
                            nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
            continue;
        }
        for (const auto& [name, value] : settings) {
            RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        }
    }
}

int RunThumbnail(int argc, char** argv) {
    Options options;
    if (auto message = ParseOptions(argc, argv, &options)) return Usage(message->c_str());
    if (!options.outDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.outDir, ec);
        if (!fs::is_directory(options.outDir)) return Usage(("cannot create " + options.outDir).c_str());
    }
    // The shell's thumbnail protocol stops at 256 pixels; the path protocol makes pictures up to
    // 1024 from the frame's own pixels, as desktops ask for on HiDPI screens (512 and 1024).
    RequestProtocol protocol =
        options.protocol.value_or(options.size > kShellThumbnailEdge ? RequestProtocol::Path : peekora::DefaultProtocol());
    if (!options.settings.empty()) UseSettings(options.settings);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = kExitWritten;
    std::set<std::string> taken;
    for (const std::string& input : options.inputs) {
        std::string output = options.outDir.empty() ? options.output : OutputName(options.outDir, input, taken);
        status = std::max(status, Thumbnail(options, protocol, input, output));
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}

// One line per file type: extension, family, MIME type ("-" when the desktop has none).
int RunTypes(int argc) {
    if (argc != 0) return Usage("types takes no arguments");
    for (const peekora::FileType& type : peekora::kFileTypes) {
        std::printf("%s %s %s\n", peekora::ToUtf8(type.extension).c_str(), peekora::ToUtf8(type.family).c_str(),
                    type.mimeType ? type.mimeType : "-");
    }
    return 0;
}

// One line per handler: family, class identifier in registry form, library file name.
int RunHandlers(int argc) {
    if (argc != 0) return Usage("handlers takes no arguments");
    for (const peekora::HandlerIdentity& handler : peekora::kHandlers) {
        std::printf("%s %s %s\n", peekora::ToUtf8(handler.family).c_str(),
                    peekora::ToUtf8(peekora::GuidToString(handler.classId)).c_str(), handler.libraryFile);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        Usage(nullptr);
        return 0;
    }
    if (command == "--version") {
        std::printf("peekora-shell %s\n", PEEKORA_VERSION);
        return 0;
    }
    if (command == "handlers") return RunHandlers(argc - 2);
    if (command == "types") return RunTypes(argc - 2);
    if (command != "thumbnail") return Usage(("unknown command " + command).c_str());
    try {
        return RunThumbnail(argc - 2, argv + 2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "peekora-shell: %s\n", e.what());
        return kExitUsage;
    }
}
