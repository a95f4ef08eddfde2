// The Audio Formats page.
#include "CTabAudioFormat.h"

namespace peekora::conf {

CTabAudioFormat::CTabAudioFormat(QWidget* parent) : CFormatDialog(kTemplate, AudioFamily(), parent) {}

}  // namespace peekora::conf
