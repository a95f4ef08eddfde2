// Mapping a satellite bundle into Qt's resource file system under a root of its own.
#include "SatelliteBundle.h"

#include <QFileInfo>
#include <QResource>

#include "Resources.h"

namespace peekora::conf {

std::unique_ptr<SatelliteBundle> SatelliteBundle::Open(const QString& file) {
    // Each call maps under a new root, so bundles opened side by side, as when listing languages
    // while a satellite is current, never share one.
    static int serial = 0;
    if (!QFileInfo(file).isFile()) return nullptr;
    const QString mapRoot = QStringLiteral("/peekora-satellite-%1").arg(++serial);
    if (!QResource::registerResource(file, mapRoot)) return nullptr;
    std::unique_ptr<SatelliteBundle> bundle(new SatelliteBundle(file, mapRoot));
    // Returning here destroys the bundle, whose destructor removes the mapping just registered.
    if (!QFileInfo::exists(bundle->module_->Root() + QStringLiteral("/strings.txt"))) return nullptr;
    // Translations whose conversions differ from the built-in ones are replaced before any caller
    // reads the set.
    bundle->module_->AdoptFormatsOf(Resources::Builtin());
    return bundle;
}

uint16_t SatelliteBundle::ReadLanguage(const QString& file) {
    const auto bundle = Open(file);
    // The whole bundle is mapped and parsed only to read its language, then unmapped on return.
    return bundle ? bundle->Module().Language() : 0;
}

SatelliteBundle::SatelliteBundle(QString file, QString mapRoot)
    : file_(std::move(file)),
      mapRoot_(std::move(mapRoot)),
      module_(std::make_unique<ResourceModule>(QStringLiteral(":") + mapRoot_ + QStringLiteral("/peekora/res"))) {}

SatelliteBundle::~SatelliteBundle() {
    // The module, whose root lies inside the mapping, is released before the mapping is removed.
    module_.reset();
    QResource::unregisterResource(file_, mapRoot_);
}

}  // namespace peekora::conf
