// Fuzz target: the whole movie path of the Flash control, from file bytes through expansion,
// the tag walk and timeline replay to drawing a few frames. Invariants: the frame count is at
// least 1 for a loaded movie, a frame outside it is refused, and drawing never reports success
// while leaving the picture untouched (the background is always painted opaque).
#include <cstring>
#include <vector>

#include "../CharacterWriter.h"
#include "../FontCaches.h"
#include "../ShapeWriter.h"
#include "../TextWriter.h"
#include "FuzzTarget.h"
#include "SwfMovie.h"
#include "peekora_test/SwfBuilder.h"

// Movies with text draw in system fonts: their caches go at exit.
static const peekora_test::FontCacheRelease kFontCaches;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto movie = swf::Movie::Load(std::span<const uint8_t>(data, size));
    if (!movie) return 0;
    const int32_t frames = movie->TotalFrames();
    FUZZ_CHECK(frames >= 1);
    FUZZ_CHECK(!movie->GotoFrame(frames));
    FUZZ_CHECK(!movie->GotoFrame(-1));
    constexpr int kSide = 24;
    std::vector<uint32_t> pixels(kSide * kSide);
    for (int32_t frame : {0, frames / 2, frames - 1}) {
        if (!movie->GotoFrame(frame)) continue;
        std::memset(pixels.data(), 0, pixels.size() * 4);
        if (movie->Draw(reinterpret_cast<uint8_t*>(pixels.data()), kSide, kSide, kSide * 4, swf::ScaleMode::ExactFit,
                        swf::Quality::Low)) {
            FUZZ_CHECK((pixels[0] >> 24) == 0xFF);
        }
    }
    return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using peekora_test::SwfBuilder;
    SwfBuilder shapes(4000, 3000, 0);
    shapes.Background({20, 40, 60});
    shapes.SolidRectangle(1, 0, 0, 2000, 1500, {200, 10, 10, 200});
    shapes.GradientRectangle(2, 1000, 1000, 4000, 3000, {0, 0, 255}, {255, 255, 0});
    shapes.Place(1, 1);
    shapes.Place(2, 2, 100, 100);
    shapes.ShowFrame();
    shapes.Remove(1);
    shapes.ShowFrame();
    // Curves filled and stroked, with a second style list, for the outline join and the work
    // estimate.
    using peekora_test::EdgeStep;
    using peekora_test::ShapeWriter;
    const std::vector<EdgeStep> outline = {{400, 300, true, 600, -200}, {-300, 500}, {-700, -300, true, 0, -300}};
    SwfBuilder curves(4000, 3000, 1);
    curves.Tag(22, ShapeWriter::Data({{2, 1}, {1, 0}}, outline));
    std::vector<uint8_t> stroked = ShapeWriter::Data({{0, 1}}, outline, true, 60);
    stroked[0] = 2;  // the character id
    curves.Tag(22, stroked);
    curves.Place(1, 1);
    curves.Place(2, 2, 1500, 1000);
    curves.ShowFrame();
    // Styled lines, a morph shape at a ratio, a button, a mask, and placements with a blend mode
    // and filters.
    using peekora_test::Line2;
    SwfBuilder characters(2000, 2000, 1);
    const Line2 line{
        .width = 200,
        .join = 2,
        .noHScale = true,
        .fill = peekora_test::GradientFill(0x12, peekora_test::GradientBox(0, 0, 2000, 2000),
                                           {{0, {255, 0, 0}}, {200, {0, 0, 255}}, {100, {0, 255, 0}}}, 2, 1)};
    characters.Tag(83, peekora_test::Shape4(4, peekora_test::SolidFill({9, 9, 9}), line.Bytes(),
                                            {peekora_test::Box(100, 100, 1900, 1900)}, 4));
    characters.Tag(84, peekora_test::MorphSquare(84));
    std::vector<uint8_t> button = {5, 0, 0, 0, 0};
    peekora_test::Append(button, peekora_test::ButtonRecord(true, 0x01, 4, 1, true));
    button.push_back(0);
    characters.Tag(34, button);
    peekora_test::PlaceMask(characters, 4, 1, 3);
    peekora_test::PlaceWithRatio(characters, 20000);
    characters.Remove(1);
    peekora_test::PlaceWithRatio(characters, 20000);
    peekora_test::PlaceBlended(characters, 5, 2, 3, peekora_test::ShadowFilter({0, 0, 0, 128}, 4, 3));
    peekora_test::PlaceBlended(characters, 4, 3, 14, peekora_test::BlurFilter(5, 2));
    std::vector<uint8_t> filters = peekora_test::ShiftLeftFilter();
    for (const auto& more : {peekora_test::BevelFilter(3),
                             peekora_test::GradientGlowFilter({{0, {0, 0, 0, 0}}, {255, {9, 90, 200, 255}}}, 4)}) {
        filters[0] += 1;
        filters.insert(filters.end(), more.begin() + 1, more.end());
    }
    peekora_test::PlaceBlended(characters, 4, 4, 9, filters);
    characters.ShowFrame();
    // Fonts of every kind with static text, and edit text in embedded glyphs, HTML and a device font.
    SwfBuilder text(2000, 2000, 1);
    text.Tag(10, peekora_test::FontData(10, 1));
    text.Tag(75, peekora_test::FontData(75, 2));
    text.Tag(48, peekora_test::FontData(48, 3, "_serif", true));
    text.Tag(11, peekora_test::TextData(11, 4, 1, {255, 0, 0}, 400, 0, 500, {{0, 300}, {1, 300}}));
    text.Tag(33, peekora_test::TextData(33, 5, 3, {0, 0, 255, 128}, 400, 0, 900, {{1, 300}, {0, 300}}));
    text.Tag(37, peekora_test::Field{.fontId = 2, .border = true, .outlines = true, .text = "ABBA BA AB"}.Data(6));
    text.Tag(37, peekora_test::Field{.fontId = 3, .html = true, .text = "<p>A&amp;B</p>"}.Data(7));
    for (uint16_t id = 4; id <= 7; ++id) text.Place(id, id);
    text.ShowFrame();
    return {shapes.Fws(), shapes.Cws(), shapes.Zws(), curves.Fws(), characters.Fws(), text.Fws()};
}
