// The Video Formats page.
#include "CTabVideoFormat.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>

#include "ExtensionRules.h"
#include "ServerLibraries.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/Resources.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {

using namespace resource::text;

}  // namespace

// flash_ is read once here, so a Flash control registered while the page exists changes nothing
// until the page is built again.
CTabVideoFormat::CTabVideoFormat(QWidget* parent)
    : CFormatDialog(kTemplate, VideoFamily(), parent), flash_(FlashControlRegistered()) {}

bool CTabVideoFormat::Usable(const std::wstring& extension) const {
    // With a Flash control registered every extension is usable; without one only .swf, matched
    // through SameExtension, is reported as not usable.
    return flash_ || !SameExtension(extension, L".swf");
}

void CTabVideoFormat::InitPage() {
    auto* notice = ItemAs<QLabel>(kFlashNotice);
    if (!notice) return;
    if (flash_) {
        notice->hide();
        return;
    }
    // The information icon is drawn at most 16 by 16, and smaller when the label itself is
    // smaller.
    notice->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(notice->size().boundedTo({16, 16})));
    notice->setCursor(Qt::PointingHandCursor);
    // The filter is what lets eventFilter turn a mouse release on the notice into
    // OnFlashNoticeClicked.
    notice->installEventFilter(this);
    SetToolTipText(notice, Resources::String(kFlashTip));
}

QString CTabVideoFormat::ToolTipTitle(int controlId) const {
    if (controlId == kFlashNotice) return Resources::String(kInformationCaption);
    return CFormatDialog::ToolTipTitle(controlId);
}

bool CTabVideoFormat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Item(kFlashNotice) && event->type() == QEvent::MouseButtonRelease) {
        OnFlashNoticeClicked();
        // Returning true consumes the release, so the base class filter never sees it.
        return true;
    }
    return CFormatDialog::eventFilter(watched, event);
}

void CTabVideoFormat::OnFlashNoticeClicked() {
    InformationBox(this, kFlashRemedy);
}

}  // namespace peekora::conf
