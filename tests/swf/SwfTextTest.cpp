// Text: static text drawn with the glyph outlines of each font tag, edit text fields with their
// border, background and initial text in embedded glyphs or a system font, and the HTML and
// UTF-8 readers beneath them.
#include <gtest/gtest.h>

#include "FontCaches.h"
#include "MovieDrawing.h"
#include "SwfMovie.h"
#include "SwfText.h"
#include "TextWriter.h"

namespace peekora_test {
namespace {

// Text is drawn in system fonts here: their caches go at exit.
const FontCacheRelease kFontCaches;

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kBlack = 0xFF000000;

// The frame of a built movie with character 2 placed.
DrawnFrame ShowText(SwfBuilder& built) {
    built.Place(2, 1);
    built.ShowFrame();
    return DrawBuilt(built);
}

// Glyphs A, B, A 1024 twips high from (0, 1024): A covers 0..600 by 224..1024 twips, B 1000..1100.
TEST(SwfText, StaticTextDrawsTheFontsGlyphs) {
    const struct Case { uint16_t fontCode, textCode; } cases[] = {{10, 11}, {48, 11}, {75, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "font " << c.fontCode << ", text " << c.textCode);
        SwfBuilder built(2000, 2000, 1);
        built.Tag(c.fontCode, FontData(c.fontCode, 1));
        built.Tag(c.textCode,
                  TextData(c.textCode, 2, 1, {255, 0, 0}, 1024, 0, 1024, {{0, 1000}, {1, 1000}, {0, 1000}}));
        const DrawnFrame frame = ShowText(built);
        ExpectProbes(frame,
                     {{10, 30, kRed, "inside A"},
                      {10, 70, kWhite, "below the baseline"},
                      {10, 5, kWhite, "above A"},
                      {52, 30, kRed, "inside B"},
                      {70, 30, kWhite, "after B"}},
                     0);
    }
}

// A field from 5.5 to 94.5 px across and 5.5 to 54.5 down over a red stage: "AB" in glyphs
// 800 twips high, A from 7.5 to 31 px, B from 35 to 38.7 px.
TEST(SwfText, EditTextWithEmbeddedGlyphsBorderAndBackground) {
    const struct Case {
        const char* name;
        std::string text;
        bool html;
    } cases[] = {{"plain", "AB", false}, {"html", "<p><font color='#00ff00'><b>A</b>B</font></p>", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfBuilder built(2000, 2000, 1);
        built.Background({255, 0, 0});
        built.Tag(48, FontData(48, 1));
        built.Tag(37, Field{.fontId = 1, .border = true, .outlines = true, .html = c.html, .text = c.text}.Data(2));
        const DrawnFrame frame = ShowText(built);
        ExpectProbes(frame,
                     {{15, 20, kBlue, "inside A"},
                      {37, 20, kBlue, "inside B"},
                      {45, 20, kWhite, "the field's background"},
                      {15, 45, kWhite, "below the text"},
                      {5, 30, kBlack, "the border"},
                      {50, 80, kRed, "the stage outside the field"}},
                     0);
    }
}

// "AB AB" in glyphs 800 twips high is wider than the field: with word wrap the second "AB"
// starts the next line (A's block from 46 to 77 px down), without it the line runs on, cut.
TEST(SwfText, WordWrapBreaksAtTheLastSpace) {
    for (const bool wrap : {true, false}) {
        SCOPED_TRACE(wrap ? "wrapped" : "one line");
        SwfBuilder built(2000, 2000, 1);
        built.Tag(48, FontData(48, 1));
        built.Tag(37, Field{.y1 = 1900, .fontId = 1, .outlines = true, .wrap = wrap, .text = "AB AB"}.Data(2));
        const DrawnFrame frame = ShowText(built);
        ExpectProbes(frame, {{15, 20, kBlue, "the first A"}, {15, 60, wrap ? kBlue : kWhite, "the second A"}}, 0);
    }
}

int DarkPixels(const DrawnFrame& frame, int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < frame.width; ++x) dark += (frame.At(x, y) & 0xFF) < 0x80;
    return dark;
}

// "HELLO" in the system's sans-serif font, 600 twips (30 px) high, in black on the first line of
// a field with a device font; the same field empty draws nothing.
TEST(SwfText, EditTextInASystemFont) {
    for (const std::string text : {"HELLO", ""}) {
        SCOPED_TRACE(text);
        SwfBuilder built(2000, 2000, 1);
        built.Tag(48, FontData(48, 1, "_sans", true));
        built.Tag(37, Field{.fontId = 1, .height = 600, .color = {0, 0, 0}, .text = text}.Data(2));
        const DrawnFrame frame = ShowText(built);
        ASSERT_FALSE(frame.pixels.empty());
        if (text.empty()) {
            EXPECT_EQ(DarkPixels(frame, 0, 100), 0);
        } else {
            EXPECT_GT(DarkPixels(frame, 7, 40), 100) << "the letters";
        }
        EXPECT_EQ(DarkPixels(frame, 45, 100), 0) << "below the first line";
    }
}

// Static text in a device font: its glyphs have no outlines, so their characters ("AB") come
// from the system's font at the glyphs' places.
TEST(SwfText, StaticTextInADeviceFont) {
    SwfBuilder built(2000, 2000, 1);
    built.Tag(48, FontData(48, 1, "_sans", true));
    built.Tag(11, TextData(11, 2, 1, {0, 0, 0}, 600, 100, 700, {{0, 500}, {1, 500}}));
    const DrawnFrame frame = ShowText(built);
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_GT(DarkPixels(frame, 5, 36), 40) << "the letters";
    EXPECT_EQ(DarkPixels(frame, 40, 100), 0) << "below the baseline";
}

// Text cairo would refuse for good (an encoded surrogate, a font name that is not UTF-8) is
// drawn with stand-ins, and what is placed above it still shows.
TEST(SwfText, TextCairoCannotTakeLeavesTheFrameDrawn) {
    SwfBuilder built(2000, 2000, 1);
    built.Tag(48, FontData(48, 1, "\xFF\xFEname", true));
    built.Tag(37, Field{.fontId = 1,
                        .height = 600,
                        .color = {0, 0, 0},
                        .text = "A\xED\xA0\x80"
                                "B"}
                      .Data(2));
    built.SolidRectangle(3, 1500, 1500, 2000, 2000, {255, 0, 0});
    built.Place(3, 2);
    const DrawnFrame frame = ShowText(built);
    ExpectProbes(frame, {{90, 90, kRed, "placed above the text"}}, 0);
    EXPECT_GT(DarkPixels(frame, 7, 40), 50) << "the letters";
}

TEST(SwfText, HtmlMarkupAndUtf8) {
    const struct Case {
        std::string html, text;
    } cases[] = {
        {"<p align='left'><font face='_sans'>Hi</font></p>", "Hi"},
        {"a<br/>b<BR>c", "a\nb\nc"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;", "<&>\"'AB"},
        {"&unknown; & &#xZZ;", "&unknown; & &#xZZ;"},
        {"cut <b", "cut "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(swf::HtmlText(c.html), c.text);
    }
    EXPECT_EQ(swf::DecodeUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 10), U"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(swf::DecodeUtf8("\xC3(\xE2\x82", 10), U"\uFFFD(\uFFFD\uFFFD");
    EXPECT_EQ(swf::DecodeUtf8("abcdef", 3), U"abc");
}

}  // namespace
}  // namespace peekora_test
