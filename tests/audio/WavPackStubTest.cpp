// Skipping a program stub in front of the first WavPack block.
#include <gtest/gtest.h>

#include "ByteStreams.h"
#include "WavPackStub.h"
#include "peekora_test/ByteStream.h"
#include "peekora_test/TempRoot.h"

namespace peekora_test {
namespace {

// A stub full of near misses: lone "w" bytes and "wvp" without the "k".
Bytes Stub(size_t size) {
    // The 15-character pattern repeats through the stub; `sizeof(pattern) - 1` drops the closing
    // zero so it never lands in the stub.
    Bytes stub(size);
    const char pattern[] = "MZ.w..wv.wvp.ww";
    for (size_t i = 0; i < size; ++i) stub[i] = static_cast<uint8_t>(pattern[i % (sizeof(pattern) - 1)]);
    return stub;
}

Bytes WithBlockAt(size_t offset, size_t total) {
    Bytes bytes = Stub(total);
    // Overwrites four stub bytes with the block magic, so the rest of the stub still holds near
    // misses.
    std::memcpy(bytes.data() + offset, "wvpk", 4);
    return bytes;
}

// SkipToWavPackBlock returns the offset of the first "wvpk" lying wholly within the first
// 1,048,576 bytes and leaves the stream there, else returns 0 with the stream back at its start.
// At 1,048,571 the magic ends at byte 1,048,574, inside the window; at 1,048,572 its last byte
// falls outside. "MZwwvpk" checks that a failed match restarts at the second 'w', giving 3.
TEST(WavPackStub, FindsTheFirstBlockNearTheStart) {
    TempRoot root;
    struct Case {
        const char* name;
        Bytes bytes;
        int64_t expected;
    };
    const Case cases[] = {
        {"no stub", WithBlockAt(0, 64), 0},
        {"50,000-byte stub", WithBlockAt(50000, 60000), 50000},
        {"header split between two reads", WithBlockAt(65534, 70000), 65534},
        {"a second w right before the header", Cat({Text("MZwwvpk"), Stub(10)}), 3},
        {"last header wholly inside the limit", WithBlockAt(1048571, 1048700), 1048571},
        {"header crossing the limit", WithBlockAt(1048572, 1048700), 0},
        {"block beyond the limit", WithBlockAt(1100000, 1100100), 0},
        {"no block at all", Stub(3000), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        ComPtr<IStream> stream = MemoryStream(c.bytes);
        EXPECT_EQ(SkipToWavPackBlock(stream.Get()), c.expected) << c.name;
        EXPECT_EQ(Position(stream.Get()), static_cast<uint64_t>(c.expected)) << c.name;
    }
}

TEST(WavPackStub, ReadsInBlocks) {
    TempRoot root;
    {
        // ByteStream counts reads; a block at offset 0 of a 4,096-byte input is found in one read.
        ComPtr<peekora_test::ByteStream> stream = peekora_test::ByteStream::Make(WithBlockAt(0, 4096));
        EXPECT_EQ(SkipToWavPackBlock(stream.Get()), 0);
        EXPECT_EQ(stream->reads, 1);
    }
    {
        // Two mebibytes without a block: the search reads its mebibyte in a handful of calls.
        ComPtr<peekora_test::ByteStream> stream = peekora_test::ByteStream::Make(Stub(2 << 20));
        EXPECT_EQ(SkipToWavPackBlock(stream.Get()), 0);
        // The search stops after its one-mebibyte window instead of reading all two mebibytes, and
        // then it seeks back to the start.
        EXPECT_LE(stream->reads, 20);
        EXPECT_EQ(Position(stream.Get()), 0u);
    }
    {
        ComPtr<peekora_test::ByteStream> stream = peekora_test::ByteStream::Make(Stub(100));
        EXPECT_EQ(SkipToWavPackBlock(stream.Get()), 0);
        // A short input takes its data read and at most one more that finds the end.
        EXPECT_LE(stream->reads, 2);
    }
}

}  // namespace
}  // namespace peekora_test
