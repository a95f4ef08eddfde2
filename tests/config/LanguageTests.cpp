// Display languages: listing the satellites beside the program, choosing one, the fall-back from a
// country to its language, the stored choice, right-to-left text, translations that would break a
// message or a list, and the build's version in the About texts of every language.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <cstdlib>
#include <optional>
#include <string>

#include "ConfTestSupport.h"
#include "PeekoraVersion.h"
#include "app/CPeekoraConfDlg.h"
#include "dialogs/PluralRules.h"
#include "dialogs/RegistryValues.h"
#include "dialogs/Resources.h"
#include "dialogs/SatelliteLanguage.h"
#include "engine/Identifiers.h"
#include "pages/CTabSettings.h"
#include "pages/CTabTest.h"

namespace peekora_test {
namespace {

using peekora::conf::CPeekoraConfDlg;
using peekora::conf::LanguageDisplayName;
using peekora::conf::Resources;
using peekora::conf::SatelliteLanguage;

class LanguageTest : public ConfTest {
protected:
    // Gives the folder that MakeSatellite writes into as a std::string. Satellites made there are
    // read only by windows and SatelliteLanguage objects built on EmptyLocation().
    std::string Satellites() const { return EmptyLocation().satelliteFolder.toStdString(); }
};

TEST_F(LanguageTest, DisplayNamesAreCapitalisedNativeNames) {
    EXPECT_EQ(LanguageDisplayName(0x040C), L"Français");
    EXPECT_EQ(LanguageDisplayName(0x0407), L"Deutsch");
    EXPECT_EQ(LanguageDisplayName(0x0419), L"Русский");  // Cyrillic er upper-cased
    EXPECT_EQ(LanguageDisplayName(0x0409), L"English");
    EXPECT_EQ(LanguageDisplayName(0x0001), L"1 - ???");
}

// The shipped location holds exactly three satellites, so the table maps each name to its code.
// With more than one language, the combo is shown and holds one entry per table row.
TEST_F(LanguageTest, ShippedSatellitesAreListedWithTheOwnLanguage) {
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    const auto& table = window.Languages();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(L"English"), 0x0409);
    EXPECT_EQ(table.at(L"Français"), 0x040C);
    EXPECT_EQ(table.at(L"Deutsch"), 0x0407);
    EXPECT_TRUE(window.LanguageCombo()->isVisibleTo(&window));
    EXPECT_EQ(window.LanguageCombo()->count(), 3);
}

// A satellite whose language is 0 is skipped, so the table keeps only the program's own language.
// With a single choice, both the combo and control 1018, which shows the "Langue d'affichage"
// caption in French, are hidden.
TEST_F(LanguageTest, OnlyTheOwnLanguageHidesTheList) {
    MakeSatellite(Satellites(), "PeekoraConfXXX.rcc", 0, {{110, "No language"}});  // no language: skipped
    CPeekoraConfDlg window(EmptyLocation());
    window.Create(nullptr);
    EXPECT_EQ(window.Languages().size(), 1u);
    EXPECT_FALSE(window.LanguageCombo()->isVisibleTo(&window));
    EXPECT_FALSE(window.Item(1018)->isVisibleTo(&window));
}

// Two satellites share the bare name "Deutsch", so each is listed with its country in brackets.
// The table size of 3 counts English as well.
TEST_F(LanguageTest, LanguagesSharingANameKeepTheirCountries) {
    MakeSatellite(Satellites(), "PeekoraConfDEU.rcc", 0x0407, {{110, "Einstellungen"}});
    MakeSatellite(Satellites(), "PeekoraConfDES.rcc", 0x0807, {{110, "Einstellungen (CH)"}});
    SatelliteLanguage language(EmptyLocation());
    const auto table = language.ListLanguages();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(L"Deutsch (Deutschland)"), 0x0407);
    EXPECT_EQ(table.at(L"Deutsch (Schweiz)"), 0x0807);
}

TEST_F(LanguageTest, ACountryFallsBackToItsLanguageThenItsMainCountry) {
    // The satellite names Belgian French, but only a French (France) satellite carries the name
    // the fall-back reaches: FRB is missing, 0x000C has no abbreviation, FRA is found.
    MakeSatellite(Satellites(), "PeekoraConfXYZ.rcc", 0x080C, {{110, "Réglages (BE)"}});
    {
        // Only the XYZ satellite exists here. The lookup goes by abbreviation, so it is never
        // found.
        SatelliteLanguage language(EmptyLocation());
        language.SetCurrentLanguage(0x080C);
        // ApplyLanguage still moves CurrentLanguage to the main country 0x040C, but it loads
        // nothing. It reports false, leaves SatelliteFile empty and leaves the built-in strings in
        // place.
        EXPECT_FALSE(language.ApplyLanguage());
        EXPECT_EQ(language.CurrentLanguage(), 0x040C);
        EXPECT_TRUE(language.SatelliteFile().isEmpty());
        EXPECT_EQ(Resources::String(110), QStringLiteral("&Settings"));
    }
    // Once FRA exists, the same fall-back from 0x080C reaches it. ApplyLanguage then returns true
    // and string 110 comes from the satellite.
    MakeSatellite(Satellites(), "PeekoraConfFRA.rcc", 0x040C, {{110, "Paramètres"}});
    SatelliteLanguage language(EmptyLocation());
    language.SetCurrentLanguage(0x080C);
    EXPECT_TRUE(language.ApplyLanguage());
    EXPECT_EQ(language.CurrentLanguage(), 0x040C);
    EXPECT_TRUE(language.SatelliteFile().endsWith(QStringLiteral("PeekoraConfFRA.rcc")));
    EXPECT_EQ(Resources::String(110), QStringLiteral("Paramètres"));
    // A string the satellite lacks comes from the built-in set.
    EXPECT_EQ(Resources::String(115), QStringLiteral("E&xit"));
}

// Switching the language must rebuild the pages while keeping the current tab. It must also store
// the choice so that the next window starts in it.
TEST_F(LanguageTest, ChoosingALanguageRecreatesThePagesAndIsRemembered) {
    {
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        QTabWidget* tabs = window.Tabs();
        tabs->setCurrentWidget(static_cast<QWidget*>(&window.Testing()));
        QSlider* before = window.Settings().ItemAs<QSlider>(1019);
        ASSERT_TRUE(before);
        const QPointer<QSlider> old(before);
        const int index = window.LanguageCombo()->findText(QStringLiteral("Français"));
        ASSERT_GE(index, 0);
        window.LanguageCombo()->setCurrentIndex(index);
        // The window is driven through activated, the signal a user's pick emits. setCurrentIndex
        // alone only moves the combo.
        Q_EMIT window.LanguageCombo()->activated(index);
        EXPECT_TRUE(old.isNull());  // the page's controls were made again
        // The window title is expected to stay English after the switch, unlike the tab captions.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Peekora Configuration"));
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("&Paramètres"));
        EXPECT_EQ(tabs->tabText(1), QStringLiteral("Formats &vidéo"));
        EXPECT_EQ(tabs->currentWidget(), static_cast<QWidget*>(&window.Testing()));
        EXPECT_EQ(window.ItemAs<QLabel>(1018)->text(), QStringLiteral("Langue d'affichage"));
        EXPECT_EQ(window.Settings().ItemAs<QLabel>(1047)->text(), QStringLiteral("Position de recherche : 25 %"));
    }
    // The stored name must appear in both the 32-bit and the 64-bit registry views.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        EXPECT_EQ(peekora::ReadRegistryString(HKEY_LOCAL_MACHINE, peekora::kConfigurationKey, L"Language", view),
                  std::optional<std::wstring>(L"Français"));
    }
    // The next start opens in the stored language.
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("&Paramètres"));
    EXPECT_EQ(window.LanguageCombo()->currentText(), QStringLiteral("Français"));
}

// Without a stored choice the tool opens in English on any desktop, and the list must say
// English, not the desktop's language.
TEST_F(LanguageTest, WithoutAStoredChoiceTheListNamesTheLanguageShown) {
    // The test saves LANGUAGE and LC_ALL so it can restore them afterwards. An empty optional
    // means the variable was unset and must be unset again.
    struct Variable {
        const char* name;
        std::optional<std::string> before;
    } variables[] = {{"LANGUAGE", {}}, {"LC_ALL", {}}};
    for (Variable& v : variables) {
        if (const char* value = std::getenv(v.name)) v.before = value;
    }
    // Each desktop locale is forced through LC_ALL with LANGUAGE removed. For every one of them,
    // including German and French, the window must still open in English and name English in the
    // list.
    for (const char* desktop : {"de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(desktop);
        unsetenv("LANGUAGE");
        setenv("LC_ALL", desktop, 1);
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        // The loop holds only EXPECTs, so a failed check still reaches the restore below.
        EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("&Settings"));
        EXPECT_EQ(window.LanguageCombo()->currentText(), QStringLiteral("English"));
    }
    for (const Variable& v : variables) {
        if (v.before) {
            setenv(v.name, v.before->c_str(), 1);
        } else {
            unsetenv(v.name);
        }
    }
}

TEST_F(LanguageTest, AStoredNameWithoutItsSatelliteStartsInTheOwnLanguage) {
    // The stored name "Klingon" has no satellite, so the window falls back to English. No combo
    // entry is selected, which is why the index is -1.
    peekora::conf::WriteStringNativeCounts(peekora::kConfigurationKey, L"Language", L"Klingon");
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("&Settings"));
    EXPECT_EQ(window.LanguageCombo()->currentIndex(), -1);
}

TEST_F(LanguageTest, ArabicWithoutACountryReadsRightToLeftInBoxesAndTooltipsOnly) {
    // The satellite carries only the bare language code 0x0001. Strings 144, 139 and 108 feed the
    // tooltip title, the tooltip text and the box shown by Apply.
    MakeSatellite(Satellites(), "PeekoraConfARA.rcc", 0x0001, {{144, "TITLE"}, {139, "TEXT"}, {108, "DONE"}});
    peekora::conf::WriteStringNativeCounts(peekora::kConfigurationKey, L"Language", L"1 - ???");
    CPeekoraConfDlg window(EmptyLocation());
    window.Create(nullptr);
    EXPECT_TRUE(peekora::conf::RightToLeft());
    EXPECT_EQ(window.Language().CurrentLanguage(), 0x0401);  // found through the main country
    EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);    // the window itself is never mirrored
    const auto tip = window.Settings().ToolTipOf(1007);
    // The translated title gains a trailing colon and the text a leading newline. Those are the
    // exact forms the tooltip of control 1007 must show.
    EXPECT_EQ(tip.title, QStringLiteral("TITLE:"));
    EXPECT_EQ(tip.text, QStringLiteral("\nTEXT"));
    // Apply shows exactly one box. It must carry the right-to-left flag and string 108.
    window.Settings().Apply();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].rightToLeft);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("DONE"));
}

// Each translated piece is checked on its own, and a piece that fails is replaced by English
// without discarding the rest.
TEST_F(LanguageTest, BrokenTranslationsFallBackToEnglishPieceByPiece) {
    MakeSatellite(Satellites(), "PeekoraConfFRA.rcc", 0x040C,
                  {{103, "Limite haute : %s"},            // wrong conversion: English kept
                   {105, "Position : %i %%"},             // right conversion: kept
                   {138, "Voisin:x;;Bilinéaire rapide"},  // three pieces, no usable flags
                   {143, "Vite"},                         // one level name
                   {200, "inconnue"}});                   // unknown plural rule
    // A known rule other than English's: 0 takes the singular.
    MakeSatellite(Satellites(), "PeekoraConfPTB.rcc", 0x0416, {{200, "01-n"}});
    peekora::conf::WriteStringNativeCounts(peekora::kConfigurationKey, L"Language", L"Français");
    CPeekoraConfDlg window(EmptyLocation());
    window.Create(nullptr);
    auto& page = window.Settings();
    // "%s" does not match the conversion of the English "Upper Limit: %d%%"-style string, so
    // string 103 stays English. String 105 keeps the same conversions, so it is used.
    EXPECT_EQ(page.ItemAs<QLabel>(1037)->text(), QStringLiteral("Upper Limit: 80%"));
    EXPECT_EQ(page.ItemAs<QLabel>(1047)->text(), QStringLiteral("Position : 25 %"));
    // Splitting the ";" list gives three pieces, and the other seven of the ten methods keep their
    // English names. ":x" is no usable flag value, so method 0 keeps its built-in 16.
    const auto& methods = page.ScalingMethods();
    ASSERT_EQ(methods.size(), 10u);
    EXPECT_EQ(methods[0].name, QStringLiteral("Voisin"));
    EXPECT_EQ(methods[0].flags, 16);
    EXPECT_EQ(methods[1].name, QStringLiteral("Fast Bilinear"));  // empty piece: English name
    EXPECT_EQ(methods[2].name, QStringLiteral("Bilinéaire rapide"));
    EXPECT_EQ(methods[2].flags, 2);
    EXPECT_EQ(methods[9].name, QStringLiteral("Bicubic Spline"));
    EXPECT_EQ(methods[9].flags, 1024);
    // The slider range follows the method count: 10 methods give a maximum of 9.
    EXPECT_EQ(page.ItemAs<QSlider>(1066)->maximum(), 9);
    EXPECT_EQ(page.LevelNames(), (QStringList{"Vite", "Balanced", "Quality"}));
    EXPECT_EQ(peekora::conf::SelectPluralForm(peekora::conf::kPluralFamilies[0], 0), 125);

    // Switching to the 0x0416 satellite installs its known rule. The second argument, false, is
    // the same one used in the About and layout tests.
    ASSERT_TRUE(window.SelectLanguage(QString::fromStdWString(LanguageDisplayName(0x0416)), false));
    // Under that rule 0 selects 123 and 2 selects 125, so 0 now shares the form of 1.
    EXPECT_EQ(peekora::conf::SelectPluralForm(peekora::conf::kPluralFamilies[0], 0), 123);
    EXPECT_EQ(peekora::conf::SelectPluralForm(peekora::conf::kPluralFamilies[0], 2), 125);
}

TEST_F(LanguageTest, TheAboutTextsShowTheBuildsVersionInEveryShippedLanguage) {
    for (const char* language : {"English", "Français", "Deutsch"}) {
        SCOPED_TRACE(language);
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        ASSERT_TRUE(window.SelectLanguage(QString::fromUtf8(language), false));
        // In dialogs 100 and 108, no caption may keep the "{version}" placeholder. Exactly one
        // caption must carry PEEKORA_VERSION, so a text that drops it or shows it twice fails.
        for (int id : {100, 108}) {  // the About window and the About page
            SCOPED_TRACE(id);
            const peekora::conf::DialogTemplate* dialog = Resources::Dialog(id);
            ASSERT_NE(dialog, nullptr);
            QStringList shown;
            for (const auto& control : dialog->controls) {
                EXPECT_FALSE(control.text.contains(QLatin1String("{version}"))) << control.text.toStdString();
                if (control.text.contains(QLatin1String(PEEKORA_VERSION))) shown << control.text;
            }
            EXPECT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        }
    }
}

}  // namespace
}  // namespace peekora_test
