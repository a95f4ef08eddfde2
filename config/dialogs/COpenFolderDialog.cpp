// The folder picker.
#include "COpenFolderDialog.h"

#include <QFileDialog>

#include "Resources.h"
#include "resources/Resource.h"

namespace peekora::conf {

bool COpenFolderDialog::ChooseFolder(QWidget* owner) {
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, Resources::String(resource::text::kFolderChoiceTitle));
    // An empty path means the picker was cancelled; the folder chosen before then stays as it was,
    // so GetFolder keeps returning it.
    if (chosen.isEmpty()) return false;
    folder_ = chosen;
    return true;
}

}  // namespace peekora::conf
