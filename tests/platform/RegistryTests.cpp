// The registry: typed round trips, sizes, lookups, enumeration, deletion, views and handles.
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "peekora_test/TempRoot.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

using Key = peekora::UniqueHKey;

// Creates or opens a non-volatile key and stores the new handle through key->Put(); disposition is
// filled only when a pointer is given.
LONG Create(HKEY parent, const wchar_t* path, Key* key, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, key->Put(), disposition);
}

// The byte count is characters times sizeof(wchar_t), plus one more character when terminator is
// set. For example, "abc" gives 3 characters' worth of bytes, or 4 with the terminator.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text, bool terminator = false) {
    const DWORD bytes = static_cast<DWORD>((text.size() + (terminator ? 1 : 0)) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's bytes and type, or the error of the query.
LONG Query(HKEY key, const wchar_t* name, DWORD* type, std::vector<BYTE>* data) {
    // The first call passes null data, so it only reports the size the value needs.
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    // The buffer is pre-filled with a marker byte, so any byte the second query leaves unwritten
    // shows up when the result is compared.
    data->assign(size, 0xCC);
    rc = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    // The buffer is trimmed to the size the second query reports.
    data->resize(size);
    return rc;
}

// Reads the bytes as wide characters; integer division drops an odd trailing byte, and a stored
// terminator stays in the result as a trailing L'\0'.
std::wstring AsText(const std::vector<BYTE>& data) {
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
}

// Enumerates from index 0 until ERROR_NO_MORE_ITEMS. Any other error fails the test and also ends
// the loop, so a failing enumeration cannot loop forever.
std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD chars = 256;
        const LONG rc = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS) break;
        // On success, chars must hold the name's length without its terminator.
        EXPECT_EQ(chars, wcslen(name));
        names.emplace_back(name);
    }
    return names;
}

class RegistryTest : public RootTest {};

// All ten cases are written first and read back afterwards, so each read also shows that the later
// writes left the earlier values intact.
TEST_F(RegistryTest, EveryTypeRoundTrips) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Types", &key), ERROR_SUCCESS);

    const std::wstring text = L"Caf\u00e9 \U0001F600 end";
    // The explicit length of 9 keeps the embedded and double trailing nulls that a C-string
    // constructor would cut off.
    const std::wstring multi(L"one\0two\0\0", 9);
    const DWORD dword = 0xA1B2C3D4;
    const uint64_t qword = 0x0102030405060708ULL;
    const BYTE binary[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    struct Case {
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {L"Sz", REG_SZ, text.c_str(), DWORD(text.size() * sizeof(wchar_t))},
        {L"SzTerminated", REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t))},
        {L"Expand", REG_EXPAND_SZ, L"%TEMP%\\x", DWORD(8 * sizeof(wchar_t))},
        {L"Multi", REG_MULTI_SZ, multi.data(), DWORD(multi.size() * sizeof(wchar_t))},
        {L"Dword", REG_DWORD, &dword, 4},
        {L"Qword", REG_QWORD, &qword, 8},
        {L"Binary", REG_BINARY, binary, sizeof binary},
        {L"EmptyBinary", REG_BINARY, nullptr, 0},
        {L"EmptySz", REG_SZ, L"", 0},
        {L"None", REG_NONE, binary, 2},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(RegSetValueExW(key.Get(), c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS)
            << c.name;
    }
    for (const auto& c : cases) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_EQ(Query(key.Get(), c.name, &type, &data), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(data.size(), c.size) << c.name;
        // The comparison is skipped for zero-size cases because their data pointer may be null.
        if (c.size) {
            EXPECT_EQ(std::memcmp(data.data(), c.data, c.size), 0) << c.name;
        }
    }
}

TEST_F(RegistryTest, ValuesAreStoredAsThePlatformStoresThem) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Stored", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.Get(), L"Text", L"A\U0001F600"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"Number", 0x01020304), ERROR_SUCCESS);

    // Opens the database file directly to check the stored bytes without going through the
    // registry calls.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_.Path() + "/registry.db").c_str(), &db), SQLITE_OK);
    auto blobOf = [db](const char* name) {
        sqlite3_stmt* stmt = nullptr;
        std::string sql = std::string("SELECT data FROM vals WHERE name = '") + name + "'";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        std::string blob;
        // With no matching row, the lambda returns an empty blob, and the comparison below fails.
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            blob.assign(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return blob;
    };
    // UTF-16LE with a surrogate pair for the emoji, no terminator; the number little-endian.
    EXPECT_EQ(blobOf("Text"), std::string("\x41\x00\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(blobOf("Number"), std::string("\x04\x03\x02\x01", 4));
    sqlite3_close(db);
}

TEST_F(RegistryTest, SizesAreCountedInWideCharacters) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Sizes", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.Get(), L"Bare", L"abc"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.Get(), L"Terminated", L"abc", true), ERROR_SUCCESS);

    DWORD size = 0;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"Bare", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The reported size is exactly 3 wide characters: no terminator is added to a value stored
    // without one.
    EXPECT_EQ(size, 3 * sizeof(wchar_t));
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"Terminated", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));

    // A short buffer is left alone and the needed size is reported.
    wchar_t buffer[8] = {L'x', L'x', L'x', L'x'};
    // Room for 2 characters is offered, but the terminated value needs 4.
    size = 2 * sizeof(wchar_t);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Terminated", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    // The first character is still 'x', so the call failed without writing any part of the value.
    EXPECT_EQ(buffer[0], L'x');
    // An exact buffer is filled; type and data may be asked for alone.
    ASSERT_EQ(RegQueryValueExW(key.Get(), L"Terminated", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    // The failed call left size at 4 characters, which fits the 8-character buffer. The stored
    // terminator ends the string, so the string comparison works.
    EXPECT_STREQ(buffer, L"abc");
    type = 0;
    // Null data with a null size is accepted when only the type is wanted.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Bare", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    Key key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Nowhere", 0, KEY_READ, key.Put()), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the output handle null instead of holding a stale value.
    EXPECT_EQ(key.Get(), nullptr);
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Here", &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"Absent"), ERROR_FILE_NOT_FOUND);
    // RegDeleteKeyW and RegDeleteTreeW both report a missing subkey the same way a missing value
    // is reported.
    EXPECT_EQ(RegDeleteKeyW(key.Get(), L"Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(key.Get(), L"Absent"), ERROR_FILE_NOT_FOUND);
}

// A null name and an empty name reach the same default value, and this is checked in both
// directions: write by one, read by the other.
TEST_F(RegistryTest, DefaultValueIsTheNullOrEmptyName) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Default", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key.Get(), nullptr, L"by null"), ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(key.Get(), L"", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(AsText(data), L"by null");
    ASSERT_EQ(SetString(key.Get(), L"", L"by empty"), ERROR_SUCCESS);
    ASSERT_EQ(Query(key.Get(), nullptr, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(AsText(data), L"by empty");
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndCasePreserving) {
    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Peekora", &created, KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    // The first create reports that it made a new key.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(SetDword(created.Get(), L"SeekPosition", 40), ERROR_SUCCESS);

    Key again;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\orvane\\PEEKORA", &again, KEY_ALL_ACCESS, &disposition),
              ERROR_SUCCESS);
    // The path differs only in case, so the same key opens and the call reports it as already
    // existing.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    DWORD value = 0;
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(again.Get(), L"seekposition", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 40u);
    // Writing under another case replaces the value and keeps the first spelling.
    ASSERT_EQ(SetDword(again.Get(), L"SEEKPOSITION", 41), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD chars = 64;
    // Enumerating through the first handle shows the value written through the second handle,
    // under its first spelling.
    ASSERT_EQ(RegEnumValueW(created.Get(), 0, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, L"SeekPosition");
    EXPECT_EQ(value, 41u);

    Key orvane;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\ORVANE", 0, KEY_READ, orvane.Put()), ERROR_SUCCESS);
    // Only one subkey is listed, although the path was created under two spellings.
    EXPECT_EQ(SubkeyNames(orvane.Get()), std::vector<std::wstring>{L"Peekora"});

    // Letters beyond ASCII fold too.
    Key accented;
    // Creates a key whose name starts with an uppercase non-ASCII letter, then opens it below by
    // its lowercase form.
    ASSERT_EQ(Create(orvane.Get(), L"\u00c4RGER", &accented), ERROR_SUCCESS);
    Key folded;
    EXPECT_EQ(RegOpenKeyExW(orvane.Get(), L"\u00e4rger", 0, KEY_READ, folded.Put()), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnumerationIsOrderedAndEnds) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Enum", &key), ERROR_SUCCESS);
    // Each name becomes both a subkey and a value of the same key, so the two orders can be
    // compared against one list.
    for (const wchar_t* name : {L"delta", L"Alpha", L"charlie", L"Bravo"}) {
        Key child;
        ASSERT_EQ(Create(key.Get(), name, &child), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), name, 1), ERROR_SUCCESS);
    }
    // The expected list is sorted by name, whatever the order in which the names were created.
    const std::vector<std::wstring> expected{L"Alpha", L"Bravo", L"charlie", L"delta"};
    EXPECT_EQ(SubkeyNames(key.Get()), expected);

    std::vector<std::wstring> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[32];
        DWORD chars = 32;
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key.Get(), i, name, &chars, nullptr, &type, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_DWORD);
        values.emplace_back(name);
    }
    EXPECT_EQ(values, expected);

    // A name buffer without room for the terminator is too short.
    wchar_t shortName[5];
    // The first name, "Alpha", has 5 characters; a 5-character buffer leaves no room for the
    // terminator and gets ERROR_MORE_DATA.
    DWORD chars = 5;
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 0, shortName, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // chars is reset before each call because the failed call may have changed it.
    chars = 5;
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, shortName, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    chars = 6;
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 0, shortName, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // With 6 characters of room the call succeeds, and chars returns 5, the length without the
    // terminator.
    EXPECT_EQ(chars, 5u);
    // Value data follows the query rules: a short data buffer gives the needed size.
    DWORD data = 0;
    // A DWORD value needs 4 bytes and only 2 are offered, so ERROR_MORE_DATA comes back with size
    // set to 4.
    DWORD size = 2;
    chars = 32;
    wchar_t name[32];
    EXPECT_EQ(RegEnumValueW(key.Get(), 0, name, &chars, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
}

TEST_F(RegistryTest, DeleteTreeAndDeleteKey) {
    Key key;
    // One call makes every missing key on the path: Tree, A, B and C.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Tree\\A\\B\\C", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"Deep", 1), ERROR_SUCCESS);
    Key tree;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree", 0, KEY_ALL_ACCESS, tree.Put()), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(tree.Get(), L"Top", 1), ERROR_SUCCESS);
    {
        Key sibling;
        ASSERT_EQ(Create(tree.Get(), L"Sibling", &sibling), ERROR_SUCCESS);
    }

    // Only a key without subkeys can be deleted alone.
    EXPECT_EQ(RegDeleteKeyW(tree.Get(), L"A"), ERROR_ACCESS_DENIED);
    // Sibling has no subkeys, so RegDeleteKeyW may delete it, while A with its subkeys was
    // refused.
    EXPECT_EQ(RegDeleteKeyW(tree.Get(), L"Sibling"), ERROR_SUCCESS);
    EXPECT_EQ(SubkeyNames(tree.Get()), std::vector<std::wstring>{L"A"});

    // Deletes A with everything below it, including the value on C.
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), L"A"), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(tree.Get()).empty());
    Key gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree\\A\\B", 0, KEY_READ, gone.Put()),
              ERROR_FILE_NOT_FOUND);

    // With no subkey, the contents go and the key stays.
    {
        Key child;
        ASSERT_EQ(Create(tree.Get(), L"Again\\Deeper", &child), ERROR_SUCCESS);
    }
    // A null subkey name empties the key itself, removing Again\Deeper and the value Top, while
    // the open key Tree remains.
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(SubkeyNames(tree.Get()).empty());
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(tree.Get(), L"Top", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    Key still;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree", 0, KEY_READ, still.Put()), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootIsMachineSoftwareClasses) {
    // The classes root exists from the start, empty.
    wchar_t first[16];
    DWORD firstChars = 16;
    // A new registry's classes root exists but has no subkeys.
    EXPECT_EQ(RegEnumKeyExW(HKEY_CLASSES_ROOT, 0, first, &firstChars, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    Key cls;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, L".mkv\\ShellEx", &cls), ERROR_SUCCESS);
    ASSERT_EQ(SetString(cls.Get(), nullptr, L"handler"), ERROR_SUCCESS);
    Key viaMachine;
    // The key made under HKEY_CLASSES_ROOT is reached under HKEY_LOCAL_MACHINE\Software\Classes,
    // with the path matched without regard to case.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.MKV\\shellex", 0, KEY_READ, viaMachine.Put()),
              ERROR_SUCCESS);
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Query(viaMachine.Get(), nullptr, &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(AsText(data), L"handler");
    // The classes root lists the key under the spelling it was created with.
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::wstring>{L".mkv"});
    // The classes root is the same in the 32-bit view.
    Key via32;
    // With KEY_WOW64_32KEY the classes path resolves to the same key and is not moved under
    // Wow6432Node.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.mkv", 0, KEY_READ | KEY_WOW64_32KEY, via32.Put()),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, ThirtyTwoBitViewIsRedirected) {
    Key view32;
    // Creating with KEY_WOW64_32KEY places the key under Software\Wow6432Node instead of Software.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Peekora", &view32, KEY_ALL_ACCESS | KEY_WOW64_32KEY),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(view32.Get(), L"Debug", 1), ERROR_SUCCESS);

    Key native;
    // In the native view the path does not exist, so the write above did not land there.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Peekora", 0, KEY_READ, native.Put()),
              ERROR_FILE_NOT_FOUND);
    Key twin;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Orvane\\Peekora", 0, KEY_READ, twin.Put()),
              ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(twin.Get(), L"Debug", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);

    // A key opened in the 32-bit view passes its view on to the keys opened below it.
    Key software32;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ | KEY_WOW64_32KEY, software32.Put()),
              ERROR_SUCCESS);
    Key below;
    // This open passes no view flag; the 32-bit view is inherited from software32, so the path
    // resolves under Wow6432Node, where the key was made.
    EXPECT_EQ(RegOpenKeyExW(software32.Get(), L"Orvane\\Peekora", 0, KEY_READ, below.Put()), ERROR_SUCCESS);
    // The current user's keys are not redirected.
    Key user;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Orvane", &user, KEY_ALL_ACCESS | KEY_WOW64_32KEY), ERROR_SUCCESS);
    Key userNative;
    // Under HKEY_CURRENT_USER the 32-bit flag moved nothing, so the native open finds the key
    // created just above.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Orvane", 0, KEY_READ, userNative.Put()), ERROR_SUCCESS);
}

TEST_F(RegistryTest, KeyDeletedWhileOpen) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Doomed", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"V", 1), ERROR_SUCCESS);
    // The key is deleted through another path while the handle key stays open.
    ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Doomed"), ERROR_SUCCESS);

    DWORD size = 0;
    // The handle stays valid as a handle, but reads, writes, enumeration and creating below it
    // each report ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(key.Get(), L"V", 2), ERROR_KEY_DELETED);
    wchar_t name[16];
    DWORD chars = 16;
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    Key child;
    EXPECT_EQ(Create(key.Get(), L"Child", &child), ERROR_KEY_DELETED);
    // A key of the same name made again is another key.
    Key reborn;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Doomed", &reborn), ERROR_SUCCESS);
    // After a key of the same path is made again, the old handle still reports ERROR_KEY_DELETED
    // and does not attach to the new key.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, ArgumentsAreCheckedAsThePlatformDoes) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Args", &key), ERROR_SUCCESS);
    const DWORD dword = 7;
    // A null pointer for the output handle is refused.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
        ERROR_INVALID_PARAMETER);
    // A DWORD needs exactly 4 bytes, so 3 bytes is refused; likewise a QWORD needs 8, so 4 bytes
    // is refused on the next call.
    EXPECT_EQ(RegSetValueExW(key.Get(), L"D", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 3),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(key.Get(), L"Q", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&dword), 4),
              ERROR_INVALID_PARAMETER);
    // A type code outside the defined value types is refused.
    EXPECT_EQ(RegSetValueExW(key.Get(), L"T", 0, 0x1234, reinterpret_cast<const BYTE*>(&dword), 4),
              ERROR_INVALID_PARAMETER);
    // Null data with a non-zero size is refused.
    EXPECT_EQ(RegSetValueExW(key.Get(), L"N", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    DWORD out = 0;
    // A data buffer without a size pointer is refused, since the call could not know how much room
    // the buffer has.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"D", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), nullptr),
              ERROR_INVALID_PARAMETER);

    // A handle value that the registry does not recognize is refused with ERROR_INVALID_HANDLE,
    // just as a null handle is.
    const auto bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000009u));
    Key none;
    EXPECT_EQ(RegOpenKeyExW(bogus, L"Software", 0, KEY_READ, none.Put()), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(nullptr, L"Software", 0, KEY_READ, none.Put()), ERROR_INVALID_HANDLE);
    int notAKey = 0;
    // A pointer the registry never issued as a key is refused as a handle, not followed.
    EXPECT_EQ(SetDword(reinterpret_cast<HKEY>(&notAKey), L"X", 1), ERROR_INVALID_HANDLE);

    // A closed handle is no longer accepted; closing the roots is harmless.
    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Args", 0, KEY_READ, &closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Closing the same handle a second time is refused, so a stale handle is never reused.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    // Closing a predefined root gives ERROR_SUCCESS.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // The roots themselves cannot be deleted.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, EachMachineRootHasItsOwnRegistry) {
    Key key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\First", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"V", 1), ERROR_SUCCESS);
    {
        // Making a new TempRoot moves the root elsewhere, so this open sees a separate, empty
        // registry.
        TempRoot other;
        Key there;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\First", 0, KEY_READ, there.Put()),
                  ERROR_FILE_NOT_FOUND);
    }
    // Points the root back at this fixture's folder before the old handle is used again.
    setenv("PEEKORA_ROOT", root_.Path().c_str(), 1);
    // A handle opened before the switch finds its key again.
    DWORD value = 0;
    DWORD size = sizeof value;
    // A handle opened before the switch still resolves to its key in the first registry and reads
    // the value written there.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
}

}  // namespace
}  // namespace peekora_test
