// Splitting and expanding thumbnailer command lines.
#include "ExecLine.h"

namespace peekora::thumbnailers {
namespace {

// An Exec line with more arguments than this is refused as a whole.
constexpr size_t kMaxArguments = 256;

// Letters, digits and the listed punctuation, including '/', stay as they are in a file URI; every
// other byte is escaped.
bool IsUriKept(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

// Arguments are split on spaces and tabs. Double quotes group text and are removed, and they may
// start mid-argument: x"y z" gives xy z. An unclosed quote refuses the line.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        // The limit is checked before each new argument starts, so exactly 256 arguments are
        // allowed.
        if (arguments.size() == kMaxArguments) return std::nullopt;
        std::string argument;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            // Inside quotes, a backslash escapes only ", `, $ and \. Before any other character,
            // or outside quotes, it stays as a literal backslash.
            if (quoted && c == '\\' && i + 1 < line.size() &&
                std::string_view("\"`$\\").find(line[i + 1]) != std::string_view::npos) {
                argument += line[++i];
                continue;
            }
            argument += c;
        }
        if (quoted) return std::nullopt;
        arguments.push_back(std::move(argument));
    }
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::string FileUri(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + absolutePath.size() * 3);
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUriKept(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

// The codes %i, %u, %o, %s and %% are replaced. Any other code is dropped together with its
// letter, while a lone % at the end stays. With size 256, "-s%s" gives "-s256", and "%f" gives an
// empty argument that is still kept.
std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& arguments, const FieldValues& values) {
    std::vector<std::string> expanded;
    expanded.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        std::string text;
        for (size_t i = 0; i < argument.size(); ++i) {
            if (argument[i] != '%' || i + 1 == argument.size()) {
                text += argument[i];
                continue;
            }
            switch (argument[++i]) {
                case 'i':
                    text += values.inputPath;
                    break;
                case 'u':
                    text += FileUri(values.inputPath);
                    break;
                case 'o':
                    text += values.outputPath;
                    break;
                case 's':
                    text += std::to_string(values.size);
                    break;
                case '%':
                    text += '%';
                    break;
                default:
                    break;  // a field code this request has no value for
            }
        }
        expanded.push_back(std::move(text));
    }
    return expanded;
}

// This returns the text after the last slash. A path ending in a slash gives an empty name, and a
// path without a slash is returned whole.
std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace peekora::thumbnailers
