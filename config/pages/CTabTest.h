// The Testing and Cache page: live testing of thumbnails and the system cache's fill and clear jobs. These come in a
// later version; the page shows its controls disabled.
#pragma once

#include "shell/CToolTipDialog.h"

namespace peekora::conf {

class CTabTest : public CToolTipDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 107;
    explicit CTabTest(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

}  // namespace peekora::conf
