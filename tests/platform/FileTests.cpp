// Paths, text conversion and the file calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"

namespace peekora_test {
namespace {

class PathTest : public RootTest {};

TEST_F(PathTest, DrivePathsMapBelowTheRoot) {
    const std::string root = root_.Path();
    // Each case pairs a platform path with the native path NativePath must give: the drive letter
    // matches in either case, either separator works, doubled and trailing separators are dropped,
    // and "C:\\" and "C:" both name the drive folder itself.
    struct Case {
        const wchar_t* path;
        std::string native;
    } cases[] = {
        {L"C:\\Peekora\\Peekora.cache", root + "/drive_c/Peekora/Peekora.cache"},
        {L"c:/Peekora/x.mkv", root + "/drive_c/Peekora/x.mkv"},
        {L"C:\\", root + "/drive_c"},
        {L"C:", root + "/drive_c"},
        {L"C:\\a\\\\b\\", root + "/drive_c/a/b"},
        {L"D:\\Media\\clip.avi", root + "/drive_d/Media/clip.avi"},
        {L"/tmp/clip\\name.avi", "/tmp/clip\\name.avi"},
        {L"relative/file", "relative/file"},
        {L"C:relative", "C:relative"},
        {L"\u00e9t\u00e9.mp3", "\xc3\xa9t\xc3\xa9.mp3"},
    };
    // The last four inputs are not drive paths and only get UTF-8 encoded: a backslash in a native
    // path stays a character, and "C:relative" has no separator after the colon. The streamed
    // ToUtf8 of the input names a failing case.
    for (const auto& c : cases) EXPECT_EQ(peekora::NativePath(c.path), c.native) << peekora::ToUtf8(c.path);

    // PlatformPath is the reverse mapping, and the drive folder alone comes back as "C:\\" with
    // its trailing separator.
    EXPECT_EQ(peekora::PlatformPath(root + "/drive_c/Peekora/Peekora.cache"), L"C:\\Peekora\\Peekora.cache");
    EXPECT_EQ(peekora::PlatformPath(root + "/drive_c"), L"C:\\");
    // "drive_cx" is not a drive folder because the letter must end the component, so this path,
    // like one outside the root, is only widened.
    EXPECT_EQ(peekora::PlatformPath(root + "/drive_cx/file"), peekora::FromUtf8(root + "/drive_cx/file"));
    EXPECT_EQ(peekora::PlatformPath("/usr/lib/x.so"), L"/usr/lib/x.so");
}

// With the fixture's setting the root is its folder; trailing slashes in PEEKORA_ROOT are dropped,
// so "<root>//" gives the same result.
TEST_F(PathTest, MachineRootFollowsTheEnvironment) {
    EXPECT_EQ(peekora::MachineRoot(), root_.Path());
    setenv("PEEKORA_ROOT", (root_.Path() + "//").c_str(), 1);
    EXPECT_EQ(peekora::MachineRoot(), root_.Path());
    unsetenv("PEEKORA_ROOT");
    // With PEEKORA_ROOT unset, the root falls back to XDG_DATA_HOME plus "/peekora".
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(peekora::MachineRoot(), "/srv/data/peekora");
    unsetenv("XDG_DATA_HOME");
    // Puts PEEKORA_ROOT back to the test root, the value the first check relied on, so later code
    // in this process resolves paths below the test's root again.
    setenv("PEEKORA_ROOT", root_.Path().c_str(), 1);
}

TEST(TextConversion, RoundTripsAndEscapesBytesThatAreNotUtf8) {
    // One character each of one, two, three and four UTF-8 bytes, as the next check spells out;
    // the last is above U+FFFF, so its UTF-16 form is a surrogate pair.
    const std::wstring text = L"a\u00e9\u4e2d\U0001F600";
    EXPECT_EQ(peekora::ToUtf8(text), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_EQ(peekora::FromUtf8(peekora::ToUtf8(text)), text);
    EXPECT_EQ(peekora::ToUtf16(text), u"a\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(peekora::FromUtf16(peekora::ToUtf16(text)), text);
    // The cast picks the pointer overload; a null pointer gives an empty string.
    EXPECT_EQ(peekora::ToUtf8(static_cast<LPCWSTR>(nullptr)), "");

    // Each byte outside a valid sequence becomes U+DC00 + byte on its own and comes back unchanged;
    // in UTF-16 those escapes are U+FFFD, so stored UTF-16 stays valid.
    struct Case {
        // For "a\xc3", 'a' decodes normally and the lone lead byte 0xC3 at the end becomes U+DC00
        // + 0xC3 = U+DCC3, which ToUtf16 turns into one U+FFFD.
        std::string utf8;
        std::wstring wide;
        std::u16string utf16;
    } invalid[] = {
        {"\xff", L"\xdcff", u"\xfffd"},
        {"a\xc3", L"a\xdcc3", u"a\xfffd"},                                                  // cut sequence at the end
        {"\xc3(", L"\xdcc3(", u"\xfffd("},                                                  // continuation missing
        {"\xc0\xaf", L"\xdcc0\xdcaf", u"\xfffd\xfffd"},                                     // overlong
        {"\xed\xa0\x80", L"\xdced\xdca0\xdc80", u"\xfffd\xfffd\xfffd"},                     // encoded surrogate
        {"\xf4\x90\x80\x80x", L"\xdcf4\xdc90\xdc80\xdc80x", u"\xfffd\xfffd\xfffd\xfffdx"},  // past U+10FFFF
        {"\x80x", L"\xdc80x", u"\xfffdx"},                                                  // stray continuation
        {"\xe4\xb8\xff", L"\xdce4\xdcb8\xdcff", u"\xfffd\xfffd\xfffd"},  // three-byte sequence cut short
        {"\xc3\xa9\xc3", L"\u00e9\xdcc3", u"\u00e9\xfffd"},              // valid, then broken
    };
    // Each case goes three ways: bytes to escapes, escapes back to the exact bytes, and escapes to
    // UTF-16.
    for (const auto& c : invalid) {
        EXPECT_EQ(peekora::FromUtf8(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(peekora::ToUtf8(c.wide), c.utf8) << c.utf8;
        EXPECT_EQ(peekora::ToUtf16(c.wide), c.utf16) << c.utf8;
    }
    // Wide characters that are neither code points nor byte escapes still become U+FFFD.
    EXPECT_EQ(peekora::FromUtf16(std::u16string{0xD800, u'x'}), L"\xfffdx");
    // A lone low surrogate in UTF-16 is replaced too, so UTF-16 input never yields a byte escape.
    EXPECT_EQ(peekora::FromUtf16(std::u16string{0xDC00}), L"\xfffd");
    // "\xef\xbf\xbd" is the UTF-8 form of U+FFFD; a lone high surrogate is no escape and cannot be
    // encoded, so it is replaced.
    EXPECT_EQ(peekora::ToUtf8(std::wstring{static_cast<wchar_t>(0xD800)}), "\xef\xbf\xbd");
    // Bytes below 0x80 are always valid, so escapes span U+DC80 to U+DCFF only; U+DC7F lies just
    // below and is replaced instead of written as a byte.
    EXPECT_EQ(peekora::ToUtf8(std::wstring{static_cast<wchar_t>(0xDC7F)}), "\xef\xbf\xbd");
    // 0x110000 is past the last code point; the cast relies on wchar_t being wide enough to hold
    // it.
    EXPECT_EQ(peekora::ToUtf8(std::wstring{static_cast<wchar_t>(0x110000)}), "\xef\xbf\xbd");
}

TEST(TextConversion, ArbitraryBytesSurviveTheRoundTrip) {
    // Random byte strings: decoding never fails, encoding gives back the same bytes, and the
    // UTF-16 form is always valid (no lone surrogate survives it).
    uint32_t state = 12345;
    // A fixed seed gives the same strings on every run; each step advances the state and keeps
    // bits 16 to 23 as the byte.
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<char>(state >> 16);
    };
    for (int round = 0; round < 2000; ++round) {
        // Lengths cycle through 0 to 22, so the empty string is covered.
        std::string bytes(static_cast<size_t>(round % 23), '\0');
        for (auto& b : bytes) b = next();
        const std::wstring text = peekora::FromUtf8(bytes);
        // Each decoded character uses at least one byte, a whole sequence or one escaped byte, so
        // the text is never longer than the input.
        EXPECT_LE(text.size(), bytes.size());
        EXPECT_EQ(peekora::ToUtf8(text), bytes);
        const std::wstring fromUtf16 = peekora::FromUtf16(peekora::ToUtf16(text));
        // Length survives UTF-16: an escape becomes one U+FFFD, and a pair made for a character
        // above U+FFFF comes back as one character.
        EXPECT_EQ(fromUtf16.size(), text.size());
        for (wchar_t c : fromUtf16) EXPECT_FALSE(c >= 0xD800 && c <= 0xDFFF);
    }
}

TEST_F(PathTest, NativeNamesThatAreNotUtf8MapBothWays) {
    const std::string root = root_.Path();
    // A lone bad byte, a cut sequence before ASCII, an encoded surrogate, and a valid two-byte
    // character followed by a stray continuation byte.
    for (const std::string name : {"\xff", "a\xc3(b", "\xed\xa0\x80", "caf\xc3\xa9\x80"}) {
        const std::string native = root + "/drive_c/Media/" + name + ".bin";
        const std::wstring path = peekora::PlatformPath(native);
        // Each bad byte below the drive folder becomes the same escape FromUtf8 produces.
        EXPECT_EQ(path, L"C:\\Media\\" + peekora::FromUtf8(name) + L".bin");
        // NativePath turns the escapes back into the original bytes, so the name reaches the same
        // file; paths outside the root behave the same.
        EXPECT_EQ(peekora::NativePath(path), native);
        EXPECT_EQ(peekora::NativePath(peekora::FromUtf8("/srv/" + name)), "/srv/" + name);
    }
}

class FileApiTest : public RootTest {};

TEST_F(FileApiTest, CreateDirectoryReportsThePlatformErrors) {
    EXPECT_TRUE(CreateDirectoryW(L"C:\\Peekora", nullptr));  // the drive folder is made on demand
    struct stat st {};
    EXPECT_EQ(stat((root_.Path() + "/drive_c/Peekora").c_str(), &st), 0);
    // Creating the same folder again fails and sets ERROR_ALREADY_EXISTS.
    EXPECT_FALSE(CreateDirectoryW(L"C:\\Peekora", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last component is created, so a missing parent gives ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectoryW(L"C:\\Missing\\Child", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileApiTest, AttributesAndTimes) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Media", nullptr));
    const std::string native = root_.Path() + "/drive_c/Media/clip.bin";
    // The temporary stream writes 1000 bytes and closes the file at the end of the statement,
    // before the times are set.
    std::ofstream(native, std::ios::binary) << std::string(1000, 'x');
    // utimensat takes the access time first and the modification time second, each as seconds and
    // nanoseconds.
    timespec times[2] = {{1000000000, 0}, {1300000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0);

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(L"C:\\Media\\clip.bin", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 1000u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(peekora::FileTimeToInt64(data.ftLastWriteTime), peekora::UnixTimeToFileTime(1300000000, 500));
    // The access time of 1000000000 s is 10000000000000000 in 100 ns units; the other term is the
    // fixed offset file times add to Unix time.
    EXPECT_EQ(peekora::FileTimeToInt64(data.ftLastAccessTime), 116444736000000000LL + 10000000000000000LL);
    // utimensat cannot set a creation time, so this only requires it to be later than Unix time
    // 1600000000.
    EXPECT_GT(peekora::FileTimeToInt64(data.ftCreationTime), peekora::UnixTimeToFileTime(1600000000, 0));

    EXPECT_EQ(GetFileAttributesW(L"C:\\Media"), FILE_ATTRIBUTE_DIRECTORY);
    chmod(native.c_str(), 0444);
    // Without write permission the file reports FILE_ATTRIBUTE_READONLY instead of
    // FILE_ATTRIBUTE_NORMAL.
    EXPECT_EQ(GetFileAttributesW(L"C:\\Media\\clip.bin"), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesW(L"C:\\Media\\none.bin"), INVALID_FILE_ATTRIBUTES);
    // A missing file in an existing folder gives ERROR_FILE_NOT_FOUND; a missing folder on the way
    // gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesW(L"C:\\Nowhere\\none.bin"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileApiTest, FilesWhoseNamesAreNotUtf8AreFound) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Media", nullptr));
    // A lone 0xFF and a cut sequence 0xC3 before '(' make the name invalid UTF-8.
    const std::string native = root_.Path() + "/drive_c/Media/clip\xff\xc3(.bin";
    std::ofstream(native, std::ios::binary) << "0123";
    // PlatformPath escapes those bytes, and the file calls must map the escapes back to reach the
    // file.
    const std::wstring path = peekora::PlatformPath(native);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 4u);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(file));
    // The name with its bad bytes replaced names another file, which does not exist.
    EXPECT_EQ(GetFileAttributesW(L"C:\\Media\\clip\xfffd\xfffd(.bin"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FileApiTest, SizesPastFourGigabytes) {
    const std::string native = root_.Path() + "/sparse.bin";
    { std::ofstream create(native); }
    // 5 * 2^30 + 3 = 2^32 + 2^30 + 3, which splits into a high part of 1 and a low part of 2^30 +
    // 3.
    ASSERT_EQ(truncate(native.c_str(), (5LL << 30) + 3), 0);  // sparse: no disk space used
    // The path is outside any drive folder, so the widened native path is passed as it is.
    const std::wstring path = peekora::FromUtf8(native);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, (1u << 30) + 3);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, (5LL << 30) + 3);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileApiTest, ReadOnlyFileHandles) {
    const std::string native = root_.Path() + "/data.bin";
    std::ofstream(native, std::ios::binary) << "0123456789";
    const std::wstring path = peekora::FromUtf8(native);

    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 10);
    char buffer[8] = {};
    DWORD read = 0;
    // Reads share one position: 4 bytes give "0123", a request for 8 then gets the 6 left, and a
    // read at the end succeeds with 0.
    ASSERT_TRUE(ReadFile(file, buffer, 4, &read, nullptr));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    ASSERT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));  // a short read at the end succeeds
    EXPECT_EQ(read, 6u);
    ASSERT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));
    EXPECT_EQ(read, 0u);
    FILETIME written{};
    // Null pointers skip the creation and access times; the handle's write time must match the one
    // reported for the path.
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(peekora::FileTimeToInt64(written), peekora::FileTimeToInt64(data.ftLastWriteTime));
    EXPECT_TRUE(CloseHandle(file));

    // Closed or foreign handles are refused.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Reading through the closed handle fails too, as does any call on INVALID_HANDLE_VALUE.
    EXPECT_FALSE(ReadFile(file, buffer, 1, &read, nullptr));
    EXPECT_FALSE(GetFileSizeEx(INVALID_HANDLE_VALUE, &size));

    EXPECT_EQ(CreateFileW(L"C:\\absent.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));  // no drive_c folder yet
    // Handles are for reading only: GENERIC_WRITE is refused even for an existing file, and
    // CREATE_ALWAYS is refused with read access.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr), INVALID_HANDLE_VALUE);
    // A folder cannot be opened as a file; that sets ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateFileW(peekora::FromUtf8(root_.Path()).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

}  // namespace
}  // namespace peekora_test
