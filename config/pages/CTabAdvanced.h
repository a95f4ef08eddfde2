// The Advanced page: the shell's thumbnail adornments and the handlers' debug output. These come in a later version;
// the page shows its controls disabled.
#pragma once

#include "shell/CToolTipDialog.h"

namespace peekora::conf {

class CTabAdvanced : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 109;
    explicit CTabAdvanced(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

}  // namespace peekora::conf
