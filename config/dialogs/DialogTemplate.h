// A dialog template: the dialog's size and caption and its controls with their kinds, numbers,
// captions and positions, all in dialog units. Read from the text form that the resource files use:
//
//   DIALOG 105 350 283 "Settings"
//   GROUP 1030 7 4 160 46 "Wizard"
//   SLIDER 1006 14 16 146 20 "" TICKS
//   END
//
// Numbers may be -1 for controls nobody addresses; words after the caption are flags.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace peekora::conf {

enum class ControlKind {
    Group,      // frame with a title
    Label,      // static text
    Check,      // check box
    Radio,      // radio button
    Button,     // push button
    Edit,       // single-line edit box
    Slider,     // horizontal slider
    Spin,       // up-down arrows bound to the edit box before it
    Combo,      // drop-down list
    EditCombo,  // editable combobox
    List,       // list box
    Progress,   // progress bar
    Picture,    // bitmap, the caption names it: "#147"
    Icon,       // icon: "#128", "information" or "warning"
    Link,       // hyperlink: caption "text|address"
    Tab,        // tab control
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Label;
    int id = -1;
    QRect rect;  // dialog units
    QString text;
    QStringList flags;  // DEFAULT, CENTER, RIGHT, DISABLED, SORTED, DIGITS, SHIELD, ...

    bool Has(const char* flag) const { return flags.contains(QLatin1String(flag)); }
};

struct DialogTemplate {
    int id = 0;
    QSize size;  // dialog units
    QString caption;
    std::vector<ControlTemplate> controls;
};

// Reads every dialog of a resource file's text. Lines that cannot be read are skipped; `errors`
// (when given) collects a description of each.
std::map<int, DialogTemplate> ParseDialogTemplates(const QString& text, QStringList* errors = nullptr);

// Splits a resource line into words; a quoted word may hold spaces and the escapes \n, \t, \" and \\.
QStringList SplitResourceLine(const QString& line);

}  // namespace peekora::conf
