// Every window in every shipped language: no caption cut by its control, no two controls on top
// of each other, nothing outside its window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QMap>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>
#include <fstream>
#include <functional>

#include "ConfTestSupport.h"
#include "app/CAboutDlg.h"
#include "app/CPeekoraConfDlg.h"
#include "pages/CFormatDialog.h"
#include "pages/CTabTest.h"

namespace peekora_test {
namespace {

using peekora::conf::CDialog;

// Why `control`'s caption does not fit it; empty when it fits.
QString CaptionProblem(const QWidget* control) {
    const QFontMetrics metrics(control->font());
    const int width = control->width();
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        int needed = metrics.horizontalAdvance(group->title()) + 12;  // title inset and padding
        // A format group's own box sits on the frame's title line instead of a title.
        for (const auto* box : group->findChildren<const QCheckBox*>(QString(), Qt::FindDirectChildrenOnly))
            needed = std::max(needed, box->x() + box->sizeHint().width() + 2);
        return needed > width ? QStringLiteral("group title needs %1 px of %2").arg(needed).arg(width) : QString();
    }
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
        const int needed = control->sizeHint().width();
        return needed > width ? QStringLiteral("box needs %1 px of %2").arg(needed).arg(width) : QString();
    }
    if (const auto* list = qobject_cast<const QComboBox*>(control)) {
        // Every entry shows whole beside the drop-down arrow.
        for (int i = 0; i < list->count(); ++i) {
            const int needed = metrics.horizontalAdvance(list->itemText(i)) + 28;
            if (needed > width)
                return QStringLiteral("entry \"%1\" needs %2 px of %3").arg(list->itemText(i)).arg(needed).arg(width);
        }
        return {};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // The "&" of a mnemonic is not drawn: it underlines the next letter.
        const int needed = metrics.size(Qt::TextShowMnemonic, button->text()).width() + icon + 8;
        return needed > width ? QStringLiteral("button needs %1 px of %2").arg(needed).arg(width) : QString();
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (!label->pixmap().isNull()) return {};
        const QString text = label->textFormat() == Qt::RichText
                                 ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                 : label->text();
        const QRect room = label->contentsRect();
        if (!label->wordWrap()) {
            const int needed = metrics.horizontalAdvance(text);
            return needed > room.width() ? QStringLiteral("label needs %1 px of %2").arg(needed).arg(room.width())
                                         : QString();
        }
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
        if (needed.height() > room.height())
            return QStringLiteral("wrapped label needs %1 px of %2 high").arg(needed.height()).arg(room.height());
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room.width())
                return QStringLiteral("word \"%1\" is too wide").arg(word);
        }
    }
    return {};
}

// Problems of one window: cut captions, overlapping controls, controls outside the window.
QStringList LayoutProblems(const CDialog& window, const QString& where) {
    QStringList problems;
    const QList<QWidget*> controls = window.Controls();
    const QRect inside = window.isWindow() ? window.rect() : QRect(QPoint(0, 0), window.TemplateSize());
    for (const QWidget* control : controls) {
        if (!control->isVisibleTo(&window)) continue;
        const QString name = QStringLiteral("%1: control %2 (%3)")
                                 .arg(where)
                                 .arg(window.IdOf(control))
                                 .arg(QString::fromLatin1(control->metaObject()->className()));
        const QString problem = CaptionProblem(control);
        if (!problem.isEmpty()) problems << name + QStringLiteral(": ") + problem;
        if (!inside.contains(control->geometry())) problems << name + QStringLiteral(": outside the window");
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            if (!a->isVisibleTo(&window) || !b->isVisibleTo(&window)) continue;
            const bool aGroup = qobject_cast<const QGroupBox*>(a) != nullptr;
            const bool bGroup = qobject_cast<const QGroupBox*>(b) != nullptr;
            const QRect ra = a->geometry(), rb = b->geometry();
            if (!ra.intersects(rb)) continue;
            // A control may lie inside a group frame; groups may nest; nothing else may meet.
            if (aGroup && ra.contains(rb)) continue;
            if (bGroup && rb.contains(ra)) continue;
            problems
                << QStringLiteral("%1: controls %2 and %3 overlap").arg(where).arg(window.IdOf(a)).arg(window.IdOf(b));
        }
    }
    return problems;
}

class LayoutTest : public ConfTest {
protected:
    // Runs `check` on the main window, every page made, in each shipped language.
    void ForEachShippedLanguage(const std::function<void(peekora::conf::CPeekoraConfDlg&)>& check) {
        for (const char* library : {"HarkThumb.so", "PictThumb.so"})
            std::ofstream(root_.Folder("lib") + "/" + library) << "x";
        for (const char* language : {"English", "Français", "Deutsch"}) {
            SCOPED_TRACE(language);
            peekora::conf::CPeekoraConfDlg window(ShippedLocation());
            window.Create(nullptr);
            ASSERT_TRUE(window.SelectLanguage(QString::fromUtf8(language), false));
            check(window);
        }
    }
};

// The character after a caption's "&" in lower case, or a null character when it has none.
QChar Mnemonic(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1].toLower();
        ++i;  // "&&" is a plain ampersand
    }
    return {};
}

TEST_F(LayoutTest, NothingIsCutOrOverlapsInAnyShippedLanguage) {
    ForEachShippedLanguage([this](peekora::conf::CPeekoraConfDlg& window) {
        window.show();
        QStringList problems = LayoutProblems(window, QStringLiteral("main window"));
        for (const CDialog* page : window.Pages()) {
            ASSERT_TRUE(page->IsCreated());
            problems += LayoutProblems(*page, QString::fromLatin1(page->metaObject()->className()));
        }
        // Controls hidden at opening: the Testing page's size label and box in Output mode, and
        // the format pages' scan status, bar, counter and Stop button while a scan runs (its end
        // is not handled before the check, so the page stays in that state).
        for (CDialog* page : window.Pages()) {
            const QString name = QString::fromLatin1(page->metaObject()->className());
            if (auto* testing = dynamic_cast<peekora::conf::CTabTest*>(page)) {
                testing->SelectMode(peekora::conf::CTabTest::kOutputToFile);
                problems += LayoutProblems(*page, name + QStringLiteral(" in Output mode"));
            } else if (auto* format = dynamic_cast<peekora::conf::CFormatDialog*>(page)) {
                ASSERT_TRUE(format->StartScan(QString::fromStdString(root_.Folder("empty"))));
                problems += LayoutProblems(*page, name + QStringLiteral(" while scanning"));
            }
        }
        peekora::conf::CAboutDlg about(&window);
        about.Create(nullptr);
        problems += LayoutProblems(about, QStringLiteral("About window"));
        EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
        // Every tab caption is shown whole: the strip needs no scrolling.
        QTabWidget* tabs = window.Tabs();
        const QWidget* corner = tabs->cornerWidget(Qt::TopRightCorner);
        EXPECT_LE(tabs->tabBar()->sizeHint().width() + (corner ? corner->width() : 0), tabs->width());
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_FALSE(tabs->tabText(i).isEmpty());
        }
    });
}

// Every tab, the Exit button and every push button of a page have a mnemonic, and the keys the
// window answers while a page is shown (the tabs', Exit's and that page's) are all different.
TEST_F(LayoutTest, TabsAndButtonsHaveMnemonicsUniqueInTheirWindow) {
    const auto take = [](QMap<QChar, QString>& keys, const QString& caption) {
        const QChar key = Mnemonic(caption);
        EXPECT_FALSE(key.isNull()) << "no mnemonic: " << caption.toStdString();
        if (key.isNull()) return;
        EXPECT_FALSE(keys.contains(key)) << caption.toStdString() << " and " << keys.value(key).toStdString();
        keys.insert(key, caption);
    };
    ForEachShippedLanguage([&](peekora::conf::CPeekoraConfDlg& window) {
        QMap<QChar, QString> windowKeys;
        for (int i = 0; i < window.Tabs()->count(); ++i) take(windowKeys, window.Tabs()->tabText(i));
        take(windowKeys, window.ItemAs<QPushButton>(1)->text());
        for (const CDialog* page : window.Pages()) {
            SCOPED_TRACE(page->metaObject()->className());
            QMap<QChar, QString> keys = windowKeys;
            for (const QWidget* control : page->Controls()) {
                if (const auto* button = qobject_cast<const QPushButton*>(control)) take(keys, button->text());
            }
        }
        peekora::conf::CAboutDlg about(&window);
        about.Create(nullptr);
        QMap<QChar, QString> aboutKeys;
        take(aboutKeys, about.ItemAs<QPushButton>(1)->text());
    });
}

}  // namespace
}  // namespace peekora_test
