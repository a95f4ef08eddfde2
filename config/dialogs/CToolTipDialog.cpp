// Tooltips with titles.
#include "CToolTipDialog.h"

#include <QHelpEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include "DisplayDirection.h"
#include "Resources.h"
#include "resources/Resource.h"

namespace peekora::conf {
namespace {
// How long a tooltip stays up, in milliseconds, when passed to QToolTip::showText.
constexpr int kToolTipShowMilliseconds = 30000;
}  // namespace

CToolTipDialog::ToolTip CToolTipDialog::ToolTipOf(int id) const {
    const QWidget* control = Item(id);
    const auto it = texts_.find(control);
    // A tooltip needs both a control with that number and a registered text; otherwise both fields
    // stay empty.
    if (!control || it == texts_.end()) return {};
    QString title = ToolTipTitle(id);
    if (RightToLeft()) title += ':';
    return {title, it->second};
}

void CToolTipDialog::AddToolTip(int controlId, int textNumber) {
    // An unknown control number is ignored silently; the text is taken from the string table in
    // the current language.
    if (QWidget* control = Item(controlId)) SetToolTipText(control, Resources::String(textNumber));
}

void CToolTipDialog::AddToolTip(int controlId, int firstNumber, int secondNumber) {
    if (QWidget* control = Item(controlId))
        SetToolTipText(control,
                       Resources::String(firstNumber) + QStringLiteral("\n\n") + Resources::String(secondNumber));
}

void CToolTipDialog::SetToolTipText(QWidget* control, const QString& text) {
    // The leading line feed is added when the text is registered, so a later change of direction
    // leaves texts already set alone; registering the same control again replaces its text.
    texts_[control] = RightToLeft() ? QStringLiteral("\n") + text : text;
    control->installEventFilter(this);
}

QString CToolTipDialog::ToolTipTitle(int) const {
    return {};
}

QString CToolTipDialog::ToolTipHtml(const ToolTip& tip) const {
    const QString direction = RightToLeft() ? QStringLiteral("rtl") : QStringLiteral("ltr");
    // white-space:pre keeps the text's own line feeds and stops the tooltip from wrapping it.
    QString html = QStringLiteral("<div dir=\"%1\" style=\"white-space:pre\">").arg(direction);
    if (!tip.title.isEmpty()) {
        html += QStringLiteral("<p><img src=\"%1\" width=\"16\" height=\"16\"> <b>%2</b></p>")
                    .arg(Resources::ImagePath(resource::image::kProgramIcon), tip.title.toHtmlEscaped());
    }
    // Title and text are HTML-escaped, so resource strings with < or & show literally.
    return html + tip.text.toHtmlEscaped() + QStringLiteral("</div>");
}

void CToolTipDialog::ShowSliderPosition(QSlider* slider, const QString& text) {
    // Nothing is shown unless the user is holding the handle, so value changes made by code show
    // no tooltip.
    if (!slider->isSliderDown()) return;
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    // The tip is placed one handle height plus 4 pixels above the handle's top left corner, mapped
    // to screen coordinates.
    QToolTip::showText(slider->mapToGlobal(handle.topLeft() - QPoint(0, handle.height() + 4)), text, slider);
}

bool CToolTipDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && texts_.count(control)) {
            const auto* help = static_cast<QHelpEvent*>(event);
            // Returning true stops the default tooltip handling for the controls registered here;
            // other events and other controls go on to CDialog.
            QToolTip::showText(help->globalPos(), ToolTipHtml(ToolTipOf(IdOf(control))), control, QRect(),
                               kToolTipShowMilliseconds);
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CToolTipDialog::OnDestroyWindow() {
    // The map is cleared because its keys point at controls that DestroyWindow removes; after
    // Create, tooltips have to be registered again.
    QToolTip::hideText();
    texts_.clear();
}

}  // namespace peekora::conf
