// Pictures of the window without a screen: every page of the main window and the About window as
// PNG files, for the documentation and for looking at a translation.
#pragma once

#include <QString>
#include <QStringList>

namespace peekora::conf {

class CPeekoraConfDlg;

// Writes "<n>-<page>.png" for each tab (n from 1, in tab order) and "about-window.png" into
// `folder` (created when missing). Returns the files written; empty when the folder cannot be made.
QStringList WriteScreenshots(CPeekoraConfDlg& window, const QString& folder);

// Drops `items` on the Testing page in `mode` (0, 1 or 2) as a file manager would, waits for the
// job to end (its message box is printed, not shown) and writes "testing-drop.png" into
// `folder`. Returns the file written, or an empty string.
QString WriteDropScreenshot(CPeekoraConfDlg& window, const QString& folder, const QStringList& items, int mode);

}  // namespace peekora::conf
