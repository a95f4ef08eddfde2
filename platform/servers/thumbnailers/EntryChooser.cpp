// The entry search: folders in order, names sorted, the first usable match wins.
#include "EntryChooser.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "BoundedFile.h"
#include "DesktopFolders.h"
#include "ExecLine.h"
#include "ThumbnailerEntry.h"

namespace peekora::thumbnailers {
namespace {

// This limits how many names one folder contributes. The limit is applied in readdir order before
// sorting, so names past it are never considered.
constexpr size_t kMaxEntriesPerFolder = 4096;
constexpr std::string_view kEntrySuffix = ".thumbnailer";
// IsOwnEntry recognises this system's own entry by these two names.
constexpr std::string_view kOwnEntryFile = "peekora.thumbnailer";
constexpr std::string_view kOwnProgram = "peekora-shell";

// The directory stream is closed on every return from EntryNames. A folder that cannot be opened
// leaves Get null, and that folder yields no names.
class FolderReader {
public:
    explicit FolderReader(const std::string& path) : folder_(opendir(path.c_str())) {}
    ~FolderReader() {
        if (folder_ != nullptr) closedir(folder_);
    }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    DIR* Get() const { return folder_; }

private:
    DIR* folder_;
};

// The names of the entry files of one folder, sorted; at most kMaxEntriesPerFolder of them.
std::vector<std::string> EntryNames(const std::string& folder) {
    std::vector<std::string> names;
    const FolderReader reader(folder);
    if (reader.Get() == nullptr) return names;
    while (const dirent* item = readdir(reader.Get())) {
        const std::string_view name = item->d_name;
        // Hidden files are skipped, as is a name that is only the suffix, since ".thumbnailer" is
        // no longer than the suffix itself.
        if (name.size() <= kEntrySuffix.size() || !name.ends_with(kEntrySuffix) || name.front() == '.') continue;
        names.emplace_back(name);
        if (names.size() == kMaxEntriesPerFolder) break;
    }
    // Sorting makes the choice within a folder independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

// Each listed type is canonicalised before comparing, so an entry that lists an alias still
// matches. The caller passes mimeType already in canonical form.
bool ListsType(const ThumbnailerEntry& entry, const MimeDatabase& mime, const std::string& mimeType) {
    return std::any_of(entry.mimeTypes.begin(), entry.mimeTypes.end(),
                       [&](const std::string& listed) { return mime.Canonical(listed) == mimeType; });
}

// The entry in a form that can run: its Exec split, its programs found, and not our own.
std::optional<ChosenEntry> UsableEntry(const std::string& file, const std::string& fileName,
                                       const ThumbnailerEntry& entry) {
    // front() always exists below, because SplitExecLine gives nullopt instead of an empty list.
    std::optional<std::vector<std::string>> arguments = SplitExecLine(entry.exec);
    if (!arguments) return std::nullopt;
    if (IsOwnEntry(fileName, arguments->front())) return std::nullopt;
    // When TryExec is given, it must be found, but it is not the program that runs.
    if (!entry.tryExec.empty() && (IsOwnEntry(fileName, entry.tryExec) || !FindProgram(entry.tryExec))) {
        return std::nullopt;
    }
    std::optional<std::string> program = FindProgram(arguments->front());
    if (!program || IsOwnEntry(fileName, *program)) return std::nullopt;
    // A link under another name that leads to our program is our program too.
    std::error_code error;
    // Every link is resolved here. A path that cannot be resolved drops the entry.
    const std::filesystem::path target = std::filesystem::canonical(*program, error);
    if (error || IsOwnEntry(fileName, target.string())) return std::nullopt;
    return ChosenEntry{file, std::move(*program), std::move(*arguments)};
}

}  // namespace

bool IsOwnEntry(const std::string& fileName, const std::string& program) {
    return fileName == kOwnEntryFile || BaseName(program) == kOwnProgram;
}

std::optional<ChosenEntry> ChooseEntry(const std::vector<std::string>& dataFolders, const MimeDatabase& mime,
                                       const std::string& mimeType) {
    if (mimeType.empty()) return std::nullopt;
    const std::string wanted = mime.Canonical(mimeType);
    // This holds the names already met, so the same name in a later folder is skipped even when
    // the first one was unusable.
    std::set<std::string> seen;
    std::string bytes;
    for (const std::string& dataFolder : dataFolders) {
        const std::string folder = dataFolder + "/thumbnailers";
        for (const std::string& name : EntryNames(folder)) {
            if (!seen.insert(name).second) continue;
            const std::string file = folder + "/" + name;
            if (!ReadBoundedFile(file, kMaxEntryFileBytes, &bytes)) continue;
            const std::optional<ThumbnailerEntry> entry = ParseThumbnailerEntry(bytes);
            if (!entry || !ListsType(*entry, mime, wanted)) continue;
            // The first usable match ends the search.
            if (std::optional<ChosenEntry> usable = UsableEntry(file, name, *entry)) return usable;
        }
    }
    return std::nullopt;
}

}  // namespace peekora::thumbnailers
