// The command line of a thumbnailer entry: split into arguments by the desktop-entry quoting
// rules, then its field codes replaced by the request's values, one argument at a time, so that
// a path with spaces or quotes stays one argument and is never read by a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace peekora::thumbnailers {

// Arguments separated by spaces or tabs; a double-quoted part may hold spaces, and inside it a
// backslash makes the next of " ` $ \ literal. Nothing for an unterminated quote, a line without
// arguments, or more than 256 arguments.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view line);

struct FieldValues {
    std::string inputPath;   // %i
    std::string outputPath;  // %o
    unsigned size = 0;       // %s
};

// The arguments with %i (input path), %u (its file URI), %o (output path), %s (size) and %%
// (a percent sign) replaced; any other field code is dropped, a lone % at the end is kept.
std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& arguments, const FieldValues& values);

// file:// and the absolute path with every byte escaped as %XX except ASCII letters, digits and
// -._~!$&'()*+,;=:@/ (as GLib escapes a file name into a URI).
std::string FileUri(std::string_view absolutePath);

// The program's base name: the text after the last slash.
std::string_view BaseName(std::string_view path);

}  // namespace peekora::thumbnailers
