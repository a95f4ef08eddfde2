// Parsing of peekora-reg's arguments in the manner of the platform's reg tool.
#include "CommandLine.h"

#include <cwctype>

#include "platform/fileapi.h"

namespace peekora::reg {
namespace {

// Upper-cases each wchar_t with towupper, so commands, switches, root names and /t types match
// case-insensitively, while key names, value names and data keep their case.
std::wstring Upper(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

}  // namespace

bool SplitRootedKey(const std::wstring& text, HKEY* root, std::wstring* rootName, std::wstring* subKey) {
    // The head is everything before the first backslash, or the whole text when there is none, so
    // a bare "HKLM" names the root with an empty subkey.
    const size_t slash = text.find(L'\\');
    const std::wstring head = Upper(text.substr(0, slash));
    struct Root {
        const wchar_t* shortName;
        const wchar_t* longName;
        HKEY key;
    } roots[] = {
        {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    };
    // Trailing backslashes are stripped from the subkey, so "HKCU\Software\" gives "Software"; an
    // unknown root returns false and leaves all three outputs unwritten.
    for (const auto& r : roots) {
        // The head is upper-cased, so "hkcu\Software\X" matches and yields HKEY_CURRENT_USER,
        // rootName "HKEY_CURRENT_USER" and subKey "Software\X".
        if (head == r.shortName || head == r.longName) {
            *root = r.key;
            *rootName = r.longName;
            *subKey = slash == std::wstring::npos ? std::wstring() : text.substr(slash + 1);
            while (!subKey->empty() && subKey->back() == L'\\') subKey->pop_back();
            return true;
        }
    }
    return false;
}

// args[0] is the command, args[1] the key and the rest are switches; the first problem found sets
// error and returns nothing, so a CommandLine comes back only when every argument was accepted.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    if (args.size() < 2) {
        *error = "a command (QUERY, ADD, DELETE, REFUSE-WRITES or ALLOW-WRITES) and a key are needed";
        return std::nullopt;
    }
    CommandLine line;
    const std::wstring operation = Upper(FromUtf8(args[0]));
    if (operation == L"QUERY") {
        line.operation = Operation::Query;
    } else if (operation == L"ADD") {
        line.operation = Operation::Add;
    } else if (operation == L"DELETE") {
        line.operation = Operation::Delete;
    } else if (operation == L"REFUSE-WRITES") {
        line.operation = Operation::RefuseWrites;
    } else if (operation == L"ALLOW-WRITES") {
        line.operation = Operation::AllowWrites;
    } else {
        *error = "unknown command " + args[0];
        return std::nullopt;
    }
    // The key is checked before any switch, so an unknown root is reported even when switches are
    // also bad.
    if (!SplitRootedKey(FromUtf8(args[1]), &line.root, &line.rootName, &line.subKey)) {
        *error = "invalid key name " + args[1];
        return std::nullopt;
    }
    for (size_t i = 2; i < args.size(); ++i) {
        const std::wstring option = Upper(FromUtf8(args[i]));
        // next consumes the following argument by advancing i, so the loop never reads a value
        // such as the 5 of "/d 5" as a switch; a switch at the end of the line fails with "needs a
        // value".
        auto next = [&](std::wstring* out) {
            if (i + 1 >= args.size()) {
                *error = args[i] + " needs a value";
                return false;
            }
            *out = FromUtf8(args[++i]);
            return true;
        };
        std::wstring text;
        // /v and /ve both set valueName and the later one on the line wins; an empty name stands
        // for the default value.
        if (option == L"/V") {
            if (!next(&text)) return std::nullopt;
            line.valueName = text;
        } else if (option == L"/VE") {
            line.valueName = std::wstring();
        } else if (option == L"/VA" && line.operation == Operation::Delete) {
            line.allValues = true;
        } else if (option == L"/S" && line.operation == Operation::Query) {
            line.recursive = true;
        } else if (option == L"/T" && line.operation == Operation::Add) {
            if (!next(&text)) return std::nullopt;
            line.type = Upper(text);
        } else if (option == L"/D" && line.operation == Operation::Add) {
            if (!next(&text)) return std::nullopt;
            line.data = text;
        } else if (option == L"/SE" && line.operation == Operation::Add) {
            if (!next(&text)) return std::nullopt;
            line.separator = text;
        } else if (option == L"/F") {
            // Never asks for confirmation anyway.
        } else if (option == L"/REG:32") {
            // The view is ORed into the access mask of the opens and creates in RunQuery, RunAdd
            // and RunDelete; 0 leaves the default view.
            line.view = KEY_WOW64_32KEY;
        } else if (option == L"/REG:64") {
            line.view = KEY_WOW64_64KEY;
        } else {
            *error = "invalid option " + args[i];
            return std::nullopt;
        }
    }
    // valueName is set even for /ve, so "/va /ve" is rejected as well as "/va /v X".
    if (line.allValues && line.valueName) {
        *error = "/va cannot be combined with /v or /ve";
        return std::nullopt;
    }
    return line;
}

}  // namespace peekora::reg
