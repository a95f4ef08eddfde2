// The handler object itself, for what COM does not show: the settings a request leaves behind.
#include <gtest/gtest.h>

#include <limits>

#include "ReelThumbFixtures.h"
#include "VideoThumbnailProvider.h"
#include "peekora_test/TestSupport.h"

namespace peekora_test {
namespace {

// One request: the fixture clip, the two settings written before the object exists, and what the
// object's settings hold after GetThumbnail.
struct KeptCase {
    const char* name;
    const char* fixture;
    DWORD maxRetryCount;
    DWORD positionSeek;  // percent
    // True when the request is expected to end with both the Luminance and Entropy gates switched
    // off.
    bool gateOff;
    int32_t retryCountAfter;
};

class KeptSettings : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptSettings, StayOnTheObjectAfterTheRequest) {
    const KeptCase& c = GetParam();
    TempRoot root;
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::MaxRetryCount.name, c.maxRetryCount);
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::PositionSeek.name, c.positionSeek);
    IUnknown* object = VideoThumbnailProvider::Create();
    ASSERT_NE(object, nullptr);
    // Casting through IThumbnailProvider lets the compiler adjust the pointer from that base to
    // the class, which exposes Settings().
    auto* provider = static_cast<ThumbnailProvider*>(static_cast<IThumbnailProvider*>(object));
    const std::string path = Fixture(c.fixture);
    ComPtr<ByteStream> stream = ByteStream::FromFile(peekora::FromUtf8(path), ReadFileBytes(path));
    ASSERT_EQ(static_cast<IInitializeWithStream*>(provider)->Initialize(stream.Get(), STGM_READ), S_OK);
    // The test's reference goes before the request, so GetThumbnail cannot rely on it.
    stream.Reset();

    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    EXPECT_EQ(provider->GetThumbnail(128, &bitmap, &alpha), S_OK);
    DeleteObject(bitmap);
    EXPECT_EQ(provider->Settings().Luminance, !c.gateOff);
    EXPECT_EQ(provider->Settings().Entropy, !c.gateOff);
    // The count is unchanged up to the third try. On the fourth it is multiplied by four, so 1000
    // becomes 4000, and 0x7FFFFFFF is held at kMax instead of overflowing.
    EXPECT_EQ(provider->Settings().MaxRetryCount, c.retryCountAfter);
    // Balances the reference that Create returned.
    provider->Release();
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Tries, KeptSettings,
                         ::testing::Values(KeptCase{"FirstTry", kClip, 50, 33, false, 50},
                                           // Black everywhere, budget longer than the clip: try 3 takes a picture.
                                           KeptCase{"ThirdTry", kBlack, 1000, 33, true, 1000},
                                           // Near the end behind the only key frame try 3 sees no picture: try 4.
                                           KeptCase{"FourthTry", kOneKeyFrameBlackTs, 1000, 99, true, 4000},
                                           KeptCase{"FourthTrySaturates", kOneKeyFrameBlackTs, 0x7FFFFFFF, 99, true,
                                                    kMax}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace peekora_test
