// The table behind GetLocaleInfoW: one row per language and country, with the facts the system
// asks for, and the user's interface language read from the environment.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/locale.h"

namespace {

// ids are matched exactly against the LCID's low 16 bits. The iso fields are matched against
// environment locale names, and the wide fields are what GetLocaleInfoW returns.
struct LocaleRow {
    LANGID id;
    const char* iso639;
    const char* iso3166;
    const wchar_t* abbreviation;
    const wchar_t* nativeLanguage;
    const wchar_t* nativeCountry;
    const wchar_t* englishLanguage;
    const wchar_t* englishCountry;
};

// The first row of a language is its main country, used for a language named without one.
constexpr LocaleRow kRows[] = {
    {0x0409, "en", "US", L"ENU", L"English", L"United States", L"English", L"United States"},
    {0x0809, "en", "GB", L"ENG", L"English", L"United Kingdom", L"English", L"United Kingdom"},
    {0x0C09, "en", "AU", L"ENA", L"English", L"Australia", L"English", L"Australia"},
    {0x1009, "en", "CA", L"ENC", L"English", L"Canada", L"English", L"Canada"},
    {0x040C, "fr", "FR", L"FRA", L"français", L"France", L"French", L"France"},
    {0x080C, "fr", "BE", L"FRB", L"français", L"Belgique", L"French", L"Belgium"},
    {0x0C0C, "fr", "CA", L"FRC", L"français", L"Canada", L"French", L"Canada"},
    {0x100C, "fr", "CH", L"FRS", L"français", L"Suisse", L"French", L"Switzerland"},
    {0x0407, "de", "DE", L"DEU", L"Deutsch", L"Deutschland", L"German", L"Germany"},
    {0x0807, "de", "CH", L"DES", L"Deutsch", L"Schweiz", L"German", L"Switzerland"},
    {0x0C07, "de", "AT", L"DEA", L"Deutsch", L"Österreich", L"German", L"Austria"},
    {0x0410, "it", "IT", L"ITA", L"italiano", L"Italia", L"Italian", L"Italy"},
    {0x0C0A, "es", "ES", L"ESN", L"español", L"España", L"Spanish", L"Spain"},
    {0x080A, "es", "MX", L"ESM", L"español", L"México", L"Spanish", L"Mexico"},
    {0x0816, "pt", "PT", L"PTG", L"português", L"Portugal", L"Portuguese", L"Portugal"},
    {0x0416, "pt", "BR", L"PTB", L"português", L"Brasil", L"Portuguese", L"Brazil"},
    {0x0413, "nl", "NL", L"NLD", L"Nederlands", L"Nederland", L"Dutch", L"Netherlands"},
    {0x0415, "pl", "PL", L"PLK", L"polski", L"Polska", L"Polish", L"Poland"},
    {0x0405, "cs", "CZ", L"CSY", L"čeština", L"Česká republika", L"Czech", L"Czech Republic"},
    {0x0419, "ru", "RU", L"RUS", L"русский", L"Россия", L"Russian", L"Russia"},
    {0x0422, "uk", "UA", L"UKR", L"українська", L"Україна", L"Ukrainian", L"Ukraine"},
    {0x0401, "ar", "SA", L"ARA", L"العربية", L"المملكة العربية السعودية", L"Arabic", L"Saudi Arabia"},
    {0x040D, "he", "IL", L"HEB", L"עברית", L"ישראל", L"Hebrew", L"Israel"},
    {0x0411, "ja", "JP", L"JPN", L"日本語", L"日本", L"Japanese", L"Japan"},
    {0x0804, "zh", "CN", L"CHS", L"中文", L"中华人民共和国", L"Chinese", L"People's Republic of China"},
    {0x0404, "zh", "TW", L"CHT", L"中文", L"台灣", L"Chinese", L"Taiwan"},
};

// This is the id of the English (United States) row, used when no environment variable names a
// known language.
constexpr LANGID kFallbackLanguage = 0x0409;

// The match must be exact, so an id absent from kRows gets nullptr rather than its language's main
// row.
const LocaleRow* FindRow(LANGID id) {
    for (const auto& row : kRows) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

// "fr_BE.UTF-8@euro" → the row of French (Belgium); "fr" → French (France); "C" → none.
const LocaleRow* RowOfLocaleName(std::string_view name) {
    // The encoding and modifier are dropped first: "de_DE.UTF-8" becomes "de_DE".
    const size_t end = name.find_first_of(".@");
    if (end != std::string_view::npos) name = name.substr(0, end);
    // Both separators are accepted, so "pt-BR" and "pt_BR" find the same row.
    const size_t separator = name.find_first_of("_-");
    // With no separator, substr up to npos takes the whole name as the language.
    const std::string_view language = name.substr(0, separator);
    const std::string_view country =
        separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
    // "" or "_US" has no language and gives nullptr.
    if (language.empty()) return nullptr;
    const LocaleRow* first = nullptr;
    for (const auto& row : kRows) {
        // Comparison is case-sensitive. "fr_be" matches French but not country "BE", so it gives
        // French (France). "C" and "POSIX" match no row.
        if (language != row.iso639) continue;
        if (!first) first = &row;
        if (!country.empty() && country == row.iso3166) return &row;
    }
    // A known language with an unknown or absent country gives that language's first row: "fr_LU"
    // gives French (France).
    return first;
}

std::wstring Widen(const char* text) {
    std::wstring wide;
    // Each byte is widened as it is, which suffices for the ASCII ISO codes in kRows.
    for (; *text; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

}  // namespace

extern "C" {

PEEKORA_API LANGID GetUserDefaultUILanguage() {
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        const std::string_view all(list);
        // Only the first entry of the colon-separated list is tried. For example, "de_AT:en" gives
        // German (Austria). If that entry is unknown, the search moves on to the variables below
        // instead of trying "en".
        if (const LocaleRow* row = RowOfLocaleName(all.substr(0, all.find(':')))) return row->id;
    }
    // For example, with LC_ALL unset, LC_MESSAGES=C and LANG=de_DE, the result is the fallback,
    // because LC_MESSAGES is reached first.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        // The first variable that is set decides, as the C library does; "C" or an unknown
        // language ends the search with the fallback.
        const LocaleRow* row = RowOfLocaleName(value);
        return row ? row->id : kFallbackLanguage;
    }
    return kFallbackLanguage;
}

PEEKORA_API LANGID GetSystemDefaultUILanguage() {
    // No separate system setting is read, so the system default always equals the user's.
    return GetUserDefaultUILanguage();
}

PEEKORA_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars) {
    // chars 0 with null data is a size query. A negative chars, or a non-zero chars with null
    // data, is an error.
    if (chars < 0 || (chars > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The upper bits of the LCID are ignored; only the LANGID is used.
    LANGID id = static_cast<LANGID>(locale & 0xFFFF);
    // Each of these special values resolves to the language taken from the environment.
    if (id == LOCALE_NEUTRAL || id == LOCALE_USER_DEFAULT || id == LOCALE_SYSTEM_DEFAULT) {
        id = GetUserDefaultUILanguage();
    }
    const LocaleRow* row = FindRow(id);
    // An id not in kRows fails with ERROR_INVALID_PARAMETER.
    if (!row) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring text;
    switch (type) {
        case LOCALE_SLANGUAGE:
            // For example, the row for French (Belgium) gives "French (Belgium)".
            text = std::wstring(row->englishLanguage) + L" (" + row->englishCountry + L")";
            break;
        case LOCALE_SABBREVLANGNAME:
            text = row->abbreviation;
            break;
        case LOCALE_SNATIVELANGNAME:
            text = row->nativeLanguage;
            break;
        case LOCALE_SNATIVECTRYNAME:
            text = row->nativeCountry;
            break;
        case LOCALE_SENGLANGUAGE:
            text = row->englishLanguage;
            break;
        case LOCALE_SENGCOUNTRY:
            text = row->englishCountry;
            break;
        case LOCALE_SISO639LANGNAME:
            text = Widen(row->iso639);
            break;
        case LOCALE_SISO3166CTRYNAME:
            text = Widen(row->iso3166);
            break;
        // type is compared whole, so an LCTYPE with extra flag bits also lands here and fails.
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    // The count includes the terminating zero: LOCALE_SISO639LANGNAME for French gives "fr" and
    // needs 3.
    const int needed = static_cast<int>(text.size()) + 1;
    // A size query returns the needed count without writing.
    if (chars == 0) return needed;
    // A short buffer gets nothing written and the call returns 0.
    if (chars < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminating zero is copied along with the text.
    std::wmemcpy(data, text.c_str(), static_cast<size_t>(needed));
    return needed;
}

}  // extern "C"
