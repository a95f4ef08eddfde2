// The Video Formats page.
#include "CTabVideoFormat.h"

#include "engine/Identifiers.h"

namespace peekora::conf {

CTabVideoFormat::CTabVideoFormat(QWidget* parent) : CFormatDialog(kTemplate, peekora::CLSID_ReelThumb, parent) {}

}  // namespace peekora::conf
