// The Flash control stand-in through COM activation: registered with its ProgIDs, created by the
// version-independent one, given properties and a movie (through the host's stream or a local
// file's path), and drawn into the bitmap selected into a memory device context.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "peekora_test/SwfBuilder.h"
#include "peekora_test/TestSupport.h"
#include "platform/gdi.h"
#include "platform/ole.h"
#include "platform/unique.h"
#include "swfcontrol/ShockwaveFlash.h"

namespace peekora_test {
namespace {

// Red stage, blue square over its top-left quarter.
std::vector<uint8_t> QuarterMovie() {
    // The third argument is left at 0. The two ShowFrame calls give a movie of two frames, which
    // is what the tests expect from get_TotalFrames. Its stage is 4000 twips square, so the
    // 2000-twip square covers exactly the top-left quarter.
    SwfBuilder movie(4000, 4000, 0);
    movie.Background({255, 0, 0});
    movie.SolidRectangle(1, 0, 0, 2000, 2000, {0, 0, 255});
    movie.Place(1, 1);
    movie.ShowFrame();
    movie.ShowFrame();
    return movie.Cws();
}

// The stream head a host puts before the movie: the mark and the length.
std::vector<uint8_t> WithStreamHead(const std::vector<uint8_t>& movie, uint32_t mark = 0x55665566) {
    std::vector<uint8_t> bytes;
    // The head is the mark, then the movie's byte count, each written little-endian. For example,
    // the default mark becomes 66 55 66 55, and a 300-byte movie's length becomes 2C 01 00 00.
    for (uint32_t value : {mark, static_cast<uint32_t>(movie.size())})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    bytes.insert(bytes.end(), movie.begin(), movie.end());
    return bytes;
}

class FlashControlTest : public RootTest {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The handler library must be registered before the version-independent ProgID can resolve
        // to CLSID_ShockwaveFlash.
        ASSERT_EQ(RegisterHandlerLibrary(SWFCONTROL_LIBRARY), S_OK);
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(kShockwaveFlashIndependentProgId, &clsid), S_OK);
        ASSERT_EQ(clsid, CLSID_ShockwaveFlash);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShockwaveFlash,
                                   flash_.ReleaseAndGetVoidAddress()),
                  S_OK);
        // The count is taken after the control exists. TearDown then checks that every bitmap made
        // during the test is freed.
        bitmapsBefore_ = peekora::LiveBitmapCount();
    }
    void TearDown() override {
        // The control is released before CoFreeUnusedLibraries. Otherwise a live object would keep
        // its library loaded, and the LoadedServerCount check would fail.
        flash_.Reset();
        CoFreeUnusedLibraries();
        EXPECT_EQ(peekora::LoadedServerCount(), 0) << "the control's library stayed loaded";
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_);
    }

    HRESULT LoadStream(const std::vector<uint8_t>& bytes) {
        ComPtr<IPersistStreamInit> persist;
        EXPECT_EQ(flash_.As(IID_IPersistStreamInit, &persist), S_OK);
        // InitNew runs on every call, so each Load starts from a fresh control. This lets the
        // refusal cases run one after another on the same instance.
        EXPECT_EQ(persist->InitNew(), S_OK);
        ComPtr<ByteStream> stream = ByteStream::Make(bytes);
        return persist->Load(stream.Get());
    }
    // Draws into a 3-pixel-tall DIB of the given row order; its pixels as shown, top row first.
    std::vector<uint32_t> Draw(LONG width, LONG height, bool bottomUp, HRESULT* result) {
        peekora::UniqueHDC dc(CreateCompatibleDC(nullptr));
        BITMAPINFO info{};
        // A positive biHeight gives a bottom-up DIB and a negative one a top-down DIB. The format
        // is 32 bits per pixel and uncompressed.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, bottomUp ? height : -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        peekora::UniqueHBitmap bitmap(CreateDIBSection(dc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        // The bitmap is selected so that IViewObject::Draw paints into it. The old object is put
        // back before the UniqueHBitmap is destroyed, because a bitmap still selected into a
        // device context cannot be deleted.
        HGDIOBJ previous = SelectObject(dc.Get(), bitmap.Get());
        ComPtr<IViewObject> view;
        EXPECT_EQ(flash_.As(IID_IViewObject, &view), S_OK);
        const RECTL bounds{0, 0, width, height};
        *result = view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc.Get(), &bounds, &bounds, nullptr, 0);
        SelectObject(dc.Get(), previous);
        std::vector<uint32_t> shown(size_t(width) * height);
        const auto* words = static_cast<const uint32_t*>(bits);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                shown[size_t(y) * width + x] = words[size_t(bottomUp ? height - 1 - y : y) * width + x] & 0xFFFFFF;
        return shown;
    }

    ComPtr<IShockwaveFlash> flash_;
    int bitmapsBefore_ = 0;
};

TEST_F(FlashControlTest, PropertiesAreKeptAndUnknownValuesRefused) {
    peekora::UniqueBstr low(SysAllocString(L"low")), wrong(SysAllocString(L"Fancy")),
        transparent(SysAllocString(L"transparent"));
    // Accepted values come back capitalised, "Low" and "Transparent". A value outside the accepted
    // set returns E_INVALIDARG.
    EXPECT_EQ(flash_->put_Quality2(low.Get()), S_OK);
    EXPECT_EQ(flash_->put_Quality2(wrong.Get()), E_INVALIDARG);
    EXPECT_EQ(flash_->put_WMode(transparent.Get()), S_OK);
    EXPECT_EQ(flash_->put_WMode(wrong.Get()), E_INVALIDARG);
    EXPECT_EQ(flash_->put_ScaleMode(2), S_OK);
    EXPECT_EQ(flash_->put_ScaleMode(7), E_INVALIDARG);
    EXPECT_EQ(flash_->put_Menu(VARIANT_FALSE), S_OK);
    peekora::UniqueBstr quality, mode;
    ASSERT_EQ(flash_->get_Quality2(quality.Put()), S_OK);
    ASSERT_EQ(flash_->get_WMode(mode.Put()), S_OK);
    EXPECT_STREQ(quality.Get(), L"Low");
    EXPECT_STREQ(mode.Get(), L"Transparent");
    int scale = 0;
    VARIANT_BOOL menu = VARIANT_TRUE;
    flash_->get_ScaleMode(&scale);
    flash_->get_Menu(&menu);
    EXPECT_EQ(scale, 2);
    EXPECT_EQ(menu, VARIANT_FALSE);
    long version = 0;
    flash_->FlashVersion(&version);
    // The major version sits in the high 16 bits.
    EXPECT_EQ(version >> 16, 11);
}

TEST_F(FlashControlTest, StreamMovieIsDrawnInEitherRowOrder) {
    ASSERT_EQ(LoadStream(WithStreamHead(QuarterMovie())), S_OK);
    long frames = 0;
    flash_->get_TotalFrames(&frames);
    EXPECT_EQ(frames, 2);
    // Frames are numbered from zero, so with two frames, 2 is out of range and 1 is the last
    // frame.
    EXPECT_EQ(flash_->GotoFrame(2), E_INVALIDARG);
    ASSERT_EQ(flash_->GotoFrame(1), S_OK);
    ASSERT_EQ(flash_->put_ScaleMode(2), S_OK);
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp);
        HRESULT hr = E_FAIL;
        // On the 4x4 bitmap the blue quarter covers pixels (0..1, 0..1). So index 0, which is
        // (0,0), is blue, while index 3, which is (3,0), and index 12, which is (0,3), show the
        // red stage.
        const std::vector<uint32_t> shown = Draw(4, 4, bottomUp, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(shown[0], 0x0000FFu) << "top left";
        EXPECT_EQ(shown[3], 0xFF0000u) << "top right";
        EXPECT_EQ(shown[12], 0xFF0000u) << "bottom left";
    }
}

TEST_F(FlashControlTest, StreamsWithoutTheHeadOrAMovieAreRefused) {
    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no mark", WithStreamHead(QuarterMovie(), 0x12345678)},
        {"bare movie", QuarterMovie()},
        {"head only", WithStreamHead({})},
        {"not a movie", WithStreamHead(std::vector<uint8_t>(100, 'x'))},
    };
    // Every refused stream must leave the control blank. That means zero frames, OLE_E_BLANK from
    // Draw, and E_UNEXPECTED from GotoFrame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadStream(c.bytes), E_FAIL);
        long frames = -1;
        flash_->get_TotalFrames(&frames);
        EXPECT_EQ(frames, 0);
        HRESULT hr = S_OK;
        Draw(2, 2, true, &hr);
        EXPECT_EQ(hr, OLE_E_BLANK);
        EXPECT_EQ(flash_->GotoFrame(0), E_UNEXPECTED);
    }
}

TEST_F(FlashControlTest, MoviePathMustNameALocalRegularFile) {
    const std::string movie = root_.File("quarter.swf");
    WriteFileBytes(movie, QuarterMovie());
    const std::string fifo = root_.File("pipe.swf");
    // A named pipe tests the rule that the path must name a regular file. Like the directory, it
    // is refused with ERROR_ACCESS_DENIED.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        std::string path;
        HRESULT result;
    } cases[] = {
        {movie, S_OK},
        {root_.Path(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {fifo, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {root_.File("missing.swf"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"http://example.invalid/movie.swf", E_INVALIDARG},
        {"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The UTF-8 path is converted to a wide string for the BSTR.
        peekora::UniqueBstr path(SysAllocString(peekora::FromUtf8(c.path).c_str()));
        EXPECT_EQ(flash_->put_Movie(path.Get()), c.result);
        long frames = 0;
        flash_->get_TotalFrames(&frames);
        // The cases run in order, and the first one loads two frames. Each later failed put_Movie
        // must therefore clear that movie back to zero frames.
        EXPECT_EQ(frames, c.result == S_OK ? 2 : 0);
    }
}

}  // namespace
}  // namespace peekora_test
