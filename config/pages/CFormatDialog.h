// The base of the three file format pages. Associating formats comes in a later version: the page
// shows its format boxes and lists disabled, and reports the number of extensions the registry
// associates with its handler so that the main window can tell whether any format is associated.
#pragma once

#include "platform/wintypes.h"
#include "shell/CToolTipDialog.h"

namespace peekora::conf {

class CFormatDialog : public CToolTipDialog {
    Q_OBJECT
public:
    CFormatDialog(int templateId, const CLSID& handler, QWidget* parent = nullptr);

    // Extensions whose thumbnail handler key names this page's handler.
    int AssociatedCount() const;
    // True once the page's Apply ran in this session.
    bool Applied() const { return applied_; }

protected:
    void OnInitDialog() override;

private:
    CLSID handler_;
    bool applied_ = false;
};

// The number of extensions (keys ".xxx" of HKEY_CLASSES_ROOT) whose thumbnail handler key names
// `handler`.
int CountAssociatedExtensions(const CLSID& handler);

}  // namespace peekora::conf
