// The About page: the banner, the tool's name and version, the invitation to donate with its link,
// the product's link and the line naming the codec library.
#pragma once

#include "dialogs/CDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

class CTabAbout : public CDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::about_page::kTemplate;
    explicit CTabAbout(QWidget* parent = nullptr);
};

}  // namespace peekora::conf
