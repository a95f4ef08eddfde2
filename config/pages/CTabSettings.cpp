// The Settings page.
#include "CTabSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <array>

#include "DesktopSync.h"
#include "dialogs/CSpinButton.h"
#include "dialogs/FormatText.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/RegistryValues.h"
#include "dialogs/Resources.h"
#include "engine/Identifiers.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

using namespace resource::settings;
using namespace resource::text;

// Enabled only while Customize is off. UpdateCustomizeState always gives these the opposite state
// of kUserControls.
constexpr std::array<int, 3> kWizardControls = {kWizardSlider, kSpeedLabel, kQualityLabel};
// Enabled only while Customize is on. The luminance and entropy groups below are switched apart
// from these, by their own check boxes.
constexpr std::array<int, 14> kUserControls = {
    kLuminance,    kEntropy,      kCoverArt,       kRetryEdit,      kRetrySpin,     kRetryLabel,     kScalingSlider,
    kScalingLabel, kScalingSpeed, kScalingQuality, kPositionSlider, kPositionLabel, kBeginningLabel, kEndLabel};
// Enabled only when Customize is on and the Luminance box is checked. In wizard mode they stay off
// whatever the box shows.
constexpr std::array<int, 6> kLuminanceControls = {kUpperSlider, kLowerSlider, kUpperLabel,
                                                   kLowerLabel,  kDarkLabel,   kBrightLabel};
// Like the luminance group, this follows the Entropy box in custom mode and is always off in
// wizard mode.
constexpr std::array<int, 4> kEntropyControls = {kEntropySlider, kEntropyLabel, kLowLabel, kHighLabel};

// Upper bound of the retry spin's range. Load keeps only the low 16 bits of the stored count
// before positioning the spin.
constexpr int kRetryMaximum = 1000;
// A scaling slider position, that is, an index into scalingMethods_, not a stored flags value. All
// three presets select it.
constexpr int kBilinearPosition = 2;

// One wizard level. ApplyWizardPreset copies each field into its control; nothing is written until
// Save.
struct Preset {
    bool luminance;
    int upper, lower;
    bool entropy;
    int entropyLower, retries, position, scaling;
    bool coverArt;
};
// Speed, Balanced, Quality; the Quality level is the engine's own defaults.
constexpr Preset kPresets[] = {
    {false, 80, 40, false, 20, 0, 25, kBilinearPosition, true},
    {true, 80, 40, false, 20, 25, 25, kBilinearPosition, true},
    {true, 80, 40, true, 20, 50, 33, kBilinearPosition, true},
};

// Ids whose widget Item cannot find are skipped, so a missing control in the template does not
// stop the others being switched.
template <size_t N>
void SetEnabled(const CDialog& page, const std::array<int, N>& ids, bool enabled) {
    for (int id : ids) {
        if (QWidget* control = page.Item(id)) control->setEnabled(enabled);
    }
}

}  // namespace

// The controls do not exist yet; ranges, lists, connections and the first Load all happen in
// OnInitDialog.
CTabSettings::CTabSettings(QWidget* parent) : CToolTipDialog(kTemplate, parent) {}

QSlider* CTabSettings::Slider(int id) const {
    return ItemAs<QSlider>(id);
}
QCheckBox* CTabSettings::Check(int id) const {
    return ItemAs<QCheckBox>(id);
}
QLabel* CTabSettings::Label(int id) const {
    return ItemAs<QLabel>(id);
}
CSpinButton* CTabSettings::Spin() const {
    return ItemAs<CSpinButton>(kRetrySpin);
}

// The order matters here: ranges and the scaling list are set up before Load at the end. Load
// matches stored flags against scalingMethods_, and QSlider::setValue clamps to whatever range is
// current.
void CTabSettings::OnInitDialog() {
    Slider(kWizardSlider)->setRange(1, 3);
    Slider(kWizardSlider)->setPageStep(1);
    for (int id : {kUpperSlider, kLowerSlider, kEntropySlider, kPositionSlider}) {
        Slider(id)->setRange(0, 100);
        Slider(id)->setTickInterval(10);
        Slider(id)->setPageStep(10);
    }
    Spin()->SetRange(0, kRetryMaximum);

    const ResourceModule& builtin = Resources::Builtin();
    // Built from the built-in and the translated string. Load and Save map between slider
    // positions and stored flags through this list.
    scalingMethods_ = TranslatedScalingMethods(builtin.String(kScalingMethods), Resources::String(kScalingMethods));
    levelNames_ = TranslatedLevelNames(builtin.String(kLevelNames), Resources::String(kLevelNames));
    // One position per method. std::max keeps the range valid for an empty list: with 0 methods
    // the range is 0..0, not 0..-1.
    Slider(kScalingSlider)->setRange(0, std::max(0, static_cast<int>(scalingMethods_.size()) - 1));
    Slider(kScalingSlider)->setPageStep(1);

    AddToolTip(kLuminance, kLuminanceTip);
    AddToolTip(kLowerSlider, kLuminanceTip);
    AddToolTip(kUpperSlider, kLuminanceTip);
    AddToolTip(kEntropy, kEntropyTip);
    AddToolTip(kEntropySlider, kEntropyTip);
    AddToolTip(kScalingSlider, kScalingTip);
    AddToolTip(kPositionSlider, kPositionTip);
    AddToolTip(kRetryEdit, kRetryTip);
    AddToolTip(kRetrySpin, kRetryTip);
    AddToolTip(kCoverArt, kCoverArtTip);

    connect(Check(kCustomize), &QCheckBox::clicked, this, [this] { UpdateCustomizeState(); });
    connect(Check(kLuminance), &QCheckBox::clicked, this, [this] { ApplyLuminanceRule(); });
    connect(Check(kEntropy), &QCheckBox::clicked, this, [this] { ApplyEntropyRule(); });
    // Upper and lower keep upper ≥ lower by moving each other. The second handler finds the pair
    // already ordered, so the two never loop.
    connect(Slider(kUpperSlider), &QSlider::valueChanged, this, [this] { OnUpperMoved(); });
    connect(Slider(kLowerSlider), &QSlider::valueChanged, this, [this] { OnLowerMoved(); });
    connect(Slider(kEntropySlider), &QSlider::valueChanged, this,
            [this] { ShowPercentLabel(kEntropySlider, kLowerFormat, kEntropyLabel); });
    connect(Slider(kPositionSlider), &QSlider::valueChanged, this,
            [this] { ShowPercentLabel(kPositionSlider, kPositionFormat, kPositionLabel); });
    connect(Slider(kScalingSlider), &QSlider::valueChanged, this, [this] { ShowScalingLabel(); });
    // The wizard applies its preset when the user lets go of it (or moves it by keyboard).
    connect(Slider(kWizardSlider), &QSlider::sliderReleased, this, [this] { ApplyWizardPreset(); });
    // While the thumb is held down, valueChanged fires on every step and is ignored here;
    // sliderReleased applies once at the end. Keyboard and page steps apply at once.
    connect(Slider(kWizardSlider), &QSlider::valueChanged, this, [this] {
        if (!Slider(kWizardSlider)->isSliderDown()) ApplyWizardPreset();
    });
    // During a drag, each slider shows its live position: a level name for the wizard, a method
    // name for scaling, a number otherwise.
    for (int id : {kWizardSlider, kUpperSlider, kLowerSlider, kEntropySlider, kPositionSlider, kScalingSlider}) {
        QSlider* slider = Slider(id);
        connect(slider, &QSlider::sliderMoved, this,
                [this, id, slider] { ShowSliderPosition(slider, PositionText(id)); });
    }
    connect(ItemAs<QLineEdit>(kRetryEdit), &QLineEdit::editingFinished, this, [this] { OnRetryEditDone(); });
    connect(ItemAs<QPushButton>(kApply), &QPushButton::clicked, this, [this] { Apply(); });

    // Load runs after every connection exists, so loaded slider values also update their labels
    // through valueChanged.
    Load(nullptr);
}

// Related controls share one title, for example the luminance box and both luminance sliders.
// Controls without a tip get an empty title.
QString CTabSettings::ToolTipTitle(int controlId) const {
    switch (controlId) {
        case kLuminance:
        case kUpperSlider:
        case kLowerSlider:
            return Resources::String(kLuminanceTitle);
        case kEntropySlider:
        case kEntropy:
            return Resources::String(kEntropyTitle);
        case kRetrySpin:
        case kRetryEdit:
            return Resources::String(kRetryTitle);
        case kPositionSlider:
            return Resources::String(kPositionTitle);
        case kScalingSlider:
            return Resources::String(kScalingTitle);
        case kCoverArt:
            return Resources::String(kCoverArtTitle);
        default:
            return {};
    }
}

// sliderPosition, not value, is read, so the text follows the thumb during a drag. Wizard levels
// 1..3 map to levelNames_ 0..2. QStringList::value yields an empty string for a missing name. A
// scaling position with no method falls back to its number.
QString CTabSettings::PositionText(int sliderId) const {
    const int position = Slider(sliderId)->sliderPosition();
    if (sliderId == kWizardSlider) return levelNames_.value(position - 1);
    if (sliderId == kScalingSlider && position >= 0 && position < static_cast<int>(scalingMethods_.size()))
        return scalingMethods_[static_cast<size_t>(position)].name;
    return QString::number(position);
}

void CTabSettings::Load(void*) {
    const auto tool = [](const wchar_t* name) { return ReadDword(kConfigurationKey, name); };
    const auto engine = [](const EngineSetting& s) { return ReadDword(kEngineSettingsKey, s.name); };
    if (const auto wizard = tool(L"Wizard")) {
        // Blocked so that setting the level here does not apply a preset over the engine values
        // read below.
        const QSignalBlocker quiet(Slider(kWizardSlider));
        // Stored levels above 3 become 3, for example 7 gives 3. The slider's 1..3 range raises a
        // stored 0 to 1.
        Slider(kWizardSlider)->setValue(static_cast<int>(std::min<DWORD>(*wizard, 3)));
    }
    if (const auto custom = tool(L"Custom")) Check(kCustomize)->setChecked(*custom != 0);
    if (const auto v = engine(setting::Luminance)) Check(kLuminance)->setChecked(*v != 0);
    // Percent values are capped at 100, so a stored 150 shows as 100. The same cap applies to the
    // other sliders below.
    if (const auto v = engine(setting::LuminanceUpperLimit))
        Slider(kUpperSlider)->setValue(static_cast<int>(std::min<DWORD>(*v, 100)));
    if (const auto v = engine(setting::LuminanceLowerLimit))
        Slider(kLowerSlider)->setValue(static_cast<int>(std::min<DWORD>(*v, 100)));
    if (const auto v = engine(setting::Entropy)) Check(kEntropy)->setChecked(*v != 0);
    if (const auto v = engine(setting::EntropyLowerLimit))
        Slider(kEntropySlider)->setValue(static_cast<int>(std::min<DWORD>(*v, 100)));
    // The stored value is a flags value, searched in scalingMethods_. If no method matches, the
    // slider stays where it was. The label is set explicitly because setValue to the current
    // position emits no valueChanged.
    if (const auto v = engine(setting::ScalingMethod)) {
        for (size_t i = 0; i < scalingMethods_.size(); ++i) {
            if (static_cast<DWORD>(scalingMethods_[i].flags) != *v) continue;
            Slider(kScalingSlider)->setValue(static_cast<int>(i));
            ShowScalingLabel();
            break;
        }
    }
    // Only the low 16 bits are used: a stored 0x10005 gives position 5.
    if (const auto v = engine(setting::MaxRetryCount)) Spin()->SetPosition(static_cast<int>(*v & 0xFFFF));
    if (const auto v = engine(setting::PositionSeek))
        Slider(kPositionSlider)->setValue(static_cast<int>(std::min<DWORD>(*v, 100)));
    // Refreshed explicitly. A loaded value equal to the slider's current one emits no
    // valueChanged, so the label would otherwise keep its template text.
    ShowPercentLabel(kUpperSlider, kUpperFormat, kUpperLabel);
    ShowPercentLabel(kLowerSlider, kLowerFormat, kLowerLabel);
    ShowPercentLabel(kEntropySlider, kLowerFormat, kEntropyLabel);
    ShowPercentLabel(kPositionSlider, kPositionFormat, kPositionLabel);
    // An empty edit is set to 0, so Save reads a number from the spin.
    if (Spin()->Buddy()->text().isEmpty()) Spin()->SetPosition(0);
    if (const auto v = engine(setting::CoverArt)) Check(kCoverArt)->setChecked(*v != 0);
    // Runs last. In wizard mode it calls ApplyWizardPreset, so the controls then show the preset
    // of the loaded level, not the engine values read above.
    UpdateCustomizeState();
}

void CTabSettings::Save(void*) {
    // A position outside the method list, for example when the list is empty, saves the setting's
    // default instead of a method's flags.
    const auto scaling = static_cast<size_t>(Slider(kScalingSlider)->value());
    const struct {
        const wchar_t* key;
        const wchar_t* name;
        DWORD value;
    } values[] = {
        {kConfigurationKey, L"Wizard", static_cast<DWORD>(Slider(kWizardSlider)->value())},
        {kConfigurationKey, L"Custom", Check(kCustomize)->isChecked() ? 1u : 0u},
        {kEngineSettingsKey, setting::Luminance.name, Check(kLuminance)->isChecked() ? 1u : 0u},
        {kEngineSettingsKey, setting::LuminanceUpperLimit.name, static_cast<DWORD>(Slider(kUpperSlider)->value())},
        {kEngineSettingsKey, setting::LuminanceLowerLimit.name, static_cast<DWORD>(Slider(kLowerSlider)->value())},
        {kEngineSettingsKey, setting::Entropy.name, Check(kEntropy)->isChecked() ? 1u : 0u},
        {kEngineSettingsKey, setting::EntropyLowerLimit.name, static_cast<DWORD>(Slider(kEntropySlider)->value())},
        {kEngineSettingsKey, setting::ScalingMethod.name,
         scaling < scalingMethods_.size() ? static_cast<DWORD>(scalingMethods_[scaling].flags)
                                          : setting::ScalingMethod.defaultValue},
        {kEngineSettingsKey, setting::MaxRetryCount.name, static_cast<DWORD>(Spin()->Position())},
        {kEngineSettingsKey, setting::PositionSeek.name, static_cast<DWORD>(Slider(kPositionSlider)->value())},
        {kEngineSettingsKey, setting::CoverArt.name, Check(kCoverArt)->isChecked() ? 1u : 0u},
    };
    for (const auto& v : values) {
        // The error text comes from the resources, converted to local 8-bit because
        // std::runtime_error holds a narrow string.
        if (WriteDwordBothViews(v.key, v.name, v.value) != ERROR_SUCCESS)
            throw SettingsWriteFailure(Resources::String(kWriteFailed).toLocal8Bit().toStdString());
    }
}

void CTabSettings::Apply() {
    try {
        // If Save throws, neither the desktop sync nor the success box happens.
        Save(nullptr);
        // The thumbnails the desktop makes from now on take the new settings.
        peekora::conf::RequestDesktopSync();
        SuccessBox(this, kApplied);
    } catch (const SettingsWriteFailure& failure) {
        ErrorBoxA(this, failure.what());
    }
}

// Switches between the two modes. Custom mode hands the sub-groups to their check boxes; wizard
// mode forces them off and reapplies the current level's preset.
void CTabSettings::UpdateCustomizeState() {
    const bool custom = Check(kCustomize)->isChecked();
    SetEnabled(*this, kWizardControls, !custom);
    SetEnabled(*this, kUserControls, custom);
    if (custom) {
        ApplyLuminanceRule();
        ApplyEntropyRule();
    } else {
        SetEnabled(*this, kLuminanceControls, false);
        SetEnabled(*this, kEntropyControls, false);
        ApplyWizardPreset();
    }
}

void CTabSettings::ApplyLuminanceRule() {
    SetEnabled(*this, kLuminanceControls, Check(kLuminance)->isChecked());
}

void CTabSettings::ApplyEntropyRule() {
    SetEnabled(*this, kEntropyControls, Check(kEntropy)->isChecked());
}

void CTabSettings::ApplyWizardPreset() {
    const int level = Slider(kWizardSlider)->value();
    // Level 1 gives Speed and 2 gives Balanced; any other value, 3 included, gives Quality.
    const Preset& p = kPresets[level == 1 ? 0 : level == 2 ? 1 : 2];
    Check(kLuminance)->setChecked(p.luminance);
    // Upper goes first. With every preset's upper at 80 and lower at 40, the ordering handlers
    // find nothing to correct.
    Slider(kUpperSlider)->setValue(p.upper);
    Slider(kLowerSlider)->setValue(p.lower);
    Check(kEntropy)->setChecked(p.entropy);
    Slider(kEntropySlider)->setValue(p.entropyLower);
    Spin()->SetPosition(p.retries);
    Slider(kPositionSlider)->setValue(p.position);
    Slider(kScalingSlider)->setValue(p.scaling);
    Check(kCoverArt)->setChecked(p.coverArt);
    // As in Load: labels are set explicitly, since a preset value equal to the current one emits
    // no signal.
    ShowPercentLabel(kUpperSlider, kUpperFormat, kUpperLabel);
    ShowPercentLabel(kLowerSlider, kLowerFormat, kLowerLabel);
    ShowPercentLabel(kEntropySlider, kLowerFormat, kEntropyLabel);
    ShowPercentLabel(kPositionSlider, kPositionFormat, kPositionLabel);
    ShowScalingLabel();
}

void CTabSettings::ShowPercentLabel(int sliderId, int formatNumber, int labelId) {
    // The slider's value is the single argument of the resource format text.
    Label(labelId)->setText(FormatText(Resources::String(formatNumber), {int64_t{Slider(sliderId)->value()}}));
}

void CTabSettings::ShowScalingLabel() {
    const auto position = static_cast<size_t>(Slider(kScalingSlider)->value());
    // Positions outside the list leave the label unchanged, so an empty list never indexes
    // scalingMethods_.
    if (position >= scalingMethods_.size()) return;
    Label(kScalingLabel)->setText(FormatText(Resources::String(kScalingFormat), {scalingMethods_[position].name}));
}

void CTabSettings::OnUpperMoved() {
    ShowPercentLabel(kUpperSlider, kUpperFormat, kUpperLabel);
    // Upper has moved below lower, so lower follows: upper 30 with lower 50 sets lower to 30.
    if (Slider(kUpperSlider)->value() < Slider(kLowerSlider)->value()) {
        Slider(kLowerSlider)->setValue(Slider(kUpperSlider)->value());
        ShowPercentLabel(kLowerSlider, kLowerFormat, kLowerLabel);
    }
}

void CTabSettings::OnLowerMoved() {
    ShowPercentLabel(kLowerSlider, kLowerFormat, kLowerLabel);
    // Lower has moved above upper, so upper follows: lower 90 with upper 80 sets upper to 90.
    if (Slider(kUpperSlider)->value() < Slider(kLowerSlider)->value()) {
        Slider(kUpperSlider)->setValue(Slider(kLowerSlider)->value());
        ShowPercentLabel(kUpperSlider, kUpperFormat, kUpperLabel);
    }
}

void CTabSettings::OnRetryEditDone() {
    bool error = false;
    // When the typed text is not a valid position, the edit is rewritten with the number Position
    // returned, so the edit shows what Save will store.
    const int position = Spin()->Position(&error);
    if (error) Spin()->Buddy()->setText(QString::number(position));
}

}  // namespace peekora::conf
