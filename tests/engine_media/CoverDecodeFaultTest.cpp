// A cover picture's bytes come from the file: a processor fault inside their decode fails the
// cover with the guard's message and leaves the process, and the next request, alive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "MediaTestSupport.h"
#include "peekora_test/DeliberateFault.h"
#include "platform/gdi.h"

extern "C" {
#include <libavutil/log.h>
}

namespace peekora_test {
namespace {

int* volatile nullTarget = nullptr;
std::atomic<int> faultingLogCalls{0};

// Installed in place of the log callback while a damaged cover is decoded: the decoder's first
// complaint about the bytes becomes a fault inside the decode.
PEEKORA_DELIBERATE_FAULT void FaultOnDecoderMessage(void*, int level, const char*, va_list) {
    if (level > AV_LOG_WARNING) return;
    ++faultingLogCalls;
    *nullTarget = 1;
}

class CoverDecodeFaultTest : public MediaTest {
protected:
    // A media input whose selected attachment holds `bytes`, as a Matroska cover attachment is.
    HRESULT CoverOfAttachment(const std::vector<uint8_t>& bytes, HBITMAP* bitmap) {
        MediaSource source(nullptr);
        if (ResetInput(source) < 0) return E_OUTOFMEMORY;
        AVStream* stream = avformat_new_stream(source.FormatContext(), nullptr);
        stream->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
        stream->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(stream->codecpar->extradata, bytes.data(), bytes.size());
        stream->codecpar->extradata_size = static_cast<int>(bytes.size());
        MediaInput input(source, L"cover.mkv", kMediaVideo);
        input.SelectUndecodedStream(0, AVMEDIA_TYPE_ATTACHMENT);
        return input.ExtractCoverPicture(64, bitmap);
    }
};

TEST_F(CoverDecodeFaultTest, FaultInsideTheDecodeFailsTheCoverAndTheProcessLivesOn) {
    const std::vector<uint8_t> jpeg =
        peekora_test::ReadFileBytes(Fixture("cover.jpg", "-f lavfi -i testsrc2=size=96x64 -frames:v 1 -q:v 2"));
    ASSERT_GT(jpeg.size(), 600u);
    // The entropy-coded data replaced by noise: the decoder reports errors while decoding.
    std::vector<uint8_t> damaged = jpeg;
    for (size_t i = damaged.size() / 2; i + 2 < damaged.size(); ++i) damaged[i] = static_cast<uint8_t>(i * 37 + 11);
    const int bitmapsBefore = peekora::LiveBitmapCount();

    faultingLogCalls = 0;
    av_log_set_callback(FaultOnDecoderMessage);
    HBITMAP bitmap = nullptr;
    HRESULT hr = E_FAIL;
    {
        AbandonedByFault abandoned;
        hr = CoverOfAttachment(damaged, &bitmap);
    }
    ApplyDebugSetting(true);  // the engine's own log callback again

    ASSERT_GT(faultingLogCalls.load(), 0) << "the damaged cover never made the decoder complain";
    EXPECT_EQ(hr, E_NOTIMPL);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_NE(root.DebugOutput().find("Access Violation exception while calling DecodePicture."), std::string::npos)
        << root.DebugOutput();
    EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore);

    // The same process goes on making covers.
    ASSERT_EQ(CoverOfAttachment(jpeg, &bitmap), S_OK);
    ASSERT_NE(bitmap, nullptr);
    DeleteObject(bitmap);
}

}  // namespace
}  // namespace peekora_test
