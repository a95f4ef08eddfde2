// The KDE plugin's request, without Qt: only an extension associated with one of Peekora's
// handlers is served (anything else fails before a library is loaded), and the picture handed to
// KDE is the handler's bitmap with its rows from the top.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KdeRequest.h"
#include "engine/Identifiers.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

// Red over blue, 96 x 64: the top row tells a picture handed over upside down.
constexpr const char* kRedOverBlue = "d02020-over-2040d0-96x64.png";

class KdeRequestTest : public RootTest {
protected:
    void SetUp() override {
        bitmapsBefore_ = peekora::LiveBitmapCount();
        ASSERT_EQ(RunRegsvr("--associate image").exitCode, 0);
    }
    void TearDown() override { EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_); }

    // The same PNG picture under `name`, whatever its extension says.
    std::string Picture(const std::string& name) {
        if (source_.empty()) source_ = ReadFileBytes(SharedMedia(kRedOverBlue));
        const std::string path = root_.Folder("media") + "/" + name;
        WriteFileBytes(path, source_);
        return path;
    }

    // HKCU\Software\Classes\<extension>\ShellEx\{thumbnail provider} = `handler`.
    void Associate(const std::wstring& extension, const std::wstring& handler) {
        peekora::UniqueHKey key;
        const std::wstring path =
            L"Software\\Classes\\" + extension + L"\\ShellEx\\" + peekora::kThumbnailProviderKey;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                                  nullptr),
                  ERROR_SUCCESS);
        const auto bytes = static_cast<DWORD>((handler.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(handler.c_str()), bytes),
                  ERROR_SUCCESS);
    }

    int bitmapsBefore_ = 0;
    std::vector<uint8_t> source_;
};

TEST_F(KdeRequestTest, ServesOnlyExtensionsAssociatedWithPeekora) {
    // .png keeps its association; .gif is given to another class; .pcx is left without a handler
    // by the user, as is a file without extension.
    Associate(L".gif", L"{9C6E2BCB-4D2B-4C5C-9D6A-3C5A1E0F7B21}");
    Associate(L".pcx", L"");
    struct Case {
        const char* name;
        peekora::KdeOutcome outcome;
    } const cases[] = {
        {"picture.png", peekora::KdeOutcome::kMade},
        {"picture.PNG", peekora::KdeOutcome::kMade},
        {"picture.gif", peekora::KdeOutcome::kNotAssociated},
        {"picture.pcx", peekora::KdeOutcome::kNotAssociated},
        {"picture", peekora::KdeOutcome::kNotAssociated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Picture(c.name);
        const int loadedBefore = peekora::LoadedServerCount();
        peekora::KdePicture picture;
        EXPECT_EQ(peekora::MakeKdeThumbnail(file, 48, &picture), c.outcome);
        if (c.outcome == peekora::KdeOutcome::kMade) {
            EXPECT_EQ(picture.width, 48u);
            EXPECT_EQ(picture.height, 32u);
        } else {
            EXPECT_EQ(picture.width, 0u);
            EXPECT_TRUE(picture.bgra.empty());
            // Failed before the handler was looked at: no library was loaded for the file.
            EXPECT_EQ(peekora::LoadedServerCount(), loadedBefore);
        }
    }
}

TEST_F(KdeRequestTest, HandsOverTheHandlersPixelsFromTheTopRow) {
    peekora::KdePicture picture;
    ASSERT_EQ(peekora::MakeKdeThumbnail(Picture("picture.png"), 96, &picture), peekora::KdeOutcome::kMade);
    ASSERT_EQ(picture.width, 96u);
    ASSERT_EQ(picture.height, 64u);
    ASSERT_EQ(picture.bgra.size(), size_t{96} * 64 * 4);
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = picture.bgra.data() + (size_t{y} * picture.width + x) * 4;
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    const std::vector<int> red{0xd0, 0x20, 0x20, 0xff}, blue{0x20, 0x40, 0xd0, 0xff};
    for (const auto& [y, want] : {std::pair{2u, red}, std::pair{61u, blue}}) {
        const std::vector<int> got = pixel(48, y);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 8) << "row " << y << " channel " << i;
    }
}

TEST_F(KdeRequestTest, ADamagedFileGivesNoPictureAndLeavesNothingBehind) {
    const std::string file = root_.File("damaged.png");
    std::vector<uint8_t> bytes = ReadFileBytes(Picture("whole.png"));
    bytes.resize(60);  // the header and part of the first chunk
    WriteFileBytes(file, bytes);
    peekora::KdePicture picture;
    EXPECT_EQ(peekora::MakeKdeThumbnail(file, 48, &picture), peekora::KdeOutcome::kNoPicture);
    EXPECT_TRUE(picture.bgra.empty());
    // The next file is served as before.
    EXPECT_EQ(peekora::MakeKdeThumbnail(Picture("next.png"), 48, &picture), peekora::KdeOutcome::kMade);
}

}  // namespace
}  // namespace peekora_test
