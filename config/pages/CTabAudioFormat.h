// The Audio Formats page: audio extensions for HarkThumb.
#pragma once

#include "CFormatDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

class CTabAudioFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::formats::kAudioTemplate;
    explicit CTabAudioFormat(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
