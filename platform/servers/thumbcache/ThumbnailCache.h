// The system thumbnail cache object: IThumbnailCache over the freedesktop thumbnail cache.
#pragma once

#include <span>

#include "comserver/ComServer.h"
#include "platform/comobject.h"
#include "platform/thumbcache.h"

namespace thumbcache {

// GetThumbnail takes the item's file-system path (SIGDN_FILESYSPATH) and answers as
// AnswerRequest says (CacheRequest.h). Its results: E_INVALIDARG for no item, a size of 0 or
// above 1024, or WTS_INCACHEONLY together with WTS_FORCEEXTRACTION; the item's own error when it
// has no file-system path; WTS_E_FAILEDEXTRACTION when WTS_INCACHEONLY finds no valid entry or
// the extraction fails (no bitmap is handed out then). On success `thumbnail` (when given) gets a
// shared bitmap with straight alpha (WTSAT_ARGB): with WTS_SCALETOREQUESTEDSIZE its longer side
// is `size`, otherwise a picture larger than `size` is reduced to fit and a smaller one kept.
// `outFlags` gets WTS_CACHED for an answer from the cache and WTS_LOWQUALITY when the picture
// behind the answer is smaller than `size` (enlarged, or handed out smaller than asked).
// `id` gets the MD5 of the file's URI, which GetThumbnailByID accepts.
// The object holds no state between calls and may be used from any thread.
class ThumbnailCache final : public peekora::ComObject<ThumbnailCache, IThumbnailCache>,
                             public peekora::CountedInServer {
public:
    static std::span<const peekora::InterfaceEntry<ThumbnailCache>> Interfaces();

    HRESULT GetThumbnail(IShellItem* item, UINT size, WTS_FLAGS flags, ISharedBitmap** thumbnail,
                         WTS_CACHEFLAGS* outFlags, WTS_THUMBNAILID* id) override;
    HRESULT GetThumbnailByID(WTS_THUMBNAILID id, UINT size, ISharedBitmap** thumbnail,
                             WTS_CACHEFLAGS* outFlags) override;

private:
    ~ThumbnailCache() override = default;
};

}  // namespace thumbcache
