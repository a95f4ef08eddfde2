// The parsers behind the desktop thumbnailers: entry files, command lines, file URIs and the
// MIME glob and alias lists, each on its own, with malformed and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DesktopFixture.h"
#include "DesktopFolders.h"
#include "ExecLine.h"
#include "MimeDatabase.h"
#include "ThumbnailerEntry.h"

namespace peekora_test {
namespace {

using namespace peekora::thumbnailers;

// Each case parses raw bytes with ParseThumbnailerEntry and states whether an entry must come back
// and, if so, its Exec, TryExec and MimeType list. The second case shows how values are tidied:
// "MimeType= a/b ;;c/d" gives {"a/b", "c/d"}, with spaces trimmed and the empty item between the
// two semicolons dropped. In the first case the trailing semicolon adds no empty type.
TEST(ThumbnailerEntryTest, ReadsTheEntryGroupAndRefusesMalformedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
        std::string exec;
        std::string tryExec;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"plain",
         "[Thumbnailer Entry]\nTryExec=t\nExec=t -s %s %u %o\nMimeType=image/png;image/jpeg;\n",
         true,
         "t -s %s %u %o",
         "t",
         {"image/png", "image/jpeg"}},
        {"comments, blank lines, spaces around =, CRLF",
         "# c\r\n\r\n[Thumbnailer Entry]\r\n  Exec = t %o \r\nMimeType= a/b ;;c/d\r\n",
         true,
         "t %o",
         "",
         {"a/b", "c/d"}},
        {"other groups and localised keys are ignored",
         "[Desktop Entry]\nExec=wrong\n[Thumbnailer Entry]\nExec[de]=falsch\nExec=right %o\n[X]\nMimeType=x/y\n",
         true,
         "right %o",
         "",
         {}},
        {"string escapes", "[Thumbnailer Entry]\nExec=t\\s\"a\\\\b\"\\t\\q\n", true, "t \"a\\b\"\t\\q", "", {}},
        {"no entry group", "[Desktop Entry]\nExec=t %o\n", false, "", "", {}},
        {"no Exec", "[Thumbnailer Entry]\nMimeType=a/b\n", false, "", "", {}},
        {"empty Exec", "[Thumbnailer Entry]\nExec=\n", false, "", "", {}},
        {"a line that is no key", "[Thumbnailer Entry]\nExec=t\njunk\n", false, "", "", {}},
        {"an unclosed group header", "[Thumbnailer Entry\nExec=t\n", false, "", "", {}},
        {"the group twice", "[Thumbnailer Entry]\nExec=t\n[Thumbnailer Entry]\nExec=u\n", false, "", "", {}},
        {"an overlong line",
         "[Thumbnailer Entry]\nExec=t\nMimeType=" + std::string(20000, 'a') + "\n",
         false,
         "",
         "",
         {}},
        {"binary bytes", std::string("\0\xff[\n=\n", 6), false, "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ThumbnailerEntry> entry = ParseThumbnailerEntry(c.bytes);
        // ASSERT rather than EXPECT stops the loop at the first wrong verdict, so the fields are
        // never read from an empty optional.
        ASSERT_EQ(entry.has_value(), c.valid);
        if (!entry) continue;
        EXPECT_EQ(entry->exec, c.exec);
        EXPECT_EQ(entry->tryExec, c.tryExec);
        EXPECT_EQ(entry->mimeTypes, c.types);
    }
}

TEST(ExecLineTest, SplitsByTheDesktopEntryQuoting) {
    struct Case {
        const char* name;
        const char* line;
        std::optional<std::vector<std::string>> arguments;
    };
    const Case cases[] = {
        {"spaces and tabs", "  prog\t-s  %s %o ", std::vector<std::string>{"prog", "-s", "%s", "%o"}},
        {"a quoted part keeps spaces", "prog \"two words\" x\"y z\"",
         std::vector<std::string>{"prog", "two words", "xy z"}},
        {"escapes inside quotes", R"(prog "a\"b" "c\\d" "\$\`" "\n")",
         std::vector<std::string>{"prog", "a\"b", "c\\d", "$`", "\\n"}},
        {"an empty quoted argument", "prog \"\"", std::vector<std::string>{"prog", ""}},
        {"an unterminated quote", "prog \"open", std::nullopt},
        {"nothing", " \t ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitExecLine(c.line), c.arguments);
    }
    // The line holds the program plus 300 arguments, 301 words in all, and it must be refused, so
    // the split's limit on arguments is below 301.
    std::string many = "p";
    for (int i = 0; i < 300; ++i) many += " a";
    EXPECT_FALSE(SplitExecLine(many).has_value()) << "an argument list without bound";
}

TEST(ExecLineTest, FieldCodesAreReplacedWithinEachArgument) {
    // The FieldValues are the input path, the output path and the size, in that order, as the
    // expected %i, %o and %s expansions show.
    const FieldValues values{"/in dir/é'.mkv", "/tmp/x/thumbnail.png", 128};
    const std::vector<std::string> expanded =
        ExpandFieldCodes({"prog", "--in=%i", "%u", "-s", "%s", "100%%", "%o", "%k", "%f.x", "end%"}, values);
    // %i and %o insert the paths unchanged, and %s inserts 128. %u gives the file URI, where the
    // space becomes %20, é becomes %C3%A9 and the apostrophe is kept. %% gives %, while %k and %f
    // expand to nothing, which turns "%f.x" into ".x". A lone % at the end of an argument stays as
    // it is.
    const std::vector<std::string> expected = {"prog",
                                               "--in=/in dir/é'.mkv",
                                               "file:///in%20dir/%C3%A9'.mkv",
                                               "-s",
                                               "128",
                                               "100%",
                                               "/tmp/x/thumbnail.png",
                                               "",
                                               ".x",
                                               "end%"};
    EXPECT_EQ(expanded, expected);
}

// FileUri keeps / along with the unreserved and sub-delimiter characters plus : and @. Every other
// byte is written as % followed by uppercase hex, one escape per byte, including UTF-8 sequences,
// the invalid byte 0xFF and the controls 0x01 and 0x7F.
TEST(ExecLineTest, FileUriEscapesAllButTheKeptCharacters) {
    struct Case {
        const char* path;
        const char* uri;
    };
    const Case cases[] = {
        {"/a/b.png", "file:///a/b.png"},
        {"/kept/-._~!$&'()*+,;=:@", "file:///kept/-._~!$&'()*+,;=:@"},
        {"/esc/ %#?\"<>[]\\^`{|}", "file:///esc/%20%25%23%3F%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
        {"/utf8/\xc3\xa9\xe2\x82\xac", "file:///utf8/%C3%A9%E2%82%AC"},
        {"/raw/\xff\x01\x7f", "file:///raw/%FF%01%7F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUri(c.path), c.uri);
    }
}

TEST(MimeDatabaseTest, ChoosesByWeightThenGlobLengthThenOrder) {
    MimeDatabase mime;
    // Rules are chosen by weight first: a.dup matches both 40 and 80 and gets image/x-high. At
    // equal weight the longer glob wins, so a.tar.gz takes *.tar.gz over *.gz. After that the
    // earlier line wins, so a.twin takes image/x-first. Matching ignores case (CLIP.MKV) unless a
    // line carries the cs flag, which is why x.C and x.c get different types.
    mime.AddGlobs(
        "# comment\n"
        "50:video/x-matroska:*.mkv\n"
        "50:text/plain:*.txt\n"
        "60:text/x-readme:README*\n"
        "50:application/x-compressed-tar:*.tar.gz\n"
        "50:application/gzip:*.gz\n"
        "50:text/x-makefile:[Mm]akefile\n"
        "50:text/x-c++src:*.C:cs\n"
        "50:text/x-csrc:*.c\n"
        "40:image/x-low:*.dup\n"
        "80:image/x-high:*.dup\n"
        "50:image/x-first:*.twin\n"
        "50:image/x-second:*.twin\n"
        "bad:image/x-bad:*.bad\n"
        "50:notatype:*.nt\n"
        "50::*.empty\n"
        "50:image/x-nothing:\n"
        "50:image/x-noglobs:__NOGLOBS__\n" +
        std::string("50:image/x-long:*.long") + std::string(5000, 'g') + "\n");
    struct Case {
        const char* file;
        const char* type;
    };
    // Lines with a non-numeric weight, a type without a slash, an empty type or an empty glob give
    // no match, and neither does a file literally named __NOGLOBS__. A bare "mkv" does not match
    // *.mkv, and an empty name yields "".
    const Case cases[] = {
        {"clip.mkv", "video/x-matroska"},
        {"CLIP.MKV", "video/x-matroska"},
        {"README.txt", "text/x-readme"},
        {"a.tar.gz", "application/x-compressed-tar"},
        {"a.gz", "application/gzip"},
        {"makefile", "text/x-makefile"},
        {"x.C", "text/x-c++src"},
        {"x.c", "text/x-csrc"},
        {"a.dup", "image/x-high"},
        {"a.twin", "image/x-first"},
        {"a.bad", ""},
        {"a.nt", ""},
        {"__NOGLOBS__", ""},
        {"mkv", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(mime.TypeOfFileName(c.file), c.type);
    }
}

TEST(MimeDatabaseTest, AliasesNameTheirCanonicalType) {
    MimeDatabase mime;
    // Types are compared in lowercase: the glob for Video/X-Old is resolved through the alias
    // video/x-old, and the query APPLICATION/X-Mkv is found as application/x-mkv. The line without
    // a space is skipped and reading continues after it, and a type that is no alias is returned
    // as it is.
    mime.AddGlobs("50:Video/X-Old:*.old\n50:video/new:*.new\n");
    mime.AddAliases(
        "video/x-old video/new\nbroken-line\nAPPLICATION/X-Mkv video/x-matroska\nvideo/x-old other/first\n");
    EXPECT_EQ(mime.TypeOfFileName("a.old"), "video/new") << "a glob of an alias yields the canonical type";
    EXPECT_EQ(mime.Canonical("application/x-mkv"), "video/x-matroska");
    EXPECT_EQ(mime.Canonical("video/X-OLD"), "video/new") << "the first meaning of an alias is kept";
    EXPECT_EQ(mime.Canonical("image/png"), "image/png");
}

TEST(DesktopFoldersTest, DataFoldersFollowTheBaseDirectoryRules) {
    struct Case {
        const char* name;
        const char* home;
        const char* dirs;
        std::vector<std::string> folders;
    };
    // An empty value means the defaults, which are HOME/.local/share followed by /usr/local/share
    // and /usr/share. A trailing slash is removed, so /a/ counts as /a. A relative XDG_DATA_HOME
    // falls back to the default, and relative or empty items in XDG_DATA_DIRS are dropped.
    const Case cases[] = {
        {"both set", "/h/", "/a:/b", {"/h", "/a", "/b"}},
        {"defaults", "", "", {"/user/.local/share", "/usr/local/share", "/usr/share"}},
        {"relative and empty items are ignored, repeats count once",
         "relative",
         "rel:/a::/a/:/h:/b",
         {"/user/.local/share", "/a", "/h", "/b"}},
    };
    // HOME is fixed so that the default home data folder is predictable.
    const ScopedEnvironment user("HOME", "/user");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ScopedEnvironment sets an empty string rather than unsetting the variable, so the
        // defaults case checks values that are set but empty. Each case restores the variables
        // before the next one runs.
        const ScopedEnvironment home("XDG_DATA_HOME", c.home);
        const ScopedEnvironment dirs("XDG_DATA_DIRS", c.dirs);
        EXPECT_EQ(DataFolders(), c.folders);
    }
}

TEST(DesktopFoldersTest, ProgramsAreFoundOnlyAsExecutableFilesOnThePath) {
    const TempRoot root;
    const std::string bin = root.Folder("bin");
    WriteText(bin + "/tool", "#!/bin/sh\n");
    std::filesystem::permissions(bin + "/tool", std::filesystem::perms::owner_all);
    WriteText(bin + "/plain", "not executable");
    // A folder has its execute bit set, so this checks that only regular files are accepted.
    root.Folder("bin/folder");
    // The relative PATH item is ignored, so tool is found only through bin.
    const ScopedEnvironment path("PATH", "relative:" + bin);
    EXPECT_EQ(FindProgram("tool"), bin + "/tool");
    EXPECT_EQ(FindProgram(bin + "/tool"), bin + "/tool");
    EXPECT_EQ(FindProgram("plain"), std::nullopt);
    EXPECT_EQ(FindProgram("folder"), std::nullopt);
    EXPECT_EQ(FindProgram("bin/tool"), std::nullopt) << "a relative path depends on the current folder";
    EXPECT_EQ(FindProgram("missing"), std::nullopt);
    EXPECT_EQ(FindProgram(""), std::nullopt);
}

}  // namespace
}  // namespace peekora_test
