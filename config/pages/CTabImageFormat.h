// The Image Formats page: still picture extensions for PictThumb.
#pragma once

#include "CFormatDialog.h"

namespace peekora::conf {

class CTabImageFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 158;
    explicit CTabImageFormat(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
