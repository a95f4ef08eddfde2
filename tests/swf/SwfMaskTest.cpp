// Masks: a placement with a clip depth is not drawn itself but lets the objects above it, up to
// that depth, show only inside its outlines (whatever its colours), in nested masks and sprites.
#include <gtest/gtest.h>

#include "CharacterWriter.h"
#include "MovieDrawing.h"
#include "SwfLimits.h"
#include "SwfMovie.h"

namespace peekora_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// A 100 x 100 px stage. Characters: 1 a half-transparent red mask square (25..75 px), 2 a blue
// full-stage square, 3 green over the left half, 4 red in the top-left corner (0..20 px),
// 5 a mask over the right part (40..100 px).
SwfBuilder MaskStage() {
    SwfBuilder built(2000, 2000, 1);
    built.SolidRectangle(1, 500, 500, 1500, 1500, {255, 0, 0, 128});
    built.SolidRectangle(2, 0, 0, 2000, 2000, {0, 0, 255});
    built.SolidRectangle(3, 0, 0, 1000, 2000, {0, 255, 0});
    built.SolidRectangle(4, 0, 0, 400, 400, {255, 0, 0});
    built.SolidRectangle(5, 800, 0, 2000, 2000, {9, 9, 9});
    return built;
}

TEST(SwfMask, ClipDepthMasksTheLayersAboveUpToIt) {
    SwfBuilder built = MaskStage();
    PlaceMask(built, 1, 1, 3);
    built.Place(2, 2);
    built.Place(3, 3);
    built.Place(4, 4);  // above the clip depth: not masked
    built.ShowFrame();
    const DrawnFrame frame = DrawBuilt(built);
    ExpectProbes(frame,
                 {{40, 50, kGreen, "inside the mask, green over blue"},
                  {60, 50, kBlue, "inside the mask"},
                  {15, 50, kWhite, "outside the mask"},
                  {90, 90, kWhite, "outside the mask"},
                  {5, 5, kRed, "above the clip depth"}},
                 0);
}

// Mask 1 (25..75 px) up to depth 4 holds mask 5 (40..100 px) up to depth 3 over the blue square:
// blue shows where both masks cover; a sprite holding the same layers masks alike.
TEST(SwfMask, NestedMasksIntersect) {
    for (const bool inSprite : {false, true}) {
        SCOPED_TRACE(inSprite ? "in a sprite" : "on the stage");
        SwfBuilder built = MaskStage();
        SwfBuilder layers(0, 0, 0);
        PlaceMask(layers, 1, 1, 4);
        PlaceMask(layers, 5, 2, 3);
        layers.Place(2, 3);
        layers.ShowFrame();
        if (inSprite) {
            built.Tag(39, SpriteData(6, layers));
            built.Place(6, 1);
            built.ShowFrame();
        } else {
            built = MaskStage();
            PlaceMask(built, 1, 1, 4);
            PlaceMask(built, 5, 2, 3);
            built.Place(2, 3);
            built.ShowFrame();
        }
        const DrawnFrame frame = DrawBuilt(built);
        ExpectProbes(
            frame,
            {{50, 50, kBlue}, {30, 50, kWhite, "outside the inner mask"}, {85, 50, kWhite, "outside the outer mask"}},
            0);
    }
}

// Masks nested deeper than the limit: what they clip is left out, and the frame still draws.
TEST(SwfMask, NestingIsBounded) {
    SwfBuilder built = MaskStage();
    const uint16_t masks = swf::kMaxNestedMasks + 1;
    for (uint16_t depth = 1; depth <= masks; ++depth) PlaceMask(built, 1, depth, masks + 1);
    built.Place(2, masks + 1);
    built.Place(4, masks + 2);
    built.ShowFrame();
    const DrawnFrame frame = DrawBuilt(built);
    ExpectProbes(frame, {{50, 50, kWhite}, {5, 5, kRed}}, 0);
}

}  // namespace
}  // namespace peekora_test
