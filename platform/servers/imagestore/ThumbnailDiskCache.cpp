// The disk cache object: argument checks and call order here, the store itself in StoreDatabase.
#include "ThumbnailDiskCache.h"

#include <atomic>
#include <cstring>
#include <optional>

#include "EntryPixels.h"
#include "comserver/ExceptionBarrier.h"
#include "platform/fileapi.h"
#include "platform/picture.h"
#include "platform/unique.h"

namespace imagestore {
namespace {

// Mask of access bits in an Open/Create mode; OpenWith refuses a mode that has every one of these
// bits set, before any lock is taken.
constexpr DWORD kAccessBits = 0x3;

// Cookies tell one open from another across all objects of the process; never zero.
DWORD NextLockCookie() {
    // One counter shared by every object in the process, so each successful open gets a cookie no
    // other open holds at the same time.
    static std::atomic<DWORD> last{0};
    DWORD cookie;
    // When the counter wraps around to 0, that value is skipped, because 0 means "no open" both in
    // lock_ and in the *lock that OpenWith zeroes first.
    do {
        cookie = ++last;
    } while (cookie == 0);
    return cookie;
}

// The entry key of a file name: its native bytes; a name with a folder part is none.
std::optional<std::string> EntryName(LPCWSTR name) {
    // A null or empty name has no key, so every entry call turns it into E_INVALIDARG.
    if (name == nullptr || *name == L'\0') return std::nullopt;
    std::string bytes = peekora::ToUtf8(name);
    // The checks run on the converted bytes, so a wide name is judged by its native spelling; for
    // example L"a/b" and L".." get no key.
    if (bytes == "." || bytes == ".." || bytes.find('/') != std::string::npos) return std::nullopt;
    return bytes;
}

// Runs a method body through peekora::CatchExceptions, using the interface method's name as the
// label.
template <typename Body>
HRESULT Guard(const wchar_t* where, Body&& body) {
    return peekora::CatchExceptions(where, nullptr, std::forward<Body>(body));
}

}  // namespace

std::span<const peekora::InterfaceEntry<ThumbnailDiskCache>> ThumbnailDiskCache::Interfaces() {
    // IPersist resolves through the IPersistFile cast, because IPersistFile derives from IPersist
    // and the two queries give the same pointer.
    static constexpr peekora::InterfaceEntry<ThumbnailDiskCache> kTable[] = {
        {&IID_IShellImageStore, peekora::CastTo<ThumbnailDiskCache, IShellImageStore>},
        {&IID_IPersistFile, peekora::CastTo<ThumbnailDiskCache, IPersistFile>},
        {&IID_IPersist, peekora::CastTo<ThumbnailDiskCache, IPersistFile>},
    };
    return kTable;
}

ThumbnailDiskCache::~ThumbnailDiskCache() = default;  // the store commits as it goes

HRESULT ThumbnailDiskCache::GetClassID(CLSID* clsid) {
    if (clsid == nullptr) return E_POINTER;
    *clsid = CLSID_ShellThumbnailDiskCache;
    return S_OK;
}

HRESULT ThumbnailDiskCache::IsDirty() {
    std::lock_guard lock(mutex_);
    // With no store open there is nothing pending, so the answer is S_FALSE.
    return store_ && store_->Dirty() ? S_OK : S_FALSE;
}

HRESULT ThumbnailDiskCache::Load(LPCOLESTR fileName, DWORD mode) {
    // An empty or null name is refused before the lock is taken, so nothing changes.
    if (fileName == nullptr || *fileName == L'\0') return E_INVALIDARG;
    return Guard(L"IPersistFile::Load", [&]() -> HRESULT {
        std::lock_guard lock(mutex_);
        // A store opened from the current folder must be closed before the folder can change; Load
        // is allowed again while nothing is open.
        if (store_) return E_UNEXPECTED;
        std::string folder = peekora::NativePath(fileName);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // Trailing slashes are trimmed first, but a lone "/" is kept. For example "/pics//"
        // becomes "/pics".
        const HRESULT hr = FindStoreFile(folder);
        // With STGM_CREATE the store may still be missing (Create makes it); the folder may not.
        if (FAILED(hr) && !(hr == STG_E_FILENOTFOUND && (mode & STGM_CREATE))) return hr;
        // Both spellings are kept: the wide one for GetCurFile and Save, the native one for
        // opening the store.
        givenFolder_ = fileName;
        folder_ = std::move(folder);
        return S_OK;
    });
}

HRESULT ThumbnailDiskCache::Save(LPCOLESTR fileName, BOOL) {
    return Guard(L"IPersistFile::Save", [&]() -> HRESULT {
        std::lock_guard lock(mutex_);
        if (folder_.empty()) return E_UNEXPECTED;
        // A name matches if its native form equals folder_ or it is exactly the wide text Load was
        // given, so "/pics/" still matches after trimming.
        if (fileName != nullptr && peekora::NativePath(fileName) != folder_ && fileName != givenFolder_) {
            return E_INVALIDARG;
        }
        // With no store open, Save succeeds and does nothing.
        return store_ ? store_->Commit() : S_OK;
    });
}

HRESULT ThumbnailDiskCache::SaveCompleted(LPCOLESTR) {
    return S_OK;
}

HRESULT ThumbnailDiskCache::GetCurFile(LPOLESTR* fileName) {
    if (fileName == nullptr) return E_POINTER;
    *fileName = nullptr;
    std::lock_guard lock(mutex_);
    if (folder_.empty()) return E_UNEXPECTED;
    // The size counts the terminator, so the copy is a complete string; the caller frees it with
    // CoTaskMemFree.
    const size_t bytes = (givenFolder_.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, givenFolder_.c_str(), bytes);
    *fileName = copy;
    return S_OK;
}

HRESULT ThumbnailDiskCache::OpenWith(Opener opener, DWORD mode, DWORD* lock) {
    if (lock == nullptr) return STG_E_INVALIDPOINTER;
    *lock = 0;
    if ((mode & kAccessBits) == kAccessBits) return STG_E_INVALIDFLAG;
    return Guard(L"IShellImageStore::Open", [&]() -> HRESULT {
        std::lock_guard guard(mutex_);
        if (folder_.empty() || store_) return E_UNEXPECTED;
        // Write access comes from either write bit, and exclusive access from
        // STGM_SHARE_EXCLUSIVE; other mode bits are ignored.
        const StoreAccess access{(mode & (STGM_WRITE | STGM_READWRITE)) != 0, (mode & STGM_SHARE_EXCLUSIVE) != 0};
        const HRESULT hr = opener(folder_, access, &store_);
        if (FAILED(hr)) return hr;
        // The cookie is taken only after the opener succeeds, so a failed open uses up no cookie.
        lock_ = NextLockCookie();
        *lock = lock_;
        return S_OK;
    });
}

HRESULT ThumbnailDiskCache::Open(DWORD mode, DWORD* lock) {
    // Open and Create differ only in the StoreDatabase function that makes store_.
    return OpenWith(&StoreDatabase::Open, mode, lock);
}

HRESULT ThumbnailDiskCache::Create(DWORD mode, DWORD* lock) {
    return OpenWith(&StoreDatabase::Create, mode, lock);
}

HRESULT ThumbnailDiskCache::Close(const DWORD* lock) {
    return Guard(L"IShellImageStore::Close", [&]() -> HRESULT {
        std::lock_guard guard(mutex_);
        // The open-state check comes before the cookie check, so with nothing open even a wrong
        // cookie gives E_UNEXPECTED.
        if (!store_) return E_UNEXPECTED;
        if (lock == nullptr || *lock != lock_) return STG_E_INVALIDPARAMETER;
        // A failed commit keeps the store open, its additions pending, so Close may be tried again.
        const HRESULT hr = store_->Finish();
        if (FAILED(hr)) return hr;
        // The store is dropped and the cookie cleared only after Finish succeeds, which leaves the
        // object ready for another Open.
        store_.reset();
        lock_ = 0;
        return S_OK;
    });
}

HRESULT ThumbnailDiskCache::AddEntry(LPCWSTR name, const FILETIME* stamp, DWORD, HBITMAP bitmap) {
    return Guard(L"IShellImageStore::AddEntry", [&]() -> HRESULT {
        std::lock_guard guard(mutex_);
        if (!store_) return E_UNEXPECTED;
        // Write access is checked before the name and bitmap, so a read-only open gets
        // STG_E_ACCESSDENIED even for a bad argument.
        if (!store_->Writable()) return STG_E_ACCESSDENIED;
        const std::optional<std::string> key = EntryName(name);
        peekora::Picture picture;
        if (!key || !peekora::PictureFromBitmap(bitmap, &picture) || !IsEntrySize(picture.width, picture.height)) {
            return E_INVALIDARG;
        }
        std::optional<int64_t> when;
        // A null stamp is passed to Put as no time at all, not as zero.
        if (stamp != nullptr) when = peekora::FileTimeToInt64(*stamp);
        return store_->Put(*key, when, picture);
    });
}

HRESULT ThumbnailDiskCache::GetEntry(LPCWSTR name, DWORD, HBITMAP* bitmap) {
    if (bitmap == nullptr) return E_POINTER;
    *bitmap = nullptr;
    return Guard(L"IShellImageStore::GetEntry", [&]() -> HRESULT {
        std::lock_guard guard(mutex_);
        if (!store_) return E_UNEXPECTED;
        const std::optional<std::string> key = EntryName(name);
        if (!key) return E_INVALIDARG;
        peekora::Picture picture;
        const HRESULT hr = store_->Get(*key, &picture);
        if (FAILED(hr)) return hr;
        *bitmap = peekora::BitmapFromPicture(picture);
        // A failed bitmap conversion is reported as running out of memory.
        return *bitmap ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT ThumbnailDiskCache::IsEntryInStore(LPCWSTR name, FILETIME* stamp) {
    // The stamp is zeroed first; it is filled only when Find returns exactly S_OK and the entry
    // has a stored time. Find's HRESULT is returned unchanged.
    if (stamp != nullptr) *stamp = FILETIME{};
    return Guard(L"IShellImageStore::IsEntryInStore", [&]() -> HRESULT {
        std::lock_guard guard(mutex_);
        if (!store_) return E_UNEXPECTED;
        const std::optional<std::string> key = EntryName(name);
        if (!key) return E_INVALIDARG;
        std::optional<int64_t> stored;
        const HRESULT hr = store_->Find(*key, &stored);
        if (hr == S_OK && stamp != nullptr && stored) *stamp = peekora::Int64ToFileTime(*stored);
        return hr;
    });
}

}  // namespace imagestore
