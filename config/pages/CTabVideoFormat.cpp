// The Video Formats page.
#include "CTabVideoFormat.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QUrl>

#include "ExtensionRules.h"
#include "shell/FormatText.h"
#include "shell/MessageBoxes.h"
#include "shell/Resources.h"

namespace peekora::conf {
namespace {

enum : int { kInformationTitle = 121, kFlashTip = 249, kFlashQuestion = 250 };

}  // namespace

CTabVideoFormat::CTabVideoFormat(QWidget* parent)
    : CFormatDialog(kTemplate, VideoFamily(), parent), flash_(FlashControlRegistered()) {}

const char* CTabVideoFormat::FlashDownloadAddress() {
    return "https://get.adobe.com/flashplayer/";
}

bool CTabVideoFormat::Usable(const std::wstring& extension) const {
    return flash_ || !SameExtension(extension, L".swf");
}

void CTabVideoFormat::InitPage() {
    auto* notice = ItemAs<QLabel>(kFlashNotice);
    if (!notice) return;
    if (flash_) {
        notice->hide();
        return;
    }
    notice->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(notice->size().boundedTo({16, 16})));
    notice->setCursor(Qt::PointingHandCursor);
    notice->installEventFilter(this);
    SetToolTipText(notice, FormatText(Resources::String(kFlashTip), {QString::fromLatin1(FlashDownloadAddress())}));
}

QString CTabVideoFormat::ToolTipTitle(int controlId) const {
    if (controlId == kFlashNotice) return Resources::String(kInformationTitle);
    return CFormatDialog::ToolTipTitle(controlId);
}

bool CTabVideoFormat::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Item(kFlashNotice) && event->type() == QEvent::MouseButtonRelease) {
        OnFlashNoticeClicked();
        return true;
    }
    return CFormatDialog::eventFilter(watched, event);
}

void CTabVideoFormat::OnFlashNoticeClicked() {
    if (QuestionBox(this, kFlashQuestion)) QDesktopServices::openUrl(QUrl(QString::fromLatin1(FlashDownloadAddress())));
}

}  // namespace peekora::conf
