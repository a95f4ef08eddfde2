// The Audio Formats page: audio extensions for HarkThumb.
#pragma once

#include "CFormatDialog.h"

namespace peekora::conf {

class CTabAudioFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 157;
    explicit CTabAudioFormat(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
