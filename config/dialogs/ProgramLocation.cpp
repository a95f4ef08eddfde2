// Folders beside the program.
#include "ProgramLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace peekora::conf {

ProgramLocation ProgramLocation::OfRunningProgram() {
    // Uses the path Qt reports for the running executable, so the result follows the program's own
    // folder rather than the working folder.
    return OfProgram(QCoreApplication::applicationFilePath());
}

ProgramLocation ProgramLocation::OfProgram(const QString& programPath) {
    const QFileInfo program(programPath);
    const QString folder = program.absolutePath();
    ProgramLocation location;
    // completeBaseName drops only the last suffix, so "PeekoraConf.exe" yields "PeekoraConf".
    location.programName = program.completeBaseName();
    // The installed layout's folders relative to the programs' folder, as the build installs them.
    const QString installedData = QDir::cleanPath(folder + QStringLiteral("/" PEEKORA_RELATIVE_DATADIR));
    const QString installedLibraries = QDir::cleanPath(folder + QStringLiteral("/" PEEKORA_RELATIVE_LIBDIR));
    // Each folder falls back to the program's own folder when the installed one does not exist,
    // which gives the build-folder layout with no further setting.
    location.satelliteFolder = QFileInfo(installedData).isDir() ? installedData : folder;
    location.libraryFolder = QFileInfo(installedLibraries).isDir() ? installedLibraries : folder;
    return location;
}

QString ProgramLocation::SatellitePath(const QString& abbreviation) const {
    // Example: abbreviation "DEU" gives <satelliteFolder>/PeekoraConfDEU.rcc, with no separator
    // between the program name and the abbreviation.
    return satelliteFolder + '/' + programName + abbreviation + QStringLiteral(".rcc");
}

bool ProgramLocation::HasLibrary(const QString& libraryFile) const {
    const QFileInfo info(libraryFolder + '/' + libraryFile);
    return info.exists() && !info.isDir();
}

}  // namespace peekora::conf
