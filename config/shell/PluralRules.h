// The plural rule of a language picks one of six forms of a counted message. String 200 of the
// current resource module names the rule; an unknown or missing rule counts as "1-n".
#pragma once

#include <QString>
#include <array>
#include <cstdint>

namespace peekora::conf {

// The form (1 to 6) that rule `rule` gives for count `n`.
int PluralFormOf(const QString& rule, uint64_t n);

// The string number of the form that the current language's rule gives for `n`.
int SelectPluralForm(int form1, int form2, int form3, int form4, int form5, int form6, uint64_t n);

// A counted message's six string numbers.
using PluralFamily = std::array<int, 6>;
int SelectPluralForm(const PluralFamily& family, uint64_t n);

// The counted messages: folders processed, subfolder suffix, shell updated thumbnails, unknown
// extensions added, files detected, files processed, formats fixed, output files processed.
inline constexpr PluralFamily kPluralFamilies[] = {
    {123, 125, 201, 202, 203, 204}, {124, 229, 230, 231, 232, 233}, {131, 132, 205, 206, 207, 208},
    {154, 179, 209, 210, 211, 212}, {175, 176, 213, 214, 215, 216}, {177, 178, 217, 218, 219, 220},
    {186, 187, 221, 222, 223, 224}, {189, 190, 225, 226, 227, 228},
};

// The string whose conversions a translation of string `id` must keep: for the extra plural forms
// (3 to 6) the family's plural form 2, for any other string the same number.
int FormatReferenceNumber(int id);

}  // namespace peekora::conf
