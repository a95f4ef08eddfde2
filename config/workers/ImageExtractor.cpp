// The file's extractor reached through its parent folder, then its location and its picture.
#include "ImageExtractor.h"

#include <memory>
#include <vector>

#include "platform/shell.h"

namespace peekora::conf {
namespace {

// Copied into a local before GetLocation, which may write flags back into it.
constexpr DWORD kExtractFlags = IEIFLAG_ASPECT | IEIFLAG_SCREEN | IEIFLAG_QUALITY;
constexpr DWORD kColorDepth = 32;
// The location buffer's size in wide characters; the location text is not used after the call.
constexpr DWORD kLocationChars = 260;

struct ItemIdListDeleter {
    void operator()(ITEMIDLIST* pidl) const { ILFree(pidl); }
};

// Resolves the path to an absolute item ID list, binds to its parent folder and asks that folder
// for the child's IExtractImage; any failed step gives a null pointer. last points into the list,
// which ILFree releases only on return, after GetUIObjectOf has used it.
ComPtr<IExtractImage> ExtractorOf(const std::wstring& path) {
    ITEMIDLIST* parsed = nullptr;
    if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &parsed, 0, nullptr))) return {};
    const std::unique_ptr<ITEMIDLIST, ItemIdListDeleter> pidl(parsed);
    ComPtr<IShellFolder> folder;
    PCUITEMID_CHILD last = nullptr;
    if (FAILED(SHBindToParent(pidl.get(), IID_IShellFolder, folder.ReleaseAndGetVoidAddress(), &last))) return {};
    ComPtr<IExtractImage> extractor;
    if (FAILED(folder->GetUIObjectOf(nullptr, 1, &last, IID_IExtractImage, nullptr,
                                     extractor.ReleaseAndGetVoidAddress()))) {
        return {};
    }
    return extractor;
}

}  // namespace

ExtractedImage ExtractImage(const std::wstring& path, int size) {
    ExtractedImage image;
    const ComPtr<IExtractImage> extractor = ExtractorOf(path);
    if (!extractor) return image;
    std::vector<wchar_t> location(kLocationChars);
    DWORD priority = 0;
    DWORD flags = kExtractFlags;
    const SIZE wanted{size, size};
    const HRESULT located = extractor->GetLocation(location.data(), kLocationChars, &priority, &wanted, kColorDepth,
                                                   &flags);
    // E_PENDING means the extractor may work asynchronously, yet Extract is still called; only
    // other failures give up.
    if (FAILED(located) && located != E_PENDING) return image;
    HBITMAP bitmap = nullptr;
    // A bitmap handed out along with a failure is deleted so it does not leak.
    if (FAILED(extractor->Extract(&bitmap))) {
        if (bitmap) DeleteObject(bitmap);
        return image;
    }
    image.bitmap = UniqueHBitmap(bitmap);
    ComPtr<IExtractImage2> dated;
    FILETIME stamp{};
    // The date stamp is optional: an extractor without IExtractImage2, or whose GetDateStamp
    // fails, leaves dateStamp empty while the bitmap is still returned.
    if (SUCCEEDED(extractor.As(IID_IExtractImage2, &dated)) && SUCCEEDED(dated->GetDateStamp(&stamp))) {
        image.dateStamp = stamp;
    }
    return image;
}

}  // namespace peekora::conf
