// COM basics: GUID text, task memory, initialisation counts, and activation of a real server.
#include <fstream>
#include <iterator>
#include <string>

#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"
#include "platform/objidl.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "platform/systemextractors.h"

namespace peekora_test {
namespace {

// {5D4C3B2A-1908-4F7E-8D6C-5B4A39281706}, the test server's class.
constexpr CLSID kServerClsid = {0x5D4C3B2A, 0x1908, 0x4F7E, {0x8D, 0x6C, 0x5B, 0x4A, 0x39, 0x28, 0x17, 0x06}};
// kServerClsidText is kServerClsid in braced registry form, used both as text to parse back and to
// build the InprocServer32 key path.
constexpr const wchar_t* kServerClsidText = L"{5D4C3B2A-1908-4F7E-8D6C-5B4A39281706}";

TEST(GuidText, WritesTheRegistryForm) {
    wchar_t buffer[GUID_STRING_CHARS];
    // The returned count includes the terminating zero, so a buffer of exactly GUID_STRING_CHARS
    // succeeds and the call returns that size.
    EXPECT_EQ(StringFromGUID2(IID_IThumbnailProvider, buffer, GUID_STRING_CHARS), GUID_STRING_CHARS);
    EXPECT_STREQ(buffer, L"{E357FCCD-A995-4576-B01F-234630154E96}");
    // One character short leaves no room for the terminator, so the call returns 0 instead of
    // writing shortened text.
    EXPECT_EQ(StringFromGUID2(IID_IThumbnailProvider, buffer, GUID_STRING_CHARS - 1), 0);
    EXPECT_EQ(peekora::GuidToString(IID_IUnknown), L"{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(peekora::GuidToString(IID_IExtractImage), L"{BB2E617C-0920-11D1-9A0B-00C04FC2D6C1}");
}

TEST(GuidText, ParsesEitherCaseAndRejectsMalformedText) {
    CLSID parsed{};
    ASSERT_EQ(CLSIDFromString(kServerClsidText, &parsed), S_OK);
    EXPECT_EQ(parsed, kServerClsid);
    // IIDFromString writes into the same CLSID variable and accepts lowercase hex, giving the same
    // value as the uppercase text.
    ASSERT_EQ(IIDFromString(L"{5d4c3b2a-1908-4f7e-8d6c-5b4a39281706}", &parsed), S_OK);
    EXPECT_EQ(parsed, kServerClsid);

    // The system extractors' registry texts name their identifiers.
    ASSERT_EQ(CLSIDFromString(peekora::kSystemMediaExtractor, &parsed), S_OK);
    EXPECT_EQ(parsed, peekora::kSystemMediaExtractorClass);
    ASSERT_EQ(CLSIDFromString(peekora::kSystemImageExtractor, &parsed), S_OK);
    EXPECT_EQ(parsed, peekora::kSystemImageExtractorClass);

    // Every entry, null included, must be rejected with E_INVALIDARG.
    const wchar_t* bad[] = {
        L"",
        L"5D4C3B2A-1908-4F7E-8D6C-5B4A39281706",     // no braces
        L"{5D4C3B2A-1908-4F7E-8D6C-5B4A39281706",    // no closing brace
        L"{5D4C3B2A-1908-4F7E-8D6C-5B4A392817060}",  // too long
        L"{5D4C3B2A-1908-4F7E-8D6C-5B4A3928170G}",   // not hex
        L"{5D4C3B2A+1908-4F7E-8D6C-5B4A39281706}",   // wrong separator
        L"{5D4C3B2A-1908-4F7E-8D6C5-B4A39281706}",   // separator out of place
        nullptr,
    };
    for (const wchar_t* text : bad) {
        // Seeding the output with a known value shows that rejected text leaves the destination
        // unchanged rather than partly filled.
        CLSID untouched = kServerClsid;
        // The streamed tag tells null apart from text in failure messages, since a null pointer
        // cannot be printed as text.
        EXPECT_EQ(CLSIDFromString(text, &untouched), E_INVALIDARG) << (text ? "text" : "null");
        EXPECT_EQ(untouched, kServerClsid);
    }
}

TEST(TaskMemory, AllocatesGrowsAndFrees) {
    // The bytes are filled with 0 to 15 so the grown block can be checked for preserved contents.
    auto* p = static_cast<char*>(CoTaskMemAlloc(16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) p[i] = static_cast<char>(i);
    // Growing to 4096 may move the block, so p takes the result and p[15] checks that the data
    // came along.
    p = static_cast<char*>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[15], 15);
    CoTaskMemFree(p);
    CoTaskMemFree(nullptr);
    // Reallocating to zero frees; reallocating null allocates.
    void* q = CoTaskMemRealloc(nullptr, 8);
    ASSERT_NE(q, nullptr);
    // Reallocating to zero frees q and returns null, so q is not freed again.
    EXPECT_EQ(CoTaskMemRealloc(q, 0), nullptr);
}

// Initialisation is counted per thread: the first call returns S_OK, later ones S_FALSE whatever
// the model, and each needs its own CoUninitialize.
TEST(Apartment, CountsPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    CoUninitialize();
    // With the count still at one, asking for the multithreaded model reports S_FALSE rather than
    // an error.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    // This call takes the count to zero, so the next initialise starts afresh and returns S_OK.
    CoUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
}

// Fixture for tests that register the test server under HKEY_CLASSES_ROOT; root_ from RootTest
// supplies a folder for logs and junk files.
class ActivationTest : public RootTest {
protected:
    // Registers `path` as the class's in-process server.
    static void Register(const std::wstring& path) {
        HKEY key = nullptr;
        // Builds CLSID\{class}\InprocServer32, the key whose default value names the library that
        // activation loads.
        const std::wstring subKey = std::wstring(L"CLSID\\") + kServerClsidText + L"\\InprocServer32";
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        // The byte count covers (size + 1) wide characters, so the terminating zero is stored too.
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                 static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static std::wstring ServerPath() {
        // Each char is widened as it stands, so the wide path equals the narrow one only for ASCII
        // characters.
        const std::string path = PEEKORA_TEST_SERVER;
        return std::wstring(path.begin(), path.end());
    }
};

TEST_F(ActivationTest, ServerIsLoadedUsedAndUnloaded) {
    Register(ServerPath());
    // The server's entry point writes its attach and detach lines to the file named by
    // PEEKORA_DEBUG_OUTPUT; the log is checked at the end.
    const std::string debugLog = root_.Path() + "/debug.log";
    setenv("PEEKORA_DEBUG_OUTPUT", debugLog.c_str(), 1);
    // Later counts are compared against this value rather than against an absolute number.
    const int before = peekora::LoadedServerCount();

    IPersist* first = nullptr;
    ASSERT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, reinterpret_cast<void**>(&first)),
        S_OK);
    IPersist* second = nullptr;
    ASSERT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, reinterpret_cast<void**>(&second)),
        S_OK);
    EXPECT_EQ(peekora::LoadedServerCount(), before + 1);  // loaded once for both objects
    CLSID reported{};
    ASSERT_EQ(first->GetClassID(&reported), S_OK);
    EXPECT_EQ(reported, kServerClsid);

    // The object's code lies in the server library, whose file the module calls report.
    HMODULE module = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, *reinterpret_cast<LPCWSTR*>(first), &module));
    wchar_t file[1024];
    const DWORD chars = GetModuleFileNameW(module, file, 1024);
    EXPECT_EQ(std::wstring(file, chars), ServerPath());
    wchar_t small[8];
    // An 8-character buffer gets 7 characters and a terminator; the call returns 8 and sets
    // ERROR_INSUFFICIENT_BUFFER to show the name was cut.
    EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(small), ServerPath().substr(0, 7));

    // Live objects keep the library.
    first->Release();
    // second is still alive, so the library must stay loaded.
    CoFreeUnusedLibraries();
    EXPECT_EQ(peekora::LoadedServerCount(), before + 1);
    second->Release();
    // With no objects left, the library is unloaded and the count returns to before.
    CoFreeUnusedLibraries();
    EXPECT_EQ(peekora::LoadedServerCount(), before);
    // The library has left the process.
    HMODULE mapped = nullptr;
    // UNCHANGED_REFCOUNT looks the module up by file name without taking a reference of its own.
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    peekora::FromUtf8(PEEKORA_TEST_SERVER).c_str(), &mapped));

    // Its entry point saw the load and the unload, each with its own module.
    unsetenv("PEEKORA_DEBUG_OUTPUT");
    std::ifstream in(debugLog);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = PEEKORA_TEST_SERVER;
    // There is exactly one attach line and one detach line, both naming the server path, so the
    // library was loaded once and unloaded once.
    EXPECT_EQ(log, "test server attach " + path + "\ntest server detach " + path + "\n");
}

// LockServer(TRUE) keeps the library loaded after its factory is released; the matching
// LockServer(FALSE) goes through a second factory obtained later.
TEST_F(ActivationTest, FactoryLockKeepsTheLibrary) {
    Register(ServerPath());
    const int before = peekora::LoadedServerCount();
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(kServerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(peekora::LoadedServerCount(), before + 1);
    // Ask again for the factory through activation: the loaded library is reused.
    ASSERT_EQ(CoGetClassObject(kServerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock is released through a different factory pointer than the one that took it.
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_EQ(peekora::LoadedServerCount(), before);
}

// Activation failures are tried in order of how far activation gets: no key, a missing file, a
// file that is not a library, then a real server.
TEST_F(ActivationTest, FailuresHaveThePlatformCodes) {
    IUnknown* object = nullptr;
    // Not registered.
    EXPECT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        REGDB_E_CLASSNOTREG);
    // On failure the out pointer is left null.
    EXPECT_EQ(object, nullptr);

    // Registered with a library that does not exist.
    Register(L"/nonexistent/Missing.so");
    EXPECT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        CO_E_DLLNOTFOUND);

    // Registered with a file that is not a library.
    const std::string junk = root_.Path() + "/junk.so";
    FILE* f = fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a shared object", f);
    fclose(f);
    Register(std::wstring(junk.begin(), junk.end()));
    EXPECT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        CO_E_ERRORINDLL);

    // A real server asked for an interface its objects lack, or from another context.
    Register(ServerPath());
    EXPECT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, reinterpret_cast<void**>(&object)),
        E_NOINTERFACE);
    // Only an in-process server is registered, so asking for a local server reports the class as
    // not registered.
    EXPECT_EQ(
        CoCreateInstance(kServerClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Unloads the real server if the E_NOINTERFACE attempt left it loaded.
    CoFreeUnusedLibraries();
}

}  // namespace
}  // namespace peekora_test
