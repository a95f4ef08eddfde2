// Registering and unregistering whole families for the command line.
#include "AssociationCommand.h"

#include "DesktopThumbnailers.h"
#include "FormatAssociator.h"

namespace peekora::conf {

std::vector<std::wstring> RunAssociationCommand(bool unregister, int families,
                                                const std::function<bool(const FormatFamily&)>& hasPage) {
    std::vector<std::wstring> failed;
    // A family whose page is hidden gets an empty span, so FormatAssociator receives no built-in
    // entries for it.
    const auto entriesOf = [&](const FormatFamily& family) {
        return hasPage(family) ? family.entries : std::span<const FormatEntry>();
    };
    const auto add = [&](std::vector<std::wstring> more) { failed.insert(failed.end(), more.begin(), more.end()); };
    if (unregister) {
        // Unregistering ignores `families` and always goes through all three families.
        for (const FormatFamily* family : {&AudioFamily(), &ImageFamily(), &VideoFamily()}) {
            add(FormatAssociator(*family).UnregisterAll(entriesOf(*family), true));
        }
        // Runs only after every family is unregistered, so the thumbnailer entries match the final
        // registry state.
        SyncDesktopThumbnailers();
        return failed;
    }
    // Families are registered in the order video, audio, image, each only when its bit is set. For
    // example, families = 5 registers video and then image, and their failures are appended in
    // that order.
    const std::pair<int, const FormatFamily*> order[] = {
        {kVideoBit, &VideoFamily()}, {kAudioBit, &AudioFamily()}, {kImageBit, &ImageFamily()}};
    for (const auto& [bit, family] : order) {
        if ((families & bit) != 0) add(FormatAssociator(*family).RegisterAll(entriesOf(*family)));
    }
    // Not a shell notification: the user's thumbnailer entries, which the desktop reads instead.
    SyncDesktopThumbnailers();
    return failed;
}

}  // namespace peekora::conf
