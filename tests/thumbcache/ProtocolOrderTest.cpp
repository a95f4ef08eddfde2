// The order in which the cache asks a handler that takes no stream: a shell item before the path,
// the path when the handler offers nothing else, and nothing when it offers neither.
#include <cstdlib>
#include <cstring>

#include "CacheFixture.h"
#include "engine/Identifiers.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// {6A1E0C55-3B7D-4F2A-9C61-0D8E2F4B7A13}, ProtocolTestServer's class.
constexpr const wchar_t* kProtocolHandler = L"{6A1E0C55-3B7D-4F2A-9C61-0D8E2F4B7A13}";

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
        unsetenv("PEEKORA_TEST_OFFERS");
        CacheTest::TearDown();
    }

    std::string file_;
};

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
        const CacheAnswer answer = Ask(file_, 96, WTS_FORCEEXTRACTION, &pixels);
        EXPECT_EQ(answer.hr, c.expected);
        if (FAILED(c.expected)) continue;
        EXPECT_EQ(answer.size.cx, 64);
        EXPECT_EQ(answer.size.cy, 48);
        ASSERT_EQ(pixels.bgra.size(), 64u * 48 * 4);
        uint32_t first = 0;
        std::memcpy(&first, pixels.bgra.data(), 4);
        EXPECT_EQ(first, c.colour);
    }
}

}  // namespace
}  // namespace peekora_test
