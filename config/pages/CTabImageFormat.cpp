// The Image Formats page.
#include "CTabImageFormat.h"

#include "engine/Identifiers.h"

namespace peekora::conf {

CTabImageFormat::CTabImageFormat(QWidget* parent) : CFormatDialog(kTemplate, peekora::CLSID_PictThumb, parent) {}

}  // namespace peekora::conf
