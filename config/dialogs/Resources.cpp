// The current resource module.
#include "Resources.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in a global function that
// Builtin invokes.
static void InitBuiltinResources() {
    Q_INIT_RESOURCE(peekora_builtin);
}

namespace peekora::conf {
namespace {

const ResourceModule* gCurrent = nullptr;

}  // namespace

const ResourceModule& Resources::Builtin() {
    // A function-local static: the built-in resources are registered and parsed once, on first
    // use, and the set lives until the process exits.
    static const ResourceModule builtin = [] {
        InitBuiltinResources();
        return ResourceModule(QStringLiteral(":/peekora/en"));
    }();
    return builtin;
}

const ResourceModule& Resources::Current() {
    // gCurrent is borrowed; nothing here owns or frees it.
    return gCurrent ? *gCurrent : Builtin();
}

void Resources::SetCurrent(const ResourceModule* module) {
    gCurrent = module;
}

QString Resources::String(int id) {
    const ResourceModule& current = Current();
    // Falls back only for numbers the current set lacks, so a present but empty translation is
    // returned as it stands.
    return current.HasString(id) ? current.String(id) : Builtin().String(id);
}

const DialogTemplate* Resources::Dialog(int id) {
    const DialogTemplate* dialog = Current().Dialog(id);
    return dialog ? dialog : Builtin().Dialog(id);
}

QString Resources::ImagePath(int id) {
    const QString path = Current().ImagePath(id);
    return path.isEmpty() ? Builtin().ImagePath(id) : path;
}

QPixmap Resources::Bitmap(int id) {
    return QPixmap(ImagePath(id));
}

QIcon Resources::Icon(int id) {
    return QIcon(ImagePath(id));
}

}  // namespace peekora::conf
