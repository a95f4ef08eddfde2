// The About page.
#include "CTabAbout.h"

namespace peekora::conf {

CTabAbout::CTabAbout(QWidget* parent) : CDialog(kTemplate, parent) {}

}  // namespace peekora::conf
