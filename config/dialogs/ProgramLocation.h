// Where the program finds what lies "beside" it: its satellites and the handler libraries whose
// presence decides which pages exist. In a build folder both lie beside the program (bin/); in an
// installed tree the satellites are in share/peekora and the libraries in lib/peekora.
#pragma once

#include <QString>

namespace peekora::conf {

struct ProgramLocation {
    QString programName;  // "PeekoraConf": satellites are <programName>???.rcc
    QString satelliteFolder;
    QString libraryFolder;

    // The location of the running program.
    static ProgramLocation OfRunningProgram();
    // The location of a program at `programPath` (its folder and base name).
    static ProgramLocation OfProgram(const QString& programPath);

    // The satellite path for a three-letter language abbreviation.
    QString SatellitePath(const QString& abbreviation) const;
    // True when `libraryFile` is an existing file (not a folder) in the library folder.
    bool HasLibrary(const QString& libraryFile) const;
};

}  // namespace peekora::conf
