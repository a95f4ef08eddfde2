// The platform's own classes and the stand-in server libraries that serve them.
#include "com/SystemClasses.h"

#include "platform/emptyvolumecache.h"
#include "platform/fileapi.h"
#include "platform/imagestore.h"
#include "platform/systemextractors.h"
#include "platform/thumbcache.h"

namespace peekora::com {
namespace {

struct SystemClass {
    CLSID clsid;
    const char* library;  // file name beside the runtime library
};


}  // namespace

std::optional<std::string> SystemClassLibrary(REFCLSID clsid) {
    const SystemClass kClasses[] = {
        {CLSID_LocalThumbnailCache, "ThumbnailCache.so"},
        {CLSID_ThumbnailCacheCleaner, "ThumbnailCacheCleaner.so"},
        {CLSID_ShellThumbnailDiskCache, "ThumbnailDiskCache.so"},
        // The system's extractors: served by the desktop's installed thumbnailers.
        {kSystemMediaExtractorClass, "DesktopThumbnailers.so"},
        {kSystemImageExtractorClass, "DesktopThumbnailers.so"},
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
