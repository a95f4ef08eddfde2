// The Audio Formats page.
#include "CTabAudioFormat.h"

#include "engine/Identifiers.h"

namespace peekora::conf {

CTabAudioFormat::CTabAudioFormat(QWidget* parent) : CFormatDialog(kTemplate, peekora::CLSID_HarkThumb, parent) {}

}  // namespace peekora::conf
