// The handler object as the shell drives it: interfaces, both thumbnail protocols, the edge
// rules, out-pointer checks and the diagnostic lines of a request.
#include "HandlerFixture.h"

namespace peekora_test {

namespace {

// Makes a new handler object of the test class in-process. A refused creation is recorded as a
// failure of the current test rather than aborting it, so callers that go on to use the object
// assert on it first.
ComPtr<IUnknown> CreateHandler() {
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_EngineTestThumb, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     object.ReleaseAndGetVoidAddress()));
    return object;
}

// Queries `object` for `iid` and returns it typed as T. A refused interface is recorded as a test
// failure, but the function still returns, so each caller carries on.
template <typename T>
ComPtr<T> As(const ComPtr<IUnknown>& object, REFIID iid) {
    ComPtr<T> out;
    EXPECT_EQ(S_OK, object.As(iid, &out));
    return out;
}

}  // namespace

class HandlerObjectTest : public HandlerFixture {};

TEST_F(HandlerObjectTest, AnswersItsSixInterfacesAndIUnknownIsTheThumbnailProvider) {
    ComPtr<IUnknown> object = CreateHandler();
    ASSERT_TRUE(object);
    // Asking for the thumbnail provider must give back the very pointer that was handed out as
    // IUnknown, so the two raw addresses are compared.
    ComPtr<IUnknown> thumbnail = As<IUnknown>(object, IID_IThumbnailProvider);
    EXPECT_EQ(object.Get(), thumbnail.Get());
    for (const IID* iid : {&IID_IInitializeWithStream, &IID_IInitializeWithItem, &IID_IPersistFile, &IID_IExtractImage,
                           &IID_IExtractImage2}) {
        ComPtr<IUnknown> part;
        EXPECT_EQ(S_OK, object.As(*iid, &part));
        // Every interface leads back to the same identity.
        ComPtr<IUnknown> identity;
        ASSERT_EQ(S_OK, part.As(IID_IUnknown, &identity));
        EXPECT_EQ(object.Get(), identity.Get());
    }
    // `out` starts as a non-null value so that the check below can see that a refused query clears
    // it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IPersist, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IStream, &out));
    // A null out-pointer is answered with E_POINTER, not with an interface error, even for
    // IUnknown.
    EXPECT_EQ(E_POINTER, object->QueryInterface(IID_IUnknown, nullptr));
}

TEST_F(HandlerObjectTest, ClassIdAndTheUnsupportedPersistenceCalls) {
    ComPtr<IPersistFile> file = As<IPersistFile>(CreateHandler(), IID_IPersistFile);
    CLSID clsid = {};
    // GetClassID reports the class the object was created as. The four write-side persistence
    // calls that follow answer E_NOTIMPL.
    EXPECT_EQ(S_OK, file->GetClassID(&clsid));
    EXPECT_EQ(CLSID_EngineTestThumb, clsid);
    EXPECT_EQ(E_POINTER, file->GetClassID(nullptr));
    EXPECT_EQ(E_NOTIMPL, file->IsDirty());
    EXPECT_EQ(E_NOTIMPL, file->Save(L"x", TRUE));
    EXPECT_EQ(E_NOTIMPL, file->SaveCompleted(L"x"));
    LPOLESTR name = nullptr;
    EXPECT_EQ(E_NOTIMPL, file->GetCurFile(&name));
}

TEST_F(HandlerObjectTest, GetThumbnailClampsTheEdgeTo256AndLogsBothSizes) {
    root.CaptureDebugOutput();
    // The Debug setting turns on the "Peekora:" log lines that this test searches for.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {0x42, 1, 2, 3});
    struct Case {
        UINT cx;
        UINT edge;
    };
    // Any request above 256 is clamped to 256, and 257 is clamped too; 96 is used as it is.
    for (const Case& c : {Case{1024, 256}, Case{256, 256}, Case{257, 256}, Case{96, 96}}) {
        LONG width = 0, height = 0;
        uint32_t pixel = 0;
        ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, c.cx, &width, &height, &pixel)) << c.cx;
        EXPECT_EQ(static_cast<LONG>(c.edge), width) << c.cx;
        // Height is half the edge, so at 256 the test picture is 256 x 128, whether it was made or
        // read from the cache.
        EXPECT_EQ(static_cast<LONG>(c.edge / 2), height) << c.cx;
        EXPECT_EQ(0xFF402010u, pixel);
        const std::string line =
            "Peekora: Requested thumb size: " + std::to_string(c.cx) + ", Chosen: " + std::to_string(c.edge) + "\r\n";
        EXPECT_NE(std::string::npos, root.DebugOutput().find(line)) << root.DebugOutput();
    }
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Shell location: C:\\media\\clip.bin\r\n"));
    // 1024 was made at edge 256 and cached; 256 and 257 were served from that row.
    const auto calls = HookCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(0u, calls[0].rfind("C:\\media\\clip.bin|256|66|", 0)) << calls[0];
    EXPECT_EQ(0u, calls[1].rfind("C:\\media\\clip.bin|96|66|", 0)) << calls[1];
}

TEST_F(HandlerObjectTest, EveryRouteHandsTheHookItsSourceFromTheStart) {
    const std::wstring path = MakeFile("clip.bin", {0x37, 9, 9});
    // A different edge for each route, so that none is served from another's cache row.
    UINT edge = 60;
    // Pre-incrementing gives the four routes the edges 61, 62, 63 and 64, in the order the
    // expected lines below use.
    for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream, RequestProtocol::Item,
                                RequestProtocol::Path}) {
        EXPECT_EQ(S_OK, Request(via, path, ++edge)) << ProtocolName(via);
    }
    const auto calls = HookCalls();
    ASSERT_EQ(4u, calls.size());
    // 55 is the first file byte 0x37. Every route hands the hook its data from offset 0, while the
    // nameless stream is recorded as "image.test" instead of the path.
    EXPECT_EQ(0u, calls[0].rfind("C:\\media\\clip.bin|61|55|", 0)) << calls[0];
    EXPECT_EQ(0u, calls[1].rfind("image.test|62|55|", 0)) << calls[1];
    EXPECT_EQ(0u, calls[2].rfind("C:\\media\\clip.bin|63|55|", 0)) << calls[2];
    EXPECT_EQ(0u, calls[3].rfind("C:\\media\\clip.bin|64|55|", 0)) << calls[3];
}

TEST_F(HandlerObjectTest, AFailingOrThrowingHookFailsTheRequestAndLeavesAlphaAlone) {
    const std::wstring path = MakeFile("clip.bin", {1});
    for (const char* mode : {"fail", "throw"}) {
        setenv("PEEKORA_TEST_HOOK", mode, 1);
        // Each mode gets a new object, because a request releases the source and an object cannot
        // be initialised twice.
        ComPtr<IUnknown> object = CreateHandler();
        ComPtr<IInitializeWithItem> init = As<IInitializeWithItem>(object, IID_IInitializeWithItem);
        ComPtr<IShellItem> item;
        ASSERT_EQ(S_OK,
                  SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress()));
        ASSERT_EQ(S_OK, init->Initialize(item.Get(), 0));
        ComPtr<IThumbnailProvider> provider = As<IThumbnailProvider>(object, IID_IThumbnailProvider);
        // The bitmap starts non-null so the test can see that a failure writes null. Alpha starts
        // at WTSAT_RGB and must not be touched.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
        WTS_ALPHATYPE alpha = WTSAT_RGB;
        const HRESULT hr = provider->GetThumbnail(128, &bitmap, &alpha);
        // An exception out of the hook is a failed processing like any other.
        EXPECT_EQ(E_NOTIMPL, hr) << mode;
        EXPECT_EQ(nullptr, bitmap);
        EXPECT_EQ(WTSAT_RGB, alpha);
    }
    // Nothing was cached: a later request processes again.
    unsetenv("PEEKORA_TEST_HOOK");
    // The hook has been called three times: once for each failing mode and once for this request.
    // Neither failure left a cache row that this request could have hit.
    EXPECT_EQ(S_OK, Request(RequestProtocol::Item, path, 128));
    EXPECT_EQ(3u, HookCalls().size());
}

TEST_F(HandlerObjectTest, SecondInitializeFailsAndNullArgumentsAreRefused) {
    const std::wstring path = MakeFile("clip.bin", {1, 2});
    ComPtr<IUnknown> object = CreateHandler();
    ComPtr<IInitializeWithStream> init = As<IInitializeWithStream>(object, IID_IInitializeWithStream);
    ComPtr<IInitializeWithItem> initItem = As<IInitializeWithItem>(object, IID_IInitializeWithItem);
    ComPtr<IThumbnailProvider> provider = As<IThumbnailProvider>(object, IID_IThumbnailProvider);
    EXPECT_EQ(E_POINTER, init->Initialize(nullptr, 0));
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(SHCreateMemStream(nullptr, 0));
    // An empty memory stream is still a valid source, and it is accepted.
    ASSERT_EQ(S_OK, init->Initialize(stream.Get(), 0));
    // A second Initialize fails whichever interface it comes through. The item call below gets the
    // same code as the stream call.
    EXPECT_EQ(static_cast<HRESULT>(0x800704DF), init->Initialize(stream.Get(), 0));
    ComPtr<IShellItem> item;
    ASSERT_EQ(S_OK,
              SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(static_cast<HRESULT>(0x800704DF), initItem->Initialize(item.Get(), 0));

    WTS_ALPHATYPE alpha;
    HBITMAP bitmap;
    EXPECT_EQ(E_POINTER, provider->GetThumbnail(64, nullptr, &alpha));
    EXPECT_EQ(E_POINTER, provider->GetThumbnail(64, &bitmap, nullptr));
    // An edge of 0 is refused, just as the null out-pointers are. None of these three calls
    // reaches the hook, even though a source is set.
    EXPECT_EQ(E_INVALIDARG, provider->GetThumbnail(0, &bitmap, &alpha));
    EXPECT_TRUE(HookCalls().empty());
}

TEST_F(HandlerObjectTest, ARequestReleasesTheSourceSoTheObjectCannotBeUsedAgain) {
    const std::wstring path = MakeFile("clip.bin", {1, 2});
    ComPtr<IUnknown> object = CreateHandler();
    ComPtr<IInitializeWithItem> init = As<IInitializeWithItem>(object, IID_IInitializeWithItem);
    ComPtr<IShellItem> item;
    ASSERT_EQ(S_OK,
              SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, init->Initialize(item.Get(), 0));
    ComPtr<IThumbnailProvider> provider = As<IThumbnailProvider>(object, IID_IThumbnailProvider);
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha;
    ASSERT_EQ(S_OK, provider->GetThumbnail(32, &bitmap, &alpha));
    // The caller owns the returned bitmap. The fixture's TearDown counts live bitmaps and reports
    // one that was leaked.
    DeleteObject(bitmap);
    // The source is gone, so it may be initialised again, and without one the hook has nothing.
    ComPtr<IExtractImage> extract = As<IExtractImage>(object, IID_IExtractImage);
    SIZE size{32, 32};
    wchar_t buffer[MAX_PATH];
    // GetLocation accepts null priority and flags pointers.
    ASSERT_EQ(S_OK, extract->GetLocation(buffer, MAX_PATH, nullptr, &size, 32, nullptr));
    // A second Initialize now succeeds, which shows that the request released the first source.
    EXPECT_EQ(S_OK, init->Initialize(item.Get(), 0));
}

TEST_F(HandlerObjectTest, GetThumbnailAfterOnlyALoadHasNoSourceAndFails) {
    const std::wstring path = MakeFile("clip.bin", {1});
    // The NamedStream request stores a cache row keyed by this path, at edge 64.
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64));  // a cache row for this very name
    ComPtr<IUnknown> object = CreateHandler();
    // Load only records a location; it sets no source.
    ASSERT_EQ(S_OK, As<IPersistFile>(object, IID_IPersistFile)->Load(path.c_str(), 0));
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    EXPECT_EQ(E_NOTIMPL, As<IThumbnailProvider>(object, IID_IThumbnailProvider)->GetThumbnail(64, &bitmap, &alpha));
    EXPECT_EQ(nullptr, bitmap);
    // The cache did not answer, and processing failed before the hook: there is nothing to read.
    EXPECT_EQ(1u, HookCalls().size());
}

TEST_F(HandlerObjectTest, AnItemThatIsNoFileFailsWithThePlatformCode) {
    ComPtr<IShellItem> item;
    // A missing file fails when the item is created, so no such item ever reaches the handler.
    // Initialize can only be given null, which it refuses with E_POINTER.
    const HRESULT hr = SHCreateItemFromParsingName(L"C:\\media\\missing.bin", nullptr, IID_IShellItem,
                                                   item.ReleaseAndGetVoidAddress());
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), hr);
    ComPtr<IInitializeWithItem> init = As<IInitializeWithItem>(CreateHandler(), IID_IInitializeWithItem);
    EXPECT_EQ(E_POINTER, init->Initialize(nullptr, 0));
}

TEST_F(HandlerObjectTest, GetLocationFillsBufferPriorityAndFlagsAndAnswersPendingWhenAsync) {
    ComPtr<IUnknown> object = CreateHandler();
    ComPtr<IPersistFile> file = As<IPersistFile>(object, IID_IPersistFile);
    ComPtr<IExtractImage> extract = As<IExtractImage>(object, IID_IExtractImage);
    ASSERT_EQ(S_OK, file->Load(L"C:\\media\\first.bin", 0));
    ASSERT_EQ(S_OK, file->Load(L"C:\\media\\clip.bin", 0));  // a second Load replaces the location
    const SIZE size{96, 96};
    struct Case {
        DWORD flagsIn;
        HRESULT result;
    };
    // Async flags make GetLocation answer E_PENDING instead of S_OK. In every case the buffer and
    // priority are still filled, and IEIFLAG_CACHE is added to the flags that were passed in.
    for (const Case& c : {Case{0, S_OK}, Case{IEIFLAG_ASYNC, E_PENDING},
                          Case{IEIFLAG_ASPECT | IEIFLAG_ASYNC, E_PENDING}, Case{IEIFLAG_SCREEN, S_OK}}) {
        wchar_t buffer[MAX_PATH] = {};
        DWORD priority = 0;
        DWORD flags = c.flagsIn;
        EXPECT_EQ(c.result, extract->GetLocation(buffer, MAX_PATH, &priority, &size, 32, &flags)) << c.flagsIn;
        EXPECT_STREQ(L"C:\\media\\clip.bin", buffer);
        EXPECT_EQ(IEIT_PRIORITY_NORMAL, priority);
        EXPECT_EQ(c.flagsIn | IEIFLAG_CACHE, flags);
    }
    wchar_t buffer[MAX_PATH];
    // Null priority and flags pointers are accepted here as well.
    EXPECT_EQ(S_OK, extract->GetLocation(buffer, MAX_PATH, nullptr, &size, 32, nullptr));
}

TEST_F(HandlerObjectTest, GetLocationCutsALongLocationInsideItsBuffer) {
    ComPtr<IUnknown> object = CreateHandler();
    ASSERT_EQ(S_OK, As<IPersistFile>(object, IID_IPersistFile)->Load(L"C:\\media\\clip.bin", 0));
    ComPtr<IExtractImage> extract = As<IExtractImage>(object, IID_IExtractImage);
    const SIZE size{96, 96};
    wchar_t buffer[8];
    // The buffer is filled with '#' so that any write past the stated length would show.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // With a length of 5, four characters and the terminator fit: "C:\m" ends at index 4, and
    // index 5 keeps its '#'.
    EXPECT_EQ(S_OK, extract->GetLocation(buffer, 5, nullptr, &size, 32, nullptr));
    EXPECT_STREQ(L"C:\\m", buffer);
    EXPECT_EQ(L'#', buffer[5]);  // nothing written past the given length
    buffer[0] = L'#';
    // A length of 0 writes nothing, and the call still returns S_OK.
    EXPECT_EQ(S_OK, extract->GetLocation(buffer, 0, nullptr, &size, 32, nullptr));
    EXPECT_EQ(L'#', buffer[0]);
    EXPECT_EQ(E_POINTER, extract->GetLocation(nullptr, 5, nullptr, &size, 32, nullptr));
    // A null buffer and a null size are each refused with E_POINTER.
    EXPECT_EQ(E_POINTER, extract->GetLocation(buffer, 5, nullptr, nullptr, 32, nullptr));
}

TEST_F(HandlerObjectTest, ExtractUsesTheRequestedEdgeUpTo1024AndNeverTheCache) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {5});
    struct Case {
        LONG requested;
        HRESULT result;
        LONG width;
    };
    // 512 is used as it is and 2000 is clamped to 1024. 0 and -5 are refused by GetLocation
    // already, so Extract is never called for them.
    for (const Case& c :
         {Case{512, S_OK, 512}, Case{2000, S_OK, 1024}, Case{0, E_INVALIDARG, 0}, Case{-5, E_INVALIDARG, 0}}) {
        // Each case gets a new object, loaded with the path.
        ComPtr<IUnknown> object = CreateHandler();
        ASSERT_EQ(S_OK, As<IPersistFile>(object, IID_IPersistFile)->Load(path.c_str(), 0));
        ComPtr<IExtractImage> extract = As<IExtractImage>(object, IID_IExtractImage);
        wchar_t buffer[MAX_PATH];
        const SIZE size{c.requested, c.requested};
        EXPECT_EQ(c.result, extract->GetLocation(buffer, MAX_PATH, nullptr, &size, 32, nullptr)) << c.requested;
        if (FAILED(c.result)) continue;
        HBITMAP bitmap = nullptr;
        ASSERT_EQ(S_OK, extract->Extract(&bitmap));
        EXPECT_EQ(c.width, DescribeBitmap(bitmap).width);
        DeleteObject(bitmap);
    }
    // The log switch is set by the first settings load (in the first Extract), so the first
    // GetLocation line is not written; the later ones are.
    EXPECT_EQ(std::string::npos, root.DebugOutput().find("with size = 512."));
    EXPECT_NE(std::string::npos,
              root.DebugOutput().find("Peekora: GetLocation for C:\\media\\clip.bin with size = 2000.\r\n"));
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Extract for C:\\media\\clip.bin\r\n"));
    // There are two hook calls, for 512 and for 2000. Extract processes every time and neither
    // reads nor writes the cache.
    EXPECT_EQ(2u, HookCalls().size());
    // The IExtractImage path leaves no database behind.
    EXPECT_FALSE(std::filesystem::exists(root.File("drive_c/Peekora/Peekora.cache")));
}

TEST_F(HandlerObjectTest, ExtractAfterAnInitializeUsesThatSource) {
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {0x11});
    ComPtr<IUnknown> object = CreateHandler();
    ComPtr<IShellItem> item;
    ASSERT_EQ(S_OK,
              SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, As<IInitializeWithItem>(object, IID_IInitializeWithItem)->Initialize(item.Get(), 0));
    ComPtr<IExtractImage> extract = As<IExtractImage>(object, IID_IExtractImage);
    wchar_t buffer[MAX_PATH];
    const SIZE size{48, 48};
    // GetLocation is still needed after Initialize, because it hands the object the requested size
    // that Extract then uses.
    ASSERT_EQ(S_OK, extract->GetLocation(buffer, MAX_PATH, nullptr, &size, 32, nullptr));
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(S_OK, extract->Extract(&bitmap));
    DeleteObject(bitmap);
    // When a source was initialised, the Extract log line has the parenthesised marker after the
    // path.
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: Extract for C:\\media\\clip.bin (shell link)\r\n"));
    // A null out-pointer to Extract is refused.
    EXPECT_EQ(E_POINTER, extract->Extract(nullptr));
}

TEST_F(HandlerObjectTest, GetDateStampGivesTheLastWriteTimeOrFails) {
    const std::wstring path = MakeFile("clip.bin", {1});
    ComPtr<IUnknown> object = CreateHandler();
    ComPtr<IPersistFile> file = As<IPersistFile>(object, IID_IPersistFile);
    ComPtr<IExtractImage2> extract = As<IExtractImage2>(object, IID_IExtractImage2);
    FILETIME stamp = {};
    EXPECT_EQ(E_POINTER, extract->GetDateStamp(nullptr));
    // Load records the location without checking that the file exists. GetDateStamp is the call
    // that fails, with E_FAIL.
    ASSERT_EQ(S_OK, file->Load(L"C:\\media\\missing.bin", 0));
    EXPECT_EQ(E_FAIL, extract->GetDateStamp(&stamp));
    ASSERT_EQ(S_OK, file->Load(path.c_str(), 0));
    ASSERT_EQ(S_OK, extract->GetDateStamp(&stamp));
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    // Both times are compared as 64-bit integers, so the whole FILETIME must match.
    EXPECT_EQ(peekora::FileTimeToInt64(data.ftLastWriteTime), peekora::FileTimeToInt64(stamp));
}

TEST_F(HandlerObjectTest, ARealVideoIsDecodedScaledAndThenServedFromTheCache) {
    setenv("PEEKORA_TEST_HOOK", "video", 1);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Luminance.name, 0);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Entropy.name, 0);
    // CopySharedMedia returns an empty string when the media file could not be placed, which the
    // assertion below catches.
    const std::string made =
        CopySharedMedia("testsrc2-320x240-10fps-1s-mpeg4.mkv", root.Folder("drive_c/media"), "clip.mkv");
    ASSERT_FALSE(made.empty());
    const std::wstring path = L"C:\\media\\clip.mkv";
    // The 320 x 240 source, requested at 1024, is clamped to 256 and scaled keeping its shape: 256
    // * 240 / 320 = 192. The two later requests are hits.
    for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::Item, RequestProtocol::NamedStream}) {
        LONG width = 0, height = 0;
        ASSERT_EQ(S_OK, Request(via, path, 1024, &width, &height)) << ProtocolName(via);
        EXPECT_EQ(256, width);
        EXPECT_EQ(192, height);
    }
    // The item has the same name, size and times as the stream: both later requests are hits.
    EXPECT_EQ(1u, HookCalls().size());
    LONG width = 0;
    // The Path route at edge 160 needs its own row, and its width follows the new edge.
    EXPECT_EQ(S_OK, Request(RequestProtocol::Path, path, 160, &width));
    EXPECT_EQ(160, width);
}

}  // namespace peekora_test
