// The spin control.
#include "CSpinButton.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace peekora::conf {

// The arrow buttons never take focus, so typing stays in the edit box; the event filter on the box
// lets its arrow keys step the same way the buttons do.
CSpinButton::CSpinButton(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up_, down_}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
    if (buddy_) buddy_->installEventFilter(this);
}

// Reversed bounds are swapped, so SetRange(10, 0) gives 0..10; the stored position is clamped to
// the new range, but the box text is not rewritten.
void CSpinButton::SetRange(int low, int high) {
    low_ = std::min(low, high);
    high_ = std::max(low, high);
    position_ = std::clamp(position_, low_, high_);
}

void CSpinButton::SetPosition(int position) {
    position_ = std::clamp(position, low_, high_);
    if (buddy_) buddy_->setText(QString::number(position_));
}

// A typed value is taken only when it parses and lies in range: with 0..100, "42" sets and returns
// 42, while "105" or "abc" sets the error and returns the last position.
int CSpinButton::Position(bool* error) {
    bool ok = false;
    const int typed = buddy_ ? buddy_->text().trimmed().toInt(&ok) : 0;
    const bool inRange = ok && typed >= low_ && typed <= high_;
    if (inRange) position_ = typed;
    if (error) *error = !inRange;
    return position_;
}

// Stepping starts from what is typed, so after typing 7 the up arrow shows 8; SetPosition clamps,
// so at the maximum the box keeps showing the maximum.
void CSpinButton::Step(int delta) {
    SetPosition(Position() + delta);
}

bool CSpinButton::eventFilter(QObject* watched, QEvent* event) {
    // The event type is checked first: while the edit box is being destroyed it is no QLineEdit any more.
    if (event->type() == QEvent::KeyPress && watched == buddy_ && isEnabled()) {
        // Up and Down are consumed only while the spin control is enabled; every other key goes on
        // to the box.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace peekora::conf
