// The three format families: each fixes the handler an association writes, the tool's values for
// its user-defined list and folder-scan choice, and the built-in extensions of its page.
#pragma once

#include <span>
#include <string_view>

#include "SystemVersion.h"
#include "platform/systemextractors.h"
#include "platform/wintypes.h"

namespace peekora::conf {

// One built-in extension of a family's page; a disabled one is never associated by the page.
struct FormatEntry {
    const wchar_t* extension;
    bool enabled = true;
};

struct FormatFamily {
    const wchar_t* name;  // "video", "audio", "image"
    CLSID handler;
    const wchar_t* userDefinedListValue;
    const wchar_t* recursiveScanValue;
    int pageDialog;
    std::span<const FormatEntry> entries;  // in the order of the page's groups
};

const FormatFamily& VideoFamily();
const FormatFamily& AudioFamily();
const FormatFamily& ImageFamily();
// By name ("video", "audio", "image"), or null.
const FormatFamily* FamilyNamed(std::wstring_view name);

// The handler values the system itself installs for a family: extensions whose both handler keys
// name the system's media extractor, and extensions whose extract-image key names its image
// extractor. Empty sets for an unknown version.
struct SystemDefaults {
    std::span<const wchar_t* const> media;
    std::span<const wchar_t* const> extractImage;
};
SystemDefaults SystemDefaultsOf(const FormatFamily& family, const SystemVersion& version);

using peekora::kSystemImageExtractor;
using peekora::kSystemMediaExtractor;

}  // namespace peekora::conf
