// The Image Formats page.
#include "CTabImageFormat.h"

namespace peekora::conf {

CTabImageFormat::CTabImageFormat(QWidget* parent) : CFormatDialog(kTemplate, ImageFamily(), parent) {}

}  // namespace peekora::conf
