// QUERY, ADD and DELETE over the runtime's registry calls.
#include "RegCommands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "ValueText.h"
#include "platform/fileapi.h"
#include "platform/unique.h"

namespace peekora::reg {
namespace {

// Capacity in wchar_t of the buffers used when enumerating value and subkey names.
constexpr DWORD kMaxNameChars = 16384;

// Maps a registry status code to a message on stderr and returns exit code 1, so callers can write
// "return Fail(rc)".
int Fail(LONG rc) {
    std::string message;
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            message = "The system was unable to find the specified registry key or value.";
            break;
        case ERROR_ACCESS_DENIED:
            message = "Access is denied.";
            break;
        // Both damaged-database codes share one message that also shows the number.
        case ERROR_BADDB:
        case ERROR_REGISTRY_CORRUPT:
            message = "The registry database is damaged (code " + std::to_string(rc) + ").";
            break;
        default:
            message = "The registry call failed with code " + std::to_string(rc) + ".";
    }
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

int FailText(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// Text goes to stdout as UTF-8, one line per call.
void Print(const std::wstring& text) {
    std::printf("%s\n", ToUtf8(text).c_str());
}

// With an empty subkey the name is just the root, e.g. "HKEY_CURRENT_USER" with no trailing
// backslash.
std::wstring FullName(const CommandLine& line) {
    return line.subKey.empty() ? line.rootName : line.rootName + L"\\" + line.subKey;
}

// Two calls: the first, with no buffer, learns the type and size; the second fills a buffer of
// that size, and the vector is then trimmed to the size the second call reports.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    data->assign(size, 0);
    rc = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &size);
    data->resize(size);
    return rc;
}

// Four-space gaps separate name, type name and data; an empty name prints as "(Default)".
void PrintValue(const std::wstring& name, DWORD type, const std::vector<BYTE>& data) {
    Print(L"    " + (name.empty() ? std::wstring(L"(Default)") : name) + L"    " + TypeName(type) + L"    " +
          FormatData(type, data));
}

// The index counts up from 0 until ERROR_NO_MORE_ITEMS, which counts as success; chars is reset
// each time because the call overwrites it with the length of the name written, and that length
// builds the string. Any other error ends the walk and is returned.
LONG ValueNames(HKEY key, std::vector<std::wstring>* names) {
    std::vector<wchar_t> buffer(kMaxNameChars);
    for (DWORD i = 0;; ++i) {
        DWORD chars = kMaxNameChars;
        const LONG rc = RegEnumValueW(key, i, buffer.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names->emplace_back(buffer.data(), chars);
    }
}

// Same walk as ValueNames, over subkey names.
LONG SubkeyNames(HKEY key, std::vector<std::wstring>* names) {
    std::vector<wchar_t> buffer(kMaxNameChars);
    for (DWORD i = 0;; ++i) {
        DWORD chars = kMaxNameChars;
        const LONG rc = RegEnumKeyExW(key, i, buffer.data(), &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names->emplace_back(buffer.data(), chars);
    }
}

// Prints a key's values and its subkeys (their contents too when recursive).
LONG PrintKey(HKEY key, const std::wstring& fullName, bool recursive) {
    // Each key block begins with a blank line and then the key's full name.
    std::printf("\n");
    Print(fullName);
    std::vector<std::wstring> values;
    // All names are gathered before any value is read, and any failure aborts the whole listing
    // with that code.
    if (LONG rc = ValueNames(key, &values); rc != ERROR_SUCCESS) return rc;
    for (const auto& name : values) {
        DWORD type = 0;
        std::vector<BYTE> data;
        if (LONG rc = ReadValue(key, name, &type, &data); rc != ERROR_SUCCESS) return rc;
        PrintValue(name, type, data);
    }
    std::vector<std::wstring> subkeys;
    if (LONG rc = SubkeyNames(key, &subkeys); rc != ERROR_SUCCESS) return rc;
    // Without recursion a blank line separates the values from the child names, which are printed
    // but never opened.
    if (!recursive && !subkeys.empty()) std::printf("\n");
    for (const auto& name : subkeys) {
        const std::wstring childName = fullName + L"\\" + name;
        if (!recursive) {
            Print(childName);
            continue;
        }
        // Recursion opens each child relative to the current key and prints it as a full block;
        // the first failure anywhere in the tree ends the whole query.
        UniqueHKey child;
        if (LONG rc = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, child.Put()); rc != ERROR_SUCCESS) return rc;
        if (LONG rc = PrintKey(child.Get(), childName, true); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// Opens the key for reading in the chosen view; with /v or /ve prints only that value under the
// key name, otherwise the key's listing, recursive under /s.
int RunQuery(const CommandLine& line) {
    UniqueHKey key;
    if (LONG rc = RegOpenKeyExW(line.root, line.subKey.c_str(), 0, KEY_READ | line.view, key.Put()); rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    if (line.valueName) {
        DWORD type = 0;
        std::vector<BYTE> data;
        // A missing value comes back as ERROR_FILE_NOT_FOUND and is reported with the not-found
        // message.
        if (LONG rc = ReadValue(key.Get(), *line.valueName, &type, &data); rc != ERROR_SUCCESS) return Fail(rc);
        std::printf("\n");
        Print(FullName(line));
        PrintValue(*line.valueName, type, data);
        std::printf("\n");
        return 0;
    }
    if (LONG rc = PrintKey(key.Get(), FullName(line), line.recursive); rc != ERROR_SUCCESS) return Fail(rc);
    std::printf("\n");
    return 0;
}

int RunAdd(const CommandLine& line) {
    // Type and data are checked before the key is created, so a bad type or malformed data leaves
    // the registry unchanged.
    if (line.subKey.empty()) return FailText("a root key cannot be added");
    DWORD type = REG_SZ;
    // The type stays REG_SZ when /t is absent.
    if (line.type && !TypeFromName(*line.type, &type)) return FailText("unknown type " + ToUtf8(*line.type));
    std::vector<BYTE> data;
    std::string error;
    // Without /v, /ve, /d or /t only the key is created; any of them sets a value, e.g. "/d 5"
    // alone writes "5" as REG_SZ to the default value.
    const bool setsValue = line.valueName || line.data || line.type;
    // A missing /d parses as empty text, which gives 0 for REG_DWORD or an empty string for
    // REG_SZ.
    if (setsValue && !ParseData(type, line.data.value_or(L""), line.separator, &data, &error)) {
        return FailText(error);
    }
    UniqueHKey key;
    // RegCreateKeyExW also opens a key that already exists, so adding to an existing key only
    // writes the value.
    if (LONG rc = RegCreateKeyExW(line.root, line.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS | line.view, nullptr, key.Put(), nullptr);
        rc != ERROR_SUCCESS) {
        return Fail(rc);
    }
    if (setsValue) {
        // Both /ve and an absent name write the default value.
        const std::wstring name = line.valueName.value_or(L"");
        if (LONG rc = RegSetValueExW(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
            rc != ERROR_SUCCESS) {
            return Fail(rc);
        }
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

int RunDelete(const CommandLine& line) {
    // With /v, /ve or /va only values are deleted and the key stays; otherwise the key and its
    // whole subtree are removed.
    if (line.valueName || line.allValues) {
        UniqueHKey key;
        if (LONG rc = RegOpenKeyExW(line.root, line.subKey.c_str(), 0, KEY_ALL_ACCESS | line.view, key.Put());
            rc != ERROR_SUCCESS) {
            return Fail(rc);
        }
        std::vector<std::wstring> names;
        if (line.valueName) {
            names.push_back(*line.valueName);
        } else if (LONG rc = ValueNames(key.Get(), &names); rc != ERROR_SUCCESS) {
            return Fail(rc);
        }
        for (const auto& name : names) {
            if (LONG rc = RegDeleteValueW(key.Get(), name.c_str()); rc != ERROR_SUCCESS) return Fail(rc);
        }
    } else {
        if (line.subKey.empty()) return FailText("a root key cannot be deleted");
        // Open the parent in the requested view, then delete the leaf with everything below it.
        const size_t slash = line.subKey.find_last_of(L'\\');
        const std::wstring parentPath = slash == std::wstring::npos ? std::wstring() : line.subKey.substr(0, slash);
        const std::wstring leaf = slash == std::wstring::npos ? line.subKey : line.subKey.substr(slash + 1);
        UniqueHKey parent;
        if (LONG rc = RegOpenKeyExW(line.root, parentPath.c_str(), 0, KEY_ALL_ACCESS | line.view, parent.Put());
            rc != ERROR_SUCCESS) {
            return Fail(rc);
        }
        if (LONG rc = RegDeleteTreeW(parent.Get(), leaf.c_str()); rc != ERROR_SUCCESS) return Fail(rc);
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

int RunRefuseWrites(const CommandLine& line, bool refused) {
    // The mark goes through SetKeyWritesRefused on root and subkey; the /reg view switch plays no
    // part here.
    if (line.subKey.empty()) return FailText("a root key cannot be marked");
    if (LONG rc = SetKeyWritesRefused(line.root, line.subKey.c_str(), refused); rc != ERROR_SUCCESS) return Fail(rc);
    std::printf("The operation completed successfully.\n");
    return 0;
}

}  // namespace peekora::reg
