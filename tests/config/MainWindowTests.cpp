// The main window: which pages it makes, where it opens, the Exit question and its geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>
#include <functional>

#include "ConfTestSupport.h"
#include "app/CPeekoraConfDlg.h"
#include "dialogs/DynamicLibrary.h"
#include "engine/Identifiers.h"
#include "pages/CTabAudioFormat.h"
#include "pages/CTabImageFormat.h"
#include "pages/CTabSettings.h"
#include "pages/CTabVideoFormat.h"
#include "platform/com.h"

namespace peekora_test {
namespace {

using peekora::conf::CPeekoraConfDlg;

class MainWindowTest : public ConfTest {
protected:
    void PutLibrary(const char* name) { std::ofstream(root_.Folder("lib") + "/" + name) << "x"; }
    // Associates `extension` with ReelThumb as the format pages will.
    void AssociateVideo(const std::wstring& extension) {
        // Each association is written as the default value of extension\ShellEx\<provider key>
        // under HKEY_CLASSES_ROOT. The value holds ReelThumb's class id as a string.
        const std::wstring key = extension + L"\\ShellEx\\" + peekora::kThumbnailProviderKey;
        const std::wstring value = peekora::GuidToString(peekora::CLSID_ReelThumb);
        HKEY handle = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    // The "&" markers are removed so that the captions compare equal to plain names such as "Audio
    // Formats".
    QStringList TabTexts(const CPeekoraConfDlg& window) {
        QStringList texts;
        for (int i = 0; i < window.Tabs()->count(); ++i) texts << window.Tabs()->tabText(i).remove('&');
        return texts;
    }
};

// Each case adds its libraries to the same lib folder, and nothing removes them between cases. "no
// libraries" must therefore stay first.
TEST_F(MainWindowTest, FormatPagesExistOnlyBesideTheirHandlerLibraries) {
    struct Case {
        const char* name;
        std::vector<const char*> libraries;
        QStringList tabs;
    } cases[] = {
        {"no libraries", {}, {"Settings", "Video Formats", "Testing and Cache", "Advanced", "About..."}},
        {"audio only",
         {"HarkThumb.so"},
         {"Settings", "Video Formats", "Audio Formats", "Testing and Cache", "Advanced", "About..."}},
        {"both",
         {"HarkThumb.so", "PictThumb.so"},
         {"Settings", "Video Formats", "Audio Formats", "Image Formats", "Testing and Cache", "Advanced", "About..."}},
    };
    // The fixture is not reset inside the loop. The "both" case lists HarkThumb again, so its
    // expected tabs do not depend on what the earlier case left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* library : c.libraries) PutLibrary(library);
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        EXPECT_EQ(TabTexts(window), c.tabs);
        EXPECT_EQ(window.AudioFormats().IsCreated(), c.tabs.contains("Audio Formats"));
        EXPECT_EQ(window.ImageFormats().IsCreated(), c.tabs.contains("Image Formats"));
    }
}

TEST_F(MainWindowTest, AFolderNamedLikeALibraryIsNoLibrary) {
    root_.Folder("lib/HarkThumb.so");
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    EXPECT_FALSE(window.AudioFormats().IsCreated());
}

// With no association, the window opens on Video Formats; with any, it opens on Settings. ".MP4"
// in upper case is counted too, giving 2.
TEST_F(MainWindowTest, OpensOnVideoFormatsUntilAVideoFormatIsAssociated) {
    {
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        EXPECT_EQ(window.Tabs()->currentWidget(), static_cast<QWidget*>(&window.VideoFormats()));
        EXPECT_EQ(window.VideoFormats().AssociatedCount(), 0);
    }
    AssociateVideo(L".mkv");
    AssociateVideo(L".MP4");
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    EXPECT_EQ(window.VideoFormats().AssociatedCount(), 2);
    EXPECT_EQ(window.Tabs()->currentWidget(), static_cast<QWidget*>(&window.Settings()));
}

// answer_ sets how the fixture's question box replies, and boxes_ records every box shown. No
// keeps the window open, and Yes closes it as Accepted.
TEST_F(MainWindowTest, ExitAsksOnlyWhileNoVideoFormatIsAssociated) {
    {
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        window.show();
        answer_ = false;
        window.ItemAs<QPushButton>(1)->click();
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Question);
        EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("You didn't associate any file format")));
        EXPECT_TRUE(window.isVisible());  // No keeps the window open
        answer_ = true;
        window.ItemAs<QPushButton>(1)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    boxes_.clear();
    AssociateVideo(L".avi");
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    window.show();
    window.ItemAs<QPushButton>(1)->click();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(window.isVisible());
}

// The title bar's close button and Escape (pressed anywhere, in a page too) ask what Exit asks and
// do what Exit does with the answer; once a video format is associated they close at once.
TEST_F(MainWindowTest, CloseButtonAndEscapeAskWhatExitAsks) {
    // sendEvent delivers the key press at once, without an event loop. The question box is
    // therefore already recorded when the call returns.
    const auto escapeIn = [](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    // All three ways of closing must behave like Exit. Escape is sent both to a main-window
    // control and to a control inside a page.
    struct Way {
        const char* name;
        std::function<void(CPeekoraConfDlg&)> close;
    } ways[] = {
        {"close button", [](CPeekoraConfDlg& window) { window.close(); }},
        {"Escape in the window", [&](CPeekoraConfDlg& window) { escapeIn(window.LanguageCombo()); }},
        {"Escape in a page", [&](CPeekoraConfDlg& window) { escapeIn(window.VideoFormats().UserList()); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        boxes_.clear();
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        window.show();
        window.Tabs()->setCurrentWidget(&window.VideoFormats());
        answer_ = false;
        way.close(window);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, peekora::conf::BoxKind::Question);
        EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("You didn't associate any file format")));
        EXPECT_TRUE(window.isVisible());  // No keeps the window open, with its page
        EXPECT_TRUE(window.VideoFormats().isVisible());
        answer_ = true;
        way.close(window);
        // The second attempt asks again, so two boxes are recorded in total.
        EXPECT_EQ(boxes_.size(), 2u);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.result(), QDialog::Accepted);
    }
    boxes_.clear();
    AssociateVideo(L".avi");
    // After .avi is associated, every way closes at once and no box is recorded.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CPeekoraConfDlg window(ShippedLocation());
        window.Create(nullptr);
        window.show();
        way.close(window);
        EXPECT_TRUE(boxes_.empty());
        EXPECT_FALSE(window.isVisible());
    }
}

TEST_F(MainWindowTest, WindowIsPlacedAroundTheSettingsPage) {
    CPeekoraConfDlg window(ShippedLocation());
    window.Create(nullptr);
    window.show();
    const QRect tabs = window.Tabs()->geometry();
    const QWidget* combo = window.LanguageCombo();
    const QWidget* exit = window.Item(1);
    // The window is the tab control plus a 10-px margin on each side. Its height adds the combo
    // and three 10-px gaps, so tabs 400 × 300 with a 22-px combo give a 420 × 352 window.
    EXPECT_EQ(window.width(), tabs.width() + 20);
    EXPECT_EQ(window.height(), tabs.height() + combo->height() + 30);
    EXPECT_EQ(combo->geometry().left(), 10);
    EXPECT_EQ(window.height() - combo->geometry().bottom() - 1, 10);
    EXPECT_EQ(window.width() - exit->geometry().right() - 1, 10);
    EXPECT_EQ(window.height() - exit->geometry().bottom() - 1, 10);
    // Every page has the same size, at least the Settings page's template, and the tab control
    // holds it whole.
    window.Tabs()->setCurrentIndex(0);
    // processEvents lets the tab widget lay out the newly current page before its size is read.
    QApplication::processEvents();
    const QSize page = window.Settings().size();
    EXPECT_GE(page.width(), window.Settings().TemplateSize().width());
    EXPECT_GE(page.height(), window.Settings().TemplateSize().height());
    for (int i = 0; i < window.Tabs()->count(); ++i) {
        window.Tabs()->setCurrentIndex(i);
        QApplication::processEvents();
        EXPECT_EQ(window.Tabs()->widget(i)->size(), page) << i;
    }
    EXPECT_GE(tabs.width(), page.width());
    // The tab control must be wider than or as wide as the page, and strictly taller than it,
    // since its height also holds the tab strip.
    EXPECT_GT(tabs.height(), page.height());
}

// REELTHUMB_LIBRARY names a real handler library, which exports DllGetClassObject. GetProc returns
// null for a missing export. Constructing from a path that does not exist throws runtime_error
// with the path followed by " library not found".
TEST(DynamicLibrary, LoadsExportsAndNamesAMissingLibrary) {
    peekora::conf::DynamicLibrary handler(QStringLiteral(REELTHUMB_LIBRARY));
    EXPECT_NE(handler.GetProc("DllGetClassObject"), nullptr);
    EXPECT_EQ(handler.GetProc("NoSuchExport"), nullptr);
    try {
        peekora::conf::DynamicLibrary missing(QStringLiteral("/nonexistent/Missing.so"));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "/nonexistent/Missing.so library not found");
    }
}

}  // namespace
}  // namespace peekora_test
