// The desktop's adornments: what the registry chooses for a file type, the command-line words,
// and the drawing (the picture kept upright and whole inside the same edge, no bitmap leaked).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include "peekora_test/TempRoot.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "shellclient/Adornment.h"

namespace peekora_test {
namespace {

using peekora::Adornment;
using peekora::BorderStyle;

// Writes a REG_SZ value under HKEY_CLASSES_ROOT, creating the key if needed. The byte count covers
// the characters only, without a terminating null.
void SetString(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    peekora::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// Writes a REG_DWORD value under HKEY_CLASSES_ROOT, creating the key if needed.
void SetNumber(const std::wstring& path, const wchar_t* name, DWORD value) {
    peekora::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
}

TEST(AdornmentTest, TheRegistryChoosesBorderAndIconByPerceivedType) {
    struct Case {
        const char* name;
        void (*setUp)();
        Adornment expected;
    };
    // The first case gives the video type a Treatment but gives .mp4 no PerceivedType. Its empty
    // expectation shows that a type's values are reached only through PerceivedType.
    const Case cases[] = {
        {"no perceived type", [] { SetNumber(L"SystemFileAssociations\\video", L"Treatment", 3); }, {}},
        {"the type's border, icon shown",
         [] {
             SetString(L".mp4", L"PerceivedType", L"video");
             SetNumber(L"SystemFileAssociations\\video", L"Treatment", 3);
         },
         {BorderStyle::kVideoReel, true}},
        {"TypeOverlay hides the icon",
         [] {
             SetString(L".mp4", L"PerceivedType", L"video");
             SetString(L"SystemFileAssociations\\video", L"TypeOverlay", L"");
         },
         {BorderStyle::kNone, false}},
        {"the extension's own values first",
         [] {
             SetString(L".mp4", L"PerceivedType", L"image");
             SetNumber(L"SystemFileAssociations\\image", L"Treatment", 2);
             SetNumber(L"SystemFileAssociations\\.mp4", L"Treatment", 1);
             SetString(L"SystemFileAssociations\\.mp4", L"TypeOverlay", L"");
         },
         {BorderStyle::kDropShadow, false}},
        {"a number out of range is no border",
         [] {
             SetString(L".mp4", L"PerceivedType", L"audio");
             SetNumber(L"SystemFileAssociations\\audio", L"Treatment", 9);
         },
         {BorderStyle::kNone, true}},
        {"a perceived type that is no key name",
         [] {
             SetString(L".mp4", L"PerceivedType", L"video\\..");
             SetNumber(L"SystemFileAssociations\\video", L"Treatment", 3);
         },
         {}},
        {"no adornments before version 6",
         [] {
             setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
             SetString(L".mp4", L"PerceivedType", L"video");
             SetNumber(L"SystemFileAssociations\\video", L"Treatment", 3);
         },
         {}},
    };
    // Each case gets its own TempRoot, constructed before its registry writes and destroyed at the
    // end of the iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        c.setUp();
        // The extension is asked for in capitals while the keys were written in lower case.
        EXPECT_EQ(peekora::ReadAdornment(L".MP4"), c.expected);
        // Unset after every case, so the version case cannot affect the ones after it.
        unsetenv("PEEKORA_WINDOWS_VERSION");
    }
    TempRoot root;
    SetNumber(L"SystemFileAssociations\\video", L"Treatment", 2);
    // Treatment 2 gives the photo frame. Together with the cases above, 1 gives the drop shadow, 3
    // the reel, and 9 nothing.
    EXPECT_EQ(peekora::ReadTypeAdornment(L"video"), (Adornment{BorderStyle::kPhotoFrame, true}));
}

TEST(AdornmentTest, WordsNameEveryAdornmentAndNothingElse) {
    for (BorderStyle border :
         {BorderStyle::kNone, BorderStyle::kDropShadow, BorderStyle::kPhotoFrame, BorderStyle::kVideoReel}) {
        for (bool icon : {false, true}) {
            const Adornment adornment{border, icon};
            // Checks all eight combinations of border and icon in a round trip through a word and
            // back.
            EXPECT_EQ(peekora::ParseAdornmentWord(peekora::AdornmentWord(adornment)), adornment);
        }
    }
    EXPECT_EQ(peekora::AdornmentWord({BorderStyle::kVideoReel, true}), "reel+icon");
    // These cover an empty word, an icon without a border, a trailing plus, a capital letter, a
    // repeated icon, a space instead of a plus, and a bare number. None of them may parse.
    for (const char* wrong : {"", "+icon", "reel+", "Reel", "reel+icon+icon", "frame icon", "4"}) {
        EXPECT_FALSE(peekora::ParseAdornmentWord(wrong)) << wrong;
    }
}

// A 32-bit bitmap, red above green, in the row order asked for.
HBITMAP RedOverGreen(int width, int height, bool topDown) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down.
    info.bmiHeader.biHeight = topDown ? -height : height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    for (int y = 0; y < height; ++y) {
        const bool top = y < height / 2;
        // Maps the picture row y to its stored row, so red is on top whichever row order is
        // chosen.
        auto* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(topDown ? y : height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t pixel[4] = {0, static_cast<uint8_t>(top ? 0 : 200), static_cast<uint8_t>(top ? 220 : 0), 255};
            std::memcpy(row + x * 4, pixel, 4);
        }
    }
    return bitmap;
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;  // top row first
    const uint8_t* At(double fx, double fy) const {
        // Turns fractions into pixel coordinates, clamped so that 1.0 stays inside the picture.
        // For example, 0.995 of a width of 240 gives column 238.
        const int x = std::min(width - 1, static_cast<int>(fx * width));
        const int y = std::min(height - 1, static_cast<int>(fy * height));
        return &bgra[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Pixels Read(HBITMAP bitmap) {
    DIBSECTION dib{};
    EXPECT_GE(GetObjectW(bitmap, sizeof dib, &dib), static_cast<int>(sizeof(BITMAP)));
    Pixels pixels;
    pixels.width = dib.dsBm.bmWidth;
    // Uses the absolute height, so a top-down bitmap is not read as a negative number of rows.
    pixels.height = std::abs(dib.dsBm.bmHeight);
    const bool topDown = dib.dsBmih.biHeight < 0;
    for (int y = 0; y < pixels.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(dib.dsBm.bmBits) +
                          static_cast<size_t>(topDown ? y : pixels.height - 1 - y) * dib.dsBm.bmWidthBytes;
        pixels.bgra.insert(pixels.bgra.end(), row, row + pixels.width * 4);
    }
    return pixels;
}

bool Near(const uint8_t* bgra, int r, int g, int b, int tolerance = 40) {
    // Compares red, green and blue in BGRA byte order and ignores alpha.
    return std::abs(bgra[2] - r) <= tolerance && std::abs(bgra[1] - g) <= tolerance && std::abs(bgra[0] - b) <= tolerance;
}

TEST(AdornmentTest, TheAdornedPictureKeepsItsEdgeAndStaysUpright) {
    const int before = peekora::LiveBitmapCount();
    const struct {
        BorderStyle border;
        double x, y;  // a point of the border, as fractions of the output
        bool (*isBorder)(const uint8_t* bgra);
    } styles[] = {
        {BorderStyle::kDropShadow, 0.995, 0.99, [](const uint8_t* p) { return p[3] > 0 && p[3] < 200 && p[2] < 40; }},
        {BorderStyle::kPhotoFrame, 0.995, 0.5, [](const uint8_t* p) { return p[3] == 255 && Near(p, 40, 40, 40, 10); }},
        {BorderStyle::kVideoReel, 0.5, 0.01,
         [](const uint8_t* p) { return p[3] == 255 && p[0] == p[1] && p[1] == p[2] && (p[0] < 40 || p[0] > 200); }},
    };
    // Adorns 12 bitmaps in all: 2 row orders times 3 borders times icon on and off.
    for (bool topDown : {false, true}) {
        for (const auto& style : styles) {
            for (bool icon : {false, true}) {
                SCOPED_TRACE(::testing::Message() << peekora::AdornmentWord({style.border, icon})
                                                  << (topDown ? " top-down" : " bottom-up"));
                HBITMAP bitmap = RedOverGreen(240, 120, topDown);
                const HBITMAP original = bitmap;
                ASSERT_EQ(peekora::AdornBitmap({style.border, icon}, &bitmap), S_OK);
                // Adorning replaces the caller's handle with a different bitmap, and the test
                // deletes that new one.
                ASSERT_NE(bitmap, original);
                const Pixels out = Read(bitmap);
                // The longer edge of the output matches the 240-pixel width of the input, and its
                // height stays above 100. Red at 0.35 of the height and green at 0.65 show the
                // picture was not flipped.
                EXPECT_EQ(std::max(out.width, out.height), 240);
                EXPECT_GT(out.height, 100);
                EXPECT_TRUE(Near(out.At(0.3, 0.35), 220, 0, 0)) << "red above";
                EXPECT_TRUE(Near(out.At(0.3, 0.65), 0, 200, 0)) << "green below";
                EXPECT_TRUE(style.isBorder(out.At(style.x, style.y))) << "border";
                // The icon's play mark, in the lower right corner.
                const double iconX = 1 - (2 + 13 - 6.5) / 48.0 * 240 / out.width;
                const double iconY = 1 - (1 + 16 - 9.5) / 48.0 * 240 / out.height;
                // The blue mark must be there exactly when the icon was asked for, and absent
                // otherwise.
                EXPECT_EQ(Near(out.At(iconX, iconY), 40, 110, 200, 30), icon) << "icon";
                DeleteObject(bitmap);
            }
        }
    }
    // A plain adornment leaves the bitmap itself; no bitmap is given no adornment.
    HBITMAP bitmap = RedOverGreen(8, 8, false);
    const HBITMAP original = bitmap;
    // A plain adornment succeeds and hands back the very same handle.
    EXPECT_EQ(peekora::AdornBitmap({}, &bitmap), S_OK);
    EXPECT_EQ(bitmap, original);
    DeleteObject(bitmap);
    HBITMAP none = nullptr;
    // A null bitmap is refused with E_INVALIDARG.
    EXPECT_EQ(peekora::AdornBitmap({BorderStyle::kVideoReel, true}, &none), E_INVALIDARG);
    EXPECT_EQ(peekora::LiveBitmapCount(), before);
}

}  // namespace
}  // namespace peekora_test
