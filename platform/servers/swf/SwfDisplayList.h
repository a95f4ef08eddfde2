// The display list: what a timeline shows at each depth, changed by PlaceObject 1 to 3 and
// RemoveObject 1 and 2.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "SwfFilters.h"
#include "SwfGeometry.h"
#include "SwfTags.h"

namespace swf {

struct DisplayObject {
    uint16_t characterId = 0;
    Matrix matrix;
    ColorTransform colorTransform;
    uint16_t ratio = 0;      // the frame of a video object
    uint16_t clipDepth = 0;  // a mask up to this depth (masks are not drawn)
    uint8_t blendMode = 0;   // 0 and 1 normal, 2 layer, 3 multiply ... 14 hard light
    std::vector<Filter> filters;
    bool visible = true;
};

using DisplayList = std::map<uint16_t, DisplayObject>;

// Applies a control tag to the list; other tags are ignored. False when the tag is damaged or
// the list would grow beyond its limit (the list is then left as it was).
bool ApplyControlTag(const Tag& tag, DisplayList& list);

}  // namespace swf
