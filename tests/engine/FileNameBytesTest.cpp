// File names whose bytes are not UTF-8 reach the handler unchanged by every request route, and
// two such names never share a second-level cache row.
#include <sqlite3.h>
#include <unistd.h>

#include <string>

#include "HandlerFixture.h"

namespace peekora_test {
namespace {

// The location as the test hook records it: characters past ASCII become '?'.
std::string Recorded(const std::wstring& location) {
    std::string out;
    for (wchar_t c : location) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Rows of the cache table whose key is stored as `keyType` ("text" or "blob").
int64_t CountRows(const std::string& database, const char* keyType) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from Thumbnail where typeof(filename) = ?1", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, keyType, -1, SQLITE_STATIC);
            if (sqlite3_step(s) == SQLITE_ROW) count = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

class FileNameBytesTest : public HandlerFixture {};

TEST_F(FileNameBytesTest, NamesThatAreNotUtf8AreThumbnailedByEveryRoute) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"lone 0xFF", "\xff.bin"},
        {"lead byte without its continuation", "\xc3(.bin"},
        {"encoded surrogate", "\xed\xa0\x80.bin"},
        {"overlong slash", "a\xc0\xaf.bin"},
        {"valid and invalid mixed", "caf\xc3\xa9\xfe.bin"},
        {"stray continuation bytes", "\x80\x80.bin"},
    };
    UINT edge = 40;
    uint8_t firstByte = 0x30;
    for (const Case& c : cases) {
        ++firstByte;
        const std::wstring path = MakeFile(c.bytes, {firstByte});
        for (RequestProtocol via : peekora::kAllProtocols) {
            // A new edge each time, so that no request is answered from another's cache row.
            ASSERT_EQ(S_OK, Request(via, path, ++edge)) << c.name << " by " << ProtocolName(via);
            const std::string location = via == RequestProtocol::NamelessStream ? "image.test" : Recorded(path);
            const std::string expected = location + "|" + std::to_string(edge) + "|" + std::to_string(firstByte) + "|";
            const auto calls = HookCalls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(0u, calls.back().rfind(expected, 0))
                << c.name << " by " << ProtocolName(via) << ": " << calls.back();
        }
    }
}

TEST_F(FileNameBytesTest, NamesThatDifferInOneByteKeepTheirOwnCacheRows) {
    const std::wstring first = MakeFile("clip\xff.bin", {1});
    // A second name of the same file: size and times are equal, only the name tells them apart.
    ASSERT_EQ(0,
              link(root.File("drive_c/media/clip\xff.bin").c_str(), root.File("drive_c/media/clip\xfe.bin").c_str()));
    const std::wstring second = L"C:\\media\\clip" + peekora::FromUtf8("\xfe") + L".bin";
    ASSERT_NE(first, second);
    for (const std::wstring* path : {&first, &second, &first, &second}) {
        ASSERT_EQ(S_OK, Request(RequestProtocol::Item, *path, 64));
    }
    EXPECT_EQ(2u, HookCalls().size());  // each name processed once, then served from its own row
    const std::string database = root.File("drive_c/Peekora/Peekora.cache");
    EXPECT_EQ(2, CountRows(database, "blob"));
    // A name that is valid text is still keyed by its text.
    ASSERT_EQ(S_OK, Request(RequestProtocol::Item, MakeFile("plain.bin", {1}), 64));
    EXPECT_EQ(1, CountRows(database, "text"));
}

}  // namespace
}  // namespace peekora_test
