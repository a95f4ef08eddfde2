// The Advanced page.
#include "CTabAdvanced.h"

#include "PlaceholderControls.h"

namespace peekora::conf {

CTabAdvanced::CTabAdvanced(QWidget* parent) : CToolTipDialog(kTemplate, parent) {}

void CTabAdvanced::OnInitDialog() {
    DisableInputControls(*this);
}

}  // namespace peekora::conf
