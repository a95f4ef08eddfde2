// The one letter-case rule of extensions: ASCII letters fold, nothing else, whatever the locale
// of the process (the configuration tool takes the desktop's; a thumbnailer keeps "C").
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/FileExtension.h"
#include "engine/FileTypes.h"

namespace peekora_test {
namespace {

TEST(FileExtensionTest, OnlyAsciiLettersFoldWhateverTheLocale) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (!std::setlocale(LC_CTYPE, locale)) continue;
        SCOPED_TRACE(locale);
        EXPECT_EQ(FileExtension(L"/media/Clip.MKV"), L"mkv");
        EXPECT_EQ(FileExtension(L"/media/x.\u00C0B"), L"\u00C0b");  // a non-ASCII letter stays
        EXPECT_EQ(FileExtension(L"/media.d/noextension"), L"");
        EXPECT_EQ(FileExtension(L"C:\\media.d\\clip"), L"");
        EXPECT_STREQ(peekora::FamilyOfExtension(L".MkV"), L"video");
        EXPECT_EQ(peekora::FamilyOfExtension(L".\u00C0vi"), nullptr);
    }
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
}  // namespace peekora_test
