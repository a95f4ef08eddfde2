// The cache's names without the COM object: GLib's escaping of a file URI, the MD5 name, the
// absolute path, the size folder of a request, the size a picture is shown at, the cache folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "CacheLocation.h"
#include "ThumbnailPictures.h"

namespace peekora_test {
namespace {

using namespace thumbcache;

// Each case is checked both ways: escaping the path must give exactly the expected text, and
// unescaping that text must give the original bytes back. This keeps EscapePathForUri and
// UnescapeUriPath inverse over every byte class listed.
TEST(CacheLocationTest, PathsAreEscapedAsGlibEscapesFileUris) {
    struct Case {
        const char* name;
        const char* path;
        const char* escaped;
    };
    // The last cases show escapes written as '%' and two upper-case hex digits, including for
    // control bytes and bytes above 0x7F. '%' itself becomes "%25", so unescaping cannot mistake a
    // literal percent for an escape.
    const Case kCases[] = {
        {"plain", "/home/user/clip_1-2.mkv", "/home/user/clip_1-2.mkv"},
        {"space", "/my clips/a b.mkv", "/my%20clips/a%20b.mkv"},
        {"utf8", "/\xC3\xA9t\xC3\xA9.mkv", "/%C3%A9t%C3%A9.mkv"},
        {"kept reserved", "/a-._~!$&'()*+,=:@b", "/a-._~!$&'()*+,=:@b"},
        // GLib escapes ';' in a path although it is a reserved character.
        {"escaped reserved", "/a;b#c?d[e]f", "/a%3Bb%23c%3Fd%5Be%5Df"},
        {"percent", "/100%.mkv", "/100%25.mkv"},
        {"other ascii", "/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"control and high bytes", "/\x01\x7F\xFF", "/%01%7F%FF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapePathForUri(c.path), c.escaped);
        std::string back;
        // ASSERT here returns from the whole test, so a failed unescape ends it before the
        // remaining cases are checked.
        ASSERT_TRUE(UnescapeUriPath(c.escaped, &back));
        EXPECT_EQ(back, c.path);
    }
    std::string ignored;
    // A '%' must be followed by two hex digits. A trailing '%', a single digit and the non-hex
    // "zz" each make UnescapeUriPath return false.
    for (const char* bad : {"/a%", "/a%2", "/a%zz"}) EXPECT_FALSE(UnescapeUriPath(bad, &ignored)) << bad;
}

// The entry name is the hex MD5 of the complete URI text with ".png" appended. The second case
// goes through FileUri first, so the hash covers the escaped URI, not the raw path bytes.
TEST(CacheLocationTest, EntryNameIsTheLowerCaseMd5OfTheUri) {
    // md5sum of the bytes "file:///home/jens/photos/me.png".
    EXPECT_EQ(EntryFileName(Md5Of("file:///home/jens/photos/me.png")), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // md5sum of "file:///tmp/a%20b%3Bc/%C3%A9.mkv": the URI of "/tmp/a b;c/é.mkv".
    EXPECT_EQ(EntryFileName(Md5Of(FileUri("/tmp/a b;c/\xC3\xA9.mkv"))), "e210a985480a08ed3cc90c93babc828b.png");
}

TEST(CacheLocationTest, AbsolutePathResolvesDotsAndSlashesAsText) {
    // Resolution works on text only. "." is dropped, "//" is merged, and ".." removes the previous
    // component: "/a/./b//c/../d" keeps a, b, c, then ".." drops c, then d is added, giving
    // "/a/b/d".
    EXPECT_EQ(AbsolutePath("/a/./b//c/../d"), "/a/b/d");
    // ".." at the root stays at the root, and a trailing slash is removed.
    EXPECT_EQ(AbsolutePath("/../x/"), "/x");
    EXPECT_EQ(AbsolutePath("/"), "/");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative path is joined to the working directory. Both sides pass through AbsolutePath, so
    // they are normalised the same way.
    EXPECT_EQ(AbsolutePath("x/./y"), AbsolutePath(std::string(cwd) + "/x/y"));
}

// The sizes sit on each boundary: a folder takes sizes up to its edge and the next one starts one
// above it, e.g. 128 gives normal/128 and 129 gives large/256. Zero and anything over 1024, up to
// the UINT maximum, get nullptr.
TEST(CacheLocationTest, EachRequestSizeHasItsFolder) {
    struct Case {
        UINT size;
        const char* folder;  // null: refused
        UINT edge;
    };
    const Case kCases[] = {{0, nullptr, 0},          {1, "normal", 128},    {96, "normal", 128},
                           {128, "normal", 128},     {129, "large", 256},   {256, "large", 256},
                           {257, "x-large", 512},    {512, "x-large", 512}, {513, "xx-large", 1024},
                           {1024, "xx-large", 1024}, {1025, nullptr, 0},    {0xFFFFFFFF, nullptr, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.size);
        const SizeFolder* folder = FolderForSize(c.size);
        if (c.folder == nullptr) {
            EXPECT_EQ(folder, nullptr);
            continue;
        }
        ASSERT_NE(folder, nullptr);
        EXPECT_STREQ(folder->name, c.folder);
        EXPECT_EQ(folder->edge, c.edge);
    }
}

TEST(CacheLocationTest, FittedSizeKeepsTheAspectAndEnlargesOnlyWhenAsked) {
    struct Case {
        const char* name;
        UINT width, height, edge;
        bool scale;
        LONG cx, cy;
    };
    const Case kCases[] = {
        {"larger is reduced", 256, 192, 96, false, 96, 72},
        {"larger is reduced, scaled", 256, 192, 96, true, 96, 72},
        {"smaller is kept", 320, 240, 1024, false, 320, 240},
        {"smaller is enlarged when scaled", 320, 240, 1024, true, 1024, 768},
        {"portrait", 90, 160, 128, false, 72, 128},
        {"equal is kept", 128, 96, 128, true, 128, 96},
        {"thin line keeps one pixel", 1000, 1, 100, false, 100, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The aspect ratio is kept inside an edge x edge square. 256x192 at edge 96 gives 96 and
        // 192*96/256 = 72. 90x160 at edge 128 gives 90*128/160 = 72 and 128. 320x240 is enlarged
        // to 1024x768 only when scale is true. 1000x1 at edge 100 would give 0.1 rows but keeps 1.
        const SIZE size = FittedSize(c.width, c.height, c.edge, c.scale);
        EXPECT_EQ(size.cx, c.cx);
        EXPECT_EQ(size.cy, c.cy);
    }
}

TEST(CacheLocationTest, TheCacheFolderFollowsXdgCacheHomeThenHome) {
    // An absent value unsets the variable instead of setting it to "", so unset and empty stay
    // distinct when restored.
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    // getenv's result may be overwritten by a later setenv or unsetenv, so both values are copied
    // into strings before anything is changed.
    const char* oldCache = getenv("XDG_CACHE_HOME");
    const char* oldHome = getenv("HOME");
    const std::optional<std::string> cache = oldCache ? std::optional<std::string>(oldCache) : std::nullopt;
    const std::optional<std::string> home = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CACHE_HOME", "/var/cache/someone", 1);
    // ThumbnailRoot uses XDG_CACHE_HOME only when it is absolute, then HOME with "/.cache" added,
    // and gives an empty string when neither applies.
    EXPECT_EQ(ThumbnailRoot(), "/var/cache/someone/thumbnails");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
    EXPECT_EQ(ThumbnailRoot(), "/home/someone/.cache/thumbnails");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(ThumbnailRoot(), "/home/someone/.cache/thumbnails");
    unsetenv("HOME");
    EXPECT_EQ(ThumbnailRoot(), "");

    // Restoring keeps the changed variables from reaching later tests in the same process.
    restore("XDG_CACHE_HOME", cache);
    restore("HOME", home);
}

}  // namespace
}  // namespace peekora_test
