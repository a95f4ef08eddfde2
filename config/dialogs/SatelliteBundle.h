// A satellite: a Qt binary resource bundle beside the program holding a translated resource set.
// It is read as data (mapped into Qt's resource file system), never loaded as code. The bundle
// stays mapped while the object lives.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "ResourceModule.h"

namespace peekora::conf {

class SatelliteBundle {
public:
    // Null when the file is missing or is not a resource bundle with a resource set.
    static std::unique_ptr<SatelliteBundle> Open(const QString& file);
    // The language identifier of the bundle's version entry; 0 when it has none or cannot be read.
    static uint16_t ReadLanguage(const QString& file);

    ~SatelliteBundle();
    SatelliteBundle(const SatelliteBundle&) = delete;
    SatelliteBundle& operator=(const SatelliteBundle&) = delete;

    const ResourceModule& Module() const { return *module_; }
    const QString& File() const { return file_; }

private:
    SatelliteBundle(QString file, QString mapRoot);

    QString file_;
    QString mapRoot_;
    std::unique_ptr<ResourceModule> module_;
};

}  // namespace peekora::conf
