// Command-line parsing.
#include "CommandLine.h"

namespace peekora::conf {

// Only one leading '-' or '/' is removed, so "/Register" and "-regserver" are switches but
// "--Register" is not; unknown switches are ignored and the last action switch wins.
CommandLineRequest ParseCommandLine(const QStringList& arguments) {
    CommandLineRequest request;
    for (const QString& argument : arguments) {
        if (argument.startsWith('-') || argument.startsWith('/')) {
            const QString name = argument.mid(1);
            const auto is = [&](const char* word) {
                return name.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
            };
            if (is("Register") || is("Regserver")) request.action = CommandAction::Register;
            if (is("Unregister") || is("Unregserver")) request.action = CommandAction::Unregister;
            continue;
        }
        // Family words count only once Register is in force, so in "audio /register" the word is
        // skipped and the family falls back to Video.
        if (request.action != CommandAction::Register) continue;
        const auto is = [&](const char* word) {
            return argument.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
        };
        if (is("Video")) request.families |= kFamilyVideo;
        if (is("Audio")) request.families |= kFamilyAudio;
        if (is("Image")) request.families |= kFamilyImage;
        // All replaces any families named before it.
        if (is("All")) request.families = kFamilyVideo | kFamilyAudio | kFamilyImage;
    }
    if (request.action == CommandAction::Register && request.families == 0) request.families = kFamilyVideo;
    return request;
}

// Option names match exactly and case-sensitively. An option that needs a value takes the next
// argument, whatever it is, and without one goes to rest; "--drop a b --mode 1 /register" gives
// items a and b, mode 1 and rest "/register". A --mode value that is no number gives 0.
ToolOptions ParseToolOptions(const QStringList& arguments) {
    ToolOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            options.screenshotFolder = arguments[++i];
        } else if (argument == QLatin1String("--language") && i + 1 < arguments.size()) {
            options.language = arguments[++i];
        } else if (argument == QLatin1String("--apply-settings")) {
            options.applySettings = true;
        } else if (argument == QLatin1String("--drop")) {
            while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--"))) {
                options.dropItems << arguments[++i];
            }
        } else if (argument == QLatin1String("--mode") && i + 1 < arguments.size()) {
            options.dropMode = arguments[++i].toInt();
        } else if (argument == QLatin1String("--exit-when-shown")) {
            options.exitWhenShown = true;
        } else {
            options.rest << argument;
        }
    }
    return options;
}

}  // namespace peekora::conf
