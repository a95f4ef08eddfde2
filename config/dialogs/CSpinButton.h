// Up and down arrows bound to an edit box: they step the number in the box within a range, and the
// arrow keys in the box do the same. The position is the box's number when that is a number in
// range, otherwise the last position set.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace peekora::conf {

class CSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButton(QLineEdit* buddy, QWidget* parent = nullptr);

    void SetRange(int low, int high);
    // Sets the position (clamped to the range) and writes it into the edit box.
    void SetPosition(int position);
    // The position read from the edit box; `error` is set when the box holds no number in range,
    // and then the last position set is returned.
    int Position(bool* error = nullptr);
    QLineEdit* Buddy() const { return buddy_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int delta);

    QPointer<QLineEdit> buddy_;
    QToolButton* up_;
    QToolButton* down_;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace peekora::conf
