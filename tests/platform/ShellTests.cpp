// Memory streams, shell items and folders, calls of newer systems, and change notifications.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "peekora_test/TempRoot.h"
#include "platform/fileapi.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"

namespace peekora_test {
namespace {

// Wraps a signed 64-bit move in the LARGE_INTEGER that IStream::Seek takes, so the seek cases
// below can be written as plain numbers.
LARGE_INTEGER Offset(LONGLONG v) {
    LARGE_INTEGER li;
    li.QuadPart = v;
    return li;
}

// Wraps a size in the ULARGE_INTEGER that SetSize and CopyTo take.
ULARGE_INTEGER Size(ULONGLONG v) {
    ULARGE_INTEGER u;
    u.QuadPart = v;
    return u;
}

TEST(MemoryStream, ReadsACopyOfItsBytes) {
    BYTE source[] = {1, 2, 3, 4, 5};
    IStream* stream = SHCreateMemStream(source, sizeof source);
    ASSERT_NE(stream, nullptr);
    // Changing the caller's array after creation must not show up in what the stream reads back,
    // so the first byte read stays 1.
    source[0] = 99;  // the stream keeps its own copy

    BYTE buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);  // short read at the end
    EXPECT_EQ(read, 2u);
    // The second read starts at position 3, putting 4 in buffer[0] and 5 in buffer[1], so
    // buffer[1] holds the last byte of the stream.
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(stream->Read(buffer, 8, &read), S_FALSE);
    EXPECT_EQ(read, 0u);

    STATSTG stat{};
    // A non-null marker, so that the check below shows Stat writes a null name for a nameless
    // memory stream rather than leaving the field alone.
    stat.pwcsName = reinterpret_cast<LPOLESTR>(1);
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.type, static_cast<DWORD>(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    // A non-null marker shows that the failing Clone still clears its out pointer.
    IStream* clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    // Zero here means the reference from SHCreateMemStream was the only one.
    EXPECT_EQ(stream->Release(), 0u);
}

TEST(MemoryStream, SeekWriteAndResize) {
    IStream* stream = SHCreateMemStream(nullptr, 0);
    ASSERT_NE(stream, nullptr);
    ULARGE_INTEGER position{};
    // Seeking beyond the end of an empty stream succeeds; the gap only appears once something is
    // written there.
    ASSERT_EQ(stream->Seek(Offset(4), STREAM_SEEK_SET, &position), S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write("ab", 2, &written), S_OK);  // writing past the end fills the gap with zeros
    EXPECT_EQ(written, 2u);
    // After the write the stream holds 4 zeros plus "ab", 6 bytes, so moving back 6 from the end
    // lands on 0.
    ASSERT_EQ(stream->Seek(Offset(-6), STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position.QuadPart, 0u);
    char buffer[6];
    ULONG read = 0;
    ASSERT_EQ(stream->Read(buffer, 6, &read), S_OK);
    EXPECT_EQ(std::string(buffer, 6), std::string("\0\0\0\0ab", 6));

    // Each case seeks, then reads the position back with a zero move from the current one. A
    // refused seek leaves the position alone. Starting at 6: -1 from the start is refused; 6 - 7
    // would be -1 and is refused; 6 - 2 gives 4; 10 past the end of the 6 bytes gives 16; origin 7
    // is unknown; INT64_MAX added to 16 overflows and is refused.
    struct SeekCase {
        LONGLONG move;
        DWORD origin;
        HRESULT expected;
        ULONGLONG position;
    } seeks[] = {
        {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 6},
        {-7, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 6},
        {-2, STREAM_SEEK_CUR, S_OK, 4},
        {10, STREAM_SEEK_END, S_OK, 16},
        {0, 7, STG_E_INVALIDFUNCTION, 16},
        {INT64_MAX, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 16},
    };
    for (const auto& s : seeks) {
        EXPECT_EQ(stream->Seek(Offset(s.move), s.origin, nullptr), s.expected) << s.move;
        ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
        EXPECT_EQ(position.QuadPart, s.position) << s.move;
    }

    ASSERT_EQ(stream->SetSize(Size(3)), S_OK);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 3u);
    EXPECT_NE(stream->SetSize(Size(1ULL << 40)), S_OK);  // no unbounded allocation

    // CopyTo moves the bytes from the position on into another stream.
    IStream* target = SHCreateMemStream(nullptr, 0);
    // Position 1 in the 3-byte stream leaves 2 bytes, so a limit of 100 still copies only 2, and
    // both counts report 2.
    ASSERT_EQ(stream->Seek(Offset(1), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER copied{};
    ULARGE_INTEGER stored{};
    ASSERT_EQ(stream->CopyTo(target, Size(100), &copied, &stored), S_OK);
    EXPECT_EQ(copied.QuadPart, 2u);
    EXPECT_EQ(stored.QuadPart, 2u);

    IUnknown* unknown = nullptr;
    // A successful query adds a reference, which is dropped at once.
    ASSERT_EQ(stream->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // A refused query still writes null to the out pointer.
    EXPECT_EQ(stream->QueryInterface(IID_IShellItem, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    target->Release();
    stream->Release();
}

class ShellItemTest : public RootTest {};

TEST_F(ShellItemTest, ItemsOfExistingFiles) {
    const std::string native = root_.Path() + "/drive_c/Media/clip.mkv";
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Media", nullptr));
    // The file is written through its native path under root_, where drive C lives as drive_c, so
    // that the platform-style path below finds it.
    std::ofstream(native) << "x";

    IShellItem* item = nullptr;
    ASSERT_EQ(
        SHCreateItemFromParsingName(L"C:\\Media\\clip.mkv", nullptr, IID_IShellItem, reinterpret_cast<void**>(&item)),
        S_OK);
    // The callee allocates each display name, and CoTaskMemFree releases it.
    LPWSTR name = nullptr;
    ASSERT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &name), S_OK);
    EXPECT_STREQ(name, L"C:\\Media\\clip.mkv");
    CoTaskMemFree(name);
    ASSERT_EQ(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name), S_OK);
    EXPECT_STREQ(name, L"clip.mkv");
    CoTaskMemFree(name);

    IShellItem* parent = nullptr;
    // The parent is the item's path without its last component.
    ASSERT_EQ(item->GetParent(&parent), S_OK);
    ASSERT_EQ(parent->GetDisplayName(SIGDN_FILESYSPATH, &name), S_OK);
    EXPECT_STREQ(name, L"C:\\Media");
    CoTaskMemFree(name);

    IShellItem* same = nullptr;
    ASSERT_EQ(
        SHCreateItemFromParsingName(L"c:\\media\\CLIP.mkv", nullptr, IID_IShellItem, reinterpret_cast<void**>(&same)),
        HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));  // the Linux file system is case-sensitive
    // A native path names the same file and is accepted too.
    ASSERT_EQ(SHCreateItemFromParsingName(peekora::FromUtf8(native).c_str(), nullptr, IID_IShellItem,
                                          reinterpret_cast<void**>(&same)),
              S_OK);
    int order = 0;
    // Equal items give S_OK and order 0; different items give S_FALSE and a nonzero order.
    EXPECT_EQ(item->Compare(item, 0, &order), S_OK);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(item->Compare(parent, 0, &order), S_FALSE);
    EXPECT_NE(order, 0);
    same->Release();
    parent->Release();
    item->Release();
}

TEST_F(ShellItemTest, MissingFileIsNotFound) {
    // A non-null marker shows the failed lookup clears the out pointer.
    IShellItem* item = reinterpret_cast<IShellItem*>(1);
    EXPECT_EQ(SHCreateItemFromParsingName(L"C:\\Media\\missing.mkv", nullptr, IID_IShellItem,
                                          reinterpret_cast<void**>(&item)),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(item, nullptr);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(SHCreateItemFromParsingName(L"C:\\Media\\missing.mkv", nullptr, IID_IShellItem, nullptr), E_POINTER);
}

class ShellFolderTest : public RootTest {};

// The folder of a file is reached from its identifier list and names the file as its last item;
// roots and missing files have none.
TEST_F(ShellFolderTest, IdentifierListsOfFilesLeadToTheirFolders) {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Media", nullptr));
    std::ofstream(root_.Path() + "/drive_c/Media/clip one.mkv") << "x";

    PIDLIST_ABSOLUTE pidl = nullptr;
    ASSERT_EQ(SHParseDisplayName(L"C:\\Media\\clip one.mkv", nullptr, &pidl, 0, nullptr), S_OK);
    IShellFolder* folder = nullptr;
    PCUITEMID_CHILD last = nullptr;
    ASSERT_EQ(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&folder), &last), S_OK);
    ASSERT_NE(last, nullptr);
    // Items lie at any byte address: read as bytes.
    const auto* bytes = reinterpret_cast<const char*>(last);
    // The item begins with a USHORT count of its own bytes, count field included, followed by the
    // name without a terminator: "clip one.mkv" has 12 bytes, so count is 14.
    USHORT count = 0;
    std::memcpy(&count, bytes, sizeof count);
    const std::string name(bytes + sizeof count, count - sizeof count);
    EXPECT_EQ(name, "clip one.mkv");
    // Only one item at a time, and only image extractors.
    void* object = reinterpret_cast<void*>(1);
    const PCUITEMID_CHILD two[] = {last, last};
    // Two children at once are refused, and the out pointer is cleared.
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 2, two, IID_IExtractImage, nullptr, &object), E_INVALIDARG);
    EXPECT_EQ(object, nullptr);
    // A single child with an interface other than an image extractor gets E_NOINTERFACE.
    EXPECT_EQ(folder->GetUIObjectOf(nullptr, 1, &last, IID_IShellItem, nullptr, &object), E_NOINTERFACE);
    folder->Release();
    ILFree(pidl);

    // The root parses to a list that has no parent, so binding to its parent is refused.
    ASSERT_EQ(SHParseDisplayName(L"/", nullptr, &pidl, 0, nullptr), S_OK);
    folder = reinterpret_cast<IShellFolder*>(1);
    EXPECT_EQ(SHBindToParent(pidl, IID_IShellFolder, reinterpret_cast<void**>(&folder), &last), E_INVALIDARG);
    EXPECT_EQ(folder, nullptr);
    ILFree(pidl);

    pidl = reinterpret_cast<PIDLIST_ABSOLUTE>(1);
    EXPECT_EQ(SHParseDisplayName(L"C:\\Media\\missing.mkv", nullptr, &pidl, 0, nullptr),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(pidl, nullptr);
}

TEST(PlatformExportTest, CallsOfNewerSystemsAreMissingOnOlderOnes) {
    // Under version 5.1 SHCreateItemFromParsingName is reported absent while SHChangeNotify is
    // present; 6.0 and an unset variable both report it present.
    setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
    EXPECT_FALSE(peekora::PlatformExportPresent("SHCreateItemFromParsingName"));
    EXPECT_TRUE(peekora::PlatformExportPresent("SHChangeNotify"));
    setenv("PEEKORA_WINDOWS_VERSION", "6.0", 1);
    EXPECT_TRUE(peekora::PlatformExportPresent("SHCreateItemFromParsingName"));
    unsetenv("PEEKORA_WINDOWS_VERSION");
    EXPECT_TRUE(peekora::PlatformExportPresent("SHCreateItemFromParsingName"));
}

class ShellChangeTest : public RootTest {};

TEST_F(ShellChangeTest, NotificationsAreCountedAndLogged) {
    // The counter is read first, so only the growth from the two calls below is checked.
    const int before = peekora::ShellChangeNotifyCount();
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    // SHCNF_PATHW | SHCNF_FLUSH is logged as flags=0x1005, and the path is logged as item1.
    SHChangeNotify(0x00002000, SHCNF_PATHW | SHCNF_FLUSH, L"C:\\Media\\clip.mkv", nullptr);
    EXPECT_EQ(peekora::ShellChangeNotifyCount(), before + 2);

    std::ifstream in(root_.Path() + "/shell-changes.log");
    std::string first;
    std::string second;
    std::string third;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    // Exactly two lines: the log under this test's root holds only this test's notifications.
    EXPECT_FALSE(std::getline(in, third));
    EXPECT_NE(first.find("event=0x08000000"), std::string::npos) << first;
    EXPECT_NE(second.find("flags=0x1005"), std::string::npos) << second;
    EXPECT_NE(second.find("item1=C:\\Media\\clip.mkv"), std::string::npos) << second;
}

TEST_F(ShellChangeTest, TheIconReloadIsAnnouncedAndOtherSettingsAreRefused) {
    const int before = peekora::SettingChangeCount();
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETICONS, 0, nullptr, SPIF_SENDCHANGE));
    // Clearing the error first ensures the code checked below comes from the refused call.
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(0x0014 /* desktop wallpaper */, 0, nullptr, SPIF_SENDCHANGE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Only the accepted SPI_SETICONS call is counted; the refused wallpaper setting is not.
    EXPECT_EQ(peekora::SettingChangeCount(), before + 1);

    std::ifstream in(root_.Path() + "/shell-changes.log");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // SPIF_SENDCHANGE is logged as winini=0x02, and the refused call adds no line.
    EXPECT_EQ(line, "setting=SPI_SETICONS winini=0x02");
    EXPECT_FALSE(std::getline(in, line));
}

}  // namespace
}  // namespace peekora_test
