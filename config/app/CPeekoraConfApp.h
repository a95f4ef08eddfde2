// The application: reads the command line, builds the main window and runs it, or runs the
// unattended association request, or writes screenshots.
#pragma once

#include <QStringList>

namespace peekora::conf {

struct CommandLineRequest;

class CPeekoraConfApp {
public:
    // `arguments` without the program's name. Returns the exit status.
    int Run(const QStringList& arguments);

    // The unattended association request: no window and no display are needed. Prints each
    // extension that failed on standard error; 0 when nothing failed, else 1.
    static int RunAssociationRequest(const CommandLineRequest& request);
};

}  // namespace peekora::conf
