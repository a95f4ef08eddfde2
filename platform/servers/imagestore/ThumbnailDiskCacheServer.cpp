// The thumbnail disk cache's server library: its one class on the COM server skeleton.
#include <new>

#include "ThumbnailDiskCache.h"
#include "comserver/ComServer.h"

namespace {

IUnknown* CreateDiskCache() {
    return static_cast<IShellImageStore*>(new (std::nothrow) imagestore::ThumbnailDiskCache);
}

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{CLSID_ShellThumbnailDiskCache,
                                                             L"Shell Thumbnail Disk Cache", &CreateDiskCache})
