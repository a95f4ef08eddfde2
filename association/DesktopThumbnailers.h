// What the desktop's thumbnail services (GNOME's thumbnail factory, tumbler) run for this user,
// kept in step with the registry. Both read `.thumbnailer` entries from $XDG_DATA_HOME/thumbnailers
// before the system's folders and keep the first entry they read for a MIME type; within one
// folder the order is the file system's. So the user's own entries decide, without root:
// - peekora.thumbnailer claims the types whose extensions are associated with a handler. Its
//   command is the installed entry's, with the engine settings of the registry on its command
//   line, the one channel that reaches a sandboxed thumbnailer.
// - peekora-adorned-WORD.thumbnailer claims instead the associated types that the registry gives
//   a border or type icon (WORD as peekora-shell's --adornment takes it), with that word on its
//   command line, each type's adornment resolved here from its extension's perceived type, since
//   a sandboxed thumbnailer cannot read the user's registry.
// - peekora-yield-NAME.thumbnailer gives each type the installed entry claims but the user did not
//   associate back to the first other entry NAME that claims it, as the desktop would pick it
//   without Peekora; peekora-none.thumbnailer makes none for such a type no other entry claims.
// After a change, the saved thumbnails and failure records of the types that changed hands (all
// of Peekora's types when the settings changed, and then the engine's own cache too) are removed,
// so the file manager asks again and gets a picture made as the user now chose.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace peekora::conf {

// Where the entries are read and written.
struct DesktopPaths {
    std::string installedEntry;           // the package's peekora.thumbnailer
    std::string userFolder;               // $XDG_DATA_HOME/thumbnailers
    std::vector<std::string> dataFolders;  // each $XDG_DATA_DIRS folder's thumbnailers/
    std::string thumbnailCache;           // $XDG_CACHE_HOME/thumbnails
    std::string engineCache;              // the engine's second-level cache database
    // This process's: the entry installed beside the runtime library (empty in a build tree).
    static DesktopPaths Current();
};

// A `.thumbnailer` entry's keys.
struct ThumbnailerEntry {
    std::string tryExec;
    std::string exec;
    std::vector<std::string> mimeTypes;
};
std::optional<ThumbnailerEntry> ReadThumbnailerEntry(const std::string& path);

// What the user's entries say: the types Peekora makes (and the adornment word of those it draws
// one around), the types each other entry (by file name) gets back, the types none gets, and the
// command Peekora runs.
struct DesktopChoice {
    std::set<std::string> peekora;
    std::map<std::string, std::string> adornments;
    std::map<std::string, std::set<std::string>> yielded;
    std::set<std::string> none;
    std::string exec;
};

// The choice the registry makes now. Absent when no installed entry exists.
std::optional<DesktopChoice> ChooseDesktopThumbnailers(const DesktopPaths& paths);

// Writes the user's entries for the registry as it is now and removes the thumbnails that
// changed. False when an entry could not be written (nothing to do counts as success).
bool SyncDesktopThumbnailers(const DesktopPaths& paths = DesktopPaths::Current());

}  // namespace peekora::conf
