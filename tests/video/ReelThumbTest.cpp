// ReelThumb driven through COM as the shell drives it: registered in a private root, created
// by class identifier, initialised from a stream, a nameless stream, a shell item or a path.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "ReelThumbFixtures.h"
#include "engine/EngineSettings.h"
#include "peekora_test/TestSupport.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

constexpr int kDecoderNotFound = -1128613112;  // FFmpeg's AVERROR_DECODER_NOT_FOUND

// Counts non-overlapping matches, because the search resumes after the end of each match: "aaaa"
// holds "aa" twice.
int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The dominant primary of a BGRA pixel: 'R', 'G', 'B', 'W' (white) or '?'.
char ColourOf(uint32_t pixel) {
    // Blue is the lowest byte, red the third. White is tested first so a bright pixel is not
    // called red, and green needs only 90, against 150 for red and blue.
    const int b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
    if (r > 200 && g > 200 && b > 200) return 'W';
    if (r > 150 && g < 90 && b < 90) return 'R';
    if (g > 90 && r < 90 && b < 90) return 'G';
    if (b > 150 && r < 90 && g < 90) return 'B';
    return '?';
}

// Every test runs in its own COM apartment with the handler registered and the engine's Debug
// setting on; settings go to the 32-bit registry view. root_ captures debug output for the whole
// test, so Log() holds the lines of every request the test made.
class ReelThumb : public ::testing::Test {
protected:
    void SetUp() override {
        root_.CaptureDebugOutput();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK);
        SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
        // The snapshot is taken after registration, so TearDown compares only the bitmaps made by
        // the test itself.
        bitmapsBefore_ = peekora::LiveBitmapCount();
    }
    void TearDown() override {
        // The bitmap must be deleted before the count at the end, or every passing test would
        // report a leak.
        if (bitmap_) DeleteObject(bitmap_);
        CoFreeUnusedLibraries();
        CoUninitialize();
        EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_) << "a bitmap leaked";
    }

    // Deleting the previous bitmap lets tests call Request repeatedly in loops without upsetting
    // the leak count. cx is the requested longest side.
    HRESULT Request(const std::string& path, RequestProtocol via = RequestProtocol::NamedStream, UINT cx = 256) {
        if (bitmap_) DeleteObject(bitmap_);
        bitmap_ = nullptr;
        return RequestThumbnail(peekora::CLSID_ReelThumb, via, peekora::FromUtf8(path), cx, &bitmap_);
    }
    BitmapFacts Facts() const { return DescribeBitmap(bitmap_); }
    std::string Log() const { return root_.DebugOutput(); }

    TempRoot root_;
    HBITMAP bitmap_ = nullptr;
    int bitmapsBefore_ = 0;
};

class ReelThumbEveryProtocol : public ReelThumb, public ::testing::WithParamInterface<RequestProtocol> {};

TEST_P(ReelThumbEveryProtocol, ThumbnailOfAClip) {
    ASSERT_EQ(Request(Fixture(kClip), GetParam()), S_OK) << Log();
    BitmapFacts facts = Facts();
    // 320x240 scaled so its long side is 256 keeps 4:3, which gives 256x192.
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 192);
    // The test pattern is neither black nor a single colour.
    std::set<uint32_t> colours(facts.pixels.begin(), facts.pixels.end());
    EXPECT_GT(colours.size(), 50u);
    EXPECT_NE(Log().find("Processing succeeded"), std::string::npos);
}

// The name generator turns each protocol into a readable test-name suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Protocols, ReelThumbEveryProtocol,
                         ::testing::Values(RequestProtocol::NamedStream, RequestProtocol::NamelessStream,
                                           RequestProtocol::Item, RequestProtocol::Path),
                         [](const auto& info) { return std::string(ProtocolName(info.param)); });

TEST_F(ReelThumb, NamelessStreamIsSniffed) {
    ASSERT_EQ(Request(Fixture(kClip), RequestProtocol::NamelessStream), S_OK);
    std::string log = Log();
    // The sniffed hint is the location the request is processed under.
    EXPECT_NE(log.find("Start processing video.mp4. Size = 256"), std::string::npos) << log;
    EXPECT_NE(log.find("Mpeg4 detected."), std::string::npos) << log;
}

TEST_F(ReelThumb, FirstTrySeeksToAThirdOfTheDuration) {
    ASSERT_EQ(Request(Fixture(kClip)), S_OK);
    std::string log = Log();
    // 4 s in a time base of 1/12800: a third (0.33) of 51200 ticks.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Initial seek position is (-?[0-9]+)\\."))) << log;
    // 51200 × 0.33 = 16896 ticks, with 200 ticks allowed either way.
    EXPECT_NEAR(std::stoll(match[1]), 16896, 200);
    for (const char* line : {"Start processing ", "Start Libav processing", "Determined orientation: 1"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // No second try means the first picture found from that position passed the gate.
    EXPECT_EQ(log.find("2nd try"), std::string::npos) << log;
}

TEST_F(ReelThumb, PositionSeekZeroReadsFromTheStart) {
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::PositionSeek.name, 0);
    ASSERT_EQ(Request(Fixture(kClip)), S_OK);
    // A PositionSeek of 0 places the initial seek at the very start.
    EXPECT_NE(Log().find("Initial seek position is 0."), std::string::npos) << Log();
}

TEST_F(ReelThumb, DarkPicturesAreRejectedUntilTheBudgetIsSpent) {
    ASSERT_EQ(Request(Fixture(kBlack)), S_OK);
    std::string log = Log();
    // MaxRetryCount 50: fifty pictures judged and rejected, the 51st taken without judging.
    EXPECT_EQ(CountOf(log, "Luminance = "), 50) << log;
    EXPECT_EQ(log.find("2nd try"), std::string::npos);
    const uint32_t pixel = PixelAt(Facts(), 10, 10);
    // Every channel of the taken picture stays below 8, so the fifty-first black picture is
    // accepted unjudged rather than replaced.
    for (int shift : {0, 8, 16}) EXPECT_LT((pixel >> shift) & 0xFF, 8u) << std::hex << pixel;
}

TEST_F(ReelThumb, ClipEndingBeforeTheSeekTargetIsReadFromTheStart) {
    // Near the end the decoder has not recovered from the missing key frame before the file
    // ends. The test pattern is too plain for the entropy limit at this size: judge luminance.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::PositionSeek.name, 99);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Entropy.name, 0);
    ASSERT_EQ(Request(Fixture(kOneKeyFrameTs)), S_OK) << Log();
    std::string log = Log();
    // Try 2 restarts at 0 and succeeds, so there must be no third try.
    EXPECT_NE(log.find("2nd try. New seek position is 0."), std::string::npos) << log;
    EXPECT_EQ(log.find("3rd try"), std::string::npos) << log;
}

TEST_F(ReelThumb, AllFourTriesWithTheirLogLines) {
    // Every picture is black and the budget outlasts the clip, so the gate rejects until the
    // end of the file in tries 1 and 2; near the end, behind the only key frame, tries 1 and 3
    // see no picture at all.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::MaxRetryCount.name, 1000);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::PositionSeek.name, 99);
    ASSERT_EQ(Request(Fixture(kOneKeyFrameBlackTs)), S_OK) << Log();
    std::string log = Log();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, std::regex("Initial seek position is ([0-9]+)\\."))) << log;
    const std::string p = match[1];
    // A nonzero position keeps try 3's expected line distinct from try 4's.
    EXPECT_NE(p, "0");
    const std::string lines[] = {
        "2nd try. New seek position is 0.",
        "3rd try. New seek position is " + p + ", luminance & entropy disabled.",
        "4th try. New seek position is 0, luminance & entropy disabled.",
        "Processing succeeded",
    };
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order, not merely somewhere in the log.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << log;
        at = found;
    }
}

TEST_F(ReelThumb, RetryBudgetTimesFourSaturates) {
    // 0x40000000 * 4 wraps to 0 in 32 bits, which would let try 2 take the first black picture.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::MaxRetryCount.name, 0x40000000);
    ASSERT_EQ(Request(Fixture(kOneKeyFrameBlackTs)), S_OK) << Log();
    // Reaching try 3 shows that try 2 kept rejecting black pictures instead of taking the first.
    EXPECT_NE(Log().find("3rd try"), std::string::npos) << Log();
}

TEST_F(ReelThumb, PortraitTrackMatrixTurnsTheThumbnail) {
    for (const char* name : {kPortrait, kPortraitMixedCase, kPortraitUpperCase, kPortrait3gp, kPortraitQt}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Request(Fixture(name), RequestProtocol::Path), S_OK);
        BitmapFacts facts = Facts();
        // The 320x180 picture turned to 180x320 and scaled so its long side is 256 gives 180 × 256
        // / 320 = 144 wide.
        EXPECT_EQ(facts.width, 144);
        EXPECT_EQ(facts.height, 256);
        // Red, green / blue, white turned clockwise: blue, red / white, green.
        EXPECT_EQ(ColourOf(PixelAt(facts, 5, 5)), 'B');
        // The sample points lie 5 pixels in from each edge: 138 = 144 − 6 and 250 = 256 − 6.
        EXPECT_EQ(ColourOf(PixelAt(facts, 138, 5)), 'R');
        EXPECT_EQ(ColourOf(PixelAt(facts, 5, 250)), 'W');
        EXPECT_EQ(ColourOf(PixelAt(facts, 138, 250)), 'G');
    }
    // This is checked once after the loop, since the log holds all five requests.
    EXPECT_NE(Log().find("Determined orientation: 6"), std::string::npos);
}

TEST_F(ReelThumb, MovieHeaderMatrixComposesWithTheTrackMatrix) {
    struct Case {
        const char* name;
        int width, height;
        const char* corners;  // top-left, top-right, bottom-left, bottom-right
        int orientation;
    };
    // Red, green / blue, white as stored.
    const Case cases[] = {
        {kMovieTurned, 144, 256, "BRWG", 6},
        {kBothTurned, 256, 144, "WBGR", 3},
        {kMirrorThenTurned, 144, 256, "WGBR", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Request(Fixture(c.name), RequestProtocol::Path), S_OK);
        const BitmapFacts facts = Facts();
        ASSERT_EQ(facts.width, c.width);
        ASSERT_EQ(facts.height, c.height);
        // r and b mirror the 5-pixel inset from the right and bottom edges, whatever the case's
        // size.
        const int r = c.width - 6, b = c.height - 6;
        const std::string corners = {ColourOf(PixelAt(facts, 5, 5)), ColourOf(PixelAt(facts, r, 5)),
                                     ColourOf(PixelAt(facts, 5, b)), ColourOf(PixelAt(facts, r, b))};
        EXPECT_EQ(corners, c.corners);
        EXPECT_NE(Log().find("Determined orientation: " + std::to_string(c.orientation)), std::string::npos);
    }
}

TEST_F(ReelThumb, TrackMatrixIsOnlyReadForMpeg4Names) {
    // These are the portrait bytes under a Matroska name, so the track matrix is ignored and the
    // picture stays 256x144, red in the top-left corner as stored.
    ASSERT_EQ(Request(Fixture(kPortraitAsMatroska), RequestProtocol::Path), S_OK);
    BitmapFacts facts = Facts();
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 144);
    EXPECT_EQ(ColourOf(PixelAt(facts, 5, 5)), 'R');
    EXPECT_EQ(Log().find("Mpeg4 detected."), std::string::npos);
}

TEST_F(ReelThumb, CoverPictureIsTheThumbnail) {
    ASSERT_EQ(Request(Fixture(kCover)), S_OK) << Log();
    BitmapFacts facts = Facts();
    // The cover is square, so width and height match at any requested size.
    EXPECT_EQ(facts.width, facts.height);
    EXPECT_EQ(ColourOf(PixelAt(facts, facts.width / 2, facts.height / 2)), 'R');
    // The cover is not a frame of the video: nothing is sought.
    EXPECT_EQ(Log().find("2nd try"), std::string::npos);
    // The pattern matches only positions starting with a nonzero digit, so a seek logged at 0, or
    // none at all, passes.
    EXPECT_FALSE(std::regex_search(Log(), std::regex("Initial seek position is [1-9]"))) << Log();
}

TEST_F(ReelThumb, CoverArtOffTakesTheVideo) {
    // With cover art off, the 320x180 blue video gives 256x144, and its centre (128, 72) is blue.
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::CoverArt.name, 0);
    ASSERT_EQ(Request(Fixture(kCover)), S_OK) << Log();
    BitmapFacts facts = Facts();
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 144);
    EXPECT_EQ(ColourOf(PixelAt(facts, 128, 72)), 'B');
}

TEST_F(ReelThumb, DamagedCoverDoesNotCostTheVideoItsThumbnail) {
    // The damaged cover is passed over and the video frame is used, just as when cover art is off.
    ASSERT_EQ(Request(Fixture(kBrokenCover)), S_OK) << Log();
    BitmapFacts facts = Facts();
    EXPECT_EQ(facts.width, 256);
    EXPECT_EQ(facts.height, 144);
    EXPECT_EQ(ColourOf(PixelAt(facts, 128, 72)), 'B');
}

TEST_F(ReelThumb, MissingDecoderIsLogged) {
    EXPECT_EQ(Request(Fixture(kUnknownCodec)), E_NOTIMPL);
    std::string log = Log();
    EXPECT_NE(log.find("Start fallback processing"), std::string::npos) << log;
    // The fallback path is tried too and fails with FFmpeg's decoder-not-found code, formatted as
    // a signed decimal.
    EXPECT_NE(log.find("Processing failed (" + std::to_string(kDecoderNotFound) + ")"), std::string::npos) << log;
}

TEST_F(ReelThumb, FlashMoviesWithoutTheFlashControlFailCleanly) {
    for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream, RequestProtocol::Path}) {
        SCOPED_TRACE(ProtocolName(via));
        EXPECT_EQ(Request(Fixture(kFlash), via), E_NOTIMPL);
    }
    std::string log = Log();
    // Only the nameless-stream request has to guess a location, since the others carry the .swf
    // name.
    EXPECT_NE(log.find("Guessed location: video.swf"), std::string::npos) << log;
    // One request per protocol gives each line exactly three times.
    EXPECT_EQ(CountOf(log, "Start SWF processing"), 3) << log;
    // No control is registered: the host cannot create it (REGDB_E_CLASSNOTREG).
    EXPECT_EQ(CountOf(log, "Processing failed (-2147221164)"), 3) << log;
    // A Flash failure does not fall through to the Libav route.
    EXPECT_EQ(log.find("Start Libav processing"), std::string::npos) << log;
}

TEST_F(ReelThumb, RequestWithoutASourceAnswersNotImplemented) {
    // Load alone stores a path and makes no source; GetThumbnail then has nothing to read.
    ComPtr<IPersistFile> file;
    ASSERT_EQ(CoCreateInstance(peekora::CLSID_ReelThumb, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                               file.ReleaseAndGetVoidAddress()),
              S_OK);
    std::wstring path = peekora::FromUtf8(Fixture(kClip));
    ASSERT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
    ComPtr<IThumbnailProvider> provider;
    ASSERT_EQ(file.As(IID_IThumbnailProvider, &provider), S_OK);
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    // With no source made, the call fails and leaves the output null.
    EXPECT_EQ(provider->GetThumbnail(256, &bitmap_, &alpha), E_NOTIMPL);
    EXPECT_EQ(bitmap_, nullptr);
}

TEST_F(ReelThumb, UsedObjectAnswersNotImplemented) {
    std::vector<uint8_t> bytes = ReadFileBytes(Fixture(kClip));
    // Adopt takes over the reference SHCreateMemStream returns, so the ComPtr releases it.
    ComPtr<IStream> stream = ComPtr<IStream>::Adopt(SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size())));
    ComPtr<IInitializeWithStream> init;
    ASSERT_EQ(CoCreateInstance(peekora::CLSID_ReelThumb, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                               init.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(init->Initialize(stream.Get(), STGM_READ), S_OK);
    ComPtr<IThumbnailProvider> provider;
    ASSERT_EQ(init.As(IID_IThumbnailProvider, &provider), S_OK);
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    ASSERT_EQ(provider->GetThumbnail(256, &bitmap_, &alpha), S_OK);
    HBITMAP second = nullptr;
    // A provider answers one GetThumbnail; the second call fails and writes no bitmap.
    EXPECT_EQ(provider->GetThumbnail(256, &second, &alpha), E_NOTIMPL);
    EXPECT_EQ(second, nullptr);
}

// Damaged, empty and mislabelled files: each request fails with E_NOTIMPL and its log lines,
// and leaves no bitmap behind.
struct BadFile {
    const char* name;
    // The bytes are produced only when the test calls this, inside a running test where fixture
    // reads and failures are reported.
    std::vector<uint8_t> (*bytes)();
};

std::vector<uint8_t> Text() {
    std::string text = "This is not a video, only text that claims to be one.\n";
    return {text.begin(), text.end()};
}
std::vector<uint8_t> Png() {
    return ReadFileBytes(SharedMedia("testsrc2-64x48.png"));
}
std::vector<uint8_t> HalfClip() {
    // Half of the clip keeps its start but loses the index stored at the end.
    std::vector<uint8_t> bytes = ReadFileBytes(Fixture(kClip));  // index at the end: lost
    bytes.resize(bytes.size() / 2);
    return bytes;
}
std::vector<uint8_t> Empty() {
    return {};
}
std::vector<uint8_t> Noise() {
    // The fixed seed makes the noise identical on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(64 * 1024);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}
std::vector<uint8_t> MatroskaHeaderOnly() {
    std::vector<uint8_t> bytes = ReadFileBytes(Fixture(kUnknownCodec));
    // std::min keeps a clip shorter than 160 bytes from being grown.
    bytes.resize(std::min<size_t>(bytes.size(), 160));
    return bytes;
}
std::vector<uint8_t> FtypOnly() {
    std::vector<uint8_t> bytes = ReadFileBytes(Fixture(kClip));
    // Only the first 40 bytes of the clip are kept.
    bytes.resize(40);
    return bytes;
}

// Each extension disagrees with the contents or is missing. Noise appears twice, under a WebM name
// and with no extension.
const BadFile kBadFiles[] = {
    {"text.mp4", Text},          {"still-picture.mkv", Png},    {"cut-in-half.mp4", HalfClip},
    {"empty.mkv", Empty},        {"noise.webm", Noise},         {"header-only.mkv", MatroskaHeaderOnly},
    {"ftyp-only.mov", FtypOnly}, {"noise-no-extension", Noise},
};

class ReelThumbBadInput : public ReelThumb, public ::testing::WithParamInterface<RequestProtocol> {};

TEST_P(ReelThumbBadInput, FailsCleanly) {
    for (const BadFile& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        const std::string path = FixtureFolder() + "/" + bad.name;
        // The files go into the shared fixture folder and are rewritten for each protocol
        // instance.
        WriteFileBytes(path, bad.bytes());
        EXPECT_EQ(Request(path, GetParam()), E_NOTIMPL) << Log();
        EXPECT_EQ(bitmap_, nullptr);
    }
    // Each failed request must log exactly one "Processing failed (" line, so the count equals the
    // number of bad files.
    EXPECT_EQ(CountOf(Log(), "Processing failed ("), static_cast<int>(std::size(kBadFiles))) << Log();
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ReelThumbBadInput,
                         ::testing::Values(RequestProtocol::NamedStream, RequestProtocol::NamelessStream,
                                           RequestProtocol::Item, RequestProtocol::Path),
                         [](const auto& info) { return std::string(ProtocolName(info.param)); });

}  // namespace
}  // namespace peekora_test
