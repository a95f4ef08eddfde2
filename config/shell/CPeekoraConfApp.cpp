// Start-up.
#include "CPeekoraConfApp.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "CPeekoraConfDlg.h"
#include "CommandLine.h"
#include "Screenshots.h"
#include "pages/CTabSettings.h"

namespace peekora::conf {

int CPeekoraConfApp::Run(const QStringList& arguments) {
    const ToolOptions options = ParseToolOptions(arguments);
    const CommandLineRequest request = ParseCommandLine(options.rest);
    if (request.action != CommandAction::None) {
        // Associating formats belongs to the format pages, which do not associate yet; say so
        // instead of pretending the request was carried out.
        std::fprintf(stderr, "PeekoraConf: associating file formats from the command line is not available yet\n");
        return 0;
    }
    CPeekoraConfDlg window(ProgramLocation::OfRunningProgram());
    window.Create(nullptr);
    if (!options.language.isEmpty() && !window.SelectLanguage(options.language, false)) {
        std::fprintf(stderr, "PeekoraConf: no language named \"%s\" is available\n", qPrintable(options.language));
        return 2;
    }
    if (options.applySettings) {
        // What Apply on the Settings page writes, as the page shows it from the registry now.
        try {
            window.Settings().Save(nullptr);
        } catch (const SettingsWriteFailure& failure) {
            std::fprintf(stderr, "PeekoraConf: %s\n", failure.what());
            return 1;
        }
        return 0;
    }
    if (!options.screenshotFolder.isEmpty()) {
        const QStringList files = WriteScreenshots(window, options.screenshotFolder);
        for (const QString& file : files) std::printf("%s\n", qPrintable(file));
        return files.isEmpty() ? 1 : 0;
    }
    if (options.exitWhenShown) QTimer::singleShot(0, &window, [&window] { window.done(0); });
    window.exec();
    return 0;
}

}  // namespace peekora::conf
