// A handler library's side of the COM server skeleton: its description built from the
// library's row, FFmpeg's log callback taken back when the library goes, and exceptions of the
// exports written to the engine log.
#include "engine/ComServer.h"

#include "ExceptionBarrier.h"
#include "Registration.h"
#include "engine/Log.h"
#include "engine/ThumbnailProvider.h"
#include "platform/sysinfo.h"

namespace {

void HandlerEntryPoint(HMODULE /*module*/, DWORD reason) {
    // FFmpeg's log callback is process-wide: it must not point into a library that is gone.
    if (reason == DLL_PROCESS_DETACH) RestoreLibavLogging();
}

}  // namespace

const peekora::ComServerDescription& peekora::ThisComServer() {
    static const ComServerDescription description{
        ThisServer().classId,      ThisServer().description,    ThisServer().create, &HandlerEntryPoint,
        &RegisterDefaultExtension, &UnregisterDefaultExtension, &LogComException};
    return description;
}
