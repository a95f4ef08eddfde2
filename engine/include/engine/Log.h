// The diagnostic log: "Peekora: " + message + CR LF on the debugger output, only while the
// Debug setting is on. FFmpeg's own messages join it through LibavLogCallback.
#pragma once

#include <atomic>
#include <cstdarg>

// Debug as last loaded by any handler object of this library.
extern std::atomic<bool> debugEnabled;

void LogMessage(const wchar_t* format, ...);
void LogMessageA(const char* format, ...);
void LibavLogCallback(void* context, int level, const char* format, va_list args);

// Sets debugEnabled only, leaving FFmpeg alone: a request that the second-level cache answers
// never loads FFmpeg.
void SetDebugSwitch(bool debug);
// Sets debugEnabled, installs LibavLogCallback and sets FFmpeg's log level (AV_LOG_INFO when
// debug is on, else quiet). Called before a request reaches FFmpeg.
void ApplyDebugSetting(bool debug);
// Hands FFmpeg's process-wide log callback back to FFmpeg's default (quiet) when this library
// installed its own; called when the library is unloaded.
void RestoreLibavLogging();
