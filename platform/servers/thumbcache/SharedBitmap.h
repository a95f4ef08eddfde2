// The cache's answer: a COM object that owns one thumbnail bitmap.
#pragma once

#include <mutex>
#include <span>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/thumbcache.h"

namespace thumbcache {

// GetSharedBitmap lends the bitmap (it stays the object's and lives as long as the object holds
// it); Detach hands it over to the caller and leaves the object empty; InitializeBitmap takes
// ownership of a new bitmap, deleting the one held before. The last Release deletes the bitmap
// the object still holds. An empty object answers E_FAIL to GetSharedBitmap, GetSize and Detach.
// GetFormat reports the alpha type the bitmap was given with. Callable from any thread.
class SharedBitmap final : public peekora::ComObject<SharedBitmap, ISharedBitmap>, public peekora::CountedInServer {
public:
    static std::span<const peekora::InterfaceEntry<SharedBitmap>> Interfaces();

    // Takes ownership of `bitmap`.
    SharedBitmap(HBITMAP bitmap, WTS_ALPHATYPE alpha) : bitmap_(bitmap), alpha_(alpha) {}

    HRESULT GetSharedBitmap(HBITMAP* bitmap) override;
    HRESULT GetSize(SIZE* size) override;
    HRESULT GetFormat(WTS_ALPHATYPE* alpha) override;
    HRESULT InitializeBitmap(HBITMAP bitmap, WTS_ALPHATYPE alpha) override;
    HRESULT Detach(HBITMAP* bitmap) override;

private:
    ~SharedBitmap() override;

    std::mutex mutex_;
    HBITMAP bitmap_;
    WTS_ALPHATYPE alpha_;
};

}  // namespace thumbcache
