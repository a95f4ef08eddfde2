/*
 * Builds extension lists for a format family and unions across families; a family's list takes its
 * built-in entries in table order, then the user-defined ones not already present, and the union
 * keeps only the first occurrence of each extension.
 */
#include "FormatExtensions.h"

#include "ExtensionRules.h"
#include "FormatAssociator.h"

namespace peekora::conf {
namespace {

std::vector<std::wstring> UnionOfFamilies(bool associatedOnly) {
    std::vector<std::wstring> all;
    for (const FormatFamily* family : {&ImageFamily(), &AudioFamily(), &VideoFamily()}) {
        for (auto& extension : CollectExtensions(*family, associatedOnly)) {
            // First occurrence wins, so an extension shared by two families keeps the position
            // from the earlier of image, audio and video.
            if (!ContainsExtension(all, extension)) all.push_back(std::move(extension));
        }
    }
    return all;
}

}  // namespace

std::vector<std::wstring> CollectExtensions(const FormatFamily& family, bool associatedOnly) {
    const FormatAssociator associator(family);
    std::vector<std::wstring> extensions;
    for (const FormatEntry& entry : family.entries) {
        if (!associatedOnly || associator.IsAssociated(entry.extension)) extensions.emplace_back(entry.extension);
    }
    for (auto& extension : associator.ReadUserDefinedList()) {
        if (!ContainsExtension(extensions, extension)) extensions.push_back(std::move(extension));
    }
    return extensions;
}

std::vector<std::wstring> AssociatedExtensions() {
    return UnionOfFamilies(true);
}

std::vector<std::wstring> SupportedExtensions() {
    return UnionOfFamilies(false);
}

}  // namespace peekora::conf
