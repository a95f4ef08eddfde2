// The Settings page: what it shows for what the registry holds, how its controls hold together,
// and what Apply writes, in both registry views, or refuses to write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "ConfTestSupport.h"
#include "dialogs/CSpinButton.h"
#include "engine/Identifiers.h"
#include "pages/CTabSettings.h"
#include "peekora_test/EngineSettingValues.h"

namespace peekora_test {
namespace {

using peekora::conf::CTabSettings;
namespace setting = peekora::setting;

// The eleven values Apply writes, by key and name.
struct Stored {
    const wchar_t* key;
    const wchar_t* name;
};
const Stored kSaved[] = {
    {peekora::kConfigurationKey, L"Wizard"},
    {peekora::kConfigurationKey, L"Custom"},
    {peekora::kEngineSettingsKey, setting::Luminance.name},
    {peekora::kEngineSettingsKey, setting::LuminanceUpperLimit.name},
    {peekora::kEngineSettingsKey, setting::LuminanceLowerLimit.name},
    {peekora::kEngineSettingsKey, setting::Entropy.name},
    {peekora::kEngineSettingsKey, setting::EntropyLowerLimit.name},
    {peekora::kEngineSettingsKey, setting::ScalingMethod.name},
    {peekora::kEngineSettingsKey, setting::MaxRetryCount.name},
    {peekora::kEngineSettingsKey, setting::PositionSeek.name},
    {peekora::kEngineSettingsKey, setting::CoverArt.name},
};

class SettingsPageTest : public ConfTest {
protected:
    // Replaces page_ with a freshly created page, so a second Open in one test shows what the
    // registry holds at that moment. The ASSERT_TRUE returns from Open only, not from the calling
    // test.
    void Open() {
        page_ = std::make_unique<CTabSettings>();
        ASSERT_TRUE(page_->Create(nullptr));
    }
    QSlider* Slider(int id) { return page_->ItemAs<QSlider>(id); }
    QCheckBox* Check(int id) { return page_->ItemAs<QCheckBox>(id); }
    QString Label(int id) { return page_->ItemAs<QLabel>(id)->text(); }
    QLineEdit* RetryEdit() { return page_->ItemAs<QLineEdit>(1029); }
    // Drags a slider as a mouse does: press, move, release.
    void Drag(int id, int position) {
        QSlider* slider = Slider(id);
        // Pressing the slider first makes setSliderPosition emit sliderMoved as a mouse drag
        // would, and setSliderDown(false) then emits sliderReleased, so the page sees the whole
        // gesture.
        slider->setSliderDown(true);
        slider->setSliderPosition(position);
        slider->setSliderDown(false);
    }
    // Writes a tool value under the configuration key of HKEY_LOCAL_MACHINE without a view flag,
    // so it lands in the process's own view. Engine values go through StoreEngine instead, which
    // names the 64-bit view.
    static void StoreTool(const wchar_t* name, DWORD value) {
        HKEY key = nullptr;
        // ASSERT_EQ inside this static helper ends only the helper; the test goes on after a
        // failed create.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kConfigurationKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void StoreEngine(const wchar_t* name, DWORD value) { SetEngineSetting(KEY_WOW64_64KEY, name, value); }

    // The values of both views in the order Apply writes them; -1 for a missing value.
    static std::vector<int64_t> SavedValues(REGSAM view) {
        // Each entry is an int64_t so that -1 (missing) cannot collide with a stored DWORD; for
        // example a stored 0 stays 0 and an absent value becomes -1.
        std::vector<int64_t> values;
        for (const Stored& s : kSaved) {
            const auto v = ReadViewDword(s.key, s.name, view);
            values.push_back(v ? static_cast<int64_t>(*v) : -1);
        }
        return values;
    }

    // Null until Open runs; the helpers above dereference it without checking, so every test calls
    // Open first.
    std::unique_ptr<CTabSettings> page_;
};

// With an empty registry the page falls back to the Speed preset, and Apply must write that preset
// whole to both registry views and show a single Success box.
TEST_F(SettingsPageTest, NothingStoredShowsTheSpeedPresetAndApplyWritesExactlyIt) {
    Open();
    // Wizard slider position 1 is the Speed preset; positions 2 and 3 are Balanced and Quality in
    // the tests below.
    EXPECT_EQ(Slider(1006)->value(), 1);
    EXPECT_FALSE(Check(1027)->isChecked());
    EXPECT_FALSE(Check(1007)->isChecked());
    EXPECT_FALSE(Check(1028)->isChecked());
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(Label(1047), QStringLiteral("Position Seek: 25%"));
    EXPECT_EQ(Label(1054), QStringLiteral("Scaling Method:\nBilinear"));
    EXPECT_TRUE(Check(1083)->isChecked());
    // Only the wizard is enabled in wizard mode.
    EXPECT_TRUE(Slider(1006)->isEnabled());
    EXPECT_FALSE(Slider(1019)->isEnabled());
    EXPECT_FALSE(Slider(1010)->isEnabled());

    // Control 1023 is the Apply button; clicking it runs the same write as page_->Apply().
    page_->ItemAs<QPushButton>(1023)->click();
    // Read in kSaved order: Wizard 1, Custom 0, Luminance off, upper limit 80, lower limit 40,
    // Entropy off, its lower limit 20, scaling method 2, retry count 0, position seek 25, cover
    // art 1.
    const std::vector<int64_t> speed = {1, 0, 0, 80, 40, 0, 20, 2, 0, 25, 1};
    EXPECT_EQ(SavedValues(KEY_WOW64_64KEY), speed);
    EXPECT_EQ(SavedValues(KEY_WOW64_32KEY), speed);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Success);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Success"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Configuration successfully applied."));
}

// With Wizard 2 and Custom 0 the page shows the Balanced preset and ignores the engine values
// stored beside it; with Custom 1 the same stored values are shown.
TEST_F(SettingsPageTest, StoredValuesShowOnlyInCustomMode) {
    StoreTool(L"Wizard", 2);
    StoreEngine(setting::Luminance.name, 1);
    StoreEngine(setting::LuminanceUpperLimit.name, 90);
    StoreEngine(setting::LuminanceLowerLimit.name, 10);
    StoreEngine(setting::Entropy.name, 1);
    StoreEngine(setting::EntropyLowerLimit.name, 35);
    StoreEngine(setting::ScalingMethod.name, 512);
    StoreEngine(setting::MaxRetryCount.name, 0x10000 + 7);  // the spin takes the low 16 bits
    StoreEngine(setting::PositionSeek.name, 70);
    StoreEngine(setting::CoverArt.name, 0);
    StoreTool(L"Custom", 0);
    Open();
    // Balanced preset, whatever the engine values say.
    EXPECT_EQ(Slider(1006)->value(), 2);
    EXPECT_TRUE(Check(1007)->isChecked());
    EXPECT_FALSE(Check(1028)->isChecked());
    // Balanced gives 25 retries, 25% position seek, Entropy on and Luminance off, none of which
    // matches what was stored.
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("25"));
    EXPECT_EQ(Slider(1019)->value(), 25);
    EXPECT_TRUE(Check(1083)->isChecked());

    // Only the Custom flag changes, and Open builds a new page, so the difference comes from that
    // flag alone.
    StoreTool(L"Custom", 1);
    Open();
    EXPECT_TRUE(Check(1027)->isChecked());
    EXPECT_EQ(Slider(1010)->value(), 90);
    EXPECT_EQ(Slider(1011)->value(), 10);
    EXPECT_EQ(Slider(1013)->value(), 35);
    EXPECT_EQ(Label(1041), QStringLiteral("Lower Limit: 35%"));
    // A stored scaling method of 512 maps to slider position 8, labelled Lanczos.
    EXPECT_EQ(Slider(1066)->value(), 8);
    EXPECT_EQ(Label(1054), QStringLiteral("Scaling Method:\nLanczos"));
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(Slider(1019)->value(), 70);
    EXPECT_FALSE(Check(1083)->isChecked());
    EXPECT_FALSE(Slider(1006)->isEnabled());
    EXPECT_TRUE(Slider(1019)->isEnabled());
    EXPECT_TRUE(Slider(1010)->isEnabled());  // Luminance is on
}

// The stored lower limit of 60 lies above the upper limit of 30, so on load the upper limit is
// raised to match; both sliders then read 60.
TEST_F(SettingsPageTest, LoadedLimitsAndUnknownScalingMethod) {
    StoreTool(L"Custom", 1);
    StoreEngine(setting::Luminance.name, 0);
    StoreEngine(setting::LuminanceUpperLimit.name, 30);
    StoreEngine(setting::LuminanceLowerLimit.name, 60);
    StoreEngine(setting::ScalingMethod.name, 3);  // no entry has these flags
    Open();
    EXPECT_EQ(Slider(1010)->value(), 60);
    EXPECT_EQ(Slider(1011)->value(), 60);
    EXPECT_EQ(Label(1037), QStringLiteral("Upper Limit: 60%"));
    EXPECT_FALSE(Slider(1010)->isEnabled());  // Luminance off disables its sliders
    // Scaling value 3 matches no entry, so the slider rests at 0 and the label keeps its
    // unformatted template text.
    EXPECT_EQ(Slider(1066)->value(), 0);
    EXPECT_EQ(Label(1054), QStringLiteral("Scaling Method:\n#%"));  // the template's text stays
}

TEST_F(SettingsPageTest, TheLuminanceSliderThatMovesWins) {
    StoreTool(L"Custom", 1);
    Open();
    // Control 1007 switches Luminance on, which enables its two limit sliders for the drags below.
    Check(1007)->click();
    ASSERT_TRUE(Slider(1011)->isEnabled());
    // Dragging the lower limit to 90 pushes the upper one from its earlier value up to 90 as well,
    // and both labels follow.
    Drag(1011, 90);  // lower above upper drags the upper along
    EXPECT_EQ(Slider(1010)->value(), 90);
    EXPECT_EQ(Label(1037), QStringLiteral("Upper Limit: 90%"));
    EXPECT_EQ(Label(1038), QStringLiteral("Lower Limit: 90%"));
    Drag(1010, 15);  // upper below lower drags the lower along
    EXPECT_EQ(Slider(1011)->value(), 15);
    EXPECT_EQ(Label(1038), QStringLiteral("Lower Limit: 15%"));
    Drag(1010, 50);  // moving up again leaves the lower one
    EXPECT_EQ(Slider(1011)->value(), 15);
}

// An entry the spin rejects, here 5000 or empty, puts the spin's last accepted position (40) back
// into the box. Apply then stores 40, not the rejected text.
TEST_F(SettingsPageTest, RetryBoxOutOfRangeShowsTheSpinPositionAgain) {
    StoreTool(L"Custom", 1);
    Open();
    RetryEdit()->setText(QStringLiteral("40"));
    // The page reacts on editingFinished rather than on each keystroke, so the signal is emitted
    // by hand after setText.
    Q_EMIT RetryEdit()->editingFinished();
    RetryEdit()->setText(QStringLiteral("5000"));
    Q_EMIT RetryEdit()->editingFinished();
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("40"));
    RetryEdit()->setText(QString());
    Q_EMIT RetryEdit()->editingFinished();
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("40"));
    page_->Apply();
    EXPECT_EQ(ReadViewDword(peekora::kEngineSettingsKey, setting::MaxRetryCount.name, KEY_WOW64_64KEY), 40u);
}

// Unchecking Custom (1027) reloads the Speed preset over the unapplied edits, and checking it
// again does not bring them back.
TEST_F(SettingsPageTest, LeavingCustomModeDiscardsTheEdits) {
    StoreTool(L"Custom", 1);
    Open();
    Drag(1019, 80);
    RetryEdit()->setText(QStringLiteral("300"));
    Check(1083)->click();
    Check(1027)->click();  // off: the Speed preset again
    EXPECT_EQ(Slider(1019)->value(), 25);
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("0"));
    EXPECT_TRUE(Check(1083)->isChecked());
    Check(1027)->click();  // on again: the edits stay gone
    EXPECT_EQ(Slider(1019)->value(), 25);
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("0"));
    // Releasing the wizard on Quality gives the Quality preset.
    Check(1027)->click();
    // Wizard position 3 is Quality: Entropy on, 50 retries, 33% position seek.
    Drag(1006, 3);
    EXPECT_TRUE(Check(1028)->isChecked());
    EXPECT_EQ(RetryEdit()->text(), QStringLiteral("50"));
    EXPECT_EQ(Slider(1019)->value(), 33);
}

// Controls 1006 and 1023 have no tooltip; every other listed control has a title and a text
// beginning with the given words.
TEST_F(SettingsPageTest, TooltipsCarryTheirTitles) {
    Open();
    struct Case {
        int control;
        const char* title;
        const char* textStart;  // null: no tooltip
    } cases[] = {
        {1007, "Average Luminance", "Peekora calculates the average luminance"},
        {1010, "Average Luminance", "Peekora calculates the average luminance"},
        {1011, "Average Luminance", "Peekora calculates the average luminance"},
        {1028, "Image Entropy", "Peekora evaluates the information quality"},
        {1013, "Image Entropy", "Peekora evaluates the information quality"},
        {1066, "Scaling Method", "Non-adaptive interpolation algorithm"},
        {1019, "Neutral Position Seek", "Peekora goes directly to a neutral position"},
        {1029, "Maximum Retry Count", "Maximum number of frames"},
        {1015, "Maximum Retry Count", "Maximum number of frames"},
        {1083, "Cover Art Display", "If available, use embedded cover art"},
        {1006, "", nullptr},
        {1023, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const auto tip = page_->ToolTipOf(c.control);
        if (!c.textStart) {
            EXPECT_TRUE(tip.text.isEmpty());
            continue;
        }
        EXPECT_EQ(tip.title, QString::fromUtf8(c.title));
        EXPECT_TRUE(tip.text.startsWith(QString::fromUtf8(c.textStart))) << tip.text.toStdString();
    }
}

// Each case refuses writes on one key and checks how far Apply got in kSaved order before it
// stopped. It also checks that the only box shown is the Error box.
TEST_F(SettingsPageTest, ARefusedWriteShowsTheErrorBoxAndStopsThere) {
    struct Case {
        const char* name;
        const wchar_t* refusedKey;
        int writtenNative;  // values written in full before the failure
        int writtenTwin;
    } cases[] = {
        // No write access at all: "Wizard" already fails, nothing is written.
        {"whole machine key", L"Software", 0, 0},
        // The engine key's native view refuses: the tool values are written, the first engine
        // value reaches only the 32-bit view, and nothing after it is written.
        {"native engine key", L"Software\\Orvane\\Peekora", 2, 3},
        // The engine key's 32-bit view refuses: the first engine value reaches no view.
        {"32-bit engine key", L"Software\\Wow6432Node\\Orvane\\Peekora", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case makes its own TempRoot and clears boxes_, so keys refused and values written
        // in one case do not carry into the next.
        TempRoot root;
        boxes_.clear();
        // The refusal is set before Open, so the page is created and applies while the key is
        // already refused.
        ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, c.refusedKey, true), ERROR_SUCCESS);
        Open();
        page_->ItemAs<QPushButton>(1023)->click();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Error);
        EXPECT_EQ(boxes_[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes_[0].text,
                  QStringLiteral("An unexpected error arose while applying the new configuration settings."));
        const auto native = SavedValues(KEY_WOW64_64KEY);
        const auto twin = SavedValues(KEY_WOW64_32KEY);
        for (int i = 0; i < static_cast<int>(std::size(kSaved)); ++i) {
            // Entries with an index below the written count must exist and all later ones must be
            // missing. In the native engine key case, indices 0 and 1 exist in both views, index 2
            // (Luminance) exists only in the 32-bit view, and indices 3 to 10 exist in neither.
            EXPECT_EQ(native[i] != -1, i < c.writtenNative) << "native value " << i;
            EXPECT_EQ(twin[i] != -1, i < c.writtenTwin) << "32-bit value " << i;
        }
    }
}

}  // namespace
}  // namespace peekora_test
