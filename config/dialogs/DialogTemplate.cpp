// Reading dialog templates from their text form.
#include "DialogTemplate.h"

#include <array>
#include <utility>

namespace peekora::conf {
namespace {

// Maps the first word of a line to its control kind; the match is exact and case-sensitive.
constexpr std::array<std::pair<const char*, ControlKind>, 16> kKinds = {{
    {"GROUP", ControlKind::Group},
    {"LABEL", ControlKind::Label},
    {"CHECK", ControlKind::Check},
    {"RADIO", ControlKind::Radio},
    {"BUTTON", ControlKind::Button},
    {"EDIT", ControlKind::Edit},
    {"SLIDER", ControlKind::Slider},
    {"SPIN", ControlKind::Spin},
    {"COMBO", ControlKind::Combo},
    {"EDITCOMBO", ControlKind::EditCombo},
    {"LIST", ControlKind::List},
    {"PROGRESS", ControlKind::Progress},
    {"PICTURE", ControlKind::Picture},
    {"ICON", ControlKind::Icon},
    {"LINK", ControlKind::Link},
    {"TAB", ControlKind::Tab},
}};

// Reads `count` integers starting at words[first]; it fails when there are too few words or any
// word is not an integer.
bool ReadInts(const QStringList& words, int first, int count, int* out) {
    if (words.size() < first + count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = words[first + i].toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Words are separated by whitespace; a quote starts a word that runs to the next unescaped quote,
// so "" yields an empty word, such as a control with no caption.
QStringList SplitResourceLine(const QString& line) {
    QStringList words;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace()) ++i;
        if (i >= n) break;
        QString word;
        if (line[i] == '"') {
            ++i;
            while (i < n && line[i] != '"') {
                // A backslash escapes the next character: \n and \t become line feed and tab, any
                // other character (such as \" or \\) stands for itself, and a backslash at the
                // line's end is kept.
                if (line[i] == '\\' && i + 1 < n) {
                    const QChar e = line[++i];
                    word += e == 'n' ? QChar('\n') : e == 't' ? QChar('\t') : e;
                } else {
                    word += line[i];
                }
                ++i;
            }
            // Skips the closing quote; an unterminated quote simply ends the word at the end of
            // the line.
            ++i;  // closing quote
        } else {
            while (i < n && !line[i].isSpace()) word += line[i++];
        }
        words << word;
    }
    return words;
}

std::map<int, DialogTemplate> ParseDialogTemplates(const QString& text, QStringList* errors) {
    std::map<int, DialogTemplate> dialogs;
    DialogTemplate* current = nullptr;
    int lineNumber = 0;
    const auto fail = [&](const QString& what) {
        if (errors) *errors << QStringLiteral("line %1: %2").arg(lineNumber).arg(what);
    };
    for (const QString& raw : text.split('\n')) {
        // Line numbers count every line, blank and comment lines included, so the reported numbers
        // match the file.
        ++lineNumber;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList words = SplitResourceLine(line);
        // A trimmed non-empty line always gives at least one word.
        const QString& head = words[0];
        if (head == QLatin1String("DIALOG")) {
            int numbers[3];
            if (!ReadInts(words, 1, 3, numbers)) {
                fail(QStringLiteral("bad DIALOG line"));
                // After a bad DIALOG line, the controls that follow are each reported as outside a
                // dialog instead of being attached to the previous dialog.
                current = nullptr;
                continue;
            }
            DialogTemplate& d = dialogs[numbers[0]];
            // A repeated dialog number replaces the earlier template completely, controls
            // included.
            d = DialogTemplate{};
            d.id = numbers[0];
            d.size = QSize(numbers[1], numbers[2]);
            // words.value gives an empty caption when the line has none.
            d.caption = words.value(4);
            current = &d;
            continue;
        }
        if (head == QLatin1String("END")) {
            current = nullptr;
            continue;
        }
        if (!current) {
            fail(QStringLiteral("control outside a dialog"));
            continue;
        }
        const auto kind =
            std::find_if(kKinds.begin(), kKinds.end(), [&](const auto& k) { return head == QLatin1String(k.first); });
        int numbers[5];
        // Unknown kinds, too few numbers and non-integer numbers are all reported as the same
        // error.
        if (kind == kKinds.end() || !ReadInts(words, 1, 5, numbers)) {
            fail(QStringLiteral("bad control line"));
            continue;
        }
        ControlTemplate c;
        c.kind = kind->second;
        c.id = numbers[0];
        // For GROUP 1030 7 4 160 46 "Wizard": id 1030, rect x 7, y 4, width 160, height 46 in
        // dialog units, text Wizard, no flags.
        c.rect = QRect(numbers[1], numbers[2], numbers[3], numbers[4]);
        c.text = words.value(6);
        c.flags = words.mid(7);
        // current points into the map, and std::map keeps references to its elements valid when
        // later dialogs are inserted.
        current->controls.push_back(std::move(c));
    }
    return dialogs;
}

}  // namespace peekora::conf
