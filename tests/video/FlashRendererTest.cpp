// The Flash route's renderer with the Flash control stand-in registered in a private root:
// the frame loop and its second try, the sizes, the quality mapping and the properties the
// control received, the stream it reads the movie from, and the process-wide window classes and
// muting shared by renderers.
#include <gtest/gtest.h>

#include <thread>

#include "File2FlashStream.h"
#include "FlashRenderer.h"
#include "engine/Log.h"
#include "peekora_test/SwfBuilder.h"
#include "peekora_test/TestSupport.h"
#include "platform/gdi.h"
#include "platform/waveout.h"
#include "platform/window.h"

namespace peekora_test {
namespace {

// Tests the Flash thumbnail renderer against a Flash control registered in a temporary root, plus
// the stream wrapper that feeds it the movie bytes. Each fixture test builds a movie in memory
// with SwfBuilder, wraps it in a MediaSource and renders through RenderBytes, then checks the
// debug log, the reject count, the bitmap's size and pixels, or the properties the control
// received. SetUp and TearDown bracket every test: they capture the log, start COM and count live
// bitmaps and windows. Afterwards they check that nothing leaked and that the wave-out volume is
// back at full. The free tests cover the size fitting and the stream's header parsing directly.
int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    // Each search resumes just past the previous match, so overlapping occurrences count once.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// `frames` frames of a black stage of the given size in twips: every frame fails the luminance
// limit.
std::vector<uint8_t> BlackMovie(int frames, int32_t width = 6400, int32_t height = 4800) {
    // The default 6400 by 4800 twips stage is 320 by 240 pixels, and Cws gives the compressed
    // form, so the frame-loop tests also exercise inflation.
    SwfBuilder movie(width, height, static_cast<uint16_t>(frames));
    movie.Background({0, 0, 0});
    for (int i = 0; i < frames; ++i) movie.ShowFrame();
    return movie.Cws();
}

// Red stage with a blue right half.
std::vector<uint8_t> HalfBlueMovie(int32_t width, int32_t height) {
    // A frame count of 0 in the header, and Fws gives the uncompressed form, which the
    // File2FlashStream tests rely on to parse the stage size without inflating.
    SwfBuilder movie(width, height, 0);
    movie.Background({255, 0, 0});
    // Shape 1 spans x from width / 2 to width over the full height, so every row splits red on the
    // left and blue on the right.
    movie.SolidRectangle(1, width / 2, 0, width, height, {0, 0, 255});
    movie.Place(1, 1);
    movie.ShowFrame();
    return movie.Fws();
}

// A stream over bytes that has no Stat and hands out at most `piece` bytes a read.
class PlainStream final : public peekora::StreamObject<PlainStream> {
public:
    PlainStream(std::vector<uint8_t> bytes, ULONG piece) : bytes_(std::move(bytes)), piece_(piece) {}
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        // Reads stop at `piece`, at the caller's size or at the end, whichever is smallest; at the
        // end n is 0 and the call still returns S_OK.
        const ULONG n = static_cast<ULONG>(std::min<size_t>({size, piece_, bytes_.size() - position_}));
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read) *read = n;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* where) override {
        // STREAM_SEEK_END ignores `move` and jumps to the length; every other origin treats `move`
        // as an absolute position, which is all the length probe and rewinds need.
        position_ = origin == STREAM_SEEK_END ? bytes_.size() : static_cast<size_t>(move.QuadPart);
        if (where) where->QuadPart = position_;
        return S_OK;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t piece_;
    size_t position_ = 0;
};

class FlashRendererTest : public ::testing::Test {
protected:
    // Debug output is captured before anything logs, and the control library is registered into
    // the temporary root before the renderer can look up its class.
    void SetUp() override {
        root_.CaptureDebugOutput();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(RegisterHandlerLibrary(SWFCONTROL_LIBRARY), S_OK);
        // The frame-loop tests search the log for lines that appear only with the debug setting
        // on.
        ApplyDebugSetting(true);
        // The baselines are taken after COM start-up and registration, so only objects the test
        // itself creates count toward a leak.
        bitmapsBefore_ = peekora::LiveBitmapCount();
        windowsBefore_ = peekora::LiveWindowCount();
        // With 0.33 a 40-frame movie starts at frame 13, because 40 * 0.33 = 13.2 is truncated.
        settings_.PositionSeek = 0.33;
    }
    void TearDown() override {
        ApplyDebugSetting(false);
        RestoreLibavLogging();
        // Unused libraries are released while COM is still up; the leak checks run after shutdown
        // so that objects held by COM are gone too.
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_) << "a bitmap leaked";
        EXPECT_EQ(peekora::LiveWindowCount(), windowsBefore_) << "a window was left";
        EXPECT_EQ(AxHostModule::Holders(), 0);
        // The renderers mute wave-out while they exist, so every test must end with the volume
        // restored to full.
        EXPECT_EQ(peekora::WaveOutVolume(), 0xFFFFFFFFu) << "the sound was left off";
    }

    // Renders the movie from a source stream; the bitmap's facts (width 0 without one).
    HRESULT RenderBytes(const std::vector<uint8_t>& bytes, BitmapFacts* facts, uint32_t edge = 256) {
        // Detach hands the one reference over to Adopt, so the source owns the stream without an
        // extra AddRef.
        MediaSource source(ComPtr<IStream>::Adopt(ByteStream::Make(bytes).Detach()));
        FlashRenderer renderer(settings_, edge, L"video.swf", &source);
        HBITMAP bitmap = nullptr;
        const HRESULT hr = renderer.Render(&bitmap);
        *facts = DescribeBitmap(bitmap);
        if (bitmap) DeleteObject(bitmap);
        // The reject count is read before the renderer goes out of scope.
        rejectCount_ = renderer.RejectCount();
        return hr;
    }
    std::string Log() const { return root_.DebugOutput(); }

    TempRoot root_;
    EngineSettings settings_;
    int32_t rejectCount_ = 0;
    int bitmapsBefore_ = 0;
    int windowsBefore_ = 0;
};

TEST_F(FlashRendererTest, FrameLoopStepsFromTheSeekPositionThenTriesAgainWithoutTheGate) {
    // The limit of 100 is above the 27 frames from 13 to 39, so the retry limit never stops the
    // loop; only running out of frames does.
    settings_.MaxRetryCount = 100;
    BitmapFacts facts;
    ASSERT_EQ(RenderBytes(BlackMovie(40), &facts), S_OK) << Log();
    EXPECT_EQ(facts.width, 256);
    const std::string log = Log();
    EXPECT_NE(log.find("Target frame set to 13/40"), std::string::npos) << log;
    EXPECT_EQ(rejectCount_, 27);  // frames 13 to 39
    // 27 grabs are rejected in the first pass, and one more comes from the second try at frame 13
    // with the gates off, giving 28.
    EXPECT_EQ(CountOf(log, "Grabbed bitmap"), 28) << log;
    EXPECT_NE(log.find("2nd try. New seek position is 13, luminance & entropy disabled."), std::string::npos) << log;
    EXPECT_NE(log.find("Got the selected thumbnail"), std::string::npos) << log;
}

TEST_F(FlashRendererTest, RequestTimeLimitEndsTheFrameLoop) {
    MediaSource source(ComPtr<IStream>::Adopt(ByteStream::Make(BlackMovie(40)).Detach()));
    // A zero budget has run out before the first frame, so Render fails without grabbing anything.
    source.StartBudget(RequestBudget(std::chrono::milliseconds(0)));
    FlashRenderer renderer(settings_, 256, L"video.swf", &source);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(renderer.Render(&bitmap), E_UNEXPECTED);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(CountOf(Log(), "Grabbed bitmap"), 0);
    EXPECT_NE(Log().find("Time limit of 0 ms reached."), std::string::npos) << Log();
}

TEST_F(FlashRendererTest, RetryLimitTakesThe51stFrameWhateverItsLuminance) {
    // With the seek at 0 and the limit at 50, frames 0 to 49 are rejected and frame 50, the 51st
    // grab, is taken regardless, so no second try is needed.
    settings_.MaxRetryCount = 50;
    settings_.PositionSeek = 0;
    BitmapFacts facts;
    ASSERT_EQ(RenderBytes(BlackMovie(100), &facts), S_OK) << Log();
    EXPECT_EQ(rejectCount_, 50);
    EXPECT_EQ(CountOf(Log(), "Grabbed bitmap"), 51);
    EXPECT_EQ(Log().find("2nd try"), std::string::npos);
}

TEST_F(FlashRendererTest, BitmapSizeFollowsTheMovieAndItsPixelsTheFrame) {
    const struct Case {
        const char* name;
        int32_t width, height;  // twips
        LONG bitmapWidth, bitmapHeight;
    } cases[] = {
        {"wide", 11000, 8000, 256, 186},
        {"tall", 8000, 11000, 186, 256},
        {"square", 4000, 4000, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitmapFacts facts;
        ASSERT_EQ(RenderBytes(HalfBlueMovie(c.width, c.height), &facts), S_OK) << Log();
        EXPECT_EQ(facts.width, c.bitmapWidth);
        EXPECT_EQ(facts.height, c.bitmapHeight);
        // Bottom-up rows; the movie's left half red and right half blue in every row.
        EXPECT_EQ(PixelAt(facts, 0, 0) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(PixelAt(facts, 0, facts.height - 1) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(PixelAt(facts, facts.width - 1, 0) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(PixelAt(facts, facts.width - 1, facts.height - 1) & 0xFFFFFF, 0x0000FFu);
    }
}

// Sizes start at the edge on both sides and only the shorter side shrinks. 10001 by 10000 gives
// 256 * 10000 / 10001 = 255.97, kept as 255, so the result is truncated. 1 by 1000000 still gives
// 1, not 0. A zero or negative dimension leaves the edge square untouched.
TEST(FitMovieSize, KeepsTheEdgeOnTheLongerSide) {
    const struct Case {
        const char* name;
        int32_t movieWidth, movieHeight, edge, width, height;
    } cases[] = {
        {"wide", 11000, 8000, 256, 256, 186},
        {"tall", 8000, 11000, 256, 186, 256},
        {"square", 500, 500, 96, 96, 96},
        {"slightly wide", 10001, 10000, 256, 256, 255},
        {"extremely tall", 1, 1000000, 256, 1, 256},
        {"extremely wide", 1000000, 1, 256, 256, 1},
        {"no size", 0, 0, 256, 256, 256},
        {"negative width", -200, 100, 256, 256, 256},
        {"zero height", 200, 0, 256, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs are preset to the edge because the invalid cases expect them back
        // unchanged.
        int32_t width = c.edge, height = c.edge;
        FitMovieSize(c.movieWidth, c.movieHeight, &width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(FlashRendererTest, QualityFollowsTheScalingMethodAndTheControlKeepsItsProperties) {
    const struct Case {
        int32_t scalingMethod;
        const wchar_t* quality;
    } cases[] = {{1, L"Low"}, {16, L"Low"}, {2, L"Medium"}, {64, L"Medium"}, {4, L"High"}, {1024, L"High"}};
    // Each scaling value is checked through FlashQuality directly and again through the Quality2
    // property that a real render set on the control; 16, 64 and 1024 show that values beyond 1, 2
    // and 4 also map.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scalingMethod);
        EXPECT_STREQ(FlashQuality(c.scalingMethod), c.quality);
        settings_.ScalingMethod = c.scalingMethod;
        MediaSource source(ComPtr<IStream>::Adopt(ByteStream::Make(HalfBlueMovie(2000, 2000)).Detach()));
        FlashRenderer renderer(settings_, 64, L"video.swf", &source);
        HBITMAP bitmap = nullptr;
        ASSERT_EQ(renderer.Render(&bitmap), S_OK);
        DeleteObject(bitmap);
        ComPtr<IUnknown> control;
        // The host window is still alive after Render returns, so the control can be queried until
        // the renderer is destroyed.
        ASSERT_EQ(AxGetControl(renderer.HostWindow(), control.ReleaseAndGetAddressOf()), S_OK);
        ComPtr<IShockwaveFlash> flash;
        ASSERT_EQ(control.As(IID_IShockwaveFlash, &flash), S_OK);
        peekora::UniqueBstr quality, mode;
        flash->get_Quality2(quality.Put());
        flash->get_WMode(mode.Put());
        EXPECT_STREQ(quality.Get(), c.quality);
        EXPECT_STREQ(mode.Get(), L"Transparent");
        int scaleMode = 0;
        VARIANT_BOOL menu = VARIANT_TRUE;
        flash->get_ScaleMode(&scaleMode);
        flash->get_Menu(&menu);
        // Every render, whatever its quality, also sets a scale mode of 2, no context menu and a
        // transparent window mode.
        EXPECT_EQ(scaleMode, 2);
        EXPECT_EQ(menu, VARIANT_FALSE);
    }
}

TEST_F(FlashRendererTest, WithoutTheControlRenderFailsWithTheReason) {
    // With the class no longer registered, the COM creation error is returned from Render as it
    // is, and no bitmap is made.
    ASSERT_EQ(UnregisterHandlerLibrary(SWFCONTROL_LIBRARY), S_OK);
    BitmapFacts facts;
    EXPECT_EQ(RenderBytes(HalfBlueMovie(2000, 2000), &facts), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(facts.width, 0);
}

TEST_F(FlashRendererTest, DamagedMoviesFailCleanly) {
    std::vector<uint8_t> cut = HalfBlueMovie(2000, 2000);
    // Twelve bytes keep the signature and length but cut the stage rectangle and all frames.
    cut.resize(12);
    const std::vector<uint8_t> garbage(500, 0xA5);
    // A truncated movie, a block of filler bytes and an empty input all fail with E_UNEXPECTED and
    // leave no bitmap.
    for (const auto& bytes : {cut, garbage, std::vector<uint8_t>{}}) {
        BitmapFacts facts;
        EXPECT_EQ(RenderBytes(bytes, &facts), E_UNEXPECTED);
        EXPECT_EQ(facts.width, 0);
    }
}

TEST_F(FlashRendererTest, WithoutASourceTheMovieIsReadFromItsPath) {
    const std::string path = root_.File("movie.swf");
    WriteFileBytes(path, HalfBlueMovie(11000, 8000));
    // With a null source the renderer opens the file itself from the path, which must be the real
    // file here rather than a display name.
    FlashRenderer renderer(settings_, 256, peekora::FromUtf8(path), nullptr);
    HBITMAP bitmap = nullptr;
    ASSERT_EQ(renderer.Render(&bitmap), S_OK) << Log();
    const BitmapFacts facts = DescribeBitmap(bitmap);
    DeleteObject(bitmap);
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 186);
    // Column 255 is the last one of the 256-wide bitmap, in the blue right half.
    EXPECT_EQ(PixelAt(facts, 255, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(File2FlashStream, HeadReadsThenTheFileAndItsMovieSize) {
    const std::vector<uint8_t> movie = HalfBlueMovie(11000, 8000);
    // An inner stream without Stat that gives 5 bytes a read: the length comes from a seek to the
    // end, and the header is parsed from the 5 bytes that arrived, not from the buffer's size.
    auto inner = ComPtr<IStream>::Adopt(new PlainStream(movie, 5));
    // PlainStream has no Stat, so the length has to come from a seek to the end, which equals the
    // movie's byte count.
    const uint32_t length = File2FlashStream::StreamLength(inner.Get());
    EXPECT_EQ(length, movie.size());
    auto stream = File2FlashStream::Create(inner, length);
    uint8_t buffer[64] = {};
    ULONG read = 0;
    // The first two 4-byte reads are served by the wrapper, not passed to the inner stream: a
    // fixed prefix, then the length.
    ASSERT_EQ(stream->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0x66, 0x55, 0x66, 0x55}));
    ASSERT_EQ(stream->Read(buffer, 4, &read), S_OK);
    EXPECT_EQ(read, 4u);
    // The second word is the length as a little-endian 32-bit value.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (uint32_t{buffer[3]} << 24), movie.size());
    std::memset(buffer, 0, sizeof buffer);
    ASSERT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    // The inner stream hands out at most 5 bytes a read, so a 64-byte request yields only 5.
    EXPECT_EQ(read, 5u);
    EXPECT_EQ(stream->ReadState(), 9);
    EXPECT_EQ(stream->MovieWidth(), 0) << "a RECT beyond the bytes read is left unparsed";
    // An inner stream that claims more bytes than were asked for: only those asked for count.
    class Boasting final : public peekora::StreamObject<Boasting> {
    public:
        HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
            std::memset(buffer, 'F', size);
            // The reported count exceeds the request by 100000; the wrapper must clamp it to the
            // bytes asked for.
            if (read) *read = size + 100000;
            return S_OK;
        }
    };
    auto boasting = File2FlashStream::Create(ComPtr<IStream>::Adopt(new Boasting()), 1000);
    boasting->Read(buffer, 4, nullptr);
    boasting->Read(buffer, 4, nullptr);
    // After the two header reads, the 16-byte request is reported as 16, not as the inner stream's
    // inflated figure.
    ASSERT_EQ(boasting->Read(buffer, 16, &read), S_OK);
    EXPECT_EQ(read, 16u);
    // The same movie read whole gives its size.
    auto whole = File2FlashStream::Create(ComPtr<IStream>::Adopt(new PlainStream(movie, 1 << 20)), length);
    whole->Read(buffer, 4, nullptr);
    whole->Read(buffer, 4, nullptr);
    ASSERT_EQ(whole->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(whole->MovieWidth(), 11000);
    EXPECT_EQ(whole->MovieHeight(), 8000);
    EXPECT_FALSE(whole->Compressed());
}

TEST(File2FlashStream, CompressedHeaderNeedsEnoughBytesToInflate) {
    SwfBuilder built(11000, 8000, 1);
    built.ShowFrame();
    const std::vector<uint8_t> movie = built.Cws();
    const struct Case {
        const char* name;
        size_t bytes;
        int32_t width;
    } cases[] = {{"whole", movie.size(), 11000}, {"zlib header only", 10, 0}, {"signature only", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrapper with no inner stream and zero length is enough to call ParseHeader on a byte
        // span directly.
        auto stream = File2FlashStream::Create(nullptr, 0);
        stream->ParseHeader(std::span<const uint8_t>(movie.data(), c.bytes));
        // The compressed flag is set from the signature alone, so even the 3-byte case reports it
        // while its width stays 0.
        EXPECT_TRUE(stream->Compressed());
        EXPECT_EQ(stream->MovieWidth(), c.width);
    }
    // An LZMA movie's head gives its size the same way, and nothing when cut before its data.
    const std::vector<uint8_t> lzma = built.Zws();
    // The whole LZMA movie yields the 11000-twip width; the first 17 bytes stop before the
    // compressed data, so the width stays 0.
    for (const auto& [bytes, width] : {std::pair<size_t, int32_t>{lzma.size(), 11000}, {17, 0}}) {
        auto stream = File2FlashStream::Create(nullptr, 0);
        stream->ParseHeader(std::span<const uint8_t>(lzma.data(), bytes));
        EXPECT_EQ(stream->MovieWidth(), width) << bytes;
    }
}

TEST_F(FlashRendererTest, RenderersShareTheWindowClassesAndTheMuting) {
    {
        // Constructing a renderer mutes wave-out even before Render; a null source is enough
        // because nothing is read.
        FlashRenderer first(settings_, 64, L"video.swf", nullptr);
        EXPECT_EQ(peekora::WaveOutVolume(), 0u);
        { FlashRenderer second(settings_, 64, L"video.swf", nullptr); }
        EXPECT_EQ(peekora::WaveOutVolume(), 0u) << "the second renderer unmuted the first";
        MediaSource source(ComPtr<IStream>::Adopt(ByteStream::Make(HalfBlueMovie(2000, 2000)).Detach()));
        FlashRenderer third(settings_, 64, L"video.swf", &source);
        HBITMAP bitmap = nullptr;
        // A render after the second renderer's destruction shows the host window class is still
        // registered for the others.
        EXPECT_EQ(third.Render(&bitmap), S_OK) << "the host window class was unregistered";
        DeleteObject(bitmap);
    }
    // Two threads at once, each with its own apartment.
    HRESULT results[2] = {E_FAIL, E_FAIL};
    auto renderOn = [&](HRESULT* result) {
        // Each thread enters its own single-threaded apartment, as the control requires, and
        // leaves it before returning.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        for (int i = 0; i < 5; ++i) {
            MediaSource source(ComPtr<IStream>::Adopt(ByteStream::Make(HalfBlueMovie(2000, 2000)).Detach()));
            FlashRenderer renderer(settings_, 64, L"video.swf", &source);
            HBITMAP bitmap = nullptr;
            *result = renderer.Render(&bitmap);
            if (bitmap) DeleteObject(bitmap);
            // A failure stops the loop, so `result` keeps the first failing HRESULT instead of a
            // later success.
            if (FAILED(*result)) break;
        }
        CoUninitialize();
    };
    std::thread one(renderOn, &results[0]), two(renderOn, &results[1]);
    one.join();
    two.join();
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
}

TEST_F(FlashRendererTest, AVolumeThatCannotBeReadIsNeitherMutedNorRestored) {
    // A distinct volume lets the test tell a mute or a restore apart from leaving the volume
    // alone.
    waveOutSetVolume(peekora::WaveMapperDevice(), 0x12341234);
    peekora::SetWaveOutFailing(true);
    {
        // The renderer is built while reads of the volume fail, so it has nothing to save and must
        // not mute.
        FlashRenderer renderer(settings_, 64, L"video.swf", nullptr);
        peekora::SetWaveOutFailing(false);
        EXPECT_EQ(peekora::WaveOutVolume(), 0x12341234u);
    }
    EXPECT_EQ(peekora::WaveOutVolume(), 0x12341234u);
    // Full volume is set back because TearDown expects 0xFFFFFFFF.
    waveOutSetVolume(peekora::WaveMapperDevice(), 0xFFFFFFFF);
}

}  // namespace
}  // namespace peekora_test
