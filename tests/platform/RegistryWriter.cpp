// Test helper: writes COUNT DWORD values named PREFIX0..PREFIX<COUNT-1> (value i = i) below
// HKLM\Software\Race, one write per call, and a subkey for every tenth value, so that several
// copies running at once contend for the registry. Exit status 0 when every call succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fileapi.h"
#include "platform/registry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: platform_registry_writer COUNT PREFIX\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const std::wstring prefix = peekora::FromUtf8(argv[2]);
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr);
        if (rc == ERROR_SUCCESS) {
            const DWORD value = static_cast<DWORD>(i);
            const std::wstring name = prefix + std::to_wstring(i);
            rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
            if (rc == ERROR_SUCCESS && i % 10 == 0) {
                HKEY child = nullptr;
                rc = RegCreateKeyExW(key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
                if (rc == ERROR_SUCCESS) RegCloseKey(child);
            }
            RegCloseKey(key);
        }
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %d failed with %ld\n", i, static_cast<long>(rc));
            return 1;
        }
    }
    return 0;
}
