// PeekoraConf, the configuration tool.
#include <QApplication>
#include <QCoreApplication>

#include "CPeekoraConfApp.h"
#include "CommandLine.h"
#include "DesktopSync.h"

int main(int argc, char** argv) {
    // The association switches run without any window, so without a display too.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(QString::fromLocal8Bit(argv[i]));
    const peekora::conf::CommandLineRequest request =
        peekora::conf::ParseCommandLine(peekora::conf::ParseToolOptions(arguments).rest);
    if (request.action != peekora::conf::CommandAction::None) {
        QCoreApplication core(argc, argv);
        const int status = peekora::conf::CPeekoraConfApp::RunAssociationRequest(request);
        // The desktop's entries are written before the program ends.
        peekora::conf::WaitForDesktopSync();
        return status;
    }
    QApplication application(argc, argv);
    const int status = peekora::conf::CPeekoraConfApp().Run(QApplication::arguments().mid(1));
    peekora::conf::WaitForDesktopSync();
    return status;
}
