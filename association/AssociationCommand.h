// The unattended association run of the tool's command line, without any window: registering the
// chosen families' built-in extensions, or unregistering every family with the ProgID handlers put
// back. No shell notification and no user-defined list is written; the user's desktop thumbnailer
// entries follow the new associations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FormatFamily.h"

namespace peekora::conf {

// Family bits of the command line.
constexpr int kVideoBit = 1;
constexpr int kAudioBit = 2;
constexpr int kImageBit = 4;

// `hasPage` tells whether the tool shows the family's page (its handler library is installed); a
// family without a page has no built-in entries, though its stored user-defined list is still
// unregistered. Returns the extensions whose association failed, in the order they were tried.
std::vector<std::wstring> RunAssociationCommand(bool unregister, int families,
                                                const std::function<bool(const FormatFamily&)>& hasPage);

}  // namespace peekora::conf
