// Start-up.
#include "CPeekoraConfApp.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "AssociationCommand.h"
#include "CPeekoraConfDlg.h"
#include "CommandLine.h"
#include "Screenshots.h"
#include "ServerLibraries.h"
#include "dialogs/ProgramLocation.h"
#include "engine/Identifiers.h"
#include "pages/CTabSettings.h"

namespace peekora::conf {

namespace {

// Registers the server libraries of `family` beside the tool (its handler's, then the stand-ins
// the handler relies on) through their own exports, each unless its class is registered already.
// A failure is told on standard error.
void RegisterFamilyServers(const ProgramLocation& location, const FormatFamily& family) {
    for (const ServerLibrary& server : ServerLibrariesOf(family.name)) {
        if (ServerRegistered(server.classId)) continue;
        const QString path = location.libraryFolder + QStringLiteral("/") + QString::fromLatin1(server.libraryFile);
        std::string outcome;
        if (FAILED(CallServerRegistration(QFile::encodeName(path).toStdString(), false, &outcome))) {
            std::fprintf(stderr, "PeekoraConf: %s could not be registered: %s\n", server.libraryFile, outcome.c_str());
        }
    }
}

}  // namespace

int CPeekoraConfApp::RunAssociationRequest(const CommandLineRequest& request) {
    // A family's page, and so its built-in extensions, exists only when its handler library is
    // installed beside the tool (the video page always does).
    const ProgramLocation location = ProgramLocation::OfRunningProgram();
    const auto hasPage = [&location](const FormatFamily& family) {
        if (&family == &VideoFamily()) return true;
        for (const HandlerIdentity& handler : kHandlers) {
            if (handler.classId == family.handler) return location.HasLibrary(QString::fromLatin1(handler.libraryFile));
        }
        return false;
    };
    const bool unregister = request.action == CommandAction::Unregister;
    if (!unregister) {
        // An association names a handler by its class; a class that is not registered yet (a
        // fresh registry) is registered from its library first, so that the shell can create it,
        // and so are the stand-ins the handler creates (the Flash control that renders .swf).
        for (const FormatFamily* family : {&VideoFamily(), &AudioFamily(), &ImageFamily()}) {
            if (hasPage(*family)) RegisterFamilyServers(location, *family);
        }
    }
    const std::vector<std::wstring> failed = RunAssociationCommand(unregister, request.families, hasPage);
    for (const std::wstring& extension : failed) {
        std::fprintf(stderr, "PeekoraConf: %s could not be %s\n", QString::fromStdWString(extension).toUtf8().constData(),
                     unregister ? "unassociated" : "associated");
    }
    return failed.empty() ? 0 : 1;
}

int CPeekoraConfApp::Run(const QStringList& arguments) {
    const ToolOptions options = ParseToolOptions(arguments);
    const CommandLineRequest request = ParseCommandLine(options.rest);
    if (request.action != CommandAction::None) return RunAssociationRequest(request);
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
        QStringList files = WriteScreenshots(window, options.screenshotFolder);
        if (!options.dropItems.isEmpty()) {
            const QString drop = WriteDropScreenshot(window, options.screenshotFolder, options.dropItems,
                                                     options.dropMode);
            if (drop.isEmpty()) return 1;
            files << drop;
        }
        for (const QString& file : files) std::printf("%s\n", qPrintable(file));
        return files.isEmpty() ? 1 : 0;
    }
    if (options.exitWhenShown) QTimer::singleShot(0, &window, [&window] { window.done(0); });
    window.exec();
    return 0;
}

}  // namespace peekora::conf
