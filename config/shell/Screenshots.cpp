// Screenshots of the pages.
#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "CAboutDlg.h"
#include "CPeekoraConfDlg.h"

namespace peekora::conf {
namespace {

// Turns a page's class name into its file part: the namespace and a leading "CTab" are dropped,
// and the rest is lowercased. For example, peekora::conf::CTabSettings gives "settings".
QString FileNameOf(const QWidget* page) {
    QString name = QString::fromLatin1(page->metaObject()->className());
    name = name.section(QStringLiteral("::"), -1);
    if (name.startsWith(QLatin1String("CTab"))) name = name.mid(4);
    return name.toLower();
}

}  // namespace

QStringList WriteScreenshots(CPeekoraConfDlg& window, const QString& folder) {
    QStringList written;
    if (!QDir().mkpath(folder)) return written;
    const QDir out(folder);
    QTabWidget* tabs = window.Tabs();
    // The selected tab is remembered and restored after the loop, so taking the pictures leaves
    // the window on the same page.
    const int selected = tabs->currentIndex();
    window.show();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Lets the newly selected page lay out and paint before grab() copies it.
        QApplication::processEvents();
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(i + 1).arg(FileNameOf(tabs->widget(i))));
        // A picture that cannot be saved is left out of the list, and the loop goes on.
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

}  // namespace peekora::conf
