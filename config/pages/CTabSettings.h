// The Settings page: the engine settings every handler reads (luminance and entropy tests with
// their limits, scaling method, seek position, retry count, cover art), set at once by a
// three-level wizard or one by one after "Customize". Nothing is written before Apply.
#pragma once

#include <QStringList>
#include <stdexcept>
#include <vector>

#include "IRegSerializable.h"
#include "ScalingMethods.h"
#include "dialogs/CToolTipDialog.h"
#include "resources/Resource.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace peekora::conf {

class CSpinButton;

// Raised by Save when a value could not be written; the message is the page's error text.
class SettingsWriteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CTabSettings : public CToolTipDialog, public IRegSerializable {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::settings::kTemplate;
    explicit CTabSettings(QWidget* parent = nullptr);

    // Writes the eleven values in order; each must reach both registry views. The first failure
    // stops it and raises SettingsWriteFailure; the values before it stay written.
    void Save(void* context) override;
    // Fills the controls from the registry; a value that cannot be read leaves its control as is.
    void Load(void* context) override;
    // The Apply button: Save, then the success box, or the error box with Save's message.
    void Apply();

    const std::vector<ScalingMethod>& ScalingMethods() const { return scalingMethods_; }
    const QStringList& LevelNames() const { return levelNames_; }

protected:
    void OnInitDialog() override;
    QString ToolTipTitle(int controlId) const override;

private:
    QSlider* Slider(int id) const;
    QCheckBox* Check(int id) const;
    QLabel* Label(int id) const;
    CSpinButton* Spin() const;

    void UpdateCustomizeState();
    void ApplyLuminanceRule();
    void ApplyEntropyRule();
    void ApplyWizardPreset();
    void ShowPercentLabel(int sliderId, int formatNumber, int labelId);
    void ShowScalingLabel();
    void OnUpperMoved();
    void OnLowerMoved();
    void OnRetryEditDone();
    QString PositionText(int sliderId) const;

    std::vector<ScalingMethod> scalingMethods_;
    QStringList levelNames_;
};

}  // namespace peekora::conf
