// The class keys of a server library, written from a table of keys and values.
#include "ServerRegistration.h"

#include <string>
#include <vector>

#include "comserver/ComServer.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/unique.h"

namespace peekora {
namespace {

// Linux paths may be longer than the platform's 260 characters.
constexpr DWORD kModulePathChars = 4096;

// Where a registry value's text comes from: the description's string, the library's path, or the
// fixed threading model.
enum class ValueSource { Description, LibraryPath, Apartment };

struct RegistryEntry {
    const wchar_t* keyBelowClass;  // appended to CLSID\{...}
    const wchar_t* valueName;      // null: the default value
    ValueSource value;
};

// Three writes per served class, in this order. The class key's default value gets the
// description, the InprocServer32 default value gets the path, and its ThreadingModel gets
// "Apartment". An empty keyBelowClass names the class key itself.
const RegistryEntry kClassEntries[] = {
    {L"", nullptr, ValueSource::Description},
    {L"\\InprocServer32", nullptr, ValueSource::LibraryPath},
    {L"\\InprocServer32", L"ThreadingModel", ValueSource::Apartment},
};

// The library's own path; a path that fills the whole buffer may have been cut and fails.
HRESULT ModulePath(HMODULE module, std::wstring* path) {
    std::vector<wchar_t> buffer(kModulePathChars);
    // Cleared first so that a zero length with no error set becomes ERROR_MOD_NOT_FOUND.
    // HRESULT_FROM_WIN32(0) would be S_OK and hide the failure.
    SetLastError(0);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), kModulePathChars);
    if (length == 0) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_MOD_NOT_FOUND);
    // A cut path fills the buffer: a 5000-character path comes back as 4096 and fails rather than
    // registering a wrong path.
    if (length >= kModulePathChars) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path->assign(buffer.data(), length);
    return S_OK;
}

std::wstring ClassKey(REFCLSID clsid) {
    return L"CLSID\\" + GuidToString(clsid);
}

// The library's class first, then the further classes its description names.
std::vector<CLSID> ServedClasses() {
    const ComServerDescription& server = ThisComServer();
    // The main class comes first, then moreClassIds in their order. Duplicates are not removed, so
    // a repeated class is simply written twice.
    std::vector<CLSID> classes{server.classId};
    classes.insert(classes.end(), server.moreClassIds.begin(), server.moreClassIds.end());
    return classes;
}

std::wstring ValueText(ValueSource source, const std::wstring& libraryPath) {
    switch (source) {
        case ValueSource::Description:
            return ThisComServer().description;
        case ValueSource::LibraryPath:
            return libraryPath;
        case ValueSource::Apartment:
            return L"Apartment";
    }
    // Reached only by a value outside the three enumerators; it yields an empty string.
    return std::wstring();
}

// A zero code still becomes a failing HRESULT (ERROR_INVALID_PARAMETER), never S_OK.
HRESULT FromWin32(LONG error) {
    return HRESULT_FROM_WIN32(error != 0 ? error : ERROR_INVALID_PARAMETER);
}

}  // namespace

HRESULT WriteClassesRootString(const std::wstring& keyName, const wchar_t* valueName, const std::wstring& text) {
    UniqueHKey key;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                 nullptr, key.Put(), nullptr);
    if (error != ERROR_SUCCESS) return FromWin32(error);
    error = RegSetValueExW(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() * sizeof(WCHAR)));
    return error == ERROR_SUCCESS ? S_OK : FromWin32(error);
}

HRESULT RegisterServerClass(HMODULE module) {
    std::wstring libraryPath;
    HRESULT hr = ModulePath(module, &libraryPath);
    if (FAILED(hr)) return hr;
    // Stops at the first failed write. Keys already written stay in place.
    for (const CLSID& clsid : ServedClasses()) {
        const std::wstring classKey = ClassKey(clsid);
        for (const RegistryEntry& entry : kClassEntries) {
            hr = WriteClassesRootString(classKey + entry.keyBelowClass, entry.valueName,
                                        ValueText(entry.value, libraryPath));
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

HRESULT UnregisterServerClass() {
    HRESULT result = S_OK;
    // Every served class is tried even after a failure.
    for (const CLSID& clsid : ServedClasses()) {
        const LONG error = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
        // The SUCCEEDED check keeps the first failure as the result; later failures are not
        // reported.
        if (error != ERROR_SUCCESS && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(error);
    }
    return result;
}

}  // namespace peekora
