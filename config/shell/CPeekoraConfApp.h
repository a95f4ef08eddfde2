// The application: reads the command line, builds the main window and runs it, or runs the
// unattended association request, or writes screenshots.
#pragma once

#include <QStringList>

namespace peekora::conf {

class CPeekoraConfApp {
public:
    // `arguments` without the program's name. Returns the exit status.
    int Run(const QStringList& arguments);
};

}  // namespace peekora::conf
