// The second-level cache below symbolic links: links above the folder the cache owns are
// followed, and a link into a folder of another user gets nothing created in it.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "HandlerFixture.h"

namespace peekora_test {
namespace {

int64_t CountRows(const std::string& database) {
    sqlite3* db = nullptr;
    int64_t count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from Thumbnail", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
            count = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return count;
}

class L2CacheLinksTest : public HandlerFixture {
protected:
    void TearDown() override {
        setenv("PEEKORA_ROOT", root.Path().c_str(), 1);
        HandlerFixture::TearDown();
    }
};

TEST_F(L2CacheLinksTest, LinksAboveTheCacheFolderAreFollowed) {
    struct Case {
        const char* name;
        bool rootIsALink;           // $PEEKORA_ROOT names a link to the machine root
        std::string driveFolder;    // where drive_c leads, when it is a link
        std::string expectedCache;  // where the cache file must end up
    } cases[] = {
        {"machine root reached through a link", true, "", root.File("drive_c/Peekora/Peekora.cache")},
        {"drive folder kept elsewhere", false, root.File("elsewhere/drive"),
         root.File("elsewhere/drive/Peekora/Peekora.cache")},
    };
    ASSERT_EQ(0, symlink(root.Path().c_str(), root.File("through-link").c_str()));
    size_t calls = 0;
    for (const Case& c : cases) {
        std::filesystem::remove_all(root.File("drive_c"));
        if (!c.driveFolder.empty()) {
            std::filesystem::create_directories(c.driveFolder);
            ASSERT_EQ(0, symlink(c.driveFolder.c_str(), root.File("drive_c").c_str())) << c.name;
        }
        setenv("PEEKORA_ROOT", (c.rootIsALink ? root.File("through-link") : root.Path()).c_str(), 1);
        const std::wstring path = MakeFile("clip.bin", {1});
        ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64)) << c.name;
        ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64)) << c.name;
        EXPECT_EQ(++calls, HookCalls().size()) << c.name << ": the second request was not a cache hit";
        EXPECT_EQ(1, CountRows(c.expectedCache)) << c.name;
        setenv("PEEKORA_ROOT", root.Path().c_str(), 1);
    }
}

TEST_F(L2CacheLinksTest, ADriveFolderLinkedIntoAFolderOfAnotherUserGetsNothingCreatedInIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
    root.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_32KEY, peekora::setting::Debug.name, 1);
    const std::string foreign = root.Folder("foreign");
    ASSERT_EQ(0, chown(foreign.c_str(), 65534, 65534));
    std::filesystem::remove_all(root.File("drive_c"));
    ASSERT_EQ(0, symlink(foreign.c_str(), root.File("drive_c").c_str()));
    // The media file is named by a POSIX path, so that nothing is written through drive_c.
    const std::string media = root.Folder("media") + "/clip.bin";
    WriteFileBytes(media, {1});
    const std::wstring path = peekora::FromUtf8(media);
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64));
    ASSERT_EQ(S_OK, Request(RequestProtocol::NamedStream, path, 64));
    EXPECT_EQ(2u, HookCalls().size());  // no cache
    EXPECT_TRUE(std::filesystem::is_empty(foreign));
    EXPECT_NE(std::string::npos, root.DebugOutput().find("belongs to another user")) << root.DebugOutput();
}

}  // namespace
}  // namespace peekora_test
