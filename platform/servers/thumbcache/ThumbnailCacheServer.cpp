// The thumbnail cache's server library: its one class on the COM server skeleton.
#include <new>

#include "ThumbnailCache.h"
#include "comserver/ComServer.h"

namespace {

IUnknown* CreateThumbnailCache() {
    return static_cast<IThumbnailCache*>(new (std::nothrow) thumbcache::ThumbnailCache);
}

}  // namespace

PEEKORA_COM_SERVER_DESCRIPTION(peekora::ComServerDescription{CLSID_LocalThumbnailCache, L"Local Thumbnail Cache",
                                                             &CreateThumbnailCache})
