// The key-file reader for thumbnailer entries: line by line, bounded, no allocation that the
// input can make larger than the input itself.
#include "ThumbnailerEntry.h"

namespace peekora::thumbnailers {
namespace {

// Unlike the MIME lists, one line over this limit fails the whole entry.
constexpr size_t kMaxLineBytes = 16 * 1024;
// List items beyond this count are dropped without failing the entry.
constexpr size_t kMaxMimeTypes = 4096;
constexpr std::string_view kEntryGroup = "Thumbnailer Entry";

// Only the end also trims '\r', which removes a CRLF ending; text of blanks alone gives empty.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "image/png; ;image/jpeg;" gives {"image/png", "image/jpeg"}: items are trimmed and empty ones
// skipped.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty() && items.size() < kMaxMimeTypes) {
        const size_t end = list.find(';');
        const std::string_view item = Trim(list.substr(0, end));
        if (!item.empty()) items.emplace_back(item);
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return items;
}

}  // namespace

// A backslash that ends the value is kept as is. Each pair is consumed whole, so the three
// characters \\s become the two characters \s, not a backslash and a space.
std::string UnescapeKeyFileValue(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                // Both characters stay, so an Exec value keeps sequences such as \" for
                // SplitExecLine.
                text += value.substr(i, 2);
                break;
        }
        ++i;
    }
    return text;
}

std::optional<ThumbnailerEntry> ParseThumbnailerEntry(std::string_view bytes) {
    ThumbnailerEntry entry;
    bool inEntryGroup = false;
    bool sawEntryGroup = false;
    bool sawExec = false;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view rawLine = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // The length is checked on the raw line, before trimming.
        if (rawLine.size() > kMaxLineBytes) return std::nullopt;
        const std::string_view line = Trim(rawLine);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return std::nullopt;
            // Only the first group of that name counts; a repeated group is a malformed file.
            const bool entryGroup = line.substr(1, line.size() - 2) == kEntryGroup;
            if (entryGroup && sawEntryGroup) return std::nullopt;
            inEntryGroup = entryGroup;
            sawEntryGroup = sawEntryGroup || entryGroup;
            continue;
        }
        const size_t equals = line.find('=');
        // A line with no '=', or with '=' first, fails the file even when it sits outside the
        // entry group.
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        if (!inEntryGroup) continue;
        // Localised keys such as "Exec[de]" differ from "Exec" and fall through unused. A repeated
        // key overwrites the earlier value.
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string value = UnescapeKeyFileValue(Trim(line.substr(equals + 1)));
        if (key == "TryExec") {
            entry.tryExec = value;
        } else if (key == "Exec") {
            entry.exec = value;
            sawExec = true;
        } else if (key == "MimeType") {
            // A later MimeType line replaces the list rather than adding to it.
            entry.mimeTypes = SplitList(value);
        }
    }
    // An Exec key whose value is empty counts as missing.
    if (!sawEntryGroup || !sawExec || entry.exec.empty()) return std::nullopt;
    return entry;
}

}  // namespace peekora::thumbnailers
