// The cache's request logic.
#include "CacheRequest.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "CacheEntry.h"
#include "ThumbnailPictures.h"
#include "platform/debugapi.h"
#include "platform/fileapi.h"
#include "platform/unique.h"
#include "shellclient/HandlerLookup.h"
#include "shellclient/ThumbnailRequest.h"

namespace thumbcache {
namespace {

HRESULT FromErrno(int error) {
    return error == EACCES || error == EPERM ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)
                                             : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

void Report(const std::string& text) {
    OutputDebugStringW(peekora::FromUtf8("ThumbnailCache: " + text).c_str());
}

// The handler's picture of the file, reduced to the folder's edge when larger. `handlerFailed`
// tells a handler that made no picture from a file that has no handler.
HRESULT Extract(const std::wstring& itemPath, const SourceFile& source, const SizeFolder& folder,
                peekora::Picture* picture, bool* handlerFailed) {
    *handlerFailed = false;
    const std::wstring extension = peekora::FromUtf8(std::filesystem::path(source.path).extension().string());
    const peekora::HandlerLookup lookup = peekora::FindThumbnailHandler(extension);
    if (!lookup.handler) {
        Report("no thumbnail handler for " + source.path);
        return WTS_E_FAILEDEXTRACTION;
    }
    HBITMAP raw = nullptr;
    std::string stage;
    const HRESULT hr = peekora::RequestThumbnailAsShell(*lookup.handler, itemPath, folder.edge, &raw, nullptr, &stage);
    peekora::UniqueHBitmap bitmap(raw);
    peekora::Picture extracted;
    if (FAILED(hr) || !peekora::PictureFromBitmap(bitmap.Get(), &extracted)) {
        Report("the handler gave no thumbnail of " + source.path + " (" + stage + ")");
        *handlerFailed = true;
        return WTS_E_FAILEDEXTRACTION;
    }
    return FitPicture(extracted, folder.edge, false, picture);
}

}  // namespace

HRESULT AnswerRequest(const std::wstring& itemPath, UINT size, WTS_FLAGS flags, CacheAnswer* answer, Md5* id) {
    const SizeFolder* folder = FolderForSize(size);
    if (folder == nullptr) return E_INVALIDARG;
    SourceFile source;
    if (!DescribeSource(AbsolutePath(peekora::NativePath(itemPath)), &source)) return FromErrno(errno);
    *id = Md5Of(source.uri);

    const std::string root = ThumbnailRoot();
    // The request's own folder first, then the larger ones: a bigger thumbnail that is still
    // valid answers a smaller request (reduced on delivery) without asking the handler again.
    if (!root.empty() && !(flags & WTS_FORCEEXTRACTION)) {
        for (const SizeFolder* f = folder; f != nullptr; f = FolderForSize(f->edge + 1)) {
            if (ReadEntry(EntryPath(root, *f, source.uri), source, &answer->picture)) {
                answer->cached = true;
                return S_OK;
            }
        }
    }
    if (flags & WTS_INCACHEONLY) return WTS_E_FAILEDEXTRACTION;

    answer->cached = false;
    // Thumbnails of the cache's own files are never stored, so the cache cannot feed on itself.
    const bool insideCache = !root.empty() && source.path.rfind(root + "/", 0) == 0;
    const bool store = !root.empty() && !(flags & WTS_EXTRACTDONOTCACHE) && !insideCache;
    if (root.empty() && !(flags & WTS_EXTRACTDONOTCACHE))
        Report("not stored: no cache folder (neither XDG_CACHE_HOME nor HOME is set)");
    bool handlerFailed = false;
    std::string error;
    const HRESULT hr = Extract(itemPath, source, *folder, &answer->picture, &handlerFailed);
    if (FAILED(hr)) {
        // Recorded for the cache's readers; this cache itself asks the handler again next time,
        // since a handler may have been installed or repaired since.
        if (store && handlerFailed && WriteFailEntry(root, source, &error) != PngWrite::kWritten) {
            Report("failure not recorded: " + error);
        }
        return hr;
    }
    if (store) {
        if (WriteEntry(root, *folder, source, answer->picture, &error) != PngWrite::kWritten) {
            Report("not stored: " + error);
        }
        RemoveFailEntry(root, source);
    }
    return S_OK;
}

HRESULT AnswerById(const Md5& id, UINT size, CacheAnswer* answer) {
    const SizeFolder* folder = FolderForSize(size);
    if (folder == nullptr) return E_INVALIDARG;
    const std::string root = ThumbnailRoot();
    if (root.empty()) return WTS_E_FAILEDEXTRACTION;
    const std::string entryPath = root + "/" + folder->name + "/" + EntryFileName(id);
    // The entry names its file; it answers only while it is still valid for that file.
    PngContents contents;
    if (ReadPngFile(entryPath, kMaxEntryPixels, &contents) != PngRead::kRead) return WTS_E_FAILEDEXTRACTION;
    for (const PngText& text : contents.text) {
        if (text.key != "Thumb::URI") continue;
        std::string path;
        SourceFile source;
        if (Md5Of(text.value) != id || text.value.rfind("file://", 0) != 0 ||
            !UnescapeUriPath(text.value.substr(7), &path) || !DescribeSource(path, &source) ||
            !IsEntryOf(contents, source)) {
            break;
        }
        answer->picture = std::move(contents.picture);
        answer->cached = true;
        return S_OK;
    }
    return WTS_E_FAILEDEXTRACTION;
}

}  // namespace thumbcache
