// The XDG base-directory rules for data folders, and the program search the C library's execvp
// would make, done beforehand so that a missing program skips an entry instead of failing a run.
#include "DesktopFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace peekora::thumbnailers {
namespace {

std::string Environment(const char* name) {
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> SplitColons(std::string_view text) {
    std::vector<std::string> items;
    while (true) {
        const size_t colon = text.find(':');
        items.emplace_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return items;
}

bool IsExecutableFile(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && access(path.c_str(), X_OK) == 0;
}

void AddFolder(std::vector<std::string>* folders, std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.front() != '/') return;
    if (std::find(folders->begin(), folders->end(), folder) == folders->end()) folders->push_back(std::move(folder));
}

}  // namespace

std::vector<std::string> DataFolders() {
    std::vector<std::string> folders;
    std::string home = Environment("XDG_DATA_HOME");
    if (home.empty() || home.front() != '/') {
        const std::string user = Environment("HOME");
        home = user.empty() ? std::string() : user + "/.local/share";
    }
    AddFolder(&folders, home);
    std::string system = Environment("XDG_DATA_DIRS");
    if (system.empty()) system = "/usr/local/share:/usr/share";
    for (std::string& folder : SplitColons(system)) AddFolder(&folders, std::move(folder));
    return folders;
}

std::optional<std::string> FindProgram(const std::string& command) {
    if (command.empty()) return std::nullopt;
    if (command.find('/') != std::string::npos) {
        // A relative path would depend on the host's current folder.
        if (command.front() == '/' && IsExecutableFile(command)) return command;
        return std::nullopt;
    }
    std::string path = Environment("PATH");
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& folder : SplitColons(path)) {
        // An empty item of PATH means the current folder, which a library never searches.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate = folder + "/" + command;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace peekora::thumbnailers
