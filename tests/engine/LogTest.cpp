// The diagnostic log line: prefix, formatting, the 4093-character cut, trailing white space,
// the "%td"/"%ti" rewrite, FFmpeg's messages, and silence while Debug is off.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "peekora_test/TempRoot.h"

extern "C" {
#include <libavutil/log.h>
}

#include <string>

namespace peekora_test {

// Each test starts with debug output captured and Debug on, and TearDown turns Debug off again so
// no later test inherits logging.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.CaptureDebugOutput();
        ApplyDebugSetting(true);
    }
    void TearDown() override { ApplyDebugSetting(false); }

    TempRoot root;
};

TEST_F(LogTest, ALineIsPrefixFormattedTextAndCrLf) {
    LogMessage(L"Requested thumb size: %i, Chosen: %i", 300, 256);
    // The wide text comes out as UTF-8, so each é in the path becomes the two bytes C3 A9.
    LogMessage(L"Shell location: %ls", L"C:\\media\\\u00e9t\u00e9.mkv");
    LogMessageA("Processing failed (%d)", -22);
    EXPECT_EQ(
        "Peekora: Requested thumb size: 300, Chosen: 256\r\n"
        "Peekora: Shell location: C:\\media\\\xc3\xa9t\xc3\xa9.mkv\r\n"
        "Peekora: Processing failed (-22)\r\n",
        root.DebugOutput());
}

TEST_F(LogTest, TrailingWhiteSpaceIsDroppedBeforeTheSingleCrLf) {
    LogMessage(L"wide\n");
    LogMessage(L"tabs and blanks \t \r\n\v\f");
    LogMessageA("narrow\n");
    LogMessageA("%s", "   ");
    // The all-blank argument leaves only "Peekora:", because the blank after the colon is trailing
    // white space too and is dropped.
    EXPECT_EQ("Peekora: wide\r\nPeekora: tabs and blanks\r\nPeekora: narrow\r\nPeekora:\r\n", root.DebugOutput());
}

TEST_F(LogTest, PtrdiffConversionsAreRewrittenAndFfmpegMessagesJoinTheLog) {
    // The %td and %ti conversions are fed long arguments, which is why they must be rewritten
    // before formatting; %% still yields a single %.
    LogMessageA("%td items, %ti left, 100%%", static_cast<long>(5), static_cast<long>(-2));
    LogMessage(L"%td wide", static_cast<long>(7));
    // av_log goes through the engine's callback, which drops FFmpeg's own newline before adding
    // the CRLF.
    av_log(nullptr, AV_LOG_WARNING, "skipped %td bytes\n", static_cast<ptrdiff_t>(12));
    // The callback writes whatever level FFmpeg hands it.
    av_log(nullptr, AV_LOG_DEBUG, "any level\n");
    EXPECT_EQ(
        "Peekora: 5 items, -2 left, 100%\r\nPeekora: 7 wide\r\nPeekora: skipped 12 bytes\r\nPeekora: any level\r\n",
        root.DebugOutput());
}

TEST_F(LogTest, ALongMessageIsCutAt4093CharactersInAll) {
    const std::string longText(5000, 'n');
    const std::wstring longWide(5000, L'w');
    LogMessageA("%s", longText.c_str());
    LogMessage(L"%ls", longWide.c_str());
    // The 4093 limit counts the 9-character "Peekora: " prefix, leaving 4084 text characters; the
    // CRLF is added after the cut.
    const std::string expectedNarrow = "Peekora: " + std::string(4093 - 9, 'n') + "\r\n";
    const std::string expectedWide = "Peekora: " + std::string(4093 - 9, 'w') + "\r\n";
    EXPECT_EQ(expectedNarrow + expectedWide, root.DebugOutput());
}

TEST_F(LogTest, NothingIsWrittenWhileDebugIsOff) {
    ApplyDebugSetting(false);
    LogMessage(L"wide %i", 1);
    LogMessageA("narrow %i", 1);
    av_log(nullptr, AV_LOG_ERROR, "ffmpeg\n");
    EXPECT_EQ("", root.DebugOutput());
    // Besides silencing all three paths, turning Debug off clears the shared debugEnabled flag.
    EXPECT_FALSE(debugEnabled.load());
}

TEST_F(LogTest, RestoringFfmpegLoggingUnhooksOurCallback) {
    RestoreLibavLogging();
    av_log(nullptr, AV_LOG_ERROR, "after restore\n");
    EXPECT_EQ("", root.DebugOutput());
    // After the restore, FFmpeg's level reads back as quiet and the message does not reach the
    // captured output.
    EXPECT_EQ(AV_LOG_QUIET, av_log_get_level());
}

}  // namespace peekora_test
