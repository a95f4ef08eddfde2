// A damaged registry database is reported by every call and left as it is.
#include <fstream>
#include <iterator>
#include <string>

#include "peekora_test/TempRoot.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RegistryCorruptionTest : public RootTest {
protected:
    // Before each test, registry.db is overwritten with 8192 fixed bytes, so every call meets the
    // same damaged file.
    void SetUp() override {
        path_ = root_.Path() + "/registry.db";
        garbage_.assign(8192, '\0');
        // The pattern is deterministic, so the file's content can be compared byte for byte after
        // the calls.
        for (size_t i = 0; i < garbage_.size(); ++i) garbage_[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        std::ofstream(path_, std::ios::binary) << garbage_;
    }
    std::string path_;
    std::string garbage_;
};

TEST_F(RegistryCorruptionTest, EveryCallReportsTheDamagedDatabase) {
    HKEY key = nullptr;
    DWORD size = 0;
    DWORD value = 1;
    wchar_t name[16];
    DWORD chars = 16;
    // The calls run in array order, and only their return codes are kept for the check below.
    const LONG results[] = {
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key),
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        RegQueryValueExW(HKEY_LOCAL_MACHINE, L"V", nullptr, nullptr, nullptr, &size),
        RegSetValueExW(HKEY_LOCAL_MACHINE, L"V", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
        RegDeleteValueW(HKEY_LOCAL_MACHINE, L"V"),
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software"),
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software"),
        RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
        RegEnumValueW(HKEY_CLASSES_ROOT, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
    };
    for (size_t i = 0; i < std::size(results); ++i) {
        EXPECT_TRUE(results[i] == ERROR_BADDB || results[i] == ERROR_REGISTRY_CORRUPT)
            << "call " << i << " gave " << results[i];
    }
    // The key is still null, so neither the open nor the create handed out a handle on the damaged
    // database.
    EXPECT_EQ(key, nullptr);
    // The file is byte for byte as written in SetUp, so no call repaired, rebuilt or truncated it.
    EXPECT_EQ(ReadAll(path_), garbage_);
}

TEST_F(RegistryCorruptionTest, RepairedDatabaseIsUsedAgain) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &key), ERROR_BADDB);
    // Once the damaged file is removed, the next create must make a new database; the earlier
    // ERROR_BADDB leaves nothing behind that blocks this.
    std::remove(path_.c_str());
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// This test has no fixture; it makes its own TempRoot and then points PEEKORA_ROOT at a file
// inside it.
TEST(RegistryUnavailable, RootThatCannotHoldADatabaseIsReported) {
    TempRoot root;
    // The machine root is a plain file: no folder, so no database, can be made there.
    const std::string file = root.Path() + "/not-a-folder";
    std::ofstream(file) << "x";
    setenv("PEEKORA_ROOT", file.c_str(), 1);
    HKEY key = nullptr;
    // Expects ERROR_CANTOPEN, not ERROR_BADDB: here there is no database to open at all, rather
    // than a damaged one.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CANTOPEN);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"V", nullptr, nullptr, nullptr, &size), ERROR_CANTOPEN);
    // The plain file at the root path keeps its single byte; no call wrote into it.
    EXPECT_EQ(ReadAll(file), "x");
}

}  // namespace
}  // namespace peekora_test
