// peekora-shell, the shell stand-in: handler lookup through the registry, the four protocols,
// PNG output top row first, the per-file lines and the exit status.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "ReelThumbFixtures.h"
#include "engine/Identifiers.h"
#include "peekora_test/TestSupport.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

constexpr const wchar_t* kProviderKey = peekora::kThumbnailProviderKey;
constexpr const wchar_t* kExtractKey = peekora::kExtractImageKey;
const std::wstring kReelThumbText = peekora::GuidToString(peekora::CLSID_ReelThumb);

struct ShellRun {
    int status = -1;
    std::vector<std::vector<std::string>> lines;  // tab-separated fields
    std::string output;
};

ShellRun Shell(const std::string& arguments) {
    ShellRun run;
    const std::string command = std::string("'") + PEEKORA_SHELL_PATH + "' " + arguments + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 1024> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) run.output += chunk.data();
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        run.lines.push_back(fields);
    }
    return run;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

void SetDefault(const std::wstring& subKey, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

struct Png {
    png_uint_32 width = 0, height = 0;
    std::vector<uint8_t> rgba;
    char ColourAt(png_uint_32 x, png_uint_32 y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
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
    void SetUp() override { ASSERT_EQ(RegisterHandlerLibrary(REELTHUMB_LIBRARY), S_OK); }

    TempRoot root_;
};

TEST_F(PeekoraShell, WritesThePngTopRowFirst) {
    // The quadrant clip under a Matroska name: red top-left, white bottom-right, not turned.
    const std::string png = root_.File("out.png");
    ShellRun run = Shell("thumbnail -s 128 " + Quote(Fixture(kPortraitAsMatroska)) + " " + Quote(png));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(run.lines.size(), 1u);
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
    EXPECT_EQ(picture.rgba[3], 255);  // alpha kept
}

TEST_F(PeekoraShell, EveryProtocolGivesTheSamePicture) {
    for (const char* protocol : {"stream", "nameless", "item", "extract"}) {
        SCOPED_TRACE(protocol);
        const std::string png = root_.File(std::string(protocol) + ".png");
        ShellRun run = Shell(std::string("thumbnail -s 96 --protocol ") + protocol + " --handler video " +
                             Quote(Fixture(kPortrait)) + " " + Quote(png));
        ASSERT_EQ(run.status, 0) << run.output;
        Png picture = ReadPng(png);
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
    EXPECT_EQ(none.status, 2);
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(none.lines[0][2], "no handler");

    // Through the extension's ProgID.
    SetDefault(L".avi", L"Peekora.TestVideo");
    SetDefault(std::wstring(L"Peekora.TestVideo\\ShellEx\\") + kProviderKey, kReelThumbText);
    EXPECT_EQ(Shell(args).status, 0);

    // Before version 6 the shell asks the IExtractImage key instead.
    setenv("PEEKORA_WINDOWS_VERSION", "5.1", 1);
    ShellRun xp = Shell(args);
    SetDefault(std::wstring(L".avi\\ShellEx\\") + kExtractKey, kReelThumbText);
    ShellRun xpAssociated = Shell(args);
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
    EXPECT_EQ(run.status, 1) << run.output;
    ASSERT_EQ(run.lines.size(), 3u) << run.output;
    EXPECT_EQ(run.lines[0][2], "S_OK");
    EXPECT_EQ(run.lines[1][2], "E_NOTIMPL");
    EXPECT_EQ(run.lines[1][5], "-");
    EXPECT_EQ(run.lines[2][2], "S_OK");
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + kClip + std::string(".png")));
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + kPortraitAsMatroska + std::string(".png")));
    EXPECT_FALSE(std::filesystem::exists(dir + "/notes.mkv.png"));
}

TEST_F(PeekoraShell, HandlersListsEachFamilyWithItsClassAndLibrary) {
    ShellRun run = Shell("handlers");
    EXPECT_EQ(run.status, 0);
    std::string expected;
    for (const peekora::HandlerIdentity& handler : peekora::kHandlers) {
        expected += peekora::ToUtf8(handler.family) + " " + peekora::ToUtf8(peekora::GuidToString(handler.classId)) +
                    " " + handler.libraryFile + "\n";
    }
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(Shell("handlers extra").status, 2);
}

TEST_F(PeekoraShell, UsageErrors) {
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
