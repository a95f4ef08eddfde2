// Glob matching over the shared MIME database. "*.ext" globs, nearly all of them, are compared
// as suffixes; the rest go through fnmatch.
#include "MimeDatabase.h"

#include <fnmatch.h>

#include <charconv>

#include "BoundedFile.h"

namespace peekora::thumbnailers {
namespace {

// Passed to ReadBoundedFile as the size limit for both globs2 and aliases.
constexpr size_t kMaxDatabaseFileBytes = 16 * 1024 * 1024;
// A line longer than this is skipped on its own by ForEachLine, and the rest of the file is still
// read.
constexpr size_t kMaxLineBytes = 4096;
// Caps globs_ and aliases_ separately, counted over every file loaded, so once a list is full,
// rows from later folders are dropped.
constexpr size_t kMaxRows = 200'000;
constexpr size_t kMaxTypeBytes = 255;

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = LowerAscii(c);
    return lower;
}

// "image/png" passes; "image" (no slash) and "image /png" (a space) do not. A trailing carriage
// return on a row also fails the type.
bool ValidType(std::string_view type) {
    return !type.empty() && type.size() <= kMaxTypeBytes && type.find('/') != std::string_view::npos &&
           type.find_first_of(" \t\r") == std::string_view::npos;
}

// Calls `row` with each line that is neither empty, a comment nor too long.
template <typename Row>
void ForEachLine(std::string_view bytes, Row&& row) {
    // When no newline is left, find gives npos, so the substring and the prefix removed are the
    // whole rest and the last line is still handled.
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        // Drops the CR of a CRLF ending, so a '#' check and the fields see the same text either
        // way.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.size() > kMaxLineBytes) continue;
        row(line);
    }
}

// The next colon-separated field, taken off the front of `line`.
std::string_view NextField(std::string_view& line) {
    // When no colon is left, the field is the rest of the line and the line becomes empty; later
    // calls then return empty fields. "50:text/plain:*.txt" gives "50", "text/plain", "*.txt",
    // then "" for the flags.
    const size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    line.remove_prefix(colon == std::string_view::npos ? line.size() : colon + 1);
    return field;
}

// Compares whole comma-separated items: "cs" is found in "cs" and "x,cs" but not in "csx".
bool HasFlag(std::string_view flags, std::string_view wanted) {
    while (!flags.empty()) {
        const size_t comma = flags.find(',');
        if (flags.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        flags.remove_prefix(comma + 1);
    }
    return false;
}

// Letters are folded only in ASCII, matching LowerAscii.
bool EndsWith(std::string_view name, std::string_view suffix, bool caseSensitive) {
    if (suffix.size() > name.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    if (caseSensitive) return tail == suffix;
    for (size_t i = 0; i < tail.size(); ++i) {
        if (LowerAscii(tail[i]) != LowerAscii(suffix[i])) return false;
    }
    return true;
}

}  // namespace

// Globs of later folders are appended after earlier ones, and for aliases the first meaning is
// kept, so the order of dataFolders decides ties and conflicts.
void MimeDatabase::Load(const std::vector<std::string>& dataFolders) {
    std::string bytes;
    for (const std::string& folder : dataFolders) {
        if (ReadBoundedFile(folder + "/mime/globs2", kMaxDatabaseFileBytes, &bytes)) AddGlobs(bytes);
        if (ReadBoundedFile(folder + "/mime/aliases", kMaxDatabaseFileBytes, &bytes)) AddAliases(bytes);
    }
}

void MimeDatabase::AddGlobs(std::string_view bytes) {
    ForEachLine(bytes, [this](std::string_view line) {
        // The cap is checked before parsing, so a full list ignores the rest of the file.
        if (globs_.size() >= kMaxRows) return;
        const std::string_view weightText = NextField(line);
        const std::string_view type = NextField(line);
        const std::string_view pattern = NextField(line);
        const std::string_view flags = NextField(line);
        int weight = 0;
        const auto parsed = std::from_chars(weightText.data(), weightText.data() + weightText.size(), weight);
        // The whole field must be an integer: "" and "50x" are both refused.
        if (parsed.ec != std::errc() || parsed.ptr != weightText.data() + weightText.size()) return;
        // A __NOGLOBS__ row is skipped, never stored as a pattern.
        if (!ValidType(type) || pattern.empty() || pattern == "__NOGLOBS__") return;
        // Only the type is lowered. The pattern keeps its case, which Matches uses when the glob
        // is case-sensitive.
        globs_.push_back(Glob{weight, Lower(type), std::string(pattern), HasFlag(flags, "cs")});
    });
}

void MimeDatabase::AddAliases(std::string_view bytes) {
    ForEachLine(bytes, [this](std::string_view line) {
        if (aliases_.size() >= kMaxRows) return;
        // Splits at the first space. Extra spaces stay in the canonical part, where ValidType
        // refuses them.
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) return;
        const std::string_view alias = line.substr(0, space);
        const std::string_view canonical = line.substr(space + 1);
        if (!ValidType(alias) || !ValidType(canonical)) return;
        // emplace leaves an existing key alone, so the first alias read wins.
        aliases_.emplace(Lower(alias), Lower(canonical));
    });
}

bool MimeDatabase::Matches(const Glob& glob, std::string_view name) {
    const std::string_view pattern = glob.pattern;
    // A '*' followed only by literal text is a suffix test: "*.tar.gz" checks for ".tar.gz". A
    // bare "*" is one byte long and goes to fnmatch.
    if (pattern.size() > 1 && pattern[0] == '*' && pattern.find_first_of("*?[", 1) == std::string_view::npos) {
        return EndsWith(name, pattern.substr(1), glob.caseSensitive);
    }
    // Copied so that fnmatch gets a NUL-terminated name.
    const std::string text(name);
    return fnmatch(glob.pattern.c_str(), text.c_str(), glob.caseSensitive ? 0 : FNM_CASEFOLD) == 0;
}

std::string MimeDatabase::TypeOfFileName(std::string_view name) const {
    const Glob* best = nullptr;
    for (const Glob& glob : globs_) {
        // Skips before matching any glob that could not replace the best: it must weigh more, or
        // weigh the same with a strictly longer pattern. For "a.tar.gz" with "*.gz" and "*.tar.gz"
        // both at weight 50, the longer one wins in either order, and an equal tie keeps the
        // earlier one.
        if (best != nullptr && (glob.weight < best->weight ||
                                (glob.weight == best->weight && glob.pattern.size() <= best->pattern.size()))) {
            continue;
        }
        if (Matches(glob, name)) best = &glob;
    }
    // The chosen type goes through the aliases, so the result is canonical and lower case.
    return best != nullptr ? Canonical(best->type) : std::string();
}

std::string MimeDatabase::Canonical(std::string_view type) const {
    std::string lower = Lower(type);
    const auto alias = aliases_.find(lower);
    return alias != aliases_.end() ? alias->second : lower;
}

}  // namespace peekora::thumbnailers
