// The plural rule of a language picks one of six forms of a counted message. The string
// resource::text::kPluralRule of the current resource module names the rule; an unknown or missing
// rule counts as "1-n".
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "resources/Resource.h"

namespace peekora::conf {

// The form (1 to 6) that rule `rule` gives for count `n`.
int PluralFormOf(const QString& rule, uint64_t n);

// The string number of the form that the current language's rule gives for `n`.
int SelectPluralForm(int form1, int form2, int form3, int form4, int form5, int form6, uint64_t n);

// A counted message's six string numbers.
using PluralFamily = std::array<int, 6>;  // the type of resource::text::kPluralFamilies' rows
int SelectPluralForm(const PluralFamily& family, uint64_t n);

// The counted messages' plural forms (resource::counted names the rows).
using resource::text::kPluralFamilies;

// The string whose conversions a translation of string `id` must keep: for the extra plural forms
// (3 to 6) the family's plural form 2, for any other string the same number.
int FormatReferenceNumber(int id);

}  // namespace peekora::conf
