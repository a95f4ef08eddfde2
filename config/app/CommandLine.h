// The command line: the unattended association switches (Register/Regserver, Unregister/Unregserver
// with the family words Video, Audio, Image, All), and this program's own options for seeing the
// window without a screen (--screenshot DIR, --language NAME), timing its start (--exit-when-shown)
// scripting the Settings page's Apply (--apply-settings), and a drop on the Testing page for a
// screenshot (--drop FILE... --mode 0|1|2, with --screenshot).
#pragma once

#include <QString>
#include <QStringList>

namespace peekora::conf {

enum class CommandAction { None, Register, Unregister };

constexpr int kFamilyVideo = 1;
constexpr int kFamilyAudio = 2;
constexpr int kFamilyImage = 4;

struct CommandLineRequest {
    CommandAction action = CommandAction::None;
    int families = 0;
};

struct ToolOptions {
    QString screenshotFolder;  // empty: no screenshots
    QString language;          // display name to use for this run only
    bool exitWhenShown = false;
    bool applySettings = false;  // --apply-settings: the Settings page's Apply without a window
    QStringList dropItems;       // --drop FILE...: dropped on the Testing page for a screenshot
    int dropMode = 0;            // --mode 0|1|2: the Testing page's mode for that drop
    QStringList rest;            // arguments left for ParseCommandLine
};

// Reads the association switches and family words (arguments after the program's name).
CommandLineRequest ParseCommandLine(const QStringList& arguments);
// Takes this program's own options out of the arguments (after the program's name).
ToolOptions ParseToolOptions(const QStringList& arguments);

}  // namespace peekora::conf
