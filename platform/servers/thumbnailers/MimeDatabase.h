// The MIME type of a file by its name, from the shared MIME database's glob list (mime/globs2)
// and alias list (mime/aliases) in the desktop's data folders.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace peekora::thumbnailers {

class MimeDatabase {
public:
    // Reads mime/globs2 and mime/aliases of each folder, the most important folder first. Files
    // above 16 MiB, lines above 4 KiB and malformed lines are skipped.
    void Load(const std::vector<std::string>& dataFolders);
    // The rows of one globs2 file ("weight:type:glob[:flags]", # comments), after those read so far.
    void AddGlobs(std::string_view bytes);
    // The rows of one aliases file ("alias canonical"); an alias already known keeps its first meaning.
    void AddAliases(std::string_view bytes);

    // The type whose glob matches the file name (no folder) with the highest weight, then the
    // longest glob, then the glob read first; empty when none matches. Globs match without regard
    // to ASCII letter case unless their flags hold "cs". Types are in lower case and canonical.
    std::string TypeOfFileName(std::string_view name) const;
    // The type an alias stands for, in lower case; any other type in lower case.
    std::string Canonical(std::string_view type) const;

private:
    struct Glob {
        int weight = 0;
        std::string type;
        std::string pattern;
        bool caseSensitive = false;
    };
    static bool Matches(const Glob& glob, std::string_view name);

    std::vector<Glob> globs_;
    std::unordered_map<std::string, std::string> aliases_;
};

}  // namespace peekora::thumbnailers
