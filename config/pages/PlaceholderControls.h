// Pages whose behaviour comes later show their controls disabled, so that nothing on them seems to
// work when it does not.
#pragma once

#include "shell/CDialog.h"

namespace peekora::conf {

// Disables every numbered control of `page` and the unnumbered ones that take input.
void DisableInputControls(CDialog& page);

}  // namespace peekora::conf
