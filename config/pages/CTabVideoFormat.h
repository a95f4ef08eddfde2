// The Video Formats page: video extensions for ReelThumb.
#pragma once

#include "CFormatDialog.h"

namespace peekora::conf {

class CTabVideoFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 106;
    explicit CTabVideoFormat(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
