// The file stream's states and results, and the read and seek callbacks that bridge an IStream
// to FFmpeg (result code tables, end of stream, the start offset of a skipped stub).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>
#include <vector>

#include "MediaTestSupport.h"
#include "peekora_test/MediaFixtures.h"
#include "platform/streamobject.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace peekora_test {
namespace {

class File2ShellStreamTest : public MediaTest {
protected:
    // A stream over a new file of `size` bytes 0, 1, 2, ...
    IStream* StreamOver(size_t size) {
        std::vector<uint8_t> bytes(size);
        std::iota(bytes.begin(), bytes.end(), 0);
        const std::string path = root.File("data.bin");
        peekora_test::WriteFileBytes(path, bytes);
        return CreateFile2ShellStream(peekora::FromUtf8(path));
    }
};

HRESULT SeekTo(IStream* stream, int64_t offset, DWORD origin, uint64_t* position) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER out;
    out.QuadPart = 12345;
    const HRESULT hr = stream->Seek(move, origin, &out);
    *position = out.QuadPart;
    return hr;
}

TEST_F(File2ShellStreamTest, ReadingOverTheEndDeliversTheRestThenWorksOn) {
    IStream* stream = StreamOver(10);
    ASSERT_NE(stream, nullptr);
    uint64_t position = 0;
    EXPECT_EQ(SeekTo(stream, 8, STREAM_SEEK_SET, &position), S_OK);
    uint8_t buffer[4] = {};
    ULONG read = 99;
    EXPECT_EQ(stream->Read(buffer, 4, &read), S_FALSE);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(buffer[0], 8);
    EXPECT_EQ(buffer[1], 9);
    // At the very end: nothing, again S_FALSE; the state was cleared, so moves and reads work.
    EXPECT_EQ(stream->Read(buffer, 4, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_END, &position), S_OK);
    EXPECT_EQ(position, 10u);
    EXPECT_EQ(SeekTo(stream, -3, STREAM_SEEK_CUR, &position), S_OK);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(stream->Read(buffer, 2, &read), S_OK);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(stream->Read(buffer, 0, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(SeekTo(stream, 1, 3, &position), E_INVALIDARG);  // unknown origin
    EXPECT_EQ(position, 12345u);                               // nothing written
    EXPECT_EQ(stream->Release(), 0u);
}

TEST_F(File2ShellStreamTest, AFailedMoveIsNeverLeft) {
    IStream* stream = StreamOver(10);
    uint64_t position = 0;
    EXPECT_EQ(SeekTo(stream, -1, STREAM_SEEK_SET, &position), STG_E_ACCESSDENIED);
    EXPECT_EQ(position, ~0ull);
    uint8_t buffer[4];
    ULONG read = 99;
    EXPECT_EQ(stream->Read(buffer, 4, &read), STG_E_ACCESSDENIED);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_SET, &position), STG_E_ACCESSDENIED);
    EXPECT_EQ(position, ~0ull);
    stream->Release();
}

TEST_F(File2ShellStreamTest, OnlyRegularFilesOpen) {
    const std::string fifo = root.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {root.File("missing.bin"), fifo, "/dev/zero", root.Path()};
    for (const std::string& path : paths) {
        IStream* stream = CreateFile2ShellStream(peekora::FromUtf8(path));  // must not block on the FIFO
        ASSERT_NE(stream, nullptr);
        uint8_t buffer[4];
        ULONG read = 99;
        EXPECT_EQ(stream->Read(buffer, 4, &read), STG_E_ACCESSDENIED) << path;
        EXPECT_EQ(read, 0u);
        stream->Release();
    }
}

// An IStream that answers every call with one result and records the calls.
class ScriptedStream final : public peekora::StreamObject<ScriptedStream> {
public:
    HRESULT result = S_OK;
    ULONG deliver = 0;
    int seeks = 0;
    int64_t position = 0;
    int64_t size = 1000;

    HRESULT Read(void*, ULONG, ULONG* read) override {
        *read = deliver;
        return result;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        ++seeks;
        if (FAILED(result)) return result;
        const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? position : size;
        if (origin > STREAM_SEEK_END || base + move.QuadPart < 0) return STG_E_INVALIDFUNCTION;
        position = base + move.QuadPart;
        newPosition->QuadPart = static_cast<uint64_t>(position);
        return S_OK;
    }
};

TEST_F(File2ShellStreamTest, ReadCallbackMapsResults) {
    ScriptedStream stream;
    MediaSource source(ComPtr<IStream>::Copy(&stream));  // the stream lives on this frame
    uint8_t buffer[16];
    struct Case {
        HRESULT hr;
        ULONG delivered;
        int expected;
    } cases[] = {
        {S_OK, 16, 16},
        {S_FALSE, 5, 5},
        {S_FALSE, 0, AVERROR_EOF},  // the end is AVERROR_EOF, never 0
        {S_OK, 0, AVERROR_EOF},
        {S_OK, 99, 16},  // a stream claiming more than asked for is held to the buffer
        {E_PENDING, 0, AVERROR(EAGAIN)},
        {STG_E_ACCESSDENIED, 0, AVERROR(EACCES)},
        {STG_E_INVALIDPOINTER, 0, AVERROR(EFAULT)},
        {STG_E_REVERTED, 0, AVERROR(EPERM)},
        {E_FAIL, 0, AVERROR(EIO)},
    };
    for (const Case& c : cases) {
        stream.result = c.hr;
        stream.deliver = c.delivered;
        EXPECT_EQ(StreamReadCallback(&source, buffer, sizeof(buffer)), c.expected) << std::hex << c.hr;
    }
}

TEST_F(File2ShellStreamTest, SeekCallbackMapsResultsAndAnswersTheSize) {
    ScriptedStream stream;
    MediaSource source(ComPtr<IStream>::Copy(&stream));  // the stream lives on this frame
    struct Case {
        HRESULT hr;
        int64_t expected;
    } failures[] = {
        {E_PENDING, AVERROR(EAGAIN)},
        {STG_E_INVALIDFUNCTION, AVERROR(EINVAL)},
        {STG_E_INVALIDPOINTER, AVERROR(EFAULT)},
        {STG_E_REVERTED, AVERROR(EPERM)},
        {E_INVALIDARG, AVERROR(EIO)},
    };
    for (const Case& c : failures) {
        stream.result = c.hr;
        EXPECT_EQ(StreamSeekCallback(&source, 10, SEEK_SET), c.expected) << std::hex << c.hr;
    }
    stream.result = S_OK;
    EXPECT_EQ(StreamSeekCallback(&source, 10, SEEK_SET | AVSEEK_FORCE), 10);
    EXPECT_EQ(StreamSeekCallback(&source, 5, SEEK_CUR), 15);
    EXPECT_EQ(StreamSeekCallback(&source, -100, SEEK_END), 900);
    EXPECT_EQ(StreamSeekCallback(&source, 0, AVSEEK_SIZE), 1000);
    EXPECT_EQ(stream.position, 900);  // the size query leaves the position alone
    EXPECT_LT(StreamSeekCallback(&source, -1, SEEK_SET), 0);
    EXPECT_LT(StreamSeekCallback(&source, 0, 7), 0);
}

TEST_F(File2ShellStreamTest, StartOffsetShiftsFfmpegsPositions) {
    ScriptedStream stream;
    MediaSource source(ComPtr<IStream>::Copy(&stream));  // the stream lives on this frame
    source.SetStartOffset(100);
    EXPECT_EQ(StreamSeekCallback(&source, 10, SEEK_SET), 10);
    EXPECT_EQ(stream.position, 110);
    EXPECT_EQ(StreamSeekCallback(&source, 0, AVSEEK_SIZE), 900);
    EXPECT_EQ(StreamSeekCallback(&source, -50, SEEK_END), 850);
    EXPECT_EQ(stream.position, 950);
    // Before FFmpeg's origin: refused, the stream stays where it was.
    EXPECT_LT(StreamSeekCallback(&source, -900, SEEK_CUR), 0);
    EXPECT_EQ(stream.position, 950);
    EXPECT_LT(StreamSeekCallback(&source, INT64_MAX, SEEK_SET), 0);  // no overflow
}

TEST_F(File2ShellStreamTest, ResetInputSeeksOnlyAfterAnEarlierUse) {
    ScriptedStream stream;
    stream.position = 0;
    MediaSource source(ComPtr<IStream>::Copy(&stream));  // the stream lives on this frame
    ASSERT_EQ(ResetInput(source), 0);
    EXPECT_EQ(stream.seeks, 0);  // the first reset keeps the sniffer's position
    ASSERT_NE(source.FormatContext(), nullptr);
    ASSERT_NE(source.IoContext(), nullptr);
    EXPECT_EQ(source.FormatContext()->pb, source.IoContext());
    stream.position = 77;
    ASSERT_EQ(ResetInput(source), 0);
    EXPECT_EQ(stream.position, 0);  // later resets rewind to FFmpeg's origin

    source.SetStartOffset(40);
    ASSERT_EQ(ResetInput(source), 0);
    EXPECT_EQ(stream.position, 40);
}

}  // namespace
}  // namespace peekora_test
