// Language names and abbreviations by identifier, and the user's language from the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/locale.h"

namespace peekora_test {
namespace {

std::wstring Info(LCID locale, LCTYPE type) {
    wchar_t buffer[128];
    const int n = GetLocaleInfoW(locale, type, buffer, 128);
    return n > 0 ? std::wstring(buffer, static_cast<size_t>(n - 1)) : L"<none>";
}

// Sets the four locale variables for one scope and restores them afterwards.
class LocaleEnvironment {
public:
    // Saves each variable's current value before touching it, so the destructor can put back
    // exactly what was there. A null argument unsets the variable instead of setting it empty,
    // which keeps "not set" apart from the "empty variables are skipped" case.
    LocaleEnvironment(const char* language, const char* all, const char* messages, const char* lang) {
        const char* values[] = {language, all, messages, lang};
        for (int i = 0; i < 4; ++i) {
            if (const char* old = getenv(kNames[i])) saved_[i] = old;
            if (values[i]) {
                setenv(kNames[i], values[i], 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    // Variables that were absent before the scope are unset again, not left set to an empty
    // string.
    ~LocaleEnvironment() {
        for (int i = 0; i < 4; ++i) {
            if (saved_[i]) {
                setenv(kNames[i], saved_[i]->c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    // Index i belongs to kNames[i]. An empty optional means the variable was not set when the
    // scope began.
    std::optional<std::string> saved_[4];
};

TEST(LocaleInfo, NamesAndAbbreviationsOfTheShippedLanguages) {
    struct Case {
        LCID id;
        const wchar_t* native;
        const wchar_t* language;
        const wchar_t* abbreviation;
    } cases[] = {
        {0x0409, L"English", L"English (United States)", L"ENU"},
        {0x040C, L"français", L"French (France)", L"FRA"},
        {0x080C, L"français", L"French (Belgium)", L"FRB"},
        {0x0407, L"Deutsch", L"German (Germany)", L"DEU"},
        {0x0807, L"Deutsch", L"German (Switzerland)", L"DES"},
        {0x0401, L"العربية", L"Arabic (Saudi Arabia)", L"ARA"},
        {0x0419, L"русский", L"Russian (Russia)", L"RUS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Info(c.id, LOCALE_SNATIVELANGNAME), c.native);
        EXPECT_EQ(Info(c.id, LOCALE_SLANGUAGE), c.language);
        EXPECT_EQ(Info(c.id, LOCALE_SABBREVLANGNAME), c.abbreviation);
    }
    EXPECT_EQ(Info(0x0807, LOCALE_SNATIVECTRYNAME), L"Schweiz");
}

TEST(LocaleInfo, UnknownIdentifiersFactsAndShortBuffers) {
    // A language without a country has no row, so a search by abbreviation moves on to a country.
    for (LCID id : {0x000Cu, 0x0001u, 0x7FFFu}) {
        // Cleared first so that the error code checked below can only have come from this call.
        SetLastError(0);
        EXPECT_EQ(GetLocaleInfoW(id, LOCALE_SABBREVLANGNAME, nullptr, 0), 0) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(GetLocaleInfoW(0x040C, 0x7777, nullptr, 0), 0);

    EXPECT_EQ(GetLocaleInfoW(0x040C, LOCALE_SNATIVELANGNAME, nullptr, 0), 9);  // "français" and its terminator
    wchar_t small[4];
    SetLastError(0);
    // A 4-character buffer is smaller than the 9 characters needed. The call returns 0 and reports
    // ERROR_INSUFFICIENT_BUFFER rather than filling the buffer with a truncated name.
    EXPECT_EQ(GetLocaleInfoW(0x040C, LOCALE_SNATIVELANGNAME, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(UserLanguage, FirstLocaleVariableThatIsSetDecides) {
    struct Case {
        const char* name;
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        LANGID expected;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, nullptr, 0x0409},
        {"LANG with country and codeset", nullptr, nullptr, nullptr, "fr_BE.UTF-8", 0x080C},
        {"language alone gives its main country", nullptr, nullptr, nullptr, "de", 0x0407},
        {"LC_MESSAGES before LANG", nullptr, nullptr, "de_AT.UTF-8", "fr_FR.UTF-8", 0x0C07},
        {"LC_ALL before LC_MESSAGES", nullptr, "pt_BR", "de_DE", nullptr, 0x0416},
        {"LANGUAGE list, first entry", "fr_CH:de", "en_US.UTF-8", nullptr, nullptr, 0x100C},
        {"unknown country gives the language's main country", nullptr, nullptr, nullptr, "fr_XX", 0x040C},
        {"C locale", nullptr, "C", nullptr, "fr_FR", 0x0409},
        {"empty variables are skipped", "", "", "", "ru_RU.UTF-8", 0x0419},
    };
    // Each case builds its own LocaleEnvironment inside the loop body, so the variables are
    // restored before the next case. The cases trace the order LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG. For example, "fr_CH:de" in LANGUAGE gives 0x100C from its first entry and ignores
    // en_US in LC_ALL, while "C" in LC_ALL gives 0x0409 even though LANG holds fr_FR.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleEnvironment environment(c.language, c.all, c.messages, c.lang);
        EXPECT_EQ(GetUserDefaultUILanguage(), c.expected);
    }
    // Kept alive to the end of the test so that locale 0 and LOCALE_USER_DEFAULT both resolve
    // through the German environment.
    LocaleEnvironment german(nullptr, nullptr, nullptr, "de_DE.UTF-8");
    EXPECT_EQ(Info(0, LOCALE_SNATIVELANGNAME), L"Deutsch");
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME), L"DEU");
}

}  // namespace
}  // namespace peekora_test
