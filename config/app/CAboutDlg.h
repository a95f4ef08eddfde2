// The About window: the tool's icon, its name and version, and OK.
#pragma once

#include "dialogs/CDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::about_window::kTemplate;
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;
};

}  // namespace peekora::conf
