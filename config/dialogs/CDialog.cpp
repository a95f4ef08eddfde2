// Building a dialog's controls from its template.
#include "CDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QUrl>

#include "CSpinButton.h"
#include "DialogUnits.h"
#include "Resources.h"

namespace peekora::conf {
namespace {

// The icon is square, as wide as the control's smaller side. "information" and "warning" take the
// style's standard icons; any other name loses its first character and the rest is read as the
// resource number, 0 when it is no number.
QPixmap IconPixmap(const QString& name, const QSize& size) {
    const int edge = std::min(size.width(), size.height());
    QStyle* style = QApplication::style();
    if (name == QLatin1String("information"))
        return style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(edge, edge);
    if (name == QLatin1String("warning")) return style->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(edge, edge);
    return Resources::Icon(name.mid(1).toInt()).pixmap(edge, edge);
}

// The mark of a button whose action needs administrator rights: a small two-coloured shield.
QIcon ShieldIcon() {
    // Four 8-pixel squares in two colours, clipped to the shield's path; clipping is switched off
    // before the outline so the pen's stroke is not cut.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(8, 1);
    shield.cubicTo(10.5, 2.5, 12.5, 3, 14.5, 3);
    shield.cubicTo(14.5, 9, 12, 13, 8, 15);
    shield.cubicTo(4, 13, 1.5, 9, 1.5, 3);
    shield.cubicTo(3.5, 3, 5.5, 2.5, 8, 1);
    painter.setClipPath(shield);
    painter.fillRect(QRectF(0, 0, 8, 8), QColor(38, 92, 168));
    painter.fillRect(QRectF(8, 8, 8, 8), QColor(38, 92, 168));
    painter.fillRect(QRectF(8, 0, 8, 8), QColor(255, 196, 60));
    painter.fillRect(QRectF(0, 8, 8, 8), QColor(255, 196, 60));
    painter.setClipping(false);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.drawPath(shield);
    return QIcon(pixmap);
}

// CENTER wins over RIGHT when a template has both.
Qt::Alignment HorizontalAlignment(const ControlTemplate& c) {
    if (c.Has("CENTER")) return Qt::AlignHCenter;
    if (c.Has("RIGHT")) return Qt::AlignRight;
    return Qt::AlignLeft;
}

}  // namespace

// Only the template id is kept; no control exists until Create.
CDialog::CDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

CDialog::~CDialog() = default;

// On a page, Escape is passed on instead of closing the page itself, so the main window's reject
// decides.
void CDialog::keyPressEvent(QKeyEvent* event) {
    if (!isWindow() && event->matches(QKeySequence::Cancel)) {
        event->ignore();  // on to the parent, up to the window
        return;
    }
    QDialog::keyPressEvent(event);
}

// Create can run again on the same object: the earlier controls go first, and a missing template
// then returns false. A top-level dialog gets the template's caption and a fixed size; a page gets
// no fixed size.
bool CDialog::Create(QWidget* parent) {
    DestroyWindow();
    const DialogTemplate* dialog = Resources::Dialog(templateId_);
    if (!dialog) return false;
    if (parent) {
        // A page re-created in place stays where its container (a tab's stack) put it.
        if (!parentWidget()) setParent(parent, Qt::Widget);
    } else {
        setWindowTitle(dialog->caption);
    }
    // Template units become pixels through a conversion built from the dialog's font.
    const DialogUnits units(font());
    templateSize_ = units.ToPixels(dialog->size);
    body_ = new QWidget(this);
    body_->setGeometry(QRect(QPoint(0, 0), templateSize_));
    // Group titles sit on the frame's top line, as the templates' spacing expects.
    body_->setStyleSheet(
        QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 0.6em; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 3px; }"));
    // A spin control binds to the edit created last before it in template order.
    QWidget* lastEdit = nullptr;
    for (const ControlTemplate& c : dialog->controls) {
        QWidget* control = CreateControl(c, units.ToPixels(c.rect), lastEdit);
        if (!control) continue;
        if (c.kind == ControlKind::Edit) lastEdit = control;
        if (c.Has("DISABLED")) control->setEnabled(false);
        if (c.Has("HIDDEN")) control->hide();
        // Controls with a negative id are made but cannot be found by Item; a repeated id keeps
        // the later control.
        if (c.id >= 0) items_[c.id] = control;
    }
    body_->show();
    if (!parent) setFixedSize(templateSize_);
    // Runs after items_ is filled, so OnInitDialog can reach every control by id.
    OnInitDialog();
    return true;
}

// A window's body fills it and never shrinks below the template; a page 500 wide with a 400-wide
// template places its body at x 50.
void CDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!body_) return;
    if (isWindow()) {
        body_->setGeometry(QRect(QPoint(0, 0), size().expandedTo(templateSize_)));
    } else {
        // A page wider than its template keeps its controls centred.
        body_->setGeometry(QRect(QPoint(std::max(0, (width() - templateSize_.width()) / 2), 0), templateSize_));
    }
}

// OnDestroyWindow runs while the controls can still be reached; deleting the body deletes every
// control, as each is its child.
void CDialog::DestroyWindow() {
    if (!body_) return;
    OnDestroyWindow();
    items_.clear();
    delete body_;
}

QWidget* CDialog::Item(int id) const {
    const auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

// Every control is made as a direct child of the body, so this lists them all; empty before
// Create.
QList<QWidget*> CDialog::Controls() const {
    return body_ ? body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly) : QList<QWidget*>();
}

// A linear search over items_; -1 when the control has no id here.
int CDialog::IdOf(const QWidget* control) const {
    for (const auto& [id, widget] : items_) {
        if (widget == control) return id;
    }
    return -1;
}

QWidget* CDialog::CreateControl(const ControlTemplate& c, const QRect& pixels, QWidget* lastEdit) {
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::Group:
            w = new QGroupBox(c.text, body_);
            break;
        case ControlKind::Label: {
            auto* label = new QLabel(c.text, body_);
            // c.rect is still in template units here: a label over 12 units tall, or one with a
            // line break, wraps and sits at the top.
            const bool multiLine = c.text.contains('\n') || c.rect.height() > 12;
            label->setWordWrap(multiLine);
            label->setAlignment(HorizontalAlignment(c) | (multiLine ? Qt::AlignTop : Qt::AlignVCenter));
            // Plain text, so a translation's text is never read as markup.
            label->setTextFormat(Qt::PlainText);
            w = label;
            break;
        }
        case ControlKind::Check:
            w = new QCheckBox(c.text, body_);
            break;
        case ControlKind::Radio:
            w = new QRadioButton(c.text, body_);
            break;
        case ControlKind::Button: {
            auto* button = new QPushButton(c.text, body_);
            button->setDefault(c.Has("DEFAULT"));
            if (c.Has("SHIELD")) button->setIcon(ShieldIcon());
            w = button;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(c.text, body_);
            // Accepts only digits, and an empty box.
            if (c.Has("DIGITS"))
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            w = edit;
            break;
        }
        case ControlKind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, body_);
            slider->setTickPosition(QSlider::TicksBothSides);
            w = slider;
            break;
        }
        case ControlKind::Spin:
            // lastEdit is null when no edit came before; the arrows are then placed by their
            // template alone.
            w = new CSpinButton(qobject_cast<QLineEdit*>(lastEdit), body_);
            break;
        case ControlKind::Combo:
        case ControlKind::EditCombo: {
            auto* combo = new QComboBox(body_);
            combo->setEditable(c.kind == ControlKind::EditCombo);
            w = combo;
            break;
        }
        case ControlKind::List:
            w = new QListWidget(body_);
            break;
        case ControlKind::Progress: {
            auto* bar = new QProgressBar(body_);
            bar->setTextVisible(false);
            w = bar;
            break;
        }
        case ControlKind::Picture:
        case ControlKind::Icon: {
            auto* picture = new QLabel(body_);
            const QPixmap pixmap = c.kind == ControlKind::Icon ? IconPixmap(c.text, pixels.size())
                                                               : Resources::Bitmap(c.text.mid(1).toInt());
            // A picture that fits is shown at its own size; a larger one is scaled down with its
            // aspect kept, so 64×64 in a 32×48 control becomes 32×32.
            picture->setPixmap(pixmap.size().boundedTo(pixels.size()) == pixmap.size()
                                   ? pixmap
                                   : pixmap.scaled(pixels.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            picture->setAlignment(Qt::AlignCenter);
            w = picture;
            break;
        }
        case ControlKind::Link: {
            // The text is "caption|address"; the address is everything after the first '|', and
            // both parts are escaped before going into the link's markup.
            const QString caption = c.text.section('|', 0, 0);
            const QString address = c.text.section('|', 1);
            auto* link = new QLabel(
                QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), caption.toHtmlEscaped()), body_);
            link->setTextFormat(Qt::RichText);
            link->setAlignment(HorizontalAlignment(c) | Qt::AlignVCenter);
            link->setTextInteractionFlags(Qt::TextBrowserInteraction);
            // A click opens the address with the desktop's handler.
            connect(link, &QLabel::linkActivated, link,
                    [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
            w = link;
            break;
        }
        case ControlKind::Tab:
            w = new QTabWidget(body_);
            break;
    }
    // A control that this style draws taller than its template allows grows about its centre line,
    // so its text is never cut; the template's width and position hold.
    QRect placed = pixels;
    // Check boxes and radio buttons draw their one line within their template height already.
    const bool fixedHeight = c.kind == ControlKind::Group || c.kind == ControlKind::Label ||
                             c.kind == ControlKind::List || c.kind == ControlKind::Picture ||
                             c.kind == ControlKind::Icon || c.kind == ControlKind::Tab || c.kind == ControlKind::Spin ||
                             c.kind == ControlKind::Check || c.kind == ControlKind::Radio;
    const int natural = w->sizeHint().height();
    if (c.kind == ControlKind::Combo || c.kind == ControlKind::EditCombo) {
        // A combobox's template height includes its dropped-down list.
        placed.setHeight(natural);
    } else if (c.kind == ControlKind::Spin && lastEdit) {
        // The arrows sit beside their edit box, as tall as it.
        placed.setTop(lastEdit->y());
        placed.setHeight(lastEdit->height());
    } else if (!fixedHeight && natural > placed.height()) {
        // Half the extra height goes up, the rest down: a template height of 20 against a natural
        // 25 moves the top up 2 and the bottom down 3.
        const int grow = natural - placed.height();
        placed.adjust(0, -grow / 2, 0, grow - grow / 2);
    }
    w->setGeometry(placed);
    return w;
}

}  // namespace peekora::conf
