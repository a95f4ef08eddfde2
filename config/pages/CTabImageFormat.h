// The Image Formats page: still picture extensions for PictThumb.
#pragma once

#include "CFormatDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

class CTabImageFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::formats::kImageTemplate;
    explicit CTabImageFormat(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
