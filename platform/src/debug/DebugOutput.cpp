// The debugger output stream: each call becomes one line in $PEEKORA_DEBUG_OUTPUT (appended with
// O_APPEND in a single write, so lines of concurrent writers never interleave) or, when the
// variable is not set, one syslog message at debug priority with the ident "peekora".
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/debugapi.h"
#include "platform/fileapi.h"

namespace {

void WriteLine(std::string text) {
    if (const char* target = std::getenv("PEEKORA_DEBUG_OUTPUT"); target && *target) {
        if (text.empty() || text.back() != '\n') text.push_back('\n');
        const int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        return;
    }
    // syslog keeps one record per message; the line end is its own.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    static const bool opened = [] {
        openlog("peekora", LOG_PID, LOG_USER);
        return true;
    }();
    (void)opened;
    syslog(LOG_DEBUG, "%s", text.c_str());
}

}  // namespace

extern "C" {

void OutputDebugStringW(LPCWSTR text) {
    if (!text) return;
    try {
        WriteLine(peekora::ToUtf8(text));
    } catch (...) {
    }
}

// Linux: 8-bit text is taken as UTF-8.
void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    try {
        WriteLine(text);
    } catch (...) {
    }
}

}  // extern "C"
