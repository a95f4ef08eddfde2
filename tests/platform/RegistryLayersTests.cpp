// The user's registry over the installation's machine-wide one, and keys that refuse writes.
#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "peekora_test/ChildProcess.h"
#include "peekora_test/TempRoot.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

using Key = peekora::UniqueHKey;

LONG SetString(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
    Key key;
    LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

std::wstring Read(HKEY root, const wchar_t* path, const wchar_t* name = nullptr) {
    return peekora::ReadRegistryString(root, path, name).value_or(L"<missing>");
}

// Two roots: the user's ($PEEKORA_ROOT) and a machine-wide one ($PEEKORA_MACHINE_ROOT), filled by
// pointing $PEEKORA_ROOT at it for a while, as a system-wide setup does.
class RegistryLayersTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("PEEKORA_MACHINE_ROOT", machine_.Path().c_str(), 1); }
    void TearDown() override { unsetenv("PEEKORA_MACHINE_ROOT"); }

    template <typename Body>
    void AsMachine(Body&& body) {
        setenv("PEEKORA_ROOT", machine_.Path().c_str(), 1);
        body();
        setenv("PEEKORA_ROOT", user_.Path().c_str(), 1);
    }

    TempRoot machine_;
    TempRoot user_;  // made last, so $PEEKORA_ROOT is the user's
};

TEST_F(RegistryLayersTest, UserKeysComeFirstAndMachineKeysFillIn) {
    AsMachine([] {
        ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L".mkv\\ShellEx\\{X}", nullptr, L"machine"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L".mp4\\ShellEx\\{X}", nullptr, L"machine"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"machine"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"MachineOnly", L"machine"), ERROR_SUCCESS);
    });
    // Nothing of the user's yet: everything comes from the machine, and reading creates nothing.
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mkv\\ShellEx\\{X}"), L"machine");
    EXPECT_FALSE(std::filesystem::exists(user_.File("registry.db")));

    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L".mkv\\ShellEx\\{X}", nullptr, L"user"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"user"), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mkv\\ShellEx\\{X}"), L"user");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mp4\\ShellEx\\{X}"), L"machine");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both"), L"user");
    // The user's key lacks this value: the machine's key answers for it.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"MachineOnly"), L"machine");

    // The user's classes come before the machine's, in either database.
    ASSERT_EQ(SetString(HKEY_CURRENT_USER, L"Software\\Classes\\.mp4\\ShellEx\\{X}", nullptr, L"user classes"),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mp4\\ShellEx\\{X}"), L"user classes");

    // The machine-wide registry took none of the user's writes.
    AsMachine([] {
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mkv\\ShellEx\\{X}"), L"machine");
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both"), L"machine");
    });
}

// A private registry (in a child: it lasts for the rest of the process) starts as a copy of the
// user's file, takes writes in memory only and still reads the machine's keys after its own.
TEST_F(RegistryLayersTest, APrivateRegistryCopiesTheUsersAndKeepsItsWrites) {
    AsMachine([] {
        ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"machine"), ERROR_SUCCESS);
        ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"MachineOnly", L"machine"), ERROR_SUCCESS);
    });
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"user"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"UserOnly", L"user"), ERROR_SUCCESS);

    const int child = InChild(false, [] {
        peekora::UsePrivateRegistry();
        int failures = 0;
        const auto expect = [&](const wchar_t* name, const wchar_t* want) {
            if (Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", name) != want) ++failures;
        };
        expect(L"Both", L"user");
        expect(L"UserOnly", L"user");
        expect(L"MachineOnly", L"machine");
        if (SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"private") != ERROR_SUCCESS) ++failures;
        expect(L"Both", L"private");
        expect(L"MachineOnly", L"machine");
        return failures;
    });
    EXPECT_EQ(child, 0);
    // Neither the user's file nor the machine's took the private write.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both"), L"user");
    AsMachine([] { EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both"), L"machine"); });

    // Where the user's file is damaged, the private registry starts empty and works.
    std::ofstream(user_.File("registry.db"), std::ios::binary | std::ios::trunc) << "not a database";
    EXPECT_EQ(InChild(false, [] {
                  peekora::UsePrivateRegistry();
                  if (Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"MachineOnly") != L"machine") return 1;
                  return SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both", L"private") == ERROR_SUCCESS &&
                                 Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"Both") == L"private"
                             ? 0
                             : 2;
              }),
              0);
}

TEST_F(RegistryLayersTest, WritesThroughAMachineKeyGoToTheUsersRegistry) {
    AsMachine([] { ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"A", L"machine"), ERROR_SUCCESS); });
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Vendor", 0, KEY_ALL_ACCESS, key.Put()), ERROR_SUCCESS);
    const std::wstring text = L"user";
    ASSERT_EQ(RegSetValueExW(key.Get(), L"B", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"B"), L"user");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"A"), L"machine");
    AsMachine([] { EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Vendor", L"B"), L"<missing>"); });

    // A key only the machine-wide registry holds cannot be deleted by the user.
    AsMachine([] { ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L".ts\\ShellEx", nullptr, L"machine"), ERROR_SUCCESS); });
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L".ts"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L".none"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".ts\\ShellEx"), L"machine");
}

// Deleting a value that the machine's key holds hides it from this user alone; the key's other
// machine values still fill in, and writing the value again brings it back.
TEST_F(RegistryLayersTest, AUserDeletesAMachineValueForThemselves) {
    const wchar_t* const path = L"SystemFileAssociations\\video";
    AsMachine([&] {
        ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, path, L"TypeOverlay", L""), ERROR_SUCCESS);
        ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, path, L"Other", L"machine"), ERROR_SUCCESS);
    });
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_ALL_ACCESS, key.Put()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"TypeOverlay"), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, path, L"TypeOverlay"), L"<missing>");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, path, L"Other"), L"machine");
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"TypeOverlay"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"Never"), ERROR_FILE_NOT_FOUND);
    // The mark is no value: enumeration skips it, and no caller can store its type.
    Key own;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, own.Put()), ERROR_SUCCESS);
    wchar_t name[32];
    DWORD chars = 32;
    EXPECT_EQ(RegEnumValueW(own.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegSetValueExW(own.Get(), L"X", 0, 0xFFFFFFFF, nullptr, 0), ERROR_INVALID_PARAMETER);
    AsMachine([&] { EXPECT_EQ(Read(HKEY_CLASSES_ROOT, path, L"TypeOverlay"), L""); });

    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, path, L"TypeOverlay", L"again"), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, path, L"TypeOverlay"), L"again");
}

TEST_F(RegistryLayersTest, NoMachineRootMeansTheUsersRegistryAlone) {
    AsMachine([] { ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L".mkv", nullptr, L"machine"), ERROR_SUCCESS); });
    setenv("PEEKORA_MACHINE_ROOT", "", 1);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mkv"), L"<missing>");
    setenv("PEEKORA_MACHINE_ROOT", user_.Path().c_str(), 1);  // the same root is not read twice
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, L".mkv"), L"<missing>");
}

class RefusedWritesTest : public RootTest {};

TEST_F(RefusedWritesTest, EveryWriteUnderARefusingKeyIsDeniedAndReadsGoOn) {
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub", L"Old", L"kept"), ERROR_SUCCESS);
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, L"Software\\Tool", true), ERROR_SUCCESS);

    Key tool;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tool", 0, KEY_ALL_ACCESS, tool.Put()), ERROR_SUCCESS);
    const DWORD one = 1;
    struct Case {
        const char* what;
        LONG rc;
    } cases[] = {
        {"value of the key", RegSetValueExW(tool.Get(), L"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4)},
        {"value of a subkey", SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub", L"New", L"x")},
        {"new subkey", SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool\\New\\Deeper", nullptr, L"x")},
        {"value deletion", RegDeleteValueW(tool.Get(), L"Old")},
        {"subkey deletion", RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub")},
        {"deletion of a tree holding it", RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rc, ERROR_ACCESS_DENIED) << c.what;
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub", L"Old"), L"kept");
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub", L"New"), L"<missing>");
    // Beside the refusing key, writes go on.
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Other", L"V", L"x"), ERROR_SUCCESS);

    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, L"Software\\Tool", false), ERROR_SUCCESS);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool\\Sub", L"New", L"x"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Tool"), ERROR_SUCCESS);
}

TEST_F(RefusedWritesTest, ARegistryMadeBeforeRefusalsExistedTakesThem) {
    ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool", L"V", L"x"), ERROR_SUCCESS);
    {
        // This process lets go of the database (its root changes), and the database loses the
        // table, as one of the former shape lacks it.
        TempRoot elsewhere;
        EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Tool", L"V"), L"<missing>");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(root_.File("registry.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE refusals", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, L"Software\\Tool", L"V"), L"x");
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, L"Software\\Tool", true), ERROR_SUCCESS);
    EXPECT_EQ(SetString(HKEY_LOCAL_MACHINE, L"Software\\Tool", L"V", L"y"), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace peekora_test
