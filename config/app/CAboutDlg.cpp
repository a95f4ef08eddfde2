// The About window.
#include "CAboutDlg.h"

#include <QPushButton>

#include "resources/Resource.h"

namespace peekora::conf {

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(kTemplate, parent) {}

void CAboutDlg::OnInitDialog() {
    // The OK item is connected to accept only when the template contains it.
    if (auto* ok = ItemAs<QPushButton>(resource::kOk)) connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace peekora::conf
