// The diagnostic log: one "Peekora: " line per event on the debugger output while Debug is on,
// FFmpeg's own messages included through LibavLogCallback.
#include "engine/Log.h"

#include "delayed/peekora_ffmpeg.h"

#include "platform/debugapi.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

std::atomic<bool> debugEnabled{false};

namespace {

// The text of a line is cut at 4093 characters, leaving room for CR, LF and the terminator.
constexpr size_t kLineBuffer = 4096;
constexpr size_t kMaxText = 4093;

// Set once this library has pointed FFmpeg's process-wide log callback at its own code.
std::atomic<bool> callbackInstalled{false};

// "%td" becomes "%ld", then "%ti" becomes "%li", left to right; replacements are not rescanned.
template <typename Char>
std::basic_string<Char> BuildFormat(const Char* prefix, const Char* format) {
    std::basic_string<Char> built(prefix);
    built += format;
    for (Char conversion : {Char('d'), Char('i')}) {
        for (size_t i = 0; i + 2 < built.size(); ++i) {
            if (built[i] == Char('%') && built[i + 1] == Char('t') && built[i + 2] == conversion) {
                built[i + 1] = Char('l');
                i += 2;
            }
        }
    }
    return built;
}

bool IsNarrowSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops trailing white space and appends CR LF; `length` is the text's length (<= kMaxText).
size_t FinishLine(wchar_t* buffer, size_t length) {
    while (length > 0 && std::iswspace(static_cast<wint_t>(buffer[length - 1]))) --length;
    buffer[length++] = L'\r';
    buffer[length++] = L'\n';
    buffer[length] = L'\0';
    return length;
}

size_t FinishLine(char* buffer, size_t length) {
    while (length > 0 && IsNarrowSpace(buffer[length - 1])) --length;
    buffer[length++] = '\r';
    buffer[length++] = '\n';
    buffer[length] = '\0';
    return length;
}

void WriteWide(const wchar_t* format, va_list args) {
    const std::wstring built = BuildFormat(L"Peekora: ", format);
    // Zeroed: on truncation the C library leaves the cut text unterminated.
    wchar_t buffer[kLineBuffer] = {};
    const int written = std::vswprintf(buffer, kMaxText + 1, built.c_str(), args);
    const size_t length = written >= 0 ? static_cast<size_t>(written) : std::wcslen(buffer);
    FinishLine(buffer, length < kMaxText ? length : kMaxText);
    OutputDebugStringW(buffer);
}

void WriteNarrow(const char* format, va_list args) {
    const std::string built = BuildFormat("Peekora: ", format);
    char buffer[kLineBuffer];
    buffer[0] = '\0';
    const int written = std::vsnprintf(buffer, kMaxText + 1, built.c_str(), args);
    size_t length = written >= 0 ? static_cast<size_t>(written) : 0;
    if (length > kMaxText) length = kMaxText;
    FinishLine(buffer, length);
    OutputDebugStringA(buffer);
}

}  // namespace

void LogMessage(const wchar_t* format, ...) {
    if (!debugEnabled.load(std::memory_order_relaxed) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    WriteWide(format, args);
    va_end(args);
}

void LogMessageA(const char* format, ...) {
    if (!debugEnabled.load(std::memory_order_relaxed) || format == nullptr) return;
    va_list args;
    va_start(args, format);
    WriteNarrow(format, args);
    va_end(args);
}

void LibavLogCallback(void* /*context*/, int /*level*/, const char* format, va_list args) {
    if (!debugEnabled.load(std::memory_order_relaxed) || format == nullptr) return;
    va_list copy;
    va_copy(copy, args);
    WriteNarrow(format, copy);
    va_end(copy);
}

void SetDebugSwitch(bool debug) {
    debugEnabled.store(debug, std::memory_order_relaxed);
}

void ApplyDebugSetting(bool debug) {
    SetDebugSwitch(debug);
    // Installed on every load: another library of the process may have restored FFmpeg's
    // default callback when it was unloaded, and the last load decides for the process.
    av_log_set_callback(&LibavLogCallback);
    callbackInstalled.store(true);
    av_log_set_level(debug ? AV_LOG_INFO : AV_LOG_QUIET);
}

void RestoreLibavLogging() {
    // FFmpeg keeps one callback per process and offers no way to read it back. A library that
    // is being unloaded must not leave it pointing into its code, so it hands FFmpeg its own
    // default back (quiet); a library still loaded reinstalls its callback on its next load.
    if (callbackInstalled.exchange(false)) {
        av_log_set_level(AV_LOG_QUIET);
        // FFmpeg's own default, not this library's entry for it, which goes away with the library.
        av_log_set_callback(PEEKORA_IMPORTED_FUNCTION(peekora_ffmpeg, av_log_default_callback));
    }
}
