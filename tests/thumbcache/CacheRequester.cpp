// Test helper: asks the thumbnail cache COUNT times to extract FILE again at 128 pixels
// (WTS_FORCEEXTRACTION), so that several copies running at once write the same entry. Exit status
// 0 when every request succeeded.
#include <cstdio>
#include <cstdlib>

#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/shell.h"
#include "platform/thumbcache.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: thumbcache_requester COUNT FILE\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int failures = 0;
    {
        ComPtr<IThumbnailCache> cache;
        ComPtr<IShellItem> item;
        if (FAILED(CoCreateInstance(CLSID_LocalThumbnailCache, nullptr, CLSCTX_INPROC_SERVER, IID_IThumbnailCache,
                                    cache.ReleaseAndGetVoidAddress())) ||
            FAILED(SHCreateItemFromParsingName(peekora::FromUtf8(argv[2]).c_str(), nullptr, IID_IShellItem,
                                               item.ReleaseAndGetVoidAddress()))) {
            std::fprintf(stderr, "no thumbnail cache or no item\n");
            return 1;
        }
        for (int i = 0; i < std::atoi(argv[1]); ++i) {
            const HRESULT hr = cache->GetThumbnail(item.Get(), 128, WTS_FORCEEXTRACTION, nullptr, nullptr, nullptr);
            if (FAILED(hr)) {
                std::fprintf(stderr, "request %d failed with 0x%08X\n", i, static_cast<unsigned>(hr));
                ++failures;
            }
        }
    }
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}
