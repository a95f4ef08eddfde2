// The folder picker of the pages that scan or clear folders: the desktop's folder dialog, titled
// from the string table, accepting only existing folders.
#pragma once

#include <QString>

class QWidget;

namespace peekora::conf {

class COpenFolderDialog {
public:
    // Shows the picker; true when a folder was chosen.
    bool ChooseFolder(QWidget* owner);
    const QString& GetFolder() const { return folder_; }

private:
    QString folder_;
};

}  // namespace peekora::conf
