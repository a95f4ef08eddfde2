// One set of numbered resources: the string table, the dialog templates, the bitmaps and icons
// and the version entry that names their language. The built-in English set is compiled into the
// program; a satellite bundle carries a translated set (see SatelliteBundle).
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <map>

#include "DialogTemplate.h"

namespace peekora::conf {

class ResourceModule {
public:
    // Reads the set below `root`, a folder of Qt's resource file system (":/peekora/en"):
    // strings.txt, dialogs.txt, version.txt and images/<number>.png.
    explicit ResourceModule(QString root);

    // The language identifier of the version entry ("Translation 0x040C 1200"), 0 without one.
    uint16_t Language() const { return language_; }
    const QString& Root() const { return root_; }

    bool HasString(int id) const { return strings_.count(id) != 0; }
    // The string, or an empty text when the table has no such number.
    QString String(int id) const;
    const DialogTemplate* Dialog(int id) const;
    // The path of image `id` in Qt's resource file system, empty when the set has none.
    QString ImagePath(int id) const;

    // A translation whose formatting conversions differ from those of `reference`'s string of the
    // same number is replaced by the reference text, so that formatting a translated message
    // always takes the arguments its caller gives. Returns the numbers replaced.
    std::vector<int> AdoptFormatsOf(const ResourceModule& reference);

private:
    QString root_;
    uint16_t language_ = 0;
    std::map<int, QString> strings_;
    std::map<int, DialogTemplate> dialogs_;
};

// Reads a string table's text: one `NUMBER "text"` per line; '#' starts a comment line.
std::map<int, QString> ParseStringTable(const QString& text);

}  // namespace peekora::conf
