// The main window.
#include "CPeekoraConfDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

#include "CAboutDlg.h"
#include "dialogs/DisplayDirection.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/RegistryValues.h"
#include "dialogs/Resources.h"
#include "engine/Identifiers.h"
#include "pages/CTabAbout.h"
#include "pages/CTabAdvanced.h"
#include "pages/CTabAudioFormat.h"
#include "pages/CTabImageFormat.h"
#include "pages/CTabSettings.h"
#include "pages/CTabTest.h"
#include "pages/CTabVideoFormat.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

using namespace resource::main_window;
namespace text = resource::text;

// Finds the library file listed for `handler` in peekora::kHandlers; a class id with no entry
// gives an empty string.
QString LibraryFileOf(const CLSID& handler) {
    for (const auto& h : peekora::kHandlers) {
        if (h.classId == handler) return QString::fromLatin1(h.libraryFile);
    }
    return {};
}

}  // namespace

// The header declares language_ first and location_ last, so language_ is built from `location`
// before location_ moves it away. The pages exist as objects from here on, but none has a window
// until CreatePages.
CPeekoraConfDlg::CPeekoraConfDlg(ProgramLocation location, QWidget* parent)
    : CDialog(kTemplate, parent),
      language_(location),
      settings_(std::make_unique<CTabSettings>()),
      video_(std::make_unique<CTabVideoFormat>()),
      audio_(std::make_unique<CTabAudioFormat>()),
      image_(std::make_unique<CTabImageFormat>()),
      testing_(std::make_unique<CTabTest>()),
      advanced_(std::make_unique<CTabAdvanced>()),
      about_(std::make_unique<CTabAbout>()),
      location_(std::move(location)) {}

CPeekoraConfDlg::~CPeekoraConfDlg() {
    // The pages go before the tab control that holds their windows, and the satellite last.
    about_.reset();
    advanced_.reset();
    testing_.reset();
    image_.reset();
    audio_.reset();
    video_.reset();
    settings_.reset();
}

QTabWidget* CPeekoraConfDlg::Tabs() const {
    return ItemAs<QTabWidget>(kTabs);
}

QComboBox* CPeekoraConfDlg::LanguageCombo() const {
    return ItemAs<QComboBox>(kLanguageCombo);
}

// This order is the tab order and must match kCaptions in TabCaption; all seven pages are listed,
// whether or not they have a window.
std::vector<CDialog*> CPeekoraConfDlg::Pages() const {
    return {settings_.get(), video_.get(), audio_.get(), image_.get(), testing_.get(), advanced_.get(), about_.get()};
}

// Takes the caption at the page's position in Pages(), so audio_, third there, gets
// kAudioFormatsTab; a page not in the list gets an empty caption.
QString CPeekoraConfDlg::TabCaption(const CDialog* page) const {
    static constexpr int kCaptions[] = {text::kSettingsTab,     text::kVideoFormatsTab, text::kAudioFormatsTab,
                                        text::kImageFormatsTab, text::kTestingTab,      text::kAdvancedTab,
                                        text::kAboutTab};
    const auto pages = Pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i] == page) return Resources::String(kCaptions[i]);
    }
    return {};
}

// CDialog::Create calls this once the template's controls exist, so the tab control, list, label
// and Exit button can be looked up by id here.
void CPeekoraConfDlg::OnInitDialog() {
    languages_ = language_.ListLanguages();

    const auto stored = ReadString(kConfigurationKey, L"Language");
    QString selectName;
    if (!stored || stored->empty()) {
        // Without a stored choice the tool is shown in its own language, whatever the desktop's
        // is, and the list names that language.
        for (const auto& [name, id] : languages_) {
            if (id == language_.OwnLanguage()) selectName = QString::fromStdWString(name);
        }
    } else {
        selectName = QString::fromStdWString(*stored);
        const auto it = languages_.find(*stored);
        // A stored name that the table no longer lists gives id 0. The language is applied before
        // ReloadTexts and CreatePages, so the first texts and page templates already come from it.
        const uint16_t id = it == languages_.end() ? 0 : it->second;
        language_.SetCurrentLanguage(id);
        language_.ApplyLanguage();
        SetRightToLeft(IsRightToLeftLanguage(id));
    }

    // The window manager's menu cannot take items, so the About entry is a button beside the tabs.
    aboutButton_ = new QToolButton(this);
    aboutButton_->setIcon(Resources::Icon(resource::image::kProgramIcon));
    aboutButton_->setAutoRaise(true);
    connect(aboutButton_, &QToolButton::clicked, this, &CPeekoraConfDlg::ShowAbout);
    Tabs()->setCornerWidget(aboutButton_, Qt::TopRightCorner);

    setWindowIcon(Resources::Icon(resource::image::kProgramIcon));
    // Must follow the button's creation, as ReloadTexts sets its tooltip and visibility.
    ReloadTexts();

    QComboBox* combo = LanguageCombo();
    // With fewer than two languages there is nothing to choose: list and label are hidden, the
    // list stays empty and shownLanguage_ becomes -1.
    if (languages_.size() < 2) {
        combo->hide();
        Item(kLanguageLabel)->hide();
    } else {
        for (const auto& entry : languages_) combo->addItem(QString::fromStdWString(entry.first));
        // The rows are sorted by name, and nothing is selected until a row beginning with
        // selectName is found; the first such row, ignoring case, wins.
        combo->model()->sort(0);
        combo->setCurrentIndex(-1);
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).startsWith(selectName, Qt::CaseInsensitive)) {
                combo->setCurrentIndex(i);
                break;
            }
        }
    }
    // activated fires only for a choice made by the user; when the switch is refused, the list
    // goes back to the row of the language still shown.
    connect(combo, &QComboBox::activated, this, [this, combo](int index) {
        if (index >= 0 && !ApplySelectedLanguage(combo->itemText(index), true)) combo->setCurrentIndex(shownLanguage_);
    });
    shownLanguage_ = combo->currentIndex();
    connect(ItemAs<QPushButton>(resource::kOk), &QPushButton::clicked, this, &CPeekoraConfDlg::OnExit);

    CreatePages();
}

// Runs at start and after each language change, for the window's own texts; the pages get theirs
// by being re-created.
void CPeekoraConfDlg::ReloadTexts() {
    setWindowTitle(Resources::String(text::kCaption));
    ItemAs<QLabel>(kLanguageLabel)->setText(Resources::String(text::kLanguageLabelText));
    ItemAs<QPushButton>(resource::kOk)->setText(Resources::String(text::kExitText));
    QString about = Resources::String(text::kAboutMenuItem);
    // The '&' marks a keyboard shortcut in a menu text and is dropped for the tooltip; a language
    // whose text is empty gets no About button.
    about.remove('&');
    aboutButton_->setToolTip(about);
    aboutButton_->setVisible(!about.isEmpty());
}

// Settings is created first because its template size is the minimum size of every page. Audio and
// Image get a window and tab only when their handler's library is found, so with neither the tabs
// are Settings, Video, Testing, Advanced, About.
void CPeekoraConfDlg::CreatePages() {
    QTabWidget* tabs = Tabs();
    settings_->Create(tabs);
    settings_->setMinimumSize(settings_->TemplateSize());
    tabs->addTab(settings_.get(), TabCaption(settings_.get()));
    std::vector<CDialog*> later = {video_.get()};
    if (location_.HasLibrary(LibraryFileOf(peekora::CLSID_HarkThumb))) later.push_back(audio_.get());
    if (location_.HasLibrary(LibraryFileOf(peekora::CLSID_PictThumb))) later.push_back(image_.get());
    later.insert(later.end(), {testing_.get(), advanced_.get(), about_.get()});
    for (CDialog* page : later) {
        page->Create(tabs);
        page->setMinimumSize(settings_->TemplateSize());
        tabs->addTab(page, TabCaption(page));
    }
    PlaceControls();
    if (video_->AssociatedCount() == 0) tabs->setCurrentWidget(video_.get());
}

// With a tab hint 400 wide and a strip of 380 plus a 24-pixel button plus 8, the tabs get 412 and
// the window 432; the height adds 10 above the tabs, 10 between tabs and list, and 10 below the
// list.
void CPeekoraConfDlg::PlaceControls() {
    QTabWidget* tabs = Tabs();
    QSize size = tabs->sizeHint();
    // The tab strip shows every caption whole: when the tabs of a language need more room than
    // the Settings page is wide, the tab control and window grow, and the pages stay centred.
    const int strip = tabs->tabBar()->sizeHint().width() + (aboutButton_ ? aboutButton_->sizeHint().width() : 0) + 8;
    size.setWidth(std::max(size.width(), strip));
    tabs->resize(size);
    tabs->move(10, 10);
    QComboBox* combo = LanguageCombo();
    QWidget* label = Item(kLanguageLabel);
    QWidget* exit = Item(resource::kOk);
    const int width = tabs->width() + 20;
    const int height = tabs->height() + combo->height() + 30;
    setFixedSize(width, height);
    combo->move(10, height - 10 - combo->height());
    exit->move(width - 10 - exit->width(), height - 10 - exit->height());
    // The label is three lists wide, but never reaches under the Exit button.
    const int labelLeft = combo->width() + 13;
    label->setGeometry(labelLeft, combo->y(), std::min(3 * combo->width(), exit->x() - 6 - labelLeft), combo->height());
}

// Pages never created, such as a missing Audio page, stay without window and tab. Each page is
// re-created at the same tab index, as Create keeps a parent it already has, and the tab that was
// current is selected again afterwards.
void CPeekoraConfDlg::RecreatePages() {
    QTabWidget* tabs = Tabs();
    CDialog* selected = qobject_cast<CDialog*>(tabs->currentWidget());
    for (CDialog* page : Pages()) {
        if (!page->IsCreated()) continue;
        const int index = tabs->indexOf(page);
        page->DestroyWindow();
        page->Create(tabs);
        tabs->setTabText(index, TabCaption(page));
    }
    if (selected) tabs->setCurrentWidget(selected);
}

// Searches in table order, not the sorted list's order, and stops at the first entry that `name`
// begins; if that switch is refused, no later entry is tried.
bool CPeekoraConfDlg::SelectLanguage(const QString& name, bool remember) {
    for (const auto& entry : languages_) {
        const QString listed = QString::fromStdWString(entry.first);
        if (!listed.startsWith(name, Qt::CaseInsensitive)) continue;
        if (!ApplySelectedLanguage(listed, remember)) return false;
        // The call did not come from the list, so the list is moved to the new language's row
        // here.
        LanguageCombo()->setCurrentIndex(shownLanguage_);
        return true;
    }
    return false;
}

bool CPeekoraConfDlg::ApplySelectedLanguage(const QString& name, bool remember) {
    // Re-creating the pages would end a running Testing job unseen: the user decides first.
    if (testing_->IsCreated() && !testing_->EndJobForLanguageChange()) return false;
    // Every check is made before anything changes, so a refusal leaves language, texts and pages
    // as they were; pages without a window are skipped.
    for (CFormatDialog* page : {static_cast<CFormatDialog*>(video_.get()), static_cast<CFormatDialog*>(audio_.get()),
                                static_cast<CFormatDialog*>(image_.get())}) {
        if (page->IsCreated() && !page->EndScanForLanguageChange()) return false;
    }
    const auto it = languages_.find(name.toStdWString());
    const uint16_t id = it == languages_.end() ? 0 : it->second;
    language_.SetCurrentLanguage(id);
    language_.ApplyLanguage();
    SetRightToLeft(IsRightToLeftLanguage(id));
    // Placement comes after the pages because it measures the tab strip with the new captions.
    ReloadTexts();
    RecreatePages();
    PlaceControls();
    if (remember) WriteStringNativeCounts(kConfigurationKey, L"Language", name.toStdWString());
    // findText gives -1 when the list has no such row, as when it is hidden and empty.
    shownLanguage_ = LanguageCombo()->findText(name);
    return true;
}

// Asks only while the Video page exists with no association and nothing applied on it; a No answer
// keeps the window open.
void CPeekoraConfDlg::OnExit() {
    if (video_->IsCreated() && video_->AssociatedCount() == 0 && !video_->Applied() &&
        !QuestionBox(this, text::kExitQuestion)) {
        return;
    }
    accept();
}

void CPeekoraConfDlg::reject() {
    // QDialog's close event and its Escape key both call reject(); the window closes the way
    // Exit closes it, or stays.
    OnExit();
}

// Create without a parent makes it a window with the template's caption and fixed size; exec
// blocks until it closes, and the object ends when this returns.
void CPeekoraConfDlg::ShowAbout() {
    CAboutDlg about(this);
    about.Create(nullptr);
    about.setWindowIcon(Resources::Icon(resource::image::kProgramIcon));
    about.exec();
}

}  // namespace peekora::conf
