// The platform's own classes and the stand-in server libraries that serve them.
#include "com/SystemClasses.h"

#include "platform/emptyvolumecache.h"
#include "platform/fileapi.h"
#include "platform/imagestore.h"
#include "platform/thumbcache.h"

namespace peekora::com {
namespace {

struct SystemClass {
    CLSID clsid;
    const char* library;  // file name beside the runtime library
};

// The system's media extractor and image extractor, the classes that file types name when they
// keep the system's own thumbnails: served by the desktop's installed thumbnailers.
constexpr CLSID kSystemMediaExtractor = {0x9DBD2C50, 0x62AD, 0x11D0, {0xB8, 0x06, 0x00, 0xC0, 0x4F, 0xD7, 0x06, 0xEC}};
constexpr CLSID kSystemImageExtractor = {0xC5A40261, 0xCD64, 0x4CCF, {0x84, 0xCB, 0xC3, 0x94, 0xDA, 0x41, 0xD5, 0x90}};

}  // namespace

std::optional<std::string> SystemClassLibrary(REFCLSID clsid) {
    const SystemClass kClasses[] = {
        {CLSID_LocalThumbnailCache, "ThumbnailCache.so"},
        {CLSID_ThumbnailCacheCleaner, "ThumbnailCacheCleaner.so"},
        {CLSID_ShellThumbnailDiskCache, "ThumbnailDiskCache.so"},
        {kSystemMediaExtractor, "DesktopThumbnailers.so"},
        {kSystemImageExtractor, "DesktopThumbnailers.so"},
    };
    for (const SystemClass& system : kClasses) {
        if (system.clsid != clsid) continue;
        const std::string folder = RuntimeLibraryFolder();
        if (folder.empty()) return std::nullopt;
        return folder + "/" + system.library;
    }
    return std::nullopt;
}

}  // namespace peekora::com
