// A dialog built from a numbered template of the current resource module: its controls are made
// by kind, numbered, captioned and placed from dialog units. The object outlives its window:
// DestroyWindow removes every control, Create builds them again (from the then current language).
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>

#include "DialogTemplate.h"

namespace peekora::conf {

class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(int templateId, QWidget* parent = nullptr);
    ~CDialog() override;

    // Builds the window's controls as a child of `parent` (null: a window of its own) and runs
    // OnInitDialog. False when the template is missing.
    bool Create(QWidget* parent);
    void DestroyWindow();
    bool IsCreated() const { return body_ != nullptr; }

    int TemplateId() const { return templateId_; }
    // The template's size in pixels for the dialog font.
    QSize TemplateSize() const { return templateSize_; }
    // A page's preferred size is its template's, so the tab control sizes itself to hold it.
    QSize sizeHint() const override { return IsCreated() ? templateSize_ : QDialog::sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QWidget* Item(int id) const;
    template <class T>
    T* ItemAs(int id) const {
        return qobject_cast<T*>(Item(id));
    }
    // The control's number, or -1 for a widget that is not one of this dialog's numbered controls.
    int IdOf(const QWidget* control) const;
    const std::map<int, QWidget*>& Items() const { return items_; }
    // Every control of the window, numbered or not, in template order.
    QList<QWidget*> Controls() const;

protected:
    // The widget holding the controls; it keeps the dialog's size.
    QWidget* Body() const { return body_; }
    void resizeEvent(QResizeEvent* event) override;
    // A dialog inside another window (a page) leaves Escape to that window, which decides
    // whether it closes; a dialog of its own closes on it as usual.
    void keyPressEvent(QKeyEvent* event) override;
    virtual void OnInitDialog() {}
    virtual void OnDestroyWindow() {}

private:
    QWidget* CreateControl(const ControlTemplate& control, const QRect& pixels, QWidget* lastEdit);

    int templateId_;
    QSize templateSize_;
    QPointer<QWidget> body_;
    std::map<int, QWidget*> items_;
};

}  // namespace peekora::conf
