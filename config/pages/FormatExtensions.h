// The extensions of the format families as the Testing and Advanced pages see them: a family's
// built-in extensions (all, or only those associated with Peekora) plus its stored user-defined
// list.
#pragma once

#include <string>
#include <vector>

#include "FormatFamily.h"

namespace peekora::conf {

std::vector<std::wstring> CollectExtensions(const FormatFamily& family, bool associatedOnly);
// The union over the image, audio and video families, in that order.
std::vector<std::wstring> AssociatedExtensions();
std::vector<std::wstring> SupportedExtensions();

}  // namespace peekora::conf
