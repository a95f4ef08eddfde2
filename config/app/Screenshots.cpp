// Screenshots of the pages.
#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include <chrono>
#include <cstdio>

#include "CAboutDlg.h"
#include "CPeekoraConfDlg.h"
#include "dialogs/MessageBoxes.h"
#include "pages/CTabTest.h"

namespace peekora::conf {
namespace {

// "peekora::conf::CTabVideoFormat" gives "VideoFormat" and then "videoformat"; a class name
// without the CTab prefix is only lowered.
QString FileNameOf(const QWidget* page) {
    QString name = QString::fromLatin1(page->metaObject()->className());
    name = name.section(QStringLiteral("::"), -1);
    if (name.startsWith(QLatin1String("CTab"))) name = name.mid(4);
    return name.toLower();
}

}  // namespace

// Files are numbered by tab position, so without the Audio page the Image page's file is numbered
// 3. Events are processed after each switch so the grab shows the new page; the tab selected
// before is restored, and a file that fails to save is left out of the list.
QStringList WriteScreenshots(CPeekoraConfDlg& window, const QString& folder) {
    QStringList written;
    if (!QDir().mkpath(folder)) return written;
    const QDir out(folder);
    QTabWidget* tabs = window.Tabs();
    const int selected = tabs->currentIndex();
    window.show();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(i + 1).arg(FileNameOf(tabs->widget(i))));
        if (window.grab().save(file)) written << file;
    }
    tabs->setCurrentIndex(selected);
    CAboutDlg about(&window);
    about.Create(nullptr);
    about.show();
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("about-window.png"));
    if (about.grab().save(file)) written << file;
    return written;
}

// Returns empty without a grab when the folder cannot be made, the Testing page has no tab, or
// mode is outside 0 to 2.
QString WriteDropScreenshot(CPeekoraConfDlg& window, const QString& folder, const QStringList& items, int mode) {
    if (!QDir().mkpath(folder)) return {};
    CTabTest& page = window.Testing();
    QTabWidget* tabs = window.Tabs();
    const int index = tabs->indexOf(&page);
    if (index < 0 || mode < 0 || mode > 2) return {};
    window.show();
    tabs->setCurrentIndex(index);
    QApplication::processEvents();
    page.SelectMode(static_cast<CTabTest::Mode>(mode));
    // Each message box is printed and answered as accepted until the presenter is reset after the
    // wait.
    SetBoxPresenter([](const BoxRequest& box) {
        std::printf("%s\n", qPrintable(box.text));
        return true;
    });
    if (page.TargetZone() != nullptr) page.TargetZone()->Drop(items);
    // Waits at most five minutes, in slices of 20 ms; after that the window is grabbed whether or
    // not the job has ended.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (page.IsBusy() && std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    SetBoxPresenter({});
    const QString file = QDir(folder).filePath(QStringLiteral("testing-drop.png"));
    return window.grab().save(file) ? file : QString();
}

}  // namespace peekora::conf
