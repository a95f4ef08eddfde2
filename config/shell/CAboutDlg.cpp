// The About window.
#include "CAboutDlg.h"

#include <QPushButton>

namespace peekora::conf {

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(kTemplate, parent) {}

void CAboutDlg::OnInitDialog() {
    // Item 1 is the accept button; when the template lacks it, nothing is connected.
    if (auto* ok = ItemAs<QPushButton>(1)) connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace peekora::conf
