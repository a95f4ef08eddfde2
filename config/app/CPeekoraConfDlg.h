// The main window: the pages in a tab control, the display-language list with its label, the Exit
// button and the About entry. It owns the language state; a language change re-creates every page
// from the new language's templates.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "dialogs/CDialog.h"
#include "dialogs/ProgramLocation.h"
#include "dialogs/SatelliteLanguage.h"
#include "resources/Resource.h"

class QComboBox;
class QTabWidget;
class QToolButton;

namespace peekora::conf {

class CTabSettings;
class CTabVideoFormat;
class CTabAudioFormat;
class CTabImageFormat;
class CTabTest;
class CTabAdvanced;
class CTabAbout;

class CPeekoraConfDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::main_window::kTemplate;
    explicit CPeekoraConfDlg(ProgramLocation location, QWidget* parent = nullptr);
    ~CPeekoraConfDlg() override;

    const SatelliteLanguage& Language() const { return language_; }
    const LanguageTable& Languages() const { return languages_; }
    QTabWidget* Tabs() const;
    QComboBox* LanguageCombo() const;

    // The pages in tab order; a page whose condition does not hold has no window and no tab.
    CTabSettings& Settings() const { return *settings_; }
    CTabVideoFormat& VideoFormats() const { return *video_; }
    CTabAudioFormat& AudioFormats() const { return *audio_; }
    CTabImageFormat& ImageFormats() const { return *image_; }
    CTabTest& Testing() const { return *testing_; }
    CTabAdvanced& Advanced() const { return *advanced_; }
    CTabAbout& About() const { return *about_; }
    std::vector<CDialog*> Pages() const;

    // Switches to the language listed as `name` (the first listed name it begins, ignoring case),
    // re-creating the pages; with `remember` the name is stored as "Language". False when no
    // listed name matches, or when a running Testing job is kept (the user answered No).
    bool SelectLanguage(const QString& name, bool remember);
    // The Exit button: closes, unless no video format is associated and the user answers No.
    void OnExit();
    // The title bar's close button and Escape end here too: they ask what Exit asks.
    void reject() override;
    // Opens the About window modally.
    void ShowAbout();

protected:
    void OnInitDialog() override;

private:
    // False, with nothing changed, when the user keeps a running Testing job.
    bool ApplySelectedLanguage(const QString& name, bool remember);
    void ReloadTexts();
    void CreatePages();
    void RecreatePages();
    void PlaceControls();
    QString TabCaption(const CDialog* page) const;

    SatelliteLanguage language_;
    LanguageTable languages_;
    std::unique_ptr<CTabSettings> settings_;
    std::unique_ptr<CTabVideoFormat> video_;
    std::unique_ptr<CTabAudioFormat> audio_;
    std::unique_ptr<CTabImageFormat> image_;
    std::unique_ptr<CTabTest> testing_;
    std::unique_ptr<CTabAdvanced> advanced_;
    std::unique_ptr<CTabAbout> about_;
    ProgramLocation location_;
    QToolButton* aboutButton_ = nullptr;
    int shownLanguage_ = -1;  // the list's row of the language shown
};

}  // namespace peekora::conf
