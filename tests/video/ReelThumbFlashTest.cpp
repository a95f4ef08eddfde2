// ReelThumb's Flash route end to end: the handler and the Flash control registered, thumbnails
// requested through COM as the shell requests them, of movies written by the ffmpeg tool (its
// default Sorenson video, and JPEG pictures) and of byte-built vector movies.
#include <gtest/gtest.h>

#include <set>

#include "peekora_test/SwfBuilder.h"
#include "peekora_test/TestSupport.h"
#include "platform/gdi.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// True when the 0x..RRGGBB pixel is within `tolerance` of the colour in every channel.
bool Near(uint32_t pixel, uint32_t colour, int tolerance = 40) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

class ReelThumbFlash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempRoot();
        // 320x240, 4 s: the test pattern in the default video codec, and blue JPEG pictures.
        CopySharedMedia("testsrc2-320x240-25fps-4s.swf", folder_->Path(), "pattern.swf");
        CopySharedMedia("blue-320x240-10fps-2s-mjpeg.swf", folder_->Path(), "blue-jpeg.swf");
        SwfBuilder vector(8000, 6000, 0);
        vector.Background({255, 0, 0});
        vector.SolidRectangle(1, 4000, 0, 8000, 6000, {0, 0, 255});
        vector.GradientRectangle(2, 0, 4000, 8000, 6000, {0, 255, 0}, {255, 255, 255});
        vector.Place(1, 1);
        vector.Place(2, 2);
        vector.ShowFrame();
        WriteFileBytes(folder_->File("vector-plain.swf"), vector.Fws());
        WriteFileBytes(folder_->File("vector-zlib.swf"), vector.Cws());
        WriteFileBytes(folder_->File("vector-lzma.swf"), vector.Zws());
    }
    static void TearDownTestSuite() { delete folder_; }

    void SetUp() override {
        root_.CaptureDebugOutput();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        ASSERT_EQ(RegisterHandlerLibrary(SWFCONTROL_LIBRARY), S_OK);
        SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
        bitmapsBefore_ = peekora::LiveBitmapCount();
    }
    void TearDown() override {
        if (bitmap_) DeleteObject(bitmap_);
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_) << "a bitmap leaked";
    }

    HRESULT Request(const std::string& name, RequestProtocol via = RequestProtocol::NamedStream) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = nullptr;
        return RequestThumbnail(peekora::CLSID_ReelThumb, via, peekora::FromUtf8(folder_->File(name)), 256, &bitmap_);
    }
    std::string Log() const { return root_.DebugOutput(); }

    static TempRoot* folder_;
    TempRoot root_;
    HBITMAP bitmap_ = nullptr;
    int bitmapsBefore_ = 0;
};

TempRoot* ReelThumbFlash::folder_ = nullptr;

TEST_F(ReelThumbFlash, MovieOfTheDefaultVideoCodecShowsItsPictures) {
    ASSERT_EQ(Request("pattern.swf"), S_OK) << Log();
    const BitmapFacts facts = DescribeBitmap(bitmap_);
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 192);
    std::set<uint32_t> colours(facts.pixels.begin(), facts.pixels.end());
    EXPECT_GT(colours.size(), 50u) << "a test pattern, not a plain background";
    const std::string log = Log();
    EXPECT_NE(log.find("Target frame set to 33/100"), std::string::npos) << log;
    EXPECT_NE(log.find("Processing succeeded"), std::string::npos) << log;
}

TEST_F(ReelThumbFlash, MovieOfJpegPicturesShowsThem) {
    ASSERT_EQ(Request("blue-jpeg.swf"), S_OK) << Log();
    const BitmapFacts facts = DescribeBitmap(bitmap_);
    ASSERT_EQ(facts.width, 256);
    for (const auto& [x, y] : {std::pair{2, 2}, {253, 2}, {128, 96}, {2, 189}, {253, 189}}) {
        EXPECT_TRUE(Near(PixelAt(facts, x, y), 0x0000FF)) << x << "," << y << " " << std::hex << PixelAt(facts, x, y);
    }
}

TEST_F(ReelThumbFlash, VectorMoviesInEveryPackingAndProtocol) {
    for (const char* name : {"vector-plain.swf", "vector-zlib.swf", "vector-lzma.swf"}) {
        for (RequestProtocol via :
             {RequestProtocol::NamedStream, RequestProtocol::NamelessStream, RequestProtocol::Path}) {
            SCOPED_TRACE(std::string(name) + " " + ProtocolName(via));
            // The sniffer of nameless streams knows the plain and zlib signatures only.
            if (std::string(name) == "vector-lzma.swf" && via == RequestProtocol::NamelessStream) continue;
            ASSERT_EQ(Request(name, via), S_OK) << Log();
            const BitmapFacts facts = DescribeBitmap(bitmap_);
            EXPECT_EQ(facts.height, 192);
            const LONG bottom = facts.height - 1;
            EXPECT_TRUE(Near(PixelAt(facts, 1, 1), 0xFF0000)) << std::hex << PixelAt(facts, 1, 1);
            EXPECT_TRUE(Near(PixelAt(facts, 254, 1), 0x0000FF)) << std::hex << PixelAt(facts, 254, 1);
            EXPECT_TRUE(Near(PixelAt(facts, 1, bottom), 0x00FF00)) << std::hex << PixelAt(facts, 1, bottom);
            EXPECT_TRUE(Near(PixelAt(facts, 254, bottom), 0xFFFFFF)) << std::hex << PixelAt(facts, 254, bottom);
        }
    }
}

TEST_F(ReelThumbFlash, DamagedMovieFailsItsRequest) {
    std::vector<uint8_t> bytes = ReadFileBytes(folder_->File("pattern.swf"));
    bytes.resize(bytes.size() / 50);
    for (size_t i = 40; i < bytes.size(); i += 7) bytes[i] ^= 0xFF;
    WriteFileBytes(root_.File("damaged.swf"), bytes);
    bitmap_ = nullptr;
    const HRESULT hr =
        RequestThumbnail(peekora::CLSID_ReelThumb, RequestProtocol::NamedStream,
                         peekora::FromUtf8(root_.File("damaged.swf")), 256, &bitmap_);
    // Whatever survives of the first frames may still be drawn; the request never crashes and
    // either answers with a picture or fails as the shell expects.
    EXPECT_TRUE(hr == S_OK || hr == E_NOTIMPL) << std::hex << hr;
    EXPECT_EQ(hr == S_OK, bitmap_ != nullptr);
}

}  // namespace
}  // namespace peekora_test
