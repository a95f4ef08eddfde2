// Disabling a placeholder page's controls.
#include "PlaceholderControls.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>

namespace peekora::conf {

void DisableInputControls(CDialog& page) {
    // findChildren searches recursively, so controls nested inside group boxes or other containers
    // are reached too.
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QLineEdit*>(w) || qobject_cast<QListWidget*>(w) || qobject_cast<QGroupBox*>(w)) {
            // Labels and other display-only widgets stay enabled.
            w->setEnabled(false);
        }
    }
}

}  // namespace peekora::conf
