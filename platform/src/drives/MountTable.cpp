// The kernel's mountinfo lines parsed into entries:
//   id parent major:minor root mount-point options [optional fields...] - type source super-options
#include "drives/MountTable.h"

#include <charconv>

namespace peekora::drives {
namespace {

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The next space-separated field of `line` from `*pos`; empty at the end of the line.
std::string_view NextField(std::string_view line, size_t* pos) {
    while (*pos < line.size() && line[*pos] == ' ') ++*pos;
    const size_t start = *pos;
    while (*pos < line.size() && line[*pos] != ' ') ++*pos;
    return line.substr(start, *pos - start);
}

bool ParseNumber(std::string_view text, unsigned* value) {
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseDevice(std::string_view text, unsigned* major, unsigned* minor) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return ParseNumber(text.substr(0, colon), major) && ParseNumber(text.substr(colon + 1), minor);
}

bool ParseLine(std::string_view line, MountEntry* entry) {
    // The kernel escapes what a path could hold, so a raw NUL only comes from damage.
    if (line.size() > kMaxMountLineBytes || line.find('\0') != std::string_view::npos) return false;
    size_t pos = 0;
    unsigned number = 0;
    if (!ParseNumber(NextField(line, &pos), &number)) return false;  // mount id
    if (!ParseNumber(NextField(line, &pos), &number)) return false;  // parent id
    if (!ParseDevice(NextField(line, &pos), &entry->major, &entry->minor)) return false;
    if (!DecodeMountField(NextField(line, &pos), &entry->root)) return false;
    if (!DecodeMountField(NextField(line, &pos), &entry->mountPoint)) return false;
    if (entry->root.empty() || entry->root[0] != '/') return false;
    if (entry->mountPoint.empty() || entry->mountPoint[0] != '/') return false;
    if (NextField(line, &pos).empty()) return false;  // mount options
    // Optional fields ("shared:1", "master:2", ...) up to the lone "-".
    for (;;) {
        const std::string_view field = NextField(line, &pos);
        if (field.empty()) return false;
        if (field == "-") break;
    }
    const std::string_view type = NextField(line, &pos);
    const std::string_view source = NextField(line, &pos);
    if (type.empty() || source.empty()) return false;
    entry->fsType.assign(type);
    return DecodeMountField(source, &entry->source);
}

}  // namespace

bool DecodeMountField(std::string_view field, std::string* out) {
    out->clear();
    out->reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '\\') {
            if (field.size() - i < 4) return false;
            if (!IsOctal(field[i + 1]) || !IsOctal(field[i + 2]) || !IsOctal(field[i + 3])) return false;
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value > 0xFF) return false;
            c = static_cast<char>(value);
            i += 3;
        }
        if (c == '\0') return false;
        out->push_back(c);
    }
    return true;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    if (text.size() > kMaxMountTableBytes) {
        // Cut at the last whole line within the bound, so no line is read half.
        const size_t lastNewline = text.rfind('\n', kMaxMountTableBytes - 1);
        text = text.substr(0, lastNewline == std::string_view::npos ? 0 : lastNewline + 1);
    }
    size_t start = 0;
    while (start < text.size() && entries.size() < kMaxMountEntries) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        MountEntry entry;
        if (ParseLine(text.substr(start, end - start), &entry)) entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

}  // namespace peekora::drives
