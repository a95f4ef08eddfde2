// The format pages: what they show for what the registry holds, their group boxes, the
// user-defined list, Apply and Restore with their failures, the Flash notice and the folder scan.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>

#include "ConfTestSupport.h"
#include "FormatAssociator.h"
#include "app/CPeekoraConfDlg.h"
#include "dialogs/Resources.h"
#include "dialogs/SatelliteLanguage.h"
#include "engine/Identifiers.h"
#include "pages/CTabAudioFormat.h"
#include "pages/CTabImageFormat.h"
#include "pages/CTabVideoFormat.h"
#include "peekora_test/Descriptors.h"
#include "platform/shell.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;

enum : int { kSelectAll = 1020, kSelectNone = 1021, kEdit = 1014, kAdd = 1023, kRemove = 1024 };
enum : int { kRemoveAll = 1077, kRestore = 1022, kApply = 1066, kBrowse = 1025, kStop = 1080 };

std::set<std::wstring> Listed(const CFormatDialog& page) {
    const auto listed = page.ListedExtensions();
    return {listed.begin(), listed.end()};
}

class FormatPageTest : public ConfTest {
protected:
    template <class Page>
    std::unique_ptr<Page> Open() {
        auto page = std::make_unique<Page>();
        EXPECT_TRUE(page->Create(nullptr));
        return page;
    }
    static void Click(CFormatDialog& page, int id) { page.ItemAs<QPushButton>(id)->click(); }
    static void Add(CFormatDialog& page, const QString& text) {
        page.ItemAs<QLineEdit>(kEdit)->setText(text);
        Click(page, kAdd);
    }
    static void RegisterFlash() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32",
                                  0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::wstring path = L"Flash.ocx";
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    // Runs the page's events until its scan has reported, at most ten seconds.
    static bool WaitForScan(const CFormatDialog& page) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (page.Scanning() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents();
        return !page.Scanning();
    }
    void Touch(const std::string& relative) { std::ofstream(root_.File(relative)) << "x"; }
};

TEST_F(FormatPageTest, GroupBoxShowsItsMembersAndSetsThemAll) {
    FormatAssociator(VideoFamily()).Associate(L".mkv");
    auto page = Open<CTabVideoFormat>();
    QCheckBox* group = page->GroupBox(1036);  // Matroska Video
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(page->ExtensionBox(L".mkv")->isChecked());
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(page->GroupBox(1055)->checkState(), Qt::Unchecked);  // QuickTime: nothing associated
    EXPECT_EQ(page->AssociatedCount(), 1);

    group->click();  // partial → all checked
    for (const wchar_t* e : {L".mkv", L".mk3d", L".webm", L".webmv"}) EXPECT_TRUE(page->ExtensionBox(e)->isChecked());
    EXPECT_EQ(group->checkState(), Qt::Checked);
    group->click();  // checked → none
    for (const wchar_t* e : {L".mkv", L".mk3d", L".webm", L".webmv"}) EXPECT_FALSE(page->ExtensionBox(e)->isChecked());
    EXPECT_EQ(group->checkState(), Qt::Unchecked);
    page->ExtensionBox(L".webm")->click();
    EXPECT_EQ(group->checkState(), Qt::PartiallyChecked);
    // Nothing reaches the registry before Apply.
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".mkv"));
    EXPECT_FALSE(FormatAssociator(VideoFamily()).IsAssociated(L".webm"));
}

TEST_F(FormatPageTest, AddSplitsNormalisesAndRefusesWhatDoesNotBelong) {
    auto page = Open<CTabAudioFormat>();
    Add(*page, QStringLiteral(";mkv;.XYZ;abc;;"));
    // .mkv is a video page's box; the others are kept as typed.
    EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".XYZ", L".abc"}));
    EXPECT_TRUE(page->ItemAs<QLineEdit>(kEdit)->text().isEmpty());
    EXPECT_TRUE(boxes_.empty());

    // Duplicates in any case, built-in extensions of any page and invalid entries are not added;
    // each invalid one is named in an error box.
    Add(*page, QStringLiteral("ABC;.xyz;FLAC;.JPG;a/b;x*y"));
    EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".XYZ", L".abc"}));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("a/b")));
    EXPECT_TRUE(boxes_[1].text.contains(QStringLiteral("x*y")));

    // Remove takes the selection only; Apply stores and associates what is left.
    page->UserList()->findItems(QStringLiteral(".abc"), Qt::MatchExactly).front()->setSelected(true);
    Click(*page, kRemove);
    EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".XYZ"}));
    Click(*page, kApply);
    FormatAssociator audio(AudioFamily());
    EXPECT_EQ(audio.ReadUserDefinedList(), (std::vector<std::wstring>{L".XYZ"}));
    EXPECT_TRUE(audio.IsAssociated(L".XYZ"));
    EXPECT_FALSE(audio.IsAssociated(L".abc"));
    EXPECT_TRUE(page->Applied());

    // Recursive is stored at once; the edit's tooltip has its own title.
    page->ItemAs<QCheckBox>(1012)->click();
    EXPECT_TRUE(audio.ReadRecursiveScan());
    EXPECT_FALSE(FormatAssociator(VideoFamily()).ReadRecursiveScan());
    EXPECT_EQ(page->ToolTipOf(kEdit).title, QStringLiteral("Extension Input"));
    EXPECT_EQ(page->ToolTipOf(kBrowse).title, QStringLiteral("Browse..."));
}

TEST_F(FormatPageTest, SelectNoneLeavesTheDisabledTiffBoxesAndApplyLeavesTiffAlone) {
    FormatAssociator image(ImageFamily());
    image.Associate(L".tif");
    image.Associate(L".png");
    auto page = Open<CTabImageFormat>();
    QCheckBox* tif = page->ExtensionBox(L".tif");
    ASSERT_NE(tif, nullptr);
    EXPECT_FALSE(tif->isEnabled());
    EXPECT_FALSE(page->GroupBox(1150)->isEnabled());
    EXPECT_TRUE(tif->isChecked());
    Click(*page, kSelectAll);
    EXPECT_FALSE(page->ExtensionBox(L".tiff")->isChecked());
    EXPECT_TRUE(page->ExtensionBox(L".jpeg")->isChecked());
    Click(*page, kSelectNone);
    EXPECT_TRUE(tif->isChecked());
    EXPECT_FALSE(page->ExtensionBox(L".png")->isChecked());
    EXPECT_EQ(page->GroupBox(1138)->checkState(), Qt::Unchecked);
    Click(*page, kApply);
    EXPECT_TRUE(image.IsAssociated(L".tif"));
    EXPECT_FALSE(image.IsAssociated(L".png"));
}

TEST_F(FormatPageTest, ApplyWithNothingCheckedReleasesEverythingAndNotifiesOnce) {
    FormatAssociator video(VideoFamily());
    video.Associate(L".avi");
    video.Associate(L".mp4");
    video.ApplyUserDefinedList({L".foo"});
    auto page = Open<CTabVideoFormat>();
    EXPECT_EQ(page->AssociatedCount(), 3);
    EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".foo"}));
    Click(*page, kSelectNone);
    Click(*page, kRemoveAll);
    const int notified = peekora::ShellChangeNotifyCount();
    Click(*page, kApply);
    EXPECT_EQ(peekora::ShellChangeNotifyCount(), notified + 1);
    for (const wchar_t* e : {L".avi", L".mp4", L".foo"}) EXPECT_FALSE(video.IsAssociated(e)) << e;
    EXPECT_TRUE(video.ReadUserDefinedList().empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Success);
    EXPECT_TRUE(page->Applied());
    page->Load(nullptr);
    EXPECT_EQ(page->AssociatedCount(), 0);
}

TEST_F(FormatPageTest, ARefusedKeyIsNamedInTheErrorBoxAndApplyDoesNotCount) {
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".mkv", true), ERROR_SUCCESS);
    auto page = Open<CTabVideoFormat>();
    Click(*page, kSelectAll);
    Click(*page, kApply);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral(".mkv"))) << boxes_[0].text.toStdString();
    EXPECT_FALSE(boxes_[0].text.contains(QStringLiteral(".avi")));
    EXPECT_FALSE(page->Applied());
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".avi"));
}

TEST_F(FormatPageTest, RestoreReleasesTheFamilyEmptiesTheStoredListAndReloads) {
    FormatAssociator video(VideoFamily());
    video.Associate(L".mkv");
    video.ApplyUserDefinedList({L".foo"});
    auto page = Open<CTabVideoFormat>();
    answer_ = false;
    Click(*page, kRestore);
    EXPECT_TRUE(video.IsAssociated(L".mkv"));  // the question was answered No
    answer_ = true;
    boxes_.clear();
    Click(*page, kRestore);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Question);
    EXPECT_NE(boxes_[1].kind, BoxKind::Question);
    EXPECT_FALSE(video.IsAssociated(L".mkv"));
    EXPECT_FALSE(video.IsAssociated(L".foo"));
    EXPECT_FALSE(page->ExtensionBox(L".mkv")->isChecked());
    EXPECT_TRUE(page->ListedExtensions().empty());
    EXPECT_TRUE(video.ReadUserDefinedList().empty());
    // The next Apply does not bring back what Restore released.
    Click(*page, kApply);
    EXPECT_FALSE(video.IsAssociated(L".foo"));
}

// Boxes a page keeps disabled are never associated by the page, but another tool may have
// associated their extensions (peekora-regsvr --associate takes every extension the handler
// reads): Restore gives them back to the system's handler all the same.
TEST_F(FormatPageTest, RestoreAlsoReleasesTheExtensionsOfDisabledBoxes) {
    struct Case {
        const char* name;
        const FormatFamily& family;
        std::vector<const wchar_t*> disabled;
        std::function<std::unique_ptr<CFormatDialog>()> open;
    } cases[] = {
        {"TIFF on the image page", ImageFamily(), {L".tif", L".tiff"}, [this] { return Open<CTabImageFormat>(); }},
        {".swf without a Flash control", VideoFamily(), {L".swf"}, [this] { return Open<CTabVideoFormat>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatAssociator associator(c.family);
        for (const wchar_t* extension : c.disabled) ASSERT_EQ(associator.Associate(extension), S_OK);
        auto page = c.open();
        for (const wchar_t* extension : c.disabled) ASSERT_FALSE(page->ExtensionBox(extension)->isEnabled());
        Click(*page, kRestore);
        for (const wchar_t* extension : c.disabled) {
            EXPECT_FALSE(associator.IsAssociated(extension)) << QString::fromWCharArray(extension).toStdString();
            const std::wstring provider = std::wstring(extension) + L"\\ShellEx\\" + peekora::kThumbnailProviderKey;
            EXPECT_FALSE(peekora::ReadRegistryString(HKEY_CLASSES_ROOT, provider, nullptr).has_value());
            EXPECT_FALSE(page->ExtensionBox(extension)->isChecked());
        }
    }
}

TEST_F(FormatPageTest, SwfTakesPartOnlyWithAFlashControl) {
    FormatAssociator(VideoFamily()).Associate(L".flv");
    FormatAssociator(VideoFamily()).Associate(L".f4v");
    {
        auto page = Open<CTabVideoFormat>();
        EXPECT_FALSE(page->ExtensionBox(L".swf")->isEnabled());
        // The group is whole without the box that takes no part.
        EXPECT_EQ(page->GroupBox(1034)->checkState(), Qt::Checked);
        EXPECT_TRUE(page->Item(CTabVideoFormat::kFlashNotice)->isVisibleTo(page.get()));
        // The notice and its box name the remedy: registering the renderer that comes with
        // Peekora, not a download of a discontinued player.
        const QString tip = page->ToolTipOf(CTabVideoFormat::kFlashNotice).text;
        EXPECT_TRUE(tip.contains(QStringLiteral("PeekoraConf /register video"))) << tip.toStdString();
        Add(*page, QStringLiteral("swf"));
        EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".swf"}));
        page->OnFlashNoticeClicked();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, BoxKind::Information);
        EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("PeekoraConf /register video")));
    }
    // So do the shipped translations.
    for (const uint16_t language : {0x040C, 0x0407}) {
        SatelliteLanguage satellite(ShippedLocation());
        ASSERT_TRUE(satellite.LoadLanguage(language));
        for (const int number : {249, 250}) {
            const QString text = Resources::String(number);
            EXPECT_TRUE(text.contains(QStringLiteral("PeekoraConf /register video"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Flash Player"))) << text.toStdString();
        }
    }
    RegisterFlash();
    auto page = Open<CTabVideoFormat>();
    EXPECT_TRUE(page->ExtensionBox(L".swf")->isEnabled());
    EXPECT_EQ(page->GroupBox(1034)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(page->Item(CTabVideoFormat::kFlashNotice)->isVisibleTo(page.get()));
    Click(*page, kRemoveAll);
    Add(*page, QStringLiteral("swf"));
    EXPECT_TRUE(page->ListedExtensions().empty());
}

// A tree with upper-case and excluded extensions, a name with a ";" in it, a file without an
// extension and a link back to its own top folder.
class FormatScanTest : public FormatPageTest {
protected:
    void SetUp() override {
        FormatPageTest::SetUp();
        top_ = root_.Folder("tree");
        root_.Folder("tree/sub/deeper");
        Touch("tree/clip.MKV2");
        Touch("tree/readme.TXT");
        Touch("tree/x.a;directory");
        Touch("tree/noextension");
        Touch("tree/sub/y.ab");
        Touch("tree/sub/deeper/z.Flac");
        Touch("tree/sub/deeper/w.qqq");
        std::filesystem::create_directory_symlink(top_, top_ + "/sub/loop");
    }
    std::string top_;
};

TEST_F(FormatScanTest, FindsUnknownExtensionsWithoutFollowingLinksIntoFolders) {
    struct Case {
        bool recursive;
        std::set<std::wstring> found;
    };
    std::vector<std::wstring> skip = KnownExtensions();
    skip.insert(skip.end(), ExcludedExtensions().begin(), ExcludedExtensions().end());
    for (const Case& c : {Case{false, {L".mkv2"}}, Case{true, {L".mkv2", L".ab", L".qqq"}}}) {
        SCOPED_TRACE(c.recursive);
        std::atomic<bool> stop = false;
        int reports = 0;
        struct Counter : ScanProgress {
            int* reports;
            void Report(const QString&, int) override { ++*reports; }
        } counter;
        counter.reports = &reports;
        const int descriptors = OpenDescriptorCount();
        const auto found = ScanFolderTree(QString::fromStdString(top_), c.recursive, skip, stop, &counter, 1);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
        EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()), c.found);
        EXPECT_EQ(found.size(), c.found.size());  // each once
        // Every entry is reported once: the link is an entry, never entered.
        EXPECT_EQ(reports, c.recursive ? 10 : 5);
    }
    std::atomic<bool> stop = true;
    EXPECT_TRUE(ScanFolderTree(QString::fromStdString(top_), true, {}, stop, nullptr).empty());
}

TEST_F(FormatScanTest, FolderChosenThroughALinkIsScannedWhereItPoints) {
    const std::string link = root_.Folder("links") + "/tree";
    std::filesystem::create_directory_symlink(top_, link);
    std::vector<std::wstring> skip = KnownExtensions();
    skip.insert(skip.end(), ExcludedExtensions().begin(), ExcludedExtensions().end());
    std::atomic<bool> stop = false;
    const auto found = ScanFolderTree(QString::fromStdString(link), true, skip, stop, nullptr);
    EXPECT_EQ(std::set<std::wstring>(found.begin(), found.end()), (std::set<std::wstring>{L".mkv2", L".ab", L".qqq"}));
}

TEST_F(FormatScanTest, PageAddsWhatItFoundAndReportsTheCount) {
    auto page = Open<CTabAudioFormat>();
    Add(*page, QStringLiteral("abc"));  // a listed .abc does not hide a found .ab
    page->ItemAs<QCheckBox>(1012)->setChecked(true);
    ASSERT_TRUE(page->StartScan(QString::fromStdString(top_)));
    EXPECT_FALSE(page->Item(kBrowse)->isVisibleTo(page.get()));
    EXPECT_TRUE(page->Item(kStop)->isVisibleTo(page.get()));
    EXPECT_FALSE(page->StartScan(QString::fromStdString(top_)));
    ASSERT_TRUE(WaitForScan(*page));
    EXPECT_EQ(Listed(*page), (std::set<std::wstring>{L".abc", L".mkv2", L".ab", L".qqq"}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Success);
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("3"))) << boxes_[0].text.toStdString();
    EXPECT_TRUE(page->Item(kBrowse)->isVisibleTo(page.get()));
    EXPECT_FALSE(page->Item(kStop)->isVisibleTo(page.get()));

    // Another page does not propose what this one lists.
    auto video = Open<CTabVideoFormat>();
    video->ItemAs<QCheckBox>(1012)->setChecked(true);
    ASSERT_TRUE(video->StartScan(QString::fromStdString(top_)));
    ASSERT_TRUE(WaitForScan(*video));
    EXPECT_TRUE(video->ListedExtensions().empty());
}

// A language switch re-creates the pages: during a scan it asks first. No keeps the scan and the
// language, and the scan ends with its own report; Yes stops the scan, then switches.
TEST_F(FormatScanTest, ALanguageSwitchDuringAScanAsksFirst) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        peekora::conf::CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        CTabVideoFormat& video = window.VideoFormats();
        if (!video.IsCreated()) ASSERT_TRUE(video.Create(nullptr));
        boxes_.clear();
        // The scan stays running until this thread handles its last message.
        ASSERT_TRUE(video.StartScan(QString::fromStdString(top_)));
        answer_ = yes;
        EXPECT_EQ(window.SelectLanguage(QStringLiteral("Fran"), false), yes);
        ASSERT_GE(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, BoxKind::Question);
        EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("A folder scan of a format page is still running.")))
            << boxes_[0].text.toStdString();
        if (yes) {
            EXPECT_FALSE(window.VideoFormats().Scanning());
            EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("&Paramètres"));
        } else {
            EXPECT_TRUE(video.Scanning());
            ASSERT_TRUE(WaitForScan(video));
            ASSERT_EQ(boxes_.size(), 2u);
            EXPECT_EQ(boxes_[1].kind, BoxKind::Success);
            EXPECT_EQ(window.Tabs()->tabText(0), QStringLiteral("&Settings"));
        }
        answer_ = true;
        window.SelectLanguage(QStringLiteral("English"), false);
    }
}

TEST_F(FormatScanTest, StopEndsTheScanAndAGoneOrRebuiltPageGetsNothing) {
    // Below the tree, far more unknown extensions than a scan stopped at once can reach.
    constexpr int kFolders = 40, kPerFolder = 100;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = "tree/many/" + std::to_string(f);
        root_.Folder(folder);
        for (int i = 0; i < kPerFolder; ++i) Touch(folder + "/x.e" + std::to_string(f * kPerFolder + i));
    }
    auto page = Open<CTabVideoFormat>();
    page->ItemAs<QCheckBox>(1012)->setChecked(true);  // Recursive
    ASSERT_TRUE(page->StartScan(QString::fromStdString(top_)));
    page->ItemAs<QPushButton>(kStop)->click();
    ASSERT_TRUE(WaitForScan(*page));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_LT(page->ListedExtensions().size(), size_t{kFolders * kPerFolder});

    // A language switch re-creates the controls: the scan is waited for and its report dropped.
    Click(*page, kRemoveAll);
    boxes_.clear();
    ASSERT_TRUE(page->StartScan(QString::fromStdString(top_)));
    page->DestroyWindow();
    ASSERT_TRUE(page->Create(nullptr));
    EXPECT_FALSE(page->Scanning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->ListedExtensions().empty());
    EXPECT_TRUE(boxes_.empty());

    // A page destroyed under its scan waits for the worker; what it posted goes with it.
    ASSERT_TRUE(page->StartScan(QString::fromStdString(top_)));
    page.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace peekora_test
