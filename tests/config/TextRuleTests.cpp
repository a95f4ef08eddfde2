// Formatting of resource strings, plural rules and the command line: pure rules tested by tables.
#include <gtest/gtest.h>

#include "ConfTestSupport.h"
#include "app/CommandLine.h"
#include "dialogs/FormatText.h"
#include "dialogs/PluralRules.h"

namespace peekora_test {
namespace {

using peekora::conf::ConversionSignature;
using peekora::conf::FormatText;

// The cases pair each conversion with its argument type: %i and %d take an int64_t, %s and %ls
// take a string, and %% writes one percent sign, so "Upper Limit: %i%%" with 80 becomes "Upper
// Limit: 80%".
TEST(FormatText, ConversionsTakeTypedArguments) {
    EXPECT_EQ(FormatText(QStringLiteral("Upper Limit: %i%%"), {int64_t{80}}), QStringLiteral("Upper Limit: 80%"));
    EXPECT_EQ(FormatText(QStringLiteral("Scaling Method:\n%s"), {QStringLiteral("Gauss")}),
              QStringLiteral("Scaling Method:\nGauss"));
    // Unnumbered conversions take the arguments in order: the first, %ls, takes "a" and the
    // second, %d, takes -3.
    EXPECT_EQ(FormatText(QStringLiteral("%ls and %d"), {QStringLiteral("a"), int64_t{-3}}), QStringLiteral("a and -3"));
    // Numbered inserts, in any order, and a count larger than 32 bits.
    EXPECT_EQ(FormatText(QStringLiteral("Successfully processed %1!d! folders%2!s!."),
                         {int64_t{5000000000}, QStringLiteral(" and subfolders")}),
              QStringLiteral("Successfully processed 5000000000 folders and subfolders."));
    // A numbered insert picks its argument by 1-based index wherever it stands, so %2!s! takes "x"
    // and %1!i! takes 3 although the second insert comes first in the text.
    EXPECT_EQ(FormatText(QStringLiteral("%2!s!: %1!i!"), {int64_t{3}, QStringLiteral("x")}), QStringLiteral("x: 3"));
    // A conversion without an argument writes nothing instead of reading past the arguments.
    EXPECT_EQ(FormatText(QStringLiteral("%d/%d/%s"), {int64_t{1}}), QStringLiteral("1//"));
    // A percent sign followed by a space or by the end of the text is not a conversion and stays
    // as written.
    EXPECT_EQ(FormatText(QStringLiteral("50% off, 100%"), {}), QStringLiteral("50% off, 100%"));
}

// The signature leaves out literal text and %% but keeps the kind and number of each conversion,
// so %i and %d match, a %s in place of %i differs, a missing or extra conversion differs, numbered
// inserts match in any order, and a text with only a lone percent sign matches one with no
// conversions.
TEST(FormatText, SignaturesTellWhetherATranslationTakesTheSameArguments) {
    struct Case {
        const char* english;
        const char* translation;
        bool same;
    } cases[] = {
        {"Upper Limit: %i%%", "Limite haute : %i %%", true},
        {"Upper Limit: %i%%", "Limite haute : %d %%", true},
        {"Upper Limit: %i%%", "Limite haute : %s", false},
        {"Upper Limit: %i%%", "Limite haute", false},
        {"Upper Limit: %i%%", "%i %i", false},
        {"%1!d! folders%2!s!.", "%2!s! : %1!d! dossiers", true},
        {"%1!d! folders%2!s!.", "%1!s! dossiers%2!s!", false},
        {"Configuration applied.", "Appliqué à 100 %.", true},
    };
    for (const auto& c : cases) {
        // The translation names the failing row, since the English text repeats across rows.
        SCOPED_TRACE(c.translation);
        EXPECT_EQ(
            ConversionSignature(QString::fromUtf8(c.english)) == ConversionSignature(QString::fromUtf8(c.translation)),
            c.same);
    }
}

// PluralFormOf returns a 1-based form number for a rule name and count; under "x" every count
// takes form 1, "01-n" puts 0 with 1, and under "1-m-n" 21 and 101 take form 1 like 1, 22 and 104
// take form 2 like 2, while 11 to 14, 111, 5 and 0 take form 3; under "0-1-2-m-n-o" 3 and 110
// share form 4, 11 and 99 form 5, and 100 to 102 form 6.
TEST(PluralRules, FormsByRuleAndCount) {
    struct Case {
        const char* rule;
        uint64_t n;
        int form;
    } cases[] = {
        {"x", 0, 1},
        {"x", 7, 1},
        {"1-n", 1, 1},
        {"1-n", 0, 2},
        {"1-n", 2, 2},
        {"01-n", 0, 1},
        {"01-n", 1, 1},
        {"01-n", 2, 2},
        {"1-m-n", 1, 1},
        {"1-m-n", 21, 1},
        {"1-m-n", 101, 1},
        {"1-m-n", 2, 2},
        {"1-m-n", 22, 2},
        {"1-m-n", 104, 2},
        {"1-m-n", 5, 3},
        {"1-m-n", 11, 3},
        {"1-m-n", 12, 3},
        {"1-m-n", 14, 3},
        {"1-m-n", 111, 3},
        {"1-m-n", 0, 3},
        {"0-1-2-m-n-o", 0, 1},
        {"0-1-2-m-n-o", 1, 2},
        {"0-1-2-m-n-o", 2, 3},
        {"0-1-2-m-n-o", 3, 4},
        {"0-1-2-m-n-o", 110, 4},
        {"0-1-2-m-n-o", 11, 5},
        {"0-1-2-m-n-o", 99, 5},
        {"0-1-2-m-n-o", 100, 6},
        {"0-1-2-m-n-o", 101, 6},
        {"0-1-2-m-n-o", 102, 6},
        // Unknown rules and rules in another case count as "1-n".
        {"", 1, 1},
        {"", 3, 2},
        {"1-M-N", 5, 2},
        {"2-n", 1, 1},
    };
    for (const auto& c : cases) {
        // Rule and count are joined because each rule appears in many rows.
        SCOPED_TRACE(std::string(c.rule) + " " + std::to_string(c.n));
        EXPECT_EQ(peekora::conf::PluralFormOf(QString::fromUtf8(c.rule), c.n), c.form);
    }
}

// Families are picked by their index in kPluralFamilies, and SelectPluralForm turns a count into
// one of that family's string numbers, so counts 1 and 3 give different strings of the first
// family.
TEST(PluralRules, EnglishCountsPickTheFamilysStrings) {
    App();
    const auto& folders = peekora::conf::kPluralFamilies[0];
    const auto& suffix = peekora::conf::kPluralFamilies[1];
    EXPECT_EQ(peekora::conf::SelectPluralForm(folders, 1), 123);
    EXPECT_EQ(peekora::conf::SelectPluralForm(folders, 3), 125);
    EXPECT_EQ(peekora::conf::SelectPluralForm(suffix, 3), 229);
}

// ParseCommandLine folds all arguments into one action and one families value: switches match with
// / or - in any letter case, a later switch overrides an earlier one, family words count before or
// after the switch, /register alone gives 1 while /unregserver alone gives 0, "all" gives 7, audio
// with image gives 6, and unknown switches and words change nothing.
TEST(CommandLine, SwitchesAndFamilyWords) {
    using peekora::conf::CommandAction;
    struct Case {
        const char* name;
        QStringList arguments;
        CommandAction action;
        int families;
    } cases[] = {
        {"nothing", {}, CommandAction::None, 0},
        {"register audio and image", {"/register", "audio", "image"}, CommandAction::Register, 6},
        {"-REGSERVER like /Register", {"-REGSERVER"}, CommandAction::Register, 1},
        {"register alone is video", {"/register"}, CommandAction::Register, 1},
        {"family word before the switch", {"Video", "/register"}, CommandAction::Register, 1},
        {"All", {"/Register", "all"}, CommandAction::Register, 7},
        {"later unregister wins", {"/register", "video", "/unregister"}, CommandAction::Unregister, 1},
        {"unregserver", {"/unregserver"}, CommandAction::Unregister, 0},
        {"unknown switches and words", {"/quiet", "--x", "pictures"}, CommandAction::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = peekora::conf::ParseCommandLine(c.arguments);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.families, c.families);
    }
    // The options that take a value, --screenshot and --language, consume the word after them, and
    // what is not a tool option is left in rest for ParseCommandLine; applySettings is true only
    // when --apply-settings appears.
    const auto options = peekora::conf::ParseToolOptions({"--screenshot", "out", "--language", "Deutsch", "/register"});
    EXPECT_EQ(options.screenshotFolder, QStringLiteral("out"));
    EXPECT_EQ(options.language, QStringLiteral("Deutsch"));
    EXPECT_EQ(options.rest, QStringList{QStringLiteral("/register")});
    EXPECT_FALSE(options.applySettings);
    EXPECT_TRUE(peekora::conf::ParseToolOptions({"--apply-settings"}).applySettings);
}

}  // namespace
}  // namespace peekora_test
