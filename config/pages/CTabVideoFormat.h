// The Video Formats page: video extensions for ReelThumb. Flash movies (.swf) take part only when
// a Flash control is registered; otherwise a notice picture beside the box says how to register
// the one that comes with Peekora.
#pragma once

#include "CFormatDialog.h"
#include "resources/Resource.h"

namespace peekora::conf {

class CTabVideoFormat : public CFormatDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::formats::kVideoTemplate;
    static constexpr int kFlashNotice = resource::formats::kFlashNotice;
    explicit CTabVideoFormat(QWidget* parent = nullptr);

    // The notice's click: an information box that says how the Flash renderer is registered.
    void OnFlashNoticeClicked();

protected:
    bool Usable(const std::wstring& extension) const override;
    void InitPage() override;
    QString ToolTipTitle(int controlId) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool flash_;
};

}  // namespace peekora::conf
