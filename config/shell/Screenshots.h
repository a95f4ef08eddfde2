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

}  // namespace peekora::conf
