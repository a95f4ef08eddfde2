// Which extensions and ProgIDs may name a registry key, and how extensions compare.
#include <gtest/gtest.h>

#include "ExtensionRules.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;

// Each case gives the expected verdict for both checks. A ProgID accepts separators, spaces and a
// missing dot that an extension rejects. It still refuses control characters, a leading or
// trailing backslash, and empty text.
TEST(ExtensionRules, OnlyPlainExtensionsAndProgIdsNameKeys) {
    struct Case {
        const wchar_t* text;
        bool extension;
        bool progId;
    } cases[] = {
        {L".mkv", true, true},
        {L".dvr-ms", true, true},
        {L".mp+", true, true},
        {L".", false, true},
        {L"mkv", false, true},
        {L".a;directory", false, true},
        {L".a\\b", false, true},
        {L".a/b", false, true},
        {L".a b", false, true},
        {L".*", false, true},
        {L".\x01", false, false},
        {L".abcdefghijklmnopqrstuvwxyz0123456", false, true},  // 33 characters after the dot
        {L"Applications\\prog.exe", false, true},
        {L"\\Leading", false, false},
        {L"Trailing\\", false, false},
        {L"", false, false},
    };
    for (const auto& c : cases) {
        // The length is printed so that a failure identifies which case it was.
        EXPECT_EQ(IsValidExtension(c.text), c.extension) << std::wstring(c.text).size();
        EXPECT_EQ(IsValidProgId(c.text), c.progId) << std::wstring(c.text).size();
    }
    // 256 characters is already too long for a ProgID.
    EXPECT_FALSE(IsValidProgId(std::wstring(256, L'a')));
}

TEST(ExtensionRules, ExtensionsCompareWholeAndWithoutCase) {
    EXPECT_TRUE(SameExtension(L".MKV", L".mkv"));
    // A matching prefix is not a match: the whole text is compared, with case ignored.
    EXPECT_FALSE(SameExtension(L".ab", L".abc"));
    EXPECT_TRUE(ContainsExtension({L".abc", L".Xyz"}, L".XYZ"));
    EXPECT_FALSE(ContainsExtension({L".abc"}, L".ab"));
    // Normalising trims spaces and adds a missing dot but keeps the case. Blank text gives "", not
    // ".".
    EXPECT_EQ(NormalizeExtension(L"  xyz "), L".xyz");
    EXPECT_EQ(NormalizeExtension(L".XYZ"), L".XYZ");
    EXPECT_EQ(NormalizeExtension(L" "), L"");
}

}  // namespace
}  // namespace peekora_test
