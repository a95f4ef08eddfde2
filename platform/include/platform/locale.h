// Locale facts: the names and abbreviations of a language by its identifier, from a built-in table
// of the languages the system ships or names (the platform asks the system's locale database), and
// the user's interface language, taken from LANGUAGE, LC_ALL, LC_MESSAGES and LANG in that order.
#pragma once

#include "platform/wintypes.h"

using LANGID = WORD;
using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;         // name in the system's language (here English, with country)
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;   // three-letter abbreviation, "FRA"
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004;   // the language's own name, "français"
constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x0008;   // the country's own name, "Belgique"
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;      // English name of the language, "French"
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;       // English name of the country, "Belgium"
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;   // "fr"
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;  // "BE"

constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

constexpr WORD PRIMARYLANGID(LANGID id) {
    return static_cast<WORD>(id & 0x3FF);
}
constexpr WORD SUBLANGID(LANGID id) {
    return static_cast<WORD>(id >> 10);
}
constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
    return static_cast<LANGID>((sub << 10) | primary);
}

extern "C" {
// Writes the requested fact of `locale` with its terminator and returns its length in characters
// counting the terminator; with `chars` 0 returns the length needed. 0 with ERROR_INVALID_PARAMETER
// for an identifier or fact the table lacks (a language without a country, such as 0x000C, has no
// entry), ERROR_INSUFFICIENT_BUFFER for a short buffer. Identifiers 0, 0x0400 and 0x0800 mean the
// user's interface language.
PEEKORA_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int chars);
// The first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that names a language of
// the table ("fr_BE.UTF-8", "de", "pt_BR"); a language alone gives its main country. Otherwise
// English (United States), 0x0409.
PEEKORA_API LANGID GetUserDefaultUILanguage();
PEEKORA_API LANGID GetSystemDefaultUILanguage();
}
