// Reading the registry without the right or the chance to write it: a read-only file or folder,
// another connection holding the write lock, and a registry that does not exist yet.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "peekora_test/ChildProcess.h"
#include "peekora_test/TempRoot.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

LONG ReadProbe(DWORD* value) {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Probe", 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD size = sizeof *value;
    rc = RegQueryValueExW(key, L"Value", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return rc;
}

LONG WriteProbe(DWORD value) {
    HKEY key = nullptr;
    LONG rc =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Probe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
    return rc;
}

class RegistryAccessTest : public RootTest {
protected:
    std::string DatabasePath() const { return root_.Path() + "/registry.db"; }

    // The registry with one value, written by a process that has ended (so no WAL files remain).
    void WriteProbeAndEnd(DWORD value) {
        ASSERT_EQ(InChild(false, [value] { return int(WriteProbe(value)); }), 0);
    }
};

TEST_F(RegistryAccessTest, ARegistryThatCannotBeWrittenStillAnswersReads) {
    WriteProbeAndEnd(42);
    struct Case {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    } cases[] = {
        {"read-only file in an open folder", 0444, 0777},
        {"file in a read-only folder", 0644, 0555},
        {"read-only file in a read-only folder", 0444, 0555},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(DatabasePath().c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(root_.Path().c_str(), c.folderMode), 0);
        const int result = InChild(true, [] {
            DWORD value = 0;
            if (ReadProbe(&value) != ERROR_SUCCESS || value != 42) return 1;
            wchar_t name[32];
            DWORD chars = 32;
            HKEY software = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &software) != ERROR_SUCCESS) return 2;
            // Subkeys in folded order: "Classes", then "Probe".
            const LONG enumerated = RegEnumKeyExW(software, 1, name, &chars, nullptr, nullptr, nullptr, nullptr);
            RegCloseKey(software);
            if (enumerated != ERROR_SUCCESS || std::wstring(name) != L"Probe") return 3;
            // A write is refused, and reads still work after it.
            if (WriteProbe(7) == ERROR_SUCCESS) return 4;
            if (ReadProbe(&value) != ERROR_SUCCESS || value != 42) return 5;
            return 0;
        });
        EXPECT_EQ(result, 0) << c.name;
        chmod(root_.Path().c_str(), 0700);
        // A reader of another user may leave WAL files it cannot remove; they are not the registry.
        std::filesystem::remove(DatabasePath() + "-wal");
        std::filesystem::remove(DatabasePath() + "-shm");
    }
}

TEST_F(RegistryAccessTest, AReadIsAnsweredWhileAnotherConnectionHoldsTheWriteLock) {
    WriteProbeAndEnd(42);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &writer, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; DELETE FROM vals;", nullptr, nullptr, nullptr), SQLITE_OK);
    // A process that has not read the registry yet: it opens the database while the lock is held.
    const int result = InChild(false, [] {
        const auto start = std::chrono::steady_clock::now();
        DWORD value = 0;
        const LONG rc = ReadProbe(&value);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (rc != ERROR_SUCCESS || value != 42) return 1;  // the committed value, not the pending delete
        return waited < std::chrono::seconds(2) ? 0 : 2;
    });
    EXPECT_EQ(result, 0) << "1: the read failed, 2: it waited for the writer";
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

TEST_F(RegistryAccessTest, ReadingARegistryThatIsNotThereCreatesNothing) {
    struct Case {
        const char* name;
        std::string root;
        bool folderMissing;
        bool emptyFile;
    } cases[] = {
        {"missing folders", root_.Path() + "/missing/deeper", true, false},
        {"missing file", root_.Folder("empty-folder"), false, false},
        {"file without tables", root_.Folder("empty-file"), false, true},
    };
    for (const Case& c : cases) {
        if (c.emptyFile) std::ofstream(c.root + "/registry.db").close();
        setenv("PEEKORA_ROOT", c.root.c_str(), 1);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Probe", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND)
            << c.name;
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
            << c.name;
        wchar_t name[32];
        DWORD chars = 32;
        EXPECT_EQ(RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, name, &chars, nullptr, nullptr, nullptr, nullptr),
                  ERROR_NO_MORE_ITEMS)
            << c.name;
        // The keys every registry has are there, as in a new one.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_READ, &key), ERROR_SUCCESS) << c.name;
        RegCloseKey(key);

        struct stat st {};
        if (c.folderMissing) {
            EXPECT_NE(stat((root_.Path() + "/missing").c_str(), &st), 0) << c.name;
        } else if (c.emptyFile) {
            ASSERT_EQ(stat((c.root + "/registry.db").c_str(), &st), 0) << c.name;
            EXPECT_EQ(st.st_size, 0) << c.name;
            EXPECT_NE(stat((c.root + "/registry.db-wal").c_str(), &st), 0) << c.name;
        } else {
            EXPECT_NE(stat((c.root + "/registry.db").c_str(), &st), 0) << c.name;
        }

        // Another process's first write creates it, and this reader sees it.
        ASSERT_EQ(InChild(false, [] { return int(WriteProbe(42)); }), 0) << c.name;
        DWORD value = 0;
        EXPECT_EQ(ReadProbe(&value), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(value, 42u) << c.name;
    }
    setenv("PEEKORA_ROOT", root_.Path().c_str(), 1);
}

}  // namespace
}  // namespace peekora_test
