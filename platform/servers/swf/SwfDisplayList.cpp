// PlaceObject (a character at a depth with a matrix and an optional colour transform without
// alpha), PlaceObject2 and 3 (flags saying which fields follow: a new character, or a change
// of the object at the depth; PlaceObject3 adds filters, a blend mode and visibility),
// RemoveObject and RemoveObject2.
#include "SwfDisplayList.h"

#include "SwfLimits.h"

namespace swf {
namespace {

enum PlaceFlags : uint8_t {
    kMove = 0x01,
    kHasCharacter = 0x02,
    kHasMatrix = 0x04,
    kHasColorTransform = 0x08,
    kHasRatio = 0x10,
    kHasName = 0x20,
    kHasClipDepth = 0x40,
};
enum PlaceFlags3 : uint8_t {
    kHasFilterList = 0x01,
    kHasBlendMode = 0x02,
    kHasCacheAsBitmap = 0x04,
    kHasClassName = 0x08,
    kHasImage = 0x10,
    kHasVisible = 0x20,
};

bool Store(DisplayList& list, uint16_t depth, const DisplayObject& object) {
    if (list.count(depth) == 0 && list.size() >= kMaxDisplayObjects) return false;
    list[depth] = object;
    return true;
}

bool PlaceObject(BitReader& bits, DisplayList& list) {
    DisplayObject object;
    object.characterId = bits.U16();
    const uint16_t depth = bits.U16();
    object.matrix = ReadMatrix(bits);
    if (bits.RemainingBytes() > 0) object.colorTransform = ReadColorTransform(bits, false);
    return !bits.Failed() && Store(list, depth, object);
}

bool PlaceObject2Or3(BitReader& bits, bool third, DisplayList& list) {
    const uint8_t flags = bits.U8();
    const uint8_t flags3 = third ? bits.U8() : 0;
    const uint16_t depth = bits.U16();
    if (third && ((flags3 & kHasClassName) || ((flags3 & kHasImage) && (flags & kHasCharacter)))) bits.String();
    const auto existing = list.find(depth);
    // A move changes the object at the depth; a placement starts afresh.
    DisplayObject object = (flags & kMove) && existing != list.end() ? existing->second : DisplayObject{};
    if ((flags & kMove) && existing == list.end() && !(flags & kHasCharacter)) return !bits.Failed();
    if (flags & kHasCharacter) object.characterId = bits.U16();
    if (flags & kHasMatrix) object.matrix = ReadMatrix(bits);
    if (flags & kHasColorTransform) object.colorTransform = ReadColorTransform(bits, true);
    if (flags & kHasRatio) object.ratio = bits.U16();
    if (flags & kHasName) bits.String();
    if (flags & kHasClipDepth) object.clipDepth = bits.U16();
    if (flags3 & kHasFilterList) {
        object.filters.clear();
        if (!ReadFilterList(bits, &object.filters)) return false;
    }
    if (flags3 & kHasBlendMode) object.blendMode = bits.U8();
    if (flags3 & kHasCacheAsBitmap) bits.U8();
    if (flags3 & kHasVisible) object.visible = bits.U8() != 0;
    return !bits.Failed() && Store(list, depth, object);
}

}  // namespace

bool ApplyControlTag(const Tag& tag, DisplayList& list) {
    BitReader bits(tag.data);
    switch (tag.code) {
        case kPlaceObject:
            return PlaceObject(bits, list);
        case kPlaceObject2:
        case kPlaceObject3:
            return PlaceObject2Or3(bits, tag.code == kPlaceObject3, list);
        case kRemoveObject:
            bits.U16();
            [[fallthrough]];
        case kRemoveObject2: {
            const uint16_t depth = bits.U16();
            if (bits.Failed()) return false;
            list.erase(depth);
            return true;
        }
        default:
            return true;
    }
}

}  // namespace swf
