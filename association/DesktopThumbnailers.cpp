// The user's thumbnailer entries, chosen from the registry's associations and settings.
#include "DesktopThumbnailers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "DesktopCachePurge.h"
#include "FormatAssociator.h"
#include "FormatFamily.h"
#include "engine/FileTypes.h"
#include "engine/Identifiers.h"
#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "shellclient/Adornment.h"

namespace peekora::conf {
namespace {

constexpr const char* kOwnEntry = "peekora.thumbnailer";
constexpr const char* kYieldPrefix = "peekora-yield-";
constexpr const char* kAdornedPrefix = "peekora-adorned-";
constexpr const char* kNoneEntry = "peekora-none.thumbnailer";
constexpr const char* kSuffix = ".thumbnailer";
// An entry larger than this is not a thumbnailer entry.
constexpr off_t kMaxEntryBytes = 256 * 1024;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsOurs(const std::string& name) {
    return name == kOwnEntry || name == kNoneEntry || name.rfind(kYieldPrefix, 0) == 0 ||
           name.rfind(kAdornedPrefix, 0) == 0;
}

// The `.thumbnailer` files of a folder, by name (the file system's order is no order at all).
std::vector<std::string> EntriesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (EndsWith(name, kSuffix) && names.size() < 4096) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The MIME types whose extensions some handler is associated with, each with the adornment the
// registry gives its first associated extension; a content-detected type goes with its family
// (and its family's adornment) when any of the family's extensions is associated.
std::map<std::string, Adornment> AssociatedTypes() {
    std::map<std::string, Adornment> types;
    std::set<std::wstring> families;
    for (const FormatFamily* family : {&VideoFamily(), &AudioFamily(), &ImageFamily()}) {
        const FormatAssociator associator(*family);
        for (const FileType& type : kFileTypes) {
            if (std::wstring_view(family->name) != type.family || !associator.IsAssociated(type.extension)) continue;
            families.insert(type.family);
            if (type.mimeType && !types.count(type.mimeType)) types[type.mimeType] = ReadAdornment(type.extension);
        }
    }
    for (const char* sniffed : kSniffedMimeTypes) {
        const wchar_t* family = std::strncmp(sniffed, "video/", 6) == 0 ? L"video" : L"audio";
        if (families.count(family)) types.emplace(sniffed, ReadTypeAdornment(family));
    }
    return types;
}

// `exec` with `words` after its "thumbnail" word (unchanged when it has none).
std::string AfterThumbnailWord(const std::string& exec, const std::string& words) {
    const std::string word = " thumbnail";
    const size_t at = exec.find(word + " ");
    if (at == std::string::npos) return exec;
    std::string command = exec;
    command.insert(at + word.size(), words);
    return command;
}

// The installed command with the registry's engine settings after its "thumbnail" word.
std::string CommandWithSettings(const std::string& exec) {
    std::string settings;
    UniqueHKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEngineSettingsKey, 0, KEY_READ, key.Put()) == ERROR_SUCCESS) {
        for (const auto& s : setting::kAll) {
            if (const std::optional<DWORD> value = ReadRegistryDword(key.Get(), s.name)) {
                settings += " --setting " + ToUtf8(s.name) + "=" + std::to_string(*value);
            }
        }
    }
    return AfterThumbnailWord(exec, settings);
}

std::string EntryText(const std::string& tryExec, const std::string& exec, const std::set<std::string>& types) {
    std::string text = "[Thumbnailer Entry]\n";
    if (!tryExec.empty()) text += "TryExec=" + tryExec + "\n";
    text += "Exec=" + exec + "\nMimeType=";
    for (const std::string& type : types) text += type + ";";
    return text + "\n";
}

// Writes through a temporary file renamed over the entry, readable by everyone (the desktop's
// services run as the user, a sandbox maps the folder read-only).
bool WriteEntry(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeFolder(const std::string& path) {
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The types the entries that now exist give to each owner: "" for Peekora ("+WORD" with an
// adornment), "-" for none, else the yielding entry's file name.
std::map<std::string, std::string> OwnersOf(const DesktopChoice& choice) {
    std::map<std::string, std::string> owners;
    for (const std::string& type : choice.peekora) {
        const auto adorned = choice.adornments.find(type);
        owners[type] = adorned == choice.adornments.end() ? "" : "+" + adorned->second;
    }
    for (const auto& [name, types] : choice.yielded) {
        for (const std::string& type : types) owners[type] = name;
    }
    for (const std::string& type : choice.none) owners[type] = "-";
    return owners;
}

// What the user's entries on disk say now.
DesktopChoice ChoiceOnDisk(const std::string& folder) {
    DesktopChoice choice;
    for (const std::string& name : EntriesIn(folder)) {
        if (!IsOurs(name)) continue;
        const std::optional<ThumbnailerEntry> entry = ReadThumbnailerEntry(folder + "/" + name);
        if (!entry) continue;
        const std::set<std::string> types(entry->mimeTypes.begin(), entry->mimeTypes.end());
        if (name == kOwnEntry) {
            choice.peekora.insert(types.begin(), types.end());
            choice.exec = entry->exec;
        } else if (name.rfind(kAdornedPrefix, 0) == 0) {
            const std::string word = name.substr(std::strlen(kAdornedPrefix), name.size() - std::strlen(kAdornedPrefix) -
                                                                                  std::strlen(kSuffix));
            choice.peekora.insert(types.begin(), types.end());
            for (const std::string& type : types) choice.adornments[type] = word;
        } else if (name == kNoneEntry) {
            choice.none = types;
        } else {
            choice.yielded[name.substr(std::strlen(kYieldPrefix))] = types;
        }
    }
    return choice;
}

void ForgetEngineCache(const std::string& path) {
    if (path.empty()) return;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace

DesktopPaths DesktopPaths::Current() {
    DesktopPaths paths;
    const std::string library = RuntimeLibraryFolder();
    const size_t slash = library.rfind('/');
    // The runtime lies in <prefix>/lib/peekora; the installed entry in <prefix>/share/thumbnailers.
    if (!library.empty() && slash != std::string::npos) {
        const std::string lib = library.substr(0, slash);
        const size_t up = lib.rfind('/');
        if (up != std::string::npos) {
            const std::string entry = lib.substr(0, up) + "/share/thumbnailers/" + kOwnEntry;
            if (access(entry.c_str(), R_OK) == 0) paths.installedEntry = entry;
        }
    }
    const std::string home = Env("HOME");
    const std::string dataHome = Env("XDG_DATA_HOME").empty() ? home + "/.local/share" : Env("XDG_DATA_HOME");
    const std::string cacheHome = Env("XDG_CACHE_HOME").empty() ? home + "/.cache" : Env("XDG_CACHE_HOME");
    paths.userFolder = dataHome + "/thumbnailers";
    paths.thumbnailCache = cacheHome + "/thumbnails";
    paths.engineCache = NativePath(kCachePath);
    std::stringstream dirs(Env("XDG_DATA_DIRS").empty() ? "/usr/local/share:/usr/share" : Env("XDG_DATA_DIRS"));
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && dir[0] == '/') paths.dataFolders.push_back(dir + "/thumbnailers");
    }
    return paths;
}

std::optional<ThumbnailerEntry> ReadThumbnailerEntry(const std::string& path) {
    // A regular file only, read whole within the limit: a pipe or a device there must not stall.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxEntryBytes) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t size = 0;
        while (size < text.size()) {
            const ssize_t got = read(fd, text.data() + size, text.size() - size);
            if (got <= 0) break;
            size += static_cast<size_t>(got);
        }
        text.resize(size);
    }
    close(fd);
    if (text.empty()) return std::nullopt;
    ThumbnailerEntry entry;
    bool inGroup = false, any = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Thumbnailer Entry]";
            any = any || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "TryExec") entry.tryExec = value;
        if (key == "Exec") entry.exec = value;
        if (key == "MimeType") {
            std::stringstream types(value);
            for (std::string type; std::getline(types, type, ';');) {
                if (!type.empty()) entry.mimeTypes.push_back(type);
            }
        }
    }
    if (!any || entry.exec.empty()) return std::nullopt;
    return entry;
}

std::optional<DesktopChoice> ChooseDesktopThumbnailers(const DesktopPaths& paths) {
    if (paths.installedEntry.empty()) return std::nullopt;
    const std::optional<ThumbnailerEntry> installed = ReadThumbnailerEntry(paths.installedEntry);
    if (!installed) return std::nullopt;
    DesktopChoice choice;
    choice.exec = CommandWithSettings(installed->exec);
    const std::map<std::string, Adornment> associated = AssociatedTypes();
    std::set<std::string> unclaimed;
    for (const std::string& type : installed->mimeTypes) {
        const auto found = associated.find(type);
        if (found == associated.end()) {
            unclaimed.insert(type);
            continue;
        }
        choice.peekora.insert(type);
        if (!found->second.Plain()) choice.adornments[type] = AdornmentWord(found->second);
    }
    // The first other entry for each type given back, in the order the desktop reads the folders.
    std::vector<std::string> folders = {paths.userFolder};
    folders.insert(folders.end(), paths.dataFolders.begin(), paths.dataFolders.end());
    std::set<std::string> seenNames;
    for (const std::string& folder : folders) {
        if (unclaimed.empty()) break;
        for (const std::string& name : EntriesIn(folder)) {
            if (IsOurs(name) || !seenNames.insert(name).second) continue;
            const std::optional<ThumbnailerEntry> other = ReadThumbnailerEntry(folder + "/" + name);
            if (!other) continue;
            for (const std::string& type : other->mimeTypes) {
                if (unclaimed.erase(type)) choice.yielded[name].insert(type);
            }
        }
    }
    choice.none = std::move(unclaimed);
    return choice;
}

bool SyncDesktopThumbnailers(const DesktopPaths& paths) {
    const std::optional<DesktopChoice> choice = ChooseDesktopThumbnailers(paths);
    if (!choice) return true;
    const std::optional<ThumbnailerEntry> installed = ReadThumbnailerEntry(paths.installedEntry);
    if (!installed || !MakeFolder(paths.userFolder)) return false;
    const DesktopChoice before = ChoiceOnDisk(paths.userFolder);

    // Peekora's types by adornment: the plain ones in its own entry, each adornment in one more.
    std::map<std::string, std::set<std::string>> adorned;
    std::set<std::string> plain;
    for (const std::string& type : choice->peekora) {
        const auto word = choice->adornments.find(type);
        if (word == choice->adornments.end()) {
            plain.insert(type);
        } else {
            adorned[word->second].insert(type);
        }
    }
    bool ok = WriteEntry(paths.userFolder + "/" + kOwnEntry, EntryText(installed->tryExec, choice->exec, plain));
    std::set<std::string> keep = {kOwnEntry};
    for (const auto& [word, types] : adorned) {
        const std::string file = kAdornedPrefix + word + kSuffix;
        const std::string exec = AfterThumbnailWord(choice->exec, " --adornment " + word);
        ok = WriteEntry(paths.userFolder + "/" + file, EntryText(installed->tryExec, exec, types)) && ok;
        keep.insert(file);
    }
    // Each yielding entry copies the other entry's commands, read again where the desktop finds it.
    for (const auto& [name, types] : choice->yielded) {
        std::optional<ThumbnailerEntry> other = ReadThumbnailerEntry(paths.userFolder + "/" + name);
        for (size_t i = 0; !other && i < paths.dataFolders.size(); ++i) {
            other = ReadThumbnailerEntry(paths.dataFolders[i] + "/" + name);
        }
        if (!other) continue;
        const std::string file = kYieldPrefix + name;
        ok = WriteEntry(paths.userFolder + "/" + file, EntryText(other->tryExec, other->exec, types)) && ok;
        keep.insert(file);
    }
    if (!choice->none.empty()) {
        ok = WriteEntry(paths.userFolder + "/" + kNoneEntry, EntryText("false", "false %i %o", choice->none)) && ok;
        keep.insert(kNoneEntry);
    }
    for (const std::string& name : EntriesIn(paths.userFolder)) {
        if (IsOurs(name) && !keep.count(name)) unlink((paths.userFolder + "/" + name).c_str());
    }

    // The types whose thumbnails change: those that changed hands, and all of Peekora's when its
    // command (its settings) changed.
    std::set<std::string> changed;
    const auto was = OwnersOf(before), now = OwnersOf(*choice);
    for (const auto& [type, owner] : now) {
        const auto old = was.find(type);
        if (old == was.end() || old->second != owner) changed.insert(type);
    }
    for (const auto& [type, owner] : was) {
        if (!now.count(type)) changed.insert(type);
    }
    if (before.exec != choice->exec) {
        changed.insert(choice->peekora.begin(), choice->peekora.end());
        // The engine's own cache holds pictures made with the former settings, which it would
        // hand out again where it is used (outside a sandbox): it starts afresh.
        if (!before.exec.empty()) ForgetEngineCache(paths.engineCache);
    }
    if (!changed.empty()) PurgeDesktopThumbnails(paths.thumbnailCache, changed);
    return ok;
}

}  // namespace peekora::conf
