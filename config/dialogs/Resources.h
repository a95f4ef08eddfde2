// The process-wide resource module: every dialog template, string, bitmap and icon is loaded from
// it. It is the built-in English set unless a satellite is current; what a satellite lacks
// (a string, a dialog, an image) comes from the built-in set.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include "ResourceModule.h"

namespace peekora::conf {

class Resources {
public:
    static const ResourceModule& Builtin();
    static const ResourceModule& Current();
    // Makes `module` current; null makes the built-in set current again. The caller keeps
    // `module` alive until it is replaced.
    static void SetCurrent(const ResourceModule* module);

    static QString String(int id);
    static const DialogTemplate* Dialog(int id);
    static QString ImagePath(int id);
    static QPixmap Bitmap(int id);
    static QIcon Icon(int id);
};

}  // namespace peekora::conf
