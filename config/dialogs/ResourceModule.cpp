// Loading a resource set from Qt's resource file system.
#include "ResourceModule.h"

#include <QFile>
#include <QFileInfo>

#include "FormatText.h"
#include "PeekoraVersion.h"
#include "PluralRules.h"

namespace peekora::conf {
namespace {

QString ReadText(const QString& path) {
    QFile file(path);
    // A missing or unreadable file yields empty text, which the parsers turn into an empty table,
    // no dialogs or language 0.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

uint16_t ParseVersion(const QString& text) {
    for (const QString& line : text.split('\n')) {
        const QStringList words = SplitResourceLine(line);
        if (words.size() >= 2 && words[0] == QLatin1String("Translation")) {
            bool ok = false;
            // Base 0 accepts the hexadecimal "0x040C" form as well as decimal; the first
            // Translation line whose value fits 16 bits wins, and larger or malformed values are
            // passed over.
            const uint value = words[1].toUInt(&ok, 0);
            if (ok && value <= 0xFFFF) return static_cast<uint16_t>(value);
        }
    }
    return 0;
}

}  // namespace

std::map<int, QString> ParseStringTable(const QString& text) {
    std::map<int, QString> table;
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        // Lines are trimmed first, so indented comments and lines of spaces are skipped too.
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList words = SplitResourceLine(line);
        bool ok = false;
        const int id = words[0].toInt(&ok);
        // A line whose first word is not a number, or that has no text word, is dropped; a
        // repeated number keeps the text of its last line.
        if (ok && words.size() >= 2) table[id] = words[1];
    }
    return table;
}

ResourceModule::ResourceModule(QString root) : root_(std::move(root)) {
    language_ = ParseVersion(ReadText(root_ + QStringLiteral("/version.txt")));
    strings_ = ParseStringTable(ReadText(root_ + QStringLiteral("/strings.txt")));
    // The dialogs name the program's version as {version}: the one version the build defines is
    // filled in here, so that no resource set, built-in or satellite, carries a number of its own.
    QString dialogs = ReadText(root_ + QStringLiteral("/dialogs.txt"));
    dialogs.replace(QLatin1String("{version}"), QLatin1String(PEEKORA_VERSION));
    dialogs_ = ParseDialogTemplates(dialogs);
}

QString ResourceModule::String(int id) const {
    const auto it = strings_.find(id);
    return it == strings_.end() ? QString() : it->second;
}

const DialogTemplate* ResourceModule::Dialog(int id) const {
    const auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

QString ResourceModule::ImagePath(int id) const {
    const QString path = root_ + QStringLiteral("/images/%1.png").arg(id);
    // The existence check lets Resources fall back to the built-in image when this set has none.
    return QFileInfo::exists(path) ? path : QString();
}

std::vector<int> ResourceModule::AdoptFormatsOf(const ResourceModule& reference) {
    std::vector<int> replaced;
    for (auto& [id, text] : strings_) {
        // Example: for a family's form 4 the conversions are compared with the reference's form 2
        // text; a string whose compared number the reference lacks is kept unchecked.
        const int referenceId = FormatReferenceNumber(id);
        if (!reference.HasString(referenceId)) continue;
        const QString original = reference.String(referenceId);
        if (ConversionSignature(text) != ConversionSignature(original)) {
            // The replacement is the reference's text of the same number id, not of the compared
            // number, and it is taken whenever the two conversion signatures differ in any way.
            text = reference.String(id);
            replaced.push_back(id);
        }
    }
    // The numbers come out in ascending order because strings_ is an ordered map.
    return replaced;
}

}  // namespace peekora::conf
