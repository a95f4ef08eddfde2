// Start-up.
#include "CPeekoraConfApp.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "AssociationCommand.h"
#include "CPeekoraConfDlg.h"
#include "DynamicLibrary.h"
#include "ProgramLocation.h"
#include "platform/com.h"
#include "platform/registry.h"
#include "engine/Identifiers.h"
#include "CommandLine.h"
#include "Screenshots.h"
#include "pages/CTabSettings.h"

namespace peekora::conf {

namespace {

// Registers the library of `handler` beside the tool through its own DllRegisterServer, unless
// the class is registered already. A failure is told on standard error.
void RegisterHandlerLibrary(const ProgramLocation& location, REFCLSID handler) {
    const std::wstring server = L"CLSID\\" + GuidToString(handler) + L"\\InprocServer32";
    if (ReadRegistryString(HKEY_CLASSES_ROOT, server, nullptr)) return;
    for (const HandlerIdentity& identity : kHandlers) {
        if (identity.classId != handler) continue;
        const QString path = location.libraryFolder + QStringLiteral("/") + QString::fromLatin1(identity.libraryFile);
        try {
            DynamicLibrary library(path);
            using ServerFunction = HRESULT (*)();
            const auto registerServer = reinterpret_cast<ServerFunction>(library.GetProc("DllRegisterServer"));
            const HRESULT hr = registerServer ? registerServer() : E_NOTIMPL;
            if (FAILED(hr)) {
                std::fprintf(stderr, "PeekoraConf: %s could not be registered (0x%08X)\n", identity.libraryFile,
                             static_cast<unsigned>(hr));
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "PeekoraConf: %s\n", e.what());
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
        // fresh registry) is registered from its library first, so that the shell can create it.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (const FormatFamily* family : {&VideoFamily(), &AudioFamily(), &ImageFamily()}) {
            if (hasPage(*family)) RegisterHandlerLibrary(location, family->handler);
        }
        CoUninitialize();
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
