// peekora-regsvr --associate (into the user's registry and the machine-wide one) and
// peekora-shell's handler choice: by extension in any letter case, through the machine-wide
// registry alone, and by content with --by-content; the desktop thumbnailer entry's command line
// as the desktop runs it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/FileTypes.h"
#include "engine/Identifiers.h"
#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/fileapi.h"
#include "platform/oleauto.h"
#include "platform/registry.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

// peekora-shell's tab-separated line for one file: file, handler, result, size, ms, png.
struct ShellLine {
    int status = -1;
    std::vector<std::string> fields;
};

ShellLine Shell(const std::string& arguments) {
    ShellLine run;
    const std::string command = std::string("'") + PEEKORA_SHELL_PATH + "' " + arguments + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 1024> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::istringstream cells(output.substr(0, output.find('\n')));
    for (std::string cell; std::getline(cells, cell, '\t');) run.fields.push_back(cell);
    run.fields.resize(6);
    return run;
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

std::wstring HandlerOf(const std::wstring& extension, const wchar_t* key = peekora::kThumbnailProviderKey) {
    return peekora::ReadRegistryString(HKEY_CLASSES_ROOT, extension + L"\\ShellEx\\" + key, nullptr)
        .value_or(L"<none>");
}

std::wstring ClassOf(const std::wstring& family) {
    for (const auto& handler : peekora::kHandlers) {
        if (family == handler.family) return peekora::GuidToString(handler.classId);
    }
    return L"?";
}

class AssociateTest : public RootTest {
protected:
    void SetUp() override { setenv("PEEKORA_MACHINE_ROOT", machine_.Path().c_str(), 1); }
    void TearDown() override { unsetenv("PEEKORA_MACHINE_ROOT"); }

    TempRoot machine_;
};

TEST_F(AssociateTest, EveryExtensionNamesItsFamilysHandlerForBothSystemGenerations) {
    const CommandResult run = RunRegsvr("--associate all");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // A few types of each family against their handler's class written out, so that a type filed
    // under another family, or a family given another class, shows.
    constexpr const wchar_t* kVideo = L"{3C582D4E-327E-41FF-9AA9-0133B1CA0AFA}";
    constexpr const wchar_t* kAudio = L"{401B1C1D-C7EB-4534-882B-06CFAD467783}";
    constexpr const wchar_t* kImage = L"{6014F354-B251-4926-8FE9-4634E24789AC}";
    const std::pair<const wchar_t*, const wchar_t*> kWrittenOut[] = {
        {L".mkv", kVideo}, {L".mp4", kVideo}, {L".avi", kVideo},  {L".swf", kVideo},
        {L".mp3", kAudio}, {L".flac", kAudio}, {L".ogg", kAudio}, {L".m4a", kAudio},
        {L".png", kImage}, {L".jpg", kImage}, {L".gif", kImage},  {L".tiff", kImage},
    };
    for (const auto& [extension, handler] : kWrittenOut) {
        EXPECT_EQ(HandlerOf(extension), handler) << peekora::ToUtf8(extension);
    }
    for (const auto& type : peekora::kFileTypes) {
        SCOPED_TRACE(peekora::ToUtf8(type.extension));
        EXPECT_EQ(HandlerOf(type.extension), ClassOf(type.family));
        // A handler's own default extension was associated by its registration, for the running
        // system's key alone; an association finds it done and leaves it so.
        const std::wstring ext = type.extension;
        if (ext != L".mkv" && ext != L".flac" && ext != L".bmp") {
            EXPECT_EQ(HandlerOf(type.extension, peekora::kExtractImageKey), ClassOf(type.family));
        }
    }
    // The handler libraries were registered too.
    for (const auto& handler : peekora::kHandlers) {
        const std::wstring server = L"CLSID\\" + peekora::GuidToString(handler.classId) + L"\\InprocServer32";
        EXPECT_TRUE(peekora::ReadRegistryString(HKEY_CLASSES_ROOT, server, nullptr)) << handler.libraryFile;
    }
    // And the Flash control the video handler hosts, under its class and its ProgID.
    EXPECT_TRUE(peekora::ReadRegistryString(
        HKEY_CLASSES_ROOT, L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32", nullptr));
    CLSID flash{};
    EXPECT_EQ(CLSIDFromProgID(L"ShockwaveFlash.ShockwaveFlash", &flash), S_OK);
    EXPECT_EQ(peekora::GuidToString(flash), L"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
}

TEST_F(AssociateTest, AForeignHandlerIsKeptOnceAndOnlyTheNamedFamiliesAreAssociated) {
    const std::wstring foreign = L"{11111111-2222-3333-4444-555555555555}";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L".mkv\\ShellEx\\") + peekora::kThumbnailProviderKey).c_str(),
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(foreign.c_str()),
                   static_cast<DWORD>(foreign.size() * sizeof(wchar_t)));
    RegCloseKey(key);

    for (int run = 0; run < 2; ++run) {
        const CommandResult result = RunRegsvr("--associate video");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(HandlerOf(L".mkv"), ClassOf(L"video"));
        EXPECT_EQ(peekora::ReadRegistryString(HKEY_CLASSES_ROOT, L".mkv", peekora::kThumbnailProviderBackupValue),
                  foreign);
    }
    EXPECT_EQ(HandlerOf(L".mp3"), L"<none>");
    EXPECT_EQ(RunRegsvr("--associate sound").exitCode, 1);
}

TEST_F(AssociateTest, AMachineWideAssociationServesAUserWithNoRegistryOfTheirOwn) {
    const CommandResult run = RunRegsvr("--associate --system video");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(machine_.File("registry.db")));
    EXPECT_FALSE(std::filesystem::exists(root_.File("registry.db")));

    // A transport stream under an upper-case extension, found through the machine's registry.
    const std::string clip = MakeMediaFixture(root_.Path(), "clip.MTS",
                                              "-f lavfi -i testsrc2=size=160x120:rate=10:duration=1 -c:v mpeg2video -f mpegts");
    const ShellLine line = Shell("thumbnail -s 64 " + Quote(clip) + " " + Quote(root_.File("clip.png")));
    EXPECT_EQ(line.status, 0) << line.fields[2];
    EXPECT_EQ(line.fields[1], "video");
    // The user's side got nothing: no registry, no cache folders.
    EXPECT_FALSE(std::filesystem::exists(root_.File("registry.db")));
}

// Settings on the command line stand for the user's registry, which the run no longer reads; a
// setting it cannot take is told and left out, and the thumbnail is still made.
TEST_F(AssociateTest, SettingsOnTheCommandLineReplaceTheUsersRegistry) {
    ASSERT_EQ(RunRegsvr("--associate --system video").exitCode, 0);
    {
        peekora::UniqueHKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, key.Put(), nullptr),
                  ERROR_SUCCESS);
        const DWORD early = 5;
        ASSERT_EQ(RegSetValueExW(key.Get(), peekora::setting::PositionSeek.name, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&early), sizeof early),
                  ERROR_SUCCESS);
    }
    const std::string clip = MakeMediaFixture(
        root_.Path(), "clip.mkv", "-f lavfi -i testsrc2=size=160x120:rate=10:duration=4 -c:v mpeg4 -g 5 -f matroska");
    // Each run reads a copy of its own, so that no run is answered from the engine's cache of an
    // earlier one.
    const auto picture = [&](const std::string& settings, const std::string& name) {
        const std::string png = root_.File(name), copy = root_.File(name + ".mkv");
        std::filesystem::copy_file(clip, copy);
        const ShellLine line = Shell("thumbnail -s 64 " + settings + " " + Quote(copy) + " " + Quote(png));
        EXPECT_EQ(line.status, 0) << settings << ": " << line.fields[2];
        return ReadFileBytes(png);
    };
    const auto users = picture("", "users.png");
    const auto late = picture("--setting PositionSeek=90", "late.png");
    EXPECT_NE(late, users);
    EXPECT_EQ(picture("--setting PositionSeek=5", "early.png"), users);
    EXPECT_EQ(picture("--setting Bogus=1 --setting PositionSeek=90 --setting ScalingMethod=x", "bad.png"), late);
    // The user's registry kept its value.
    peekora::UniqueHKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, KEY_READ | KEY_WOW64_32KEY, key.Put()),
              ERROR_SUCCESS);
    DWORD stored = 0, size = sizeof stored;
    EXPECT_EQ(RegQueryValueExW(key.Get(), peekora::setting::PositionSeek.name, nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stored, 5u);
}

// The sizes of HiDPI screens (512, 1024) are made from the frame, not stretched from 256; the
// path protocol stops at 1024.
TEST_F(AssociateTest, LargeSizesAreMadeAtTheSizeAsked) {
    ASSERT_EQ(RunRegsvr("--associate video").exitCode, 0);
    const std::string clip = MakeMediaFixture(root_.Path(), "wide.mkv",
                                              "-f lavfi -i testsrc2=size=1280x720:rate=10:duration=1 -c:v mpeg4 -f matroska");
    const struct {
        const char* size;
        const char* want;
    } cases[] = {{"256", "256x144"}, {"512", "512x288"}, {"1024", "1024x576"}, {"4096", "1024x576"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ShellLine line = Shell(std::string("thumbnail -s ") + c.size + " " + Quote(clip) + " " +
                                     Quote(root_.File(std::string(c.size) + ".png")));
        EXPECT_EQ(line.status, 0) << line.fields[2];
        EXPECT_EQ(line.fields[3], c.want);
    }
}

TEST_F(AssociateTest, ByContentTheHandlersJudgeAFileWithoutAKnownExtension) {
    ASSERT_EQ(RunRegsvr("--associate all").exitCode, 0);
    struct Case {
        const char* name;
        const char* shared;  // the shared clip copied under the case's name; null: a text file
        int status;
    } cases[] = {
        {"movie", "testsrc2-160x120-10fps-1s-mpeg4.mp4", 0},
        {"picture.unknownext", "testsrc2-160x120.png", 0},
        {"notes", nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = root_.File(c.name);
        if (c.shared) {
            file = CopySharedMedia(c.shared, root_.Path(), c.name);
        } else {
            WriteFileBytes(file, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
        }
        const std::string png = Quote(root_.File(std::string(c.name) + ".png"));
        // Without --by-content, the shell's rule: no associated extension, no handler.
        EXPECT_EQ(Shell("thumbnail -s 64 " + Quote(file) + " " + png).fields[2], "no handler");
        const ShellLine line = Shell("thumbnail --by-content -s 64 " + Quote(file) + " " + png);
        EXPECT_EQ(line.status, c.status) << line.fields[2];
        if (c.status == 0) {
            EXPECT_EQ(line.fields[2], "S_OK");
        }
    }
}

// The entry's Exec line with the desktop's %s, %i and %o filled in, run as a command line whose
// standard output and standard error are kept apart.
struct EntryRun {
    int status = -1;
    std::string output, errors;
};

EntryRun RunEntry(const std::string& input, const std::string& png, const std::string& errorsFile) {
    std::ifstream entry(PEEKORA_THUMBNAILER_ENTRY);
    std::string exec;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    }
    std::istringstream words(exec);
    std::string command;
    for (std::string word; words >> word;) {
        if (command.empty()) {
            EXPECT_EQ(word, "peekora-shell") << exec;
            word = PEEKORA_SHELL_PATH;
        } else if (word == "%s") {
            word = "128";
        } else if (word == "%i") {
            word = input;
        } else if (word == "%o") {
            word = png;
        }
        command += Quote(word) + " ";
    }
    EntryRun run;
    if (FILE* pipe = popen((command + "2>" + Quote(errorsFile)).c_str(), "r")) {
        std::array<char, 1024> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) run.output += chunk.data();
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream errors(errorsFile);
    run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    return run;
}

TEST_F(AssociateTest, TheThumbnailerEntryPrintsNothingForAThumbnailMadeButStillNamesAFailure) {
    ASSERT_EQ(RunRegsvr("--associate all").exitCode, 0);
    const std::string clip = CopySharedMedia("testsrc2-160x120-10fps-1s-mpeg4.mp4", root_.Path(), "clip.mp4");
    const std::string movie = CopySharedMedia("testsrc2-160x120-10fps-1s-mpeg4.mp4", root_.Path(), "movie");
    const std::string notes = root_.File("notes.txt");
    WriteFileBytes(notes, {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    struct Case {
        std::string input;
        int status;
    } cases[] = {
        {clip, 0},   // by its extension
        {movie, 0},  // by content
        {notes, 2},  // no handler reads it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string png = c.input + ".png";
        const EntryRun run = RunEntry(c.input, png, root_.File("stderr.txt"));
        EXPECT_EQ(run.status, c.status) << run.output << run.errors;
        if (c.status == 0) {
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, "");
            EXPECT_TRUE(std::filesystem::is_regular_file(png));
        } else {
            // A failure keeps its line, for the file manager's log.
            EXPECT_NE(run.output.find("no handler"), std::string::npos) << run.output;
            EXPECT_FALSE(std::filesystem::exists(png));
        }
    }
    // Run by hand, the same command without --quiet still tells what it made.
    const ShellLine line = Shell("thumbnail --by-content -s 128 " + Quote(movie) + " " + Quote(root_.File("by-hand.png")));
    EXPECT_EQ(line.status, 0);
    EXPECT_EQ(line.fields[2], "S_OK");
}

}  // namespace
}  // namespace peekora_test
