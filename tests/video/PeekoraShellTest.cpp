// peekora-shell, the shell stand-in: handler lookup through the registry, the four protocols,
// PNG output top row first and only ever into a regular file, the per-file lines and the exit
// status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ReelThumbFixtures.h"
#include "engine/Identifiers.h"
#include "peekora_test/TestSupport.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// Drives the peekora-shell program as a child process and checks its tab-separated result lines,
// its PNG output and its exit status. Shell runs it through popen with stderr sent to a temporary
// file and splits stdout into fields. SetDefault writes registry associations into the fixture's
// temporary root, and ReadPng with ColourAt reads the picture back and classifies pixels by
// colour. The status codes the tests expect are 0 for success, 1 for a batch with a failing file,
// 2 for usage errors or no handler, 3 for a refused output target and 4 for an unreadable
// registry.
constexpr const wchar_t* kProviderKey = peekora::kThumbnailProviderKey;
constexpr const wchar_t* kExtractKey = peekora::kExtractImageKey;
// The handler's class ID as registry text, written as the default value under the ShellEx keys.
const std::wstring kReelThumbText = peekora::GuidToString(peekora::CLSID_ReelThumb);

struct ShellRun {
    int status = -1;
    std::vector<std::vector<std::string>> lines;  // tab-separated fields
    std::string output;
    std::string errors;  // stderr
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ShellRun Shell(const std::string& arguments) {
    ShellRun run;
    // mkstemp replaces the trailing XXXXXX in place, so the string then names the file it created.
    std::string errors = (std::filesystem::temp_directory_path() / "peekora-shell-stderr-XXXXXX").string();
    const int errorsFd = mkstemp(errors.data());
    if (errorsFd >= 0) close(errorsFd);
    const std::string command = std::string("'") + PEEKORA_SHELL_PATH + "' " + arguments + " 2>'" +
                                (errorsFd >= 0 ? errors : "/dev/null") + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 1024> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) run.output += chunk.data();
        const int status = pclose(pipe);
        // A child killed by a signal, or a failed popen, leaves status -1, which no test expects.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (errorsFd >= 0) {
        run.errors = ReadText(errors);
        std::remove(errors.c_str());
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        // A line without tabs becomes one field; consecutive tabs give empty fields.
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        run.lines.push_back(fields);
    }
    return run;
}

std::string Quote(const std::string& path) {
    // Paths are wrapped in single quotes for the shell command, which works only while no path
    // contains a single quote itself.
    return "'" + path + "'";
}

void SetDefault(const std::wstring& subKey, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The byte count omits the terminating null, so the stored string is exactly `value`.
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct Png {
    png_uint_32 width = 0, height = 0;
    std::vector<uint8_t> rgba;
    char ColourAt(png_uint_32 x, png_uint_32 y) const {
        // Pixels are row-major RGBA, four bytes each, with row 0 at the top.
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        // The loose thresholds tolerate scaling and compression at colour edges; anything unclear
        // is '?'.
        if (p[0] > 150 && p[1] < 90 && p[2] < 90) return 'R';
        if (p[1] > 90 && p[0] < 90 && p[2] < 90) return 'G';
        if (p[2] > 150 && p[0] < 90 && p[1] < 90) return 'B';
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) return 'W';
        return '?';
    }
};

Png ReadPng(const std::string& path) {
    Png png;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // An unreadable file returns a 0 by 0 Png, which the size assertions then reject.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png.width = image.width;
        png.height = image.height;
        png.rgba = std::move(pixels);
    }
    png_image_free(&image);
    return png;
}

class PeekoraShell : public ::testing::Test {
protected:
    // Every test starts with the thumbnail handler registered in its own temporary root.
    void SetUp() override { ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK); }

    TempRoot root_;
};

TEST_F(PeekoraShell, WritesThePngTopRowFirst) {
    // The quadrant clip under a Matroska name: red top-left, white bottom-right, not turned.
    const std::string png = root_.File("out.png");
    ShellRun run = Shell("thumbnail -s 128 " + Quote(Fixture(kPortraitAsMatroska)) + " " + Quote(png));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.lines.size(), 1u);
    // The six fields used are the handler family at 1, the HRESULT name at 2, the size at 3, a
    // positive number at 4 and the output path at 5.
    ASSERT_EQ(run.lines[0].size(), 6u) << run.output;
    EXPECT_EQ(run.lines[0][1], "video");
    EXPECT_EQ(run.lines[0][2], "S_OK");
    EXPECT_EQ(run.lines[0][3], "128x72");
    EXPECT_GT(std::stod(run.lines[0][4]), 0.0);
    EXPECT_EQ(run.lines[0][5], png);

    Png picture = ReadPng(png);
    ASSERT_EQ(picture.width, 128u);
    ASSERT_EQ(picture.height, 72u);
    EXPECT_EQ(picture.ColourAt(3, 3), 'R');
    EXPECT_EQ(picture.ColourAt(124, 3), 'G');
    EXPECT_EQ(picture.ColourAt(3, 68), 'B');
    EXPECT_EQ(picture.ColourAt(124, 68), 'W');
    // Index 3 is the first pixel's alpha, which must stay opaque.
    EXPECT_EQ(picture.rgba[3], 255);  // alpha kept
}

TEST_F(PeekoraShell, EveryProtocolGivesTheSamePicture) {
    // All four protocols are asked for the same portrait clip with the video handler forced.
    for (const char* protocol : {"stream", "nameless", "item", "extract"}) {
        SCOPED_TRACE(protocol);
        const std::string png = root_.File(std::string(protocol) + ".png");
        ShellRun run = Shell(std::string("thumbnail -s 96 --protocol ") + protocol + " --handler video " +
                             Quote(Fixture(kPortrait)) + " " + Quote(png));
        ASSERT_EQ(run.status, 0) << run.output;
        Png picture = ReadPng(png);
        // Turned clockwise, the portrait comes out 54 by 96 at edge 96, with the long side on the
        // edge.
        EXPECT_EQ(picture.width, 54u);
        EXPECT_EQ(picture.height, 96u);
        EXPECT_EQ(picture.ColourAt(2, 2), 'B');  // turned clockwise
    }
}

TEST_F(PeekoraShell, FindsTheHandlerAsTheShellDoes) {
    const std::string clip = root_.File("clip.avi");
    std::filesystem::copy_file(Fixture(kClip), clip);
    const std::string args = "thumbnail " + Quote(clip) + " " + Quote(root_.File("clip.png"));

    // Nothing associated with .avi yet.
    ShellRun none = Shell(args);
    // With no association for the extension, the program reports "no handler" and exits with 2.
    EXPECT_EQ(none.status, 2);
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(none.lines[0][2], "no handler");

    // Through the extension's ProgID.
    SetDefault(L".avi", L"Peekora.TestVideo");
    // The extension names a ProgID, and the handler sits under that ProgID's thumbnail-provider
    // key.
    SetDefault(std::wstring(L"Peekora.TestVideo\\ShellEx\\") + kProviderKey, kReelThumbText);
    EXPECT_EQ(Shell(args).status, 0);

    // Before version 6 the shell asks the IExtractImage key instead.
    setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
    ShellRun xp = Shell(args);
    SetDefault(std::wstring(L".avi\\ShellEx\\") + kExtractKey, kReelThumbText);
    ShellRun xpAssociated = Shell(args);
    // It is unset before the expectations so that later runs in this process see the default
    // version again.
    unsetenv("PEEKORA_WINDOWS_VERSION");
    EXPECT_EQ(xp.status, 2) << xp.output;
    EXPECT_EQ(xpAssociated.status, 0) << xpAssociated.output;
}

TEST_F(PeekoraShell, BatchOfFilesAndExitStatus) {
    const std::string text = root_.File("notes.mkv");
    WriteFileBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'v', 'i', 'd', 'e', 'o'});
    const std::string dir = root_.File("thumbs");
    ShellRun run = Shell("thumbnail -s 64 --handler video --out-dir " + Quote(dir) + " " + Quote(Fixture(kClip)) + " " +
                         Quote(text) + " " + Quote(Fixture(kPortraitAsMatroska)));
    // One failing file out of three makes the batch exit with 1, while the other two are still
    // written.
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_EQ(run.lines.size(), 3u) << run.output;
    EXPECT_EQ(run.lines[0][2], "S_OK");
    // A text file under a video name gives E_NOTIMPL and no output path, shown as "-".
    EXPECT_EQ(run.lines[1][2], "E_NOTIMPL");
    EXPECT_EQ(run.lines[1][5], "-");
    EXPECT_EQ(run.lines[2][2], "S_OK");
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + kClip + std::string(".png")));
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + kPortraitAsMatroska + std::string(".png")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/notes.mkv.png"));
}

// The names in a folder, to show that no temporary file stayed behind.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST_F(PeekoraShell, OutputTargetThatIsNoRegularFileIsLeftAlone) {
    const std::string elsewhere = root_.File("elsewhere.png");
    WriteFileBytes(elsewhere, {'k', 'e', 'e', 'p'});
    // The batch form names its output after the input: "thumb" gives thumb.png.
    const std::string input = root_.Folder("in") + "/thumb";
    std::filesystem::copy_file(Fixture(kClip), input);
    struct Case {
        const char* name;
        const char* reason;
        void (*make)(const std::string& target, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"link to a file", "is a symbolic link",
         [](const std::string& t, const std::string& e) { ASSERT_EQ(symlink(e.c_str(), t.c_str()), 0); }},
        {"dangling link", "is a symbolic link",
         [](const std::string& t, const std::string& e) { ASSERT_EQ(symlink((e + ".new").c_str(), t.c_str()), 0); }},
        {"pipe", "is a pipe", [](const std::string& t, const std::string&) { ASSERT_EQ(mkfifo(t.c_str(), 0600), 0); }},
        {"folder", "is a folder",
         [](const std::string& t, const std::string&) { std::filesystem::create_directory(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array makes each output folder distinct.
        const std::string folder = root_.Folder(std::string("out-") + std::to_string(&c - cases));
        const std::string target = folder + "/thumb.png";
        c.make(target, elsewhere);
        const auto before = std::filesystem::symlink_status(target).type();
        const std::string linkText =
            before == std::filesystem::file_type::symlink ? std::filesystem::read_symlink(target).string() : "";

        for (const std::string& files :
             {Quote(input) + " " + Quote(target), "--out-dir " + Quote(folder) + " " + Quote(input)}) {
            SCOPED_TRACE(files);
            ShellRun run = Shell("thumbnail -s 64 --handler video " + files);
            EXPECT_EQ(run.status, 3) << run.output;
            ASSERT_EQ(run.lines.size(), 1u) << run.output;
            ASSERT_EQ(run.lines[0].size(), 6u) << run.output;
            EXPECT_NE(run.lines[0][2].find(c.reason), std::string::npos) << run.lines[0][2];
            EXPECT_EQ(run.lines[0][5], "-");
            EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;

            // The target's type, and for links its text, must be unchanged, so nothing was
            // followed or replaced.
            EXPECT_EQ(std::filesystem::symlink_status(target).type(), before);
            if (!linkText.empty()) {
                EXPECT_EQ(std::filesystem::read_symlink(target).string(), linkText);
            }
            // The folder still holds only the target, so no temporary file was left behind.
            EXPECT_EQ(Entries(folder), std::set<std::string>{"thumb.png"});
        }
    }
    EXPECT_EQ(ReadText(elsewhere), "keep");
    // The dangling link's destination must not have been created through the link.
    EXPECT_FALSE(std::filesystem::exists(elsewhere + ".new"));
}

TEST_F(PeekoraShell, RegularFileAtTheTargetIsReplacedWhole) {
    // A second name of the old file keeps the old bytes: the new picture is a new file renamed
    // into place, not the old file overwritten.
    const std::string folder = root_.Folder("out");
    const std::string target = folder + "/thumb.png";
    WriteFileBytes(target, {'o', 'l', 'd'});
    // A hard link gives the old file a second name, to show whether the old inode was overwritten.
    ASSERT_EQ(link(target.c_str(), (root_.File("old-copy")).c_str()), 0);

    ShellRun run = Shell("thumbnail -s 128 " + Quote(Fixture(kPortraitAsMatroska)) + " " + Quote(target));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.lines[0][5], target);
    EXPECT_EQ(ReadPng(target).width, 128u);
    EXPECT_EQ(ReadText(root_.File("old-copy")), "old");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"thumb.png"});

    // umask can only be read by setting it, so it is set to 0 and immediately put back.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    // The new file gets mode 0644 minus the umask, not the old file's mode.
    EXPECT_EQ(st.st_mode & 07777, 0644u & ~mask);
}

TEST_F(PeekoraShell, AnEmptyPlaceholderIsWrittenInPlaceForTheCallerHoldingIt) {
    // The caller made the empty output file and keeps it open, as tumbler does.
    const std::string folder = root_.Folder("out");
    const std::string target = folder + "/placeholder.png";
    WriteFileBytes(target, {});
    // The held descriptor refers to the original inode, so reading through it shows whether that
    // inode was written.
    const int held = open(target.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ShellRun run = Shell("thumbnail -s 128 " + Quote(Fixture(kPortraitAsMatroska)) + " " + Quote(target));
    ASSERT_EQ(run.status, 0) << run.output;
    char signature[8] = {};
    // Reading at offset 0 through the old descriptor finds the PNG signature, so the file was
    // filled in place.
    EXPECT_EQ(pread(held, signature, sizeof signature, 0), 8);
    close(held);
    EXPECT_EQ(std::string(signature, 4), "\x89PNG");
    EXPECT_EQ(ReadPng(target).width, 128u);

    // An empty file with a second name is no placeholder: it is replaced, the other name kept empty.
    const std::string linked = folder + "/linked.png";
    WriteFileBytes(linked, {});
    // The second name raises the link count to 2, which disqualifies the empty file as a
    // placeholder.
    ASSERT_EQ(link(linked.c_str(), root_.File("other-name").c_str()), 0);
    ASSERT_EQ(Shell("thumbnail -s 128 " + Quote(Fixture(kPortraitAsMatroska)) + " " + Quote(linked)).status, 0);
    EXPECT_EQ(ReadPng(linked).width, 128u);
    EXPECT_EQ(ReadText(root_.File("other-name")), "");
}

TEST_F(PeekoraShell, OutputIntoAMissingFolderFailsCleanly) {
    ShellRun run = Shell("thumbnail -s 64 --handler video " + Quote(Fixture(kClip)) + " " +
                         Quote(root_.File("missing/thumb.png")));
    EXPECT_EQ(run.status, 3) << run.output;
    ASSERT_EQ(run.lines.size(), 1u);
    // The system error text is carried in the result field, and the missing folder is not created.
    EXPECT_NE(run.lines[0][2].find("No such file or directory"), std::string::npos) << run.lines[0][2];
    EXPECT_FALSE(std::filesystem::exists(root_.File("missing")));
}

TEST_F(PeekoraShell, UnreadableRegistryIsNotReportedAsNoHandler) {
    const std::string clip = root_.File("clip.avi");
    std::filesystem::copy_file(Fixture(kClip), clip);
    const std::string png = root_.File("clip.png");

    TempRoot damaged;  // $PEEKORA_ROOT now names a root whose registry is garbage
    std::string garbage(8192, '\0');
    // A fixed arithmetic pattern makes the 8192 bytes the same on every run.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    std::ofstream(damaged.File("registry.db"), std::ios::binary) << garbage;

    for (const std::string& handler : {std::string(), std::string("--handler video ")}) {
        SCOPED_TRACE(handler);
        ShellRun run = Shell("thumbnail " + handler + Quote(clip) + " " + Quote(png));
        EXPECT_EQ(run.status, 4) << run.output;
        ASSERT_EQ(run.lines.size(), 1u) << run.output;
        // Starting at 0, rfind acts as a starts-with check, allowing more text after the code.
        EXPECT_EQ(run.lines[0][2].rfind("registry unreadable (code 1009: the registry database is damaged)", 0), 0u)
            << run.lines[0][2];
        EXPECT_NE(run.errors.find("the registry could not be read"), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(png));

    // A root without a registry has nothing associated.
    TempRoot empty;
    // This root has no registry file at all, which the program treats as empty: no handler, and
    // nothing on stderr.
    ShellRun none = Shell("thumbnail " + Quote(clip) + " " + Quote(png));
    EXPECT_EQ(none.status, 2) << none.output;
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(none.lines[0][2], "no handler");
    EXPECT_EQ(none.errors, "");
}

TEST_F(PeekoraShell, HandlersListsEachFamilyWithItsClassAndLibrary) {
    ShellRun run = Shell("handlers");
    EXPECT_EQ(run.status, 0);
    // The listing is compared whole: one line per family with its class ID and library.
    EXPECT_EQ(run.output,
              "video {3C582D4E-327E-41FF-9AA9-0133B1CA0AFA} ReelThumb.so\n"
              "audio {401B1C1D-C7EB-4534-882B-06CFAD467783} HarkThumb.so\n"
              "image {6014F354-B251-4926-8FE9-4634E24789AC} PictThumb.so\n");
    // Any extra argument after "handlers" is a usage error.
    EXPECT_EQ(Shell("handlers extra").status, 2);
}

TEST_F(PeekoraShell, UsageErrors) {
    // Each argument list here fails argument checking: missing or invalid arguments, unknown
    // values, or an unknown command. None of them prints a result line.
    for (const char* arguments : {"", "thumbnail", "thumbnail only-one.mkv", "thumbnail -s 0 a.mkv b.png",
                                  "thumbnail -s x a.mkv b.png", "thumbnail --protocol carrier a.mkv b.png",
                                  "thumbnail --handler sound a.mkv b.png", "thumbnail --out-dir", "render a b"}) {
        SCOPED_TRACE(arguments);
        ShellRun run = Shell(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.lines.empty());
    }
}

}  // namespace
}  // namespace peekora_test
