// The shipped translations against the built-in English set: every dialog carries the same
// controls, and every string number the program names is in every language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ConfTestSupport.h"
#include "dialogs/Resources.h"
#include "dialogs/SatelliteBundle.h"

namespace peekora_test {
namespace {

using peekora::conf::ResourceModule;
using peekora::conf::SatelliteBundle;

// The numbers resources/Resource.h gives: the dialog templates, and every string of its text group
// (named constants and the counted messages' forms).
struct NamedNumbers {
    std::vector<int> dialogs;
    std::vector<int> strings;
};

NamedNumbers ReadResourceHeader() {
    QFile file(QStringLiteral(PEEKORA_RESOURCE_HEADER));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << PEEKORA_RESOURCE_HEADER;
    const QString header = QString::fromUtf8(file.readAll());
    NamedNumbers numbers;
    for (const auto& match : QRegularExpression(QStringLiteral(R"(k\w*Template = (\d+);)")).globalMatch(header)) {
        numbers.dialogs.push_back(match.captured(1).toInt());
    }
    const qsizetype begin = header.indexOf(QLatin1String("namespace text {"));
    const qsizetype end = header.indexOf(QLatin1String("}  // namespace text"));
    EXPECT_TRUE(begin >= 0 && end > begin) << "no text group";
    const QString text = header.mid(begin, end - begin);
    for (const auto& match : QRegularExpression(QStringLiteral(R"(= (\d+);)")).globalMatch(text)) {
        numbers.strings.push_back(match.captured(1).toInt());
    }
    for (const auto& row : QRegularExpression(QStringLiteral(R"(\{(\d+(?:, \d+)*)\})")).globalMatch(text)) {
        for (const QString& number : row.captured(1).split(QStringLiteral(", ")))
            numbers.strings.push_back(number.toInt());
    }
    return numbers;
}

// A dialog's addressed controls as (number, kind), in number order.
std::vector<std::pair<int, int>> Controls(const peekora::conf::DialogTemplate& dialog) {
    std::vector<std::pair<int, int>> controls;
    for (const auto& control : dialog.controls) {
        if (control.id != -1) controls.emplace_back(control.id, static_cast<int>(control.kind));
    }
    std::sort(controls.begin(), controls.end());
    return controls;
}

// Every translation matches English (control numbers and kinds of each dialog, the strings the
// program names); English itself has everything the program names.
void ExpectMatchesEnglish(const ResourceModule& module, const ResourceModule& english, const NamedNumbers& named) {
    for (int id : named.dialogs) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        const auto* reference = english.Dialog(id);
        const auto* dialog = module.Dialog(id);
        ASSERT_NE(reference, nullptr);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Controls(*dialog), Controls(*reference));
    }
    for (int id : named.strings) EXPECT_TRUE(module.HasString(id)) << "string " << id;
}

TEST(Translations, CarryTheEnglishDialogsControlsAndEveryStringTheProgramNames) {
    App();
    const NamedNumbers named = ReadResourceHeader();
    // The parse found the groups: the main window's template and the plural rule's string.
    ASSERT_NE(std::find(named.dialogs.begin(), named.dialogs.end(), 102), named.dialogs.end());
    ASSERT_NE(std::find(named.strings.begin(), named.strings.end(), 200), named.strings.end());
    const ResourceModule& english = peekora::conf::Resources::Builtin();
    {
        SCOPED_TRACE("built-in English");
        ExpectMatchesEnglish(english, english, named);
    }
    const QStringList files =
        QDir(QStringLiteral(PEEKORA_CONF_DIR)).entryList({QStringLiteral("PeekoraConf*.rcc")}, QDir::Files, QDir::Name);
    EXPECT_TRUE(files.contains(QStringLiteral("PeekoraConfFRA.rcc")) &&
                files.contains(QStringLiteral("PeekoraConfDEU.rcc")))
        << files.join(' ').toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto bundle = SatelliteBundle::Open(QStringLiteral(PEEKORA_CONF_DIR "/") + file);
        ASSERT_NE(bundle, nullptr);
        ExpectMatchesEnglish(bundle->Module(), english, named);
    }
}

}  // namespace
}  // namespace peekora_test
