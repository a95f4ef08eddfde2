// Button records: a flag byte (0 ends the list; bit 0 the up state, bit 4 a filter list and bit 5
// a blend mode follow in DefineButton2), the character, its depth and matrix, and in
// DefineButton2 a colour transform with alpha.
#include "SwfButton.h"

#include "SwfBits.h"
#include "SwfFilters.h"
#include "SwfLimits.h"

namespace swf {

DisplayList ButtonUpState(uint16_t code, std::span<const uint8_t> data) {
    const bool second = code == 34;
    BitReader bits(data);
    bits.U16();  // the button's id
    if (second) {
        bits.U8();   // track as menu
        bits.U16();  // offset of the actions
    }
    DisplayList list;
    while (!bits.Failed() && list.size() < kMaxDisplayObjects) {
        const uint8_t flags = bits.U8();
        if (flags == 0 || bits.Failed()) break;
        DisplayObject object;
        object.characterId = bits.U16();
        const uint16_t depth = bits.U16();
        object.matrix = ReadMatrix(bits);
        if (second) {
            object.colorTransform = ReadColorTransform(bits, true);
            if ((flags & 0x10) && !ReadFilterList(bits, &object.filters)) break;
            if (flags & 0x20) object.blendMode = bits.U8();
        }
        if (bits.Failed()) break;
        if (flags & 0x01) list[depth] = std::move(object);
    }
    return list;
}

}  // namespace swf
