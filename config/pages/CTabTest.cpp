// The Testing and Cache page.
#include "CTabTest.h"

#include "PlaceholderControls.h"

namespace peekora::conf {

CTabTest::CTabTest(QWidget* parent) : CToolTipDialog(kTemplate, parent) {}

void CTabTest::OnInitDialog() {
    DisableInputControls(*this);
}

}  // namespace peekora::conf
