// The thumbnail cache cleaner's server library: its one class on the COM server skeleton.
#include <new>

#include "ThumbnailCacheCleaner.h"
#include "comserver/ComServer.h"

namespace {

IUnknown* CreateCleaner() {
    return static_cast<IEmptyVolumeCache2*>(new (std::nothrow) cachecleaner::ThumbnailCacheCleaner);
}

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{CLSID_ThumbnailCacheCleaner,
                                                             L"Thumbnail Cache Cleaner", &CreateCleaner})
