// The base of every page: a dialog whose controls carry tooltips with a title and the tool's icon.
// Texts break only at their own line feeds and stay up to 30 seconds; the page names the title of
// each control. With right-to-left text the text starts with a line feed and the title ends in ":".
#pragma once

#include <QString>
#include <map>

#include "CDialog.h"

class QSlider;

namespace peekora::conf {

class CToolTipDialog : public CDialog {
    Q_OBJECT
public:
    using CDialog::CDialog;

    struct ToolTip {
        QString title;
        QString text;
    };
    // What the tooltip of control `id` shows (its title as the page names it); empty without one.
    ToolTip ToolTipOf(int id) const;

    void AddToolTip(int controlId, int textNumber);
    void AddToolTip(int controlId, int firstNumber, int secondNumber);
    void SetToolTipText(QWidget* control, const QString& text);

protected:
    // The tooltip title of a control; none by default.
    virtual QString ToolTipTitle(int controlId) const;
    // Shows `text` beside a slider's handle while it is dragged.
    void ShowSliderPosition(QSlider* slider, const QString& text);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void OnDestroyWindow() override;

private:
    QString ToolTipHtml(const ToolTip& tip) const;

    std::map<const QWidget*, QString> texts_;
};

}  // namespace peekora::conf
