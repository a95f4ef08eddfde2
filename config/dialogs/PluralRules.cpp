// Plural rules by name.
#include "PluralRules.h"

#include "Resources.h"
#include "resources/Resource.h"

namespace peekora::conf {

// Compares the rule name against each known name in turn; every branch returns a form from 1 to 6,
// so subtracting one always indexes a six-element family.
int PluralFormOf(const QString& rule, uint64_t n) {
    if (rule == QLatin1String("x")) return 1;
    if (rule == QLatin1String("01-n")) return n <= 1 ? 1 : 2;
    // Example: 21 gives form 1 and 23 gives form 2, but 11 to 14 and 111 give form 3, because
    // their last two digits fall in 10 to 20.
    if (rule == QLatin1String("1-m-n")) {
        const uint64_t ones = n % 10, hundreds = n % 100;
        if (ones == 1 && hundreds != 11) return 1;
        if (ones >= 2 && ones <= 4 && (hundreds < 10 || hundreds > 20)) return 2;
        return 3;
    }
    // Counts 0, 1 and 2 map straight to forms 1 to 3; above that the last two digits decide: 105
    // gives 4, 112 gives 5, and 100 or 102 give 6.
    if (rule == QLatin1String("0-1-2-m-n-o")) {
        if (n <= 2) return static_cast<int>(n) + 1;
        const uint64_t hundreds = n % 100;
        if (hundreds >= 3 && hundreds <= 10) return 4;
        if (hundreds >= 11) return 5;
        return 6;
    }
    return n == 1 ? 1 : 2;  // "1-n", and any rule this program does not know
}

int SelectPluralForm(int form1, int form2, int form3, int form4, int form5, int form6, uint64_t n) {
    const int forms[] = {form1, form2, form3, form4, form5, form6};
    // The rule is read through Resources, so a satellite without a rule string falls back to the
    // built-in set's rule.
    return forms[PluralFormOf(Resources::String(resource::text::kPluralRule), n) - 1];
}

// Only positions 3 to 6 of a family map to its position 2: in a family {100,101,102,103,104,105},
// 104 gives 101, while 100 and 101 give themselves.
int FormatReferenceNumber(int id) {
    for (const PluralFamily& family : kPluralFamilies) {
        for (size_t form = 2; form < family.size(); ++form) {
            if (family[form] == id) return family[1];
        }
    }
    return id;
}

int SelectPluralForm(const PluralFamily& f, uint64_t n) {
    return SelectPluralForm(f[0], f[1], f[2], f[3], f[4], f[5], n);
}

}  // namespace peekora::conf
