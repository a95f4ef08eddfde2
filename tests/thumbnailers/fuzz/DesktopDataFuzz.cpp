// Fuzz target for the parsers of the desktop's data files: any bytes read as a thumbnailer entry,
// as a command line, and as MIME glob and alias lists must give results made of the input's own
// text within the parsers' bounds.
#include <cstdint>
#include <string>
#include <string_view>

#include "ExecLine.h"
#include "FuzzTarget.h"
#include "MimeDatabase.h"
#include "ThumbnailerEntry.h"

namespace {

using namespace peekora::thumbnailers;

// True when the text holds no ASCII capital A to Z. Any other byte passes, including bytes at or
// above 0x80, and an empty string gives true.
bool LowerCase(const std::string& text) {
    for (const char c : text)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

// Copies the text one byte per char, so a seed is exactly its literal's bytes with no terminating
// zero.
std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs over 1 MiB (1u << 20 = 1048576 bytes) return 0 at once and reach no parser.
    if (size > 1u << 20) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const std::optional<ThumbnailerEntry> entry = ParseThumbnailerEntry(bytes)) {
        // A parsed entry's Exec and each MIME type must be cut from the input's own text: each is
        // non-empty, no longer than the input, and a type never keeps the ';' separator.
        FUZZ_CHECK(!entry->exec.empty() && entry->exec.size() <= size);
        for (const std::string& type : entry->mimeTypes) {
            FUZZ_CHECK(!type.empty() && type.find(';') == std::string::npos && type.size() <= size);
        }
    }

    if (const std::optional<std::vector<std::string>> arguments = SplitExecLine(bytes)) {
        // A split line yields 1 to 256 arguments. Their lengths summed never exceed the input,
        // since unquoting and unescaping only drop bytes.
        FUZZ_CHECK(!arguments->empty() && arguments->size() <= 256);
        size_t total = 0;
        for (const std::string& argument : *arguments) total += argument.size();
        FUZZ_CHECK(total <= size);
        // Expansion is given input /in, output /out and size 128, and must return one argument for
        // each argument it was given.
        const std::vector<std::string> expanded = ExpandFieldCodes(*arguments, {"/in", "/out", 128});
        FUZZ_CHECK(expanded.size() == arguments->size());
    }

    MimeDatabase mime;
    mime.AddGlobs(bytes);
    mime.AddAliases(bytes);
    // The names cover one extension, a bare name, a double extension, an empty name and non-UTF-8
    // bytes. Any type found must contain '/' and no capitals.
    for (const char* name : {"a.png", "README", "x.tar.gz", "", "\xff.\x01"}) {
        const std::string type = mime.TypeOfFileName(name);
        FUZZ_CHECK(type.empty() || (type.find('/') != std::string::npos && LowerCase(type)));
    }
    // substr clamps, so inputs shorter than 64 bytes are used whole. The canonical name of any
    // alias, even an empty one, must be lower case.
    FUZZ_CHECK(LowerCase(mime.Canonical(bytes.substr(0, 64))));
    return 0;
}

// The seeds are an entry with mixed-case types, weighted glob lines with a flags field, alias
// pairs, and an Exec line with escaped quotes, %% and a trailing bare %.
std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {
        Bytes("[Thumbnailer Entry]\nTryExec=t\nExec=t -s %s \"%u\" %o\nMimeType=image/png;image/x-MS-bmp;\n"),
        Bytes("50:image/png:*.png\n60:text/x-readme:README*\n50:text/x-c++src:*.C:cs\n"),
        Bytes("image/x-png image/png\napplication/x-gzip application/gzip\n"),
        Bytes("prog \"a \\\" b\" %i %% %"),
    };
}
