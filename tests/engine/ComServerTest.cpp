// The COM server of a handler library: class factory, module count, unloading, and the
// registry entries written and removed by self-registration (directly and through peekora-regsvr).

#include "HandlerFixture.h"
#include "engine/ComServer.h"
#include "peekora_test/HandlerRegistration.h"
#include "platform/fileapi.h"
#include "platform/unique.h"

extern "C" {
#include <libavutil/log.h>
}

namespace peekora_test {

namespace {

// A class of another library.
constexpr CLSID kForeignClass = peekora::CLSID_ReelThumb;

// Versions 6.0 and 6.1 write the class id into the default value of this key, and keep a foreign
// value in IThumbnailProvider.bak on .enginetest. Version 5.1 uses the next key and
// IExtractImage.bak instead.
constexpr const wchar_t* kVistaHandlerKey = L".enginetest\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}";
constexpr const wchar_t* kXpHandlerKey = L".enginetest\\ShellEx\\{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}";
// A class id written into a handler key beforehand, so the tests can check that registration keeps
// and restores a value it did not write itself.
constexpr const wchar_t* kOtherHandler = L"{11111111-2222-3333-4444-555555555555}";

// Builds a path relative to HKEY_CLASSES_ROOT under the test class's CLSID key, with an optional
// suffix. For example, ClassKey(L"\\InprocServer32") gives "CLSID\" plus kEngineTestThumbClassId
// plus "\InprocServer32".
std::wstring ClassKey(const wchar_t* below = L"") {
    return std::wstring(L"CLSID\\") + kEngineTestThumbClassId + below;
}

// The string value, or "<missing>" when the key or value is not there.
std::wstring ReadString(const std::wstring& key, const wchar_t* value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return L"<missing>";
    wchar_t buffer[1024] = {};
    // The size given leaves out the last wchar_t of the zeroed buffer, so the data always ends in
    // a zero. For example, 1024 characters are 2048 bytes and the size passed is 2046.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG error = RegQueryValueExW(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    if (error != ERROR_SUCCESS) return L"<missing>";
    // The length comes from the byte count that the query returned, not from a search for a
    // terminator.
    return std::wstring(buffer, size / sizeof(wchar_t));
}

// Creates the key if it is missing. A failed create makes the ASSERT return from this function
// before any value is written.
void WriteString(const std::wstring& key, const wchar_t* value, const std::wstring& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                            static_cast<DWORD>(text.size() * sizeof(wchar_t))));
    RegCloseKey(handle);
}

// Only checks that the key can be opened for reading. It says nothing about the values under it.
bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// The two exports this test calls, as a host finds them by name.
using GetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using CanUnloadNowFunction = HRESULT (*)();

// The handler library loaded by this test itself, with its exports.
class LoadedServer {
public:
    // The UTF-8 path is converted to wide characters before LoadLibraryW. If loading fails, both
    // exports are looked up on a null module and stay null, which the test catches with ASSERT_NE.
    explicit LoadedServer(const char* path) : library_(LoadLibraryW(peekora::FromUtf8(path).c_str())) {
        EXPECT_TRUE(library_) << path;
        getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(library_.Get(), "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(library_.Get(), "DllCanUnloadNow"));
    }
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;

private:
    // Held for the whole life of the object, so the two function pointers stay usable while the
    // test runs.
    peekora::UniqueHModule library_;
};

}  // namespace

class ComServerTest : public HandlerFixture {};

TEST_F(ComServerTest, OnlyTheFourServerFunctionsAreExported) {
    ExpectOnlyServerExports(
        kHandlerLibrary, {"LogMessage", "debugEnabled", "moduleObjectCount", "_Z10LogMessagePKwz", "_Z10ThisServerv"});
}

// The library can unload only when no factory, no created object and no LockServer lock is left.
// The steps below add and remove each of these in turn and watch DllCanUnloadNow change between
// S_OK and S_FALSE.
TEST_F(ComServerTest, FactoryObjectsAndLocksKeepTheLibraryUntilAllAreGone) {
    LoadedServer server(kHandlerLibrary);
    ASSERT_NE(nullptr, server.getClassObject);
    EXPECT_EQ(S_OK, server.canUnloadNow());

    // Starts as a non-null value, so the test can see that a failed call writes nullptr into it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, server.getClassObject(kForeignClass, IID_IClassFactory, &out));
    EXPECT_EQ(E_NOINTERFACE, server.getClassObject(CLSID_EngineTestThumb, IID_IStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_OK, server.canUnloadNow());  // the factory made for the failed query is gone

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(S_OK, server.getClassObject(CLSID_EngineTestThumb, IID_IUnknown, unknown.ReleaseAndGetVoidAddress()));
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, unknown.As(IID_IClassFactory, &factory));
    // The IClassFactory and IUnknown pointers must be the same object, or COM identity checks
    // would fail.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(factory.Get()));
    unknown.Reset();
    // The factory that is still held keeps the library loaded.
    EXPECT_EQ(S_FALSE, server.canUnloadNow());

    ComPtr<IThumbnailProvider> first, second;
    ComPtr<IUnknown> outer;
    // The outer object is the factory itself. Any non-null outer is refused with
    // CLASS_E_NOAGGREGATION.
    ASSERT_EQ(S_OK, factory.As(IID_IUnknown, &outer));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer.Get(), IID_IUnknown, &out));
    outer.Reset();
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IPersist, &out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IThumbnailProvider, first.ReleaseAndGetVoidAddress()));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IThumbnailProvider, second.ReleaseAndGetVoidAddress()));
    // Each CreateInstance call makes a new object.
    EXPECT_NE(first.Get(), second.Get());

    factory.Reset();
    // Releasing the factory is not enough: the two providers still count until the last one is
    // released.
    EXPECT_EQ(S_FALSE, server.canUnloadNow());
    first.Reset();
    EXPECT_EQ(S_FALSE, server.canUnloadNow());
    second.Reset();
    EXPECT_EQ(S_OK, server.canUnloadNow());

    ASSERT_EQ(S_OK,
              server.getClassObject(CLSID_EngineTestThumb, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()));
    // The lock outlives the factory it was taken through.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, server.canUnloadNow());
    ASSERT_EQ(S_OK,
              server.getClassObject(CLSID_EngineTestThumb, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()));
    // This unlocks through a second factory object, so the lock count belongs to the module and
    // not to one factory.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, server.canUnloadNow());
    // A null output pointer is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, server.getClassObject(CLSID_EngineTestThumb, IID_IClassFactory, nullptr));
}

TEST_F(ComServerTest, AnIdleLibraryIsUnloadedAndLeavesFfmpegLoggingSafe) {
    root.CaptureDebugOutput();
    // The Debug setting is written to the 32-bit view, the one that this handler library reads.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::wstring path = MakeFile("clip.bin", {1});
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 32));
    // The request loaded the library through COM, so exactly one server is counted.
    ASSERT_EQ(1, peekora::LoadedServerCount());
    // While the library is loaded, FFmpeg's messages join the log through its callback.
    av_log(nullptr, AV_LOG_ERROR, "while loaded %td\n", static_cast<ptrdiff_t>(5));
    // The library adds the "Peekora: " prefix, expands %td, and turns the trailing "\n" into
    // "\r\n".
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: while loaded 5\r\n"));

    // Calls DllCanUnloadNow on each loaded server. With the request finished and nothing left
    // alive, the library is freed.
    CoFreeUnusedLibraries();
    EXPECT_EQ(0, peekora::LoadedServerCount());
    HMODULE mapped = nullptr;
    // This checks whether the library is still mapped without adding a reference that would keep
    // it mapped.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    peekora::FromUtf8(kHandlerLibrary).c_str(), &mapped))
        << "the library is still mapped";
    // The callback no longer points into the unloaded library: logging goes on without a fault.
    av_log(nullptr, AV_LOG_ERROR, "after unload\n");
    EXPECT_EQ(std::string::npos, root.DebugOutput().find("after unload"));

    // Loading it again brings the callback back with the next request that reaches processing
    // (another file: the second-level cache answers the first one without FFmpeg).
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, MakeFile("other.bin", {2}), 32));
    av_log(nullptr, AV_LOG_ERROR, "loaded again\n");
    EXPECT_NE(std::string::npos, root.DebugOutput().find("Peekora: loaded again\r\n"));
}

TEST_F(ComServerTest, RegistrationWritesTheClassAndTheDefaultExtensionForTheSystemVersion) {
    struct Case {
        const char* version;
        const wchar_t* handlerKey;
        const wchar_t* otherKey;
    };
    for (const Case& c : {Case{"6.1", kVistaHandlerKey, kXpHandlerKey}, Case{"6.0", kVistaHandlerKey, kXpHandlerKey},
                          Case{"5.1", kXpHandlerKey, kVistaHandlerKey}}) {
        TempRoot fresh;
        // The environment variable selects which handler key registration uses, as the three cases
        // show.
        setenv("PEEKORA_WINDOWS_VERSION", c.version, 1);
        // Each registration sends exactly one shell change notification.
        const int notificationsBefore = peekora::ShellChangeNotifyCount();
        ASSERT_EQ(S_OK, RegisterHandlerLibrary(kHandlerLibrary)) << c.version;
        EXPECT_EQ(L"Peekora engine test handler", ReadString(ClassKey(), nullptr));
        EXPECT_EQ(peekora::FromUtf8(kHandlerLibrary), ReadString(ClassKey(L"\\InprocServer32"), nullptr));
        EXPECT_EQ(L"Apartment", ReadString(ClassKey(L"\\InprocServer32"), L"ThreadingModel"));
        EXPECT_EQ(kEngineTestThumbClassId, ReadString(c.handlerKey, nullptr)) << c.version;
        // Only the key for the selected version is written.
        EXPECT_FALSE(KeyExists(c.otherKey)) << c.version;
        EXPECT_EQ(notificationsBefore + 1, peekora::ShellChangeNotifyCount());
        // Registering again rewrites the same values.
        ASSERT_EQ(S_OK, RegisterHandlerLibrary(kHandlerLibrary));
        EXPECT_EQ(kEngineTestThumbClassId, ReadString(c.handlerKey, nullptr));
        // Registering a second time must not back up the library's own class id.
        EXPECT_EQ(L"<missing>", ReadString(L".enginetest", L"IThumbnailProvider.bak"));

        EXPECT_EQ(S_OK, UnregisterHandlerLibrary(kHandlerLibrary));
        EXPECT_FALSE(KeyExists(ClassKey()));
        EXPECT_FALSE(KeyExists(c.handlerKey));
        // A second unregistration reports ERROR_FILE_NOT_FOUND as an HRESULT, the 0x80070002 that
        // the regsvr tool prints below.
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), UnregisterHandlerLibrary(kHandlerLibrary));
    }
}

TEST_F(ComServerTest, AnotherProgramsHandlerIsKeptAndRestored) {
    // Each case starts with the library unregistered.
    ASSERT_EQ(S_OK, UnregisterHandlerLibrary(kHandlerLibrary));
    struct Case {
        const char* version;
        const wchar_t* handlerKey;
        const wchar_t* backupValue;
    };
    for (const Case& c :
         {Case{"6.1", kVistaHandlerKey, L"IThumbnailProvider.bak"}, Case{"5.1", kXpHandlerKey, L"IExtractImage.bak"}}) {
        setenv("PEEKORA_WINDOWS_VERSION", c.version, 1);
        WriteString(c.handlerKey, nullptr, kOtherHandler);
        ASSERT_EQ(S_OK, RegisterHandlerLibrary(kHandlerLibrary));
        ASSERT_EQ(S_OK, RegisterHandlerLibrary(kHandlerLibrary));  // must not back up itself
        EXPECT_EQ(kEngineTestThumbClassId, ReadString(c.handlerKey, nullptr));
        // The earlier value moves to a backup value on .enginetest, named after the version's
        // interface.
        EXPECT_EQ(kOtherHandler, ReadString(L".enginetest", c.backupValue)) << c.version;

        ASSERT_EQ(S_OK, UnregisterHandlerLibrary(kHandlerLibrary));
        EXPECT_EQ(kOtherHandler, ReadString(c.handlerKey, nullptr)) << c.version;
        // Unregistration writes the old value back and deletes the backup.
        EXPECT_EQ(L"<missing>", ReadString(L".enginetest", c.backupValue));
    }
}

TEST_F(ComServerTest, UnregistrationLeavesAKeyThatNamesAnotherHandler) {
    WriteString(kVistaHandlerKey, nullptr, kOtherHandler);  // someone else took the extension over
    EXPECT_EQ(S_OK, UnregisterHandlerLibrary(kHandlerLibrary));
    EXPECT_EQ(kOtherHandler, ReadString(kVistaHandlerKey, nullptr));
    // The class key is still removed, even though the handler key is left alone.
    EXPECT_FALSE(KeyExists(ClassKey()));
}

TEST_F(ComServerTest, RegsvrToolRegistersAndReportsFailures) {
    ASSERT_EQ(S_OK, UnregisterHandlerLibrary(kHandlerLibrary));
    // The library path is passed inside single quotes as part of the argument string.
    CommandResult result = RunRegsvr(std::string("'") + kHandlerLibrary + "'");
    EXPECT_EQ(0, result.exitCode) << result.output;
    // The message names the library by its file name only.
    EXPECT_EQ("DllRegisterServer in EngineTestThumb.so succeeded.\n", result.output);
    EXPECT_EQ(kEngineTestThumbClassId, ReadString(kVistaHandlerKey, nullptr));

    result = RunRegsvr(std::string("/u '") + kHandlerLibrary + "'");
    EXPECT_EQ(0, result.exitCode) << result.output;
    EXPECT_EQ("DllUnregisterServer in EngineTestThumb.so succeeded.\n", result.output);
    result = RunRegsvr(std::string("/u '") + kHandlerLibrary + "'");
    EXPECT_EQ(1, result.exitCode);
    // Failures give exit code 1 and print the HRESULT in hexadecimal.
    EXPECT_NE(std::string::npos, result.output.find("0x80070002")) << result.output;

    result = RunRegsvr("'" + root.File("missing.so") + "'");
    EXPECT_EQ(1, result.exitCode);
    // A missing file and an empty command line both fail with exit code 1.
    result = RunRegsvr("");
    EXPECT_EQ(1, result.exitCode);
}

}  // namespace peekora_test
