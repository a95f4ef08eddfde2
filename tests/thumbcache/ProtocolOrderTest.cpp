// The order in which the cache asks a handler that takes no stream: a shell item before the path,
// the path when the handler offers nothing else, and nothing when it offers neither.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CacheFixture.h"
#include "engine/Identifiers.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// {6A1E0C55-3B7D-4F2A-9C61-0D8E2F4B7A13}, ProtocolTestServer's class.
constexpr const wchar_t* kProtocolHandler = L"{6A1E0C55-3B7D-4F2A-9C61-0D8E2F4B7A13}";

// The fixture registers the protocol test server library and binds the extension ".peektest" to
// its class under the thumbnail provider key. It then writes a one-byte sample file, so every
// request for that file reaches that handler.
class ProtocolOrderTest : public CacheTest {
protected:
    void SetUp() override {
        CacheTest::SetUp();
        ASSERT_EQ(RegisterHandlerLibrary(PROTOCOL_TEST_SERVER), S_OK);
        HKEY key = nullptr;
        const std::wstring path = std::wstring(L".peektest\\ShellEx\\") + peekora::kThumbnailProviderKey;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        const std::wstring value = kProtocolHandler;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() * sizeof(wchar_t)));
        RegCloseKey(key);
        file_ = root_.File("sample.peektest");
        WriteFileBytes(file_, {'x'});
    }
    void TearDown() override {
        // The handler reads PEEKORA_TEST_OFFERS on each QueryInterface, so it is cleared here and
        // does not carry into later tests.
        unsetenv("PEEKORA_TEST_OFFERS");
        CacheTest::TearDown();
    }

    std::string file_;
};

// Each case sets which protocols the handler offers. The first pixel's colour shows which one the
// cache used: green comes through an item, red through a path. With both offered, green shows the
// item is asked first. With neither, extraction fails.
TEST_F(ProtocolOrderTest, AnItemComesBeforeThePathAndThePathServesAHandlerWithNothingElse) {
    struct Case {
        const char* offers;
        HRESULT expected;
        uint32_t colour;  // of the stored picture, 0xAARRGGBB
    };
    const Case kCases[] = {
        {"item,path", S_OK, 0xFF00FF00},
        {"path", S_OK, 0xFFFF0000},
        {"", WTS_E_FAILEDEXTRACTION, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.offers);
        setenv("PEEKORA_TEST_OFFERS", c.offers, 1);
        peekora::Picture pixels;
        // The request is for 96 but the answer is 64x48, the handler's own size, so a smaller
        // picture is not enlarged here.
        const CacheAnswer answer = Ask(file_, 96, WTS_FORCEEXTRACTION, &pixels);
        EXPECT_EQ(answer.hr, c.expected);
        if (FAILED(c.expected)) continue;
        EXPECT_EQ(answer.size.cx, 64);
        EXPECT_EQ(answer.size.cy, 48);
        ASSERT_EQ(pixels.bgra.size(), 64u * 48 * 4);
        uint32_t first = 0;
        // The BGRA bytes are read as one uint32; on a little-endian host that gives 0xAARRGGBB.
        std::memcpy(&first, pixels.bgra.data(), 4);
        EXPECT_EQ(first, c.colour);
    }
}

TEST_F(ProtocolOrderTest, AHandlersFailureIsRecordedUntilASuccessReplacesIt) {
    const std::string failEntry = thumbcache::FailEntryPath(CacheRoot(), thumbcache::FileUri(file_));
    setenv("PEEKORA_TEST_OFFERS", "", 1);
    // WTS_EXTRACTDONOTCACHE leaves no failure record, while the WTS_EXTRACT request that follows
    // writes one.
    EXPECT_EQ(Ask(file_, 96, WTS_EXTRACTDONOTCACHE).hr, WTS_E_FAILEDEXTRACTION);
    EXPECT_FALSE(std::filesystem::exists(failEntry));
    EXPECT_EQ(Ask(file_, 96, WTS_EXTRACT).hr, WTS_E_FAILEDEXTRACTION);

    thumbcache::SourceFile source;
    ASSERT_TRUE(thumbcache::DescribeSource(file_, &source));
    PngContents recorded;
    // The record is a PNG of at most 16 pixels. Its Thumb::URI and Thumb::MTime text must match
    // the source, which ties it to this version of the file.
    ASSERT_EQ(ReadPngFile(failEntry, 16, &recorded), PngRead::kRead);
    std::string uri, mtime;
    for (const PngText& text : recorded.text) {
        if (text.key == "Thumb::URI") uri = text.value;
        if (text.key == "Thumb::MTime") mtime = text.value;
    }
    EXPECT_EQ(uri, source.uri);
    EXPECT_EQ(mtime, std::to_string(source.mtime));
    // The record and its folder are readable and writable only by the owner.
    EXPECT_EQ(std::filesystem::status(failEntry).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(CacheRoot() + "/fail/peekora").permissions(), std::filesystem::perms::owner_all);
    // The record does not stop the next request from asking the handler, whose success removes it.
    setenv("PEEKORA_TEST_OFFERS", "item", 1);
    EXPECT_EQ(Ask(file_, 96, WTS_EXTRACT).hr, S_OK);
    EXPECT_FALSE(std::filesystem::exists(failEntry));
    // A file without any handler is no handler's failure.
    const std::string other = root_.File("notes.unknownext");
    WriteFileBytes(other, {'h', 'i'});
    // An extension with no registered handler fails without writing a failure record.
    EXPECT_EQ(Ask(other, 96, WTS_EXTRACT).hr, WTS_E_FAILEDEXTRACTION);
    EXPECT_FALSE(std::filesystem::exists(thumbcache::FailEntryPath(CacheRoot(), thumbcache::FileUri(other))));
}

}  // namespace
}  // namespace peekora_test
