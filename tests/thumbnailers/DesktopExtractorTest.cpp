// The system's extractor classes through COM activation, unregistered (the runtime finds the
// stand-in library beside itself): fixture thumbnailer scripts chosen by MIME type, their
// arguments, the entries never chosen, the time limit, and failures that leave nothing behind.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "DesktopFixture.h"
#include "platform/fileapi.h"
#include "platform/registry.h"
#include "platform/thumbcache.h"
#include "platform/unique.h"

namespace peekora_test {
namespace {

using peekora::kSystemImageExtractorClass;
using peekora::kSystemMediaExtractorClass;

// These colours are in 0xRRGGBB with no alpha byte, as ShowsColour compares them. The green is
// half intensity.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x008000;

// Whether the pixel shows the colour (0xRRGGBB), within what ffmpeg's colour conversion of the
// fixture pictures moves a channel.
bool ShowsColour(const BitmapFacts& facts, LONG x, LONG y, uint32_t colour) {
    const Rgba pixel = ChannelsOf(PixelAt(facts, x, y));
    const Rgba wanted = ChannelsOf(colour);
    // Each of r, g and b may differ by up to 6, and alpha is ignored. A pixel with red 250 still
    // shows 0xFF0000.
    return std::abs(pixel.r - wanted.r) <= 6 && std::abs(pixel.g - wanted.g) <= 6 && std::abs(pixel.b - wanted.b) <= 6;
}

class DesktopExtractorTest : public DesktopFixture {};

TEST_F(DesktopExtractorTest, TheEntryForTheFilesTypeMakesThePictureThroughBothProtocolsAndClasses) {
    CopyingScript("red-thumbnailer", "red");
    // The entry lists two MIME types separated by ';'; the fixture type is the second.
    WriteEntry(system_, "red.thumbnailer", "red-thumbnailer -o %o", std::string("image/x-other;") + kFixtureType);
    const std::string file = MediaFile("clip.fixture");
    struct Case {
        const char* name;
        CLSID clsid;
        RequestProtocol via;
        UINT size;
        LONG width, height;
    };
    // The script's picture is 64x48. A larger request keeps that size and is never enlarged, while
    // a smaller one is reduced with the shape kept: 32 gives 32x24 and 16 gives 16x12.
    const Case cases[] = {
        {"media class, item, kept at its own size", kSystemMediaExtractorClass, RequestProtocol::Item, 256, 64, 48},
        {"image class, item, made smaller", kSystemImageExtractorClass, RequestProtocol::Item, 32, 32, 24},
        {"media class, path", kSystemMediaExtractorClass, RequestProtocol::Path, 96, 64, 48},
        {"image class, path, made smaller", kSystemImageExtractorClass, RequestProtocol::Path, 16, 16, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request request = Ask(c.clsid, c.via, file, c.size);
        ASSERT_EQ(request.hr, S_OK);
        EXPECT_EQ(request.bitmap.width, c.width);
        EXPECT_EQ(request.bitmap.height, c.height) << "a bottom-up bitmap";
        EXPECT_TRUE(ShowsColour(request.bitmap, 0, 0, kRed));
        // The top byte of the bottom-right pixel is its alpha.
        EXPECT_EQ(PixelAt(request.bitmap, c.width - 1, c.height - 1) >> 24, 0xFFu) << "opaque";
    }
}

TEST_F(DesktopExtractorTest, FieldCodesBecomeTheRequestsValuesWithoutAShell) {
    CopyingScript("recording-thumbnailer", "red");
    // The command mixes field codes, a quoted %u, a literal %% and text that only a shell would
    // expand.
    WriteEntry(system_, "recording.thumbnailer", "recording-thumbnailer --in=%i \"%u\" -s %s 100%% \"$HOME;`x`\" -o %o",
               kFixtureType);
    const std::string folder = files_ + "/with space";
    std::filesystem::create_directories(folder);
    // The file name has non-ASCII bytes, a space, quotes and '#', and each of these must survive
    // into the arguments.
    const std::string file = folder + "/\xc3\xa9t\xc3\xa9 'q' #1.fixture";
    WriteText(file, "x");

    ASSERT_EQ(Ask(RequestProtocol::Item, file, 96).hr, S_OK);
    const std::vector<std::string> arguments = ArgumentsOf("recording-thumbnailer");
    // Eight arguments means that each quoted piece stayed as one argument.
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[0], "--in=" + file);
    // %u becomes the file's URI with its bytes percent-encoded: a space becomes %20, '#' becomes
    // %23, and each non-ASCII byte becomes %XX. The quote is kept as it is.
    EXPECT_EQ(arguments[1], "file://" + files_ + "/with%20space/%C3%A9t%C3%A9%20'q'%20%231.fixture");
    EXPECT_EQ(arguments[2], "-s");
    EXPECT_EQ(arguments[3], "96");
    EXPECT_EQ(arguments[4], "100%");
    EXPECT_EQ(arguments[5], "$HOME;`x`") << "no shell read the command";
    EXPECT_EQ(arguments[6], "-o");
    // %o becomes a path under temp_ that starts with "peekora-thumbnailer-".
    EXPECT_EQ(arguments[7].rfind(temp_ + "/peekora-thumbnailer-", 0), 0u) << arguments[7];
}

TEST_F(DesktopExtractorTest, OurOwnEntryIsNeverChosenEvenAsTheOnlyOne) {
    CopyingScript("fixture-thumbnailer", "red");
    CopyingScript("peekora-shell", "red");
    // This entry runs a harmless program, and it still must not be taken, because of its file
    // name.
    WriteEntry(home_, "peekora.thumbnailer", "fixture-thumbnailer -o %o", kFixtureType);
    WriteEntry(system_, "a-runs-ours.thumbnailer", "peekora-shell thumbnail -o %o", kFixtureType);
    WriteEntry(system_, "b-runs-ours-by-path.thumbnailer", bin_ + "/peekora-shell -o %o", kFixtureType);
    WriteEntry(system_, "c-tries-ours.thumbnailer", "fixture-thumbnailer -o %o", kFixtureType, "peekora-shell");
    // The link gives the program a different name, which must still be recognised as the program
    // behind the link.
    std::filesystem::create_symlink(bin_ + "/peekora-shell", bin_ + "/disguised-thumbnailer");
    WriteEntry(system_, "d-runs-ours-through-a-link.thumbnailer", "disguised-thumbnailer -o %o", kFixtureType);

    const Request request = Ask(RequestProtocol::Item, MediaFile("clip.fixture"));
    // With every entry refused, the request fails, and neither script ran.
    EXPECT_EQ(request.hr, WTS_E_FAILEDEXTRACTION);
    EXPECT_EQ(request.bitmap.width, 0);
    EXPECT_FALSE(Ran("fixture-thumbnailer"));
    EXPECT_FALSE(Ran("peekora-shell"));
}

TEST_F(DesktopExtractorTest, EntriesAreChosenByFolderOrderNameAndAliasSkippingMissingPrograms) {
    CopyingScript("red-thumbnailer", "red");
    CopyingScript("green-thumbnailer", "green");
    struct Case {
        const char* name;
        void (*write)(const std::string& home, const std::string& system);
        uint32_t colour;  // 0: no thumbnail
    };
    const Case cases[] = {
        {"the home folder's entry hides the system's of the same name",
         [](const std::string& home, const std::string& system) {
             // An entry in the home folder with the same file name as a system entry replaces the
             // system one.
             WriteEntry(home, "same.thumbnailer", "green-thumbnailer -o %o", kFixtureType);
             WriteEntry(system, "same.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
         },
         kGreen},
        {"a hiding entry hides even when it lists other types",
         [](const std::string& home, const std::string& system) {
             WriteEntry(home, "same.thumbnailer", "green-thumbnailer -o %o", "image/x-other");
             WriteEntry(system, "same.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
         },
         0},
        {"the home folder comes before the system folder",
         [](const std::string& home, const std::string& system) {
             WriteEntry(system, "a.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
             WriteEntry(home, "z.thumbnailer", "green-thumbnailer -o %o", kFixtureType);
         },
         kGreen},
        {"within a folder, by file name",
         [](const std::string&, const std::string& system) {
             WriteEntry(system, "b.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
             WriteEntry(system, "a.thumbnailer", "green-thumbnailer -o %o", kFixtureType);
         },
         kGreen},
        {"an entry listing an alias of the type",
         [](const std::string&, const std::string& system) {
             // The entry lists another type and an alias of the fixture type, and the alias alone
             // must match.
             WriteEntry(system, "alias.thumbnailer", "green-thumbnailer -o %o", std::string("x/y;") + kFixtureAlias);
         },
         kGreen},
        {"entries whose programs are missing are passed over",
         [](const std::string&, const std::string& system) {
             // a names a missing program as its fifth argument, b runs a missing program, and c
             // gives a path that does not exist. Only d, whose program exists, is used.
             WriteEntry(system, "a.thumbnailer", "green-thumbnailer -o %o", kFixtureType, "not-installed-program");
             WriteEntry(system, "b.thumbnailer", "not-installed-program -o %o", kFixtureType);
             WriteEntry(system, "c.thumbnailer", "/nowhere/green-thumbnailer -o %o", kFixtureType);
             WriteEntry(system, "d.thumbnailer", "red-thumbnailer -o %o", kFixtureType, "red-thumbnailer");
         },
         kRed},
        {"malformed entries and other files are passed over",
         [](const std::string&, const std::string& system) {
             // The Exec value has a quote that is never closed.
             WriteText(system + "/thumbnailers/a.thumbnailer",
                       "[Thumbnailer Entry]\nExec=\"green-thumbnailer\n"
                       "MimeType=video/x-fixture\n");
             WriteText(system + "/thumbnailers/b.thumbnailer.bak",
                       "[Thumbnailer Entry]\nExec=green-thumbnailer -o %o\nMimeType=video/x-fixture\n");
             std::filesystem::create_directories(system + "/thumbnailers/c.thumbnailer");
             // This file is well formed but padded with 70 KiB of '#'. Since d is chosen and not
             // this green one, it too is passed over.
             WriteText(system + "/thumbnailers/c2.thumbnailer",
                       "[Thumbnailer Entry]\nExec=green-thumbnailer -o %o\nMimeType=video/x-fixture\n" +
                           std::string(70 * 1024, '#'));
             WriteEntry(system, "d.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
         },
         kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both entry folders are cleared, so each case sees only the entries it writes.
        std::filesystem::remove_all(home_ + "/thumbnailers");
        std::filesystem::remove_all(system_ + "/thumbnailers");
        c.write(home_, system_);
        const Request request = Ask(RequestProtocol::Item, MediaFile("clip.fixture"));
        if (c.colour == 0) {
            EXPECT_EQ(request.hr, WTS_E_FAILEDEXTRACTION);
            EXPECT_EQ(request.bitmap.width, 0);
            continue;
        }
        ASSERT_EQ(request.hr, S_OK);
        // The sample is taken inside the picture, away from its edges.
        EXPECT_TRUE(ShowsColour(request.bitmap, 10, 10, c.colour));
    }
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char ProcessState(pid_t pid) {
    // A missing file leaves the text empty, which gives 0.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter follows the ") " that ends the command name. The name may itself contain
    // ')', so the last one is searched for. For example, "123 (sh) S 1 …" has ')' at index 7, and
    // text[9] is 'S'.
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? 0 : text[paren + 2];
}

TEST_F(DesktopExtractorTest, AProgramOverTheTimeLimitIsKilledWithItsWholeGroup) {
    // The program is given a limit of one second.
    const ScopedEnvironment limit("PEEKORA_THUMBNAILER_TIMEOUT", "1");
    // The script starts a background sleep and records its pid, then sleeps itself past the limit.
    WriteScript("slow-thumbnailer", "sleep 60 & echo $! > '" + Recorded("grandchild") + "'\nsleep 60");
    WriteEntry(system_, "slow.thumbnailer", "slow-thumbnailer -o %o", kFixtureType);

    const auto start = std::chrono::steady_clock::now();
    const Request request = Ask(RequestProtocol::Path, MediaFile("clip.fixture"));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(request.hr, WTS_E_EXTRACTIONTIMEDOUT);
    EXPECT_EQ(request.bitmap.width, 0);
    // The run took at least 0.9 s and at most 20 s, so it was stopped near the limit.
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "the program was given its time";
    EXPECT_LT(took, std::chrono::seconds(20)) << "the program was not stopped at the limit";

    // The program is reaped (TearDown finds no child); the sleep it left running is killed and,
    // reparented, at most a zombie until its new parent reaps it.
    const pid_t program = std::stoi(ReadText(Recorded("pid-slow-thumbnailer")));
    const pid_t grandchild = std::stoi(ReadText(Recorded("grandchild")));
    EXPECT_EQ(ProcessState(program), 0);
    char state = ProcessState(grandchild);
    // Polls for up to 100 × 20 ms, that is 2 s, for the background sleep to end or become a
    // zombie.
    for (int i = 0; i < 100 && state != 0 && state != 'Z'; ++i) {
        usleep(20'000);
        state = ProcessState(grandchild);
    }
    EXPECT_TRUE(state == 0 || state == 'Z') << "the background process still runs: " << state;
}

// A process the program starts in a session of its own is in no group the request knows; it must
// end with the request all the same, whether the program succeeds, fails or runs out of time, and
// so must the processes that one started in turn.
TEST_F(DesktopExtractorTest, ProcessesStartedInSessionsOfTheirOwnEndWithTheRequest) {
    const ScopedEnvironment limit("PEEKORA_THUMBNAILER_TIMEOUT", "1");
    struct Case {
        const char* name;
        std::string tail;
        HRESULT hr;
    };
    const std::string red = ColourPng("red");
    const Case cases[] = {
        {"the program succeeds", "cp '" + red + "' \"$OUT\"", S_OK},
        {"the program fails", "exit 4", WTS_E_FAILEDEXTRACTION},
        {"the program runs out of time", "sleep 60", WTS_E_EXTRACTIONTIMEDOUT},
    };
    WriteEntry(system_, "escaping.thumbnailer", "escaping-thumbnailer -o %o", kFixtureType);
    const std::string file = MediaFile("clip.fixture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One process in a new session, and one that a second-level daemon starts and leaves.
        WriteScript("escaping-thumbnailer", "setsid sleep 1000 & echo $! > '" + Recorded("session") +
                                                "'\n"
                                                "(setsid sh -c 'echo $$ > \"$0\"; sleep 1000 & echo $! > \"$0.child\"; "
                                                "wait' '" +
                                                Recorded("daemon") + "' &)\n" +
                                                "while [ ! -s '" + Recorded("daemon.child") + "' ]; do sleep 0.01; done\n" +
                                                c.tail);
        const Request request = Ask(RequestProtocol::Item, file);
        EXPECT_EQ(request.hr, c.hr);
        for (const char* name : {"session", "daemon", "daemon.child"}) {
            const std::string text = ReadText(Recorded(name));
            // An empty record would mean the script never got this far.
            ASSERT_FALSE(text.empty()) << name;
            const pid_t pid = std::stoi(text);
            const char state = ProcessState(pid);
            EXPECT_EQ(state, 0) << name << " is still there: " << state;
            // A process that is still running is killed, so it does not outlive the test.
            if (state != 0 && state != 'Z') kill(pid, SIGKILL);
            // The records are removed so that the next case's script waits for fresh pids and not
            // for these.
            std::filesystem::remove(Recorded(name));
        }
    }
}

// The program's picture is refused by its header beyond 4096 x 4096 pixels, four times the largest
// edge the desktop asks for, however small the file: a flat picture compresses to almost nothing
// and would cost hundreds of megabytes decoded. A JPEG is decoded reduced to the request's size.
TEST_F(DesktopExtractorTest, AnOversizedPictureIsRefusedByItsHeader) {
    struct Case {
        const char* name;
        const char* size;
        const char* extension;
        HRESULT hr;
        LONG width, height;
    };
    // The 4096x1024 picture is accepted and reduced to 256 wide, which is 1/16 of its width,
    // giving 1024/16 = 64 high. The JPEG's 6000x6000 header does not refuse it.
    const Case cases[] = {
        {"4200 x 4200 PNG", "4200x4200", "png", WTS_E_FAILEDEXTRACTION, 0, 0},
        {"16416 x 1024 PNG", "16416x1024", "png", WTS_E_FAILEDEXTRACTION, 0, 0},
        {"4096 x 1024 PNG", "4096x1024", "png", S_OK, 256, 64},
        {"6000 x 6000 JPEG", "6000x6000", "jpg", S_OK, 256, 256},
    };
    // The debug output is captured so that the refusal message can be checked.
    root_.CaptureDebugOutput();
    WriteEntry(system_, "big.thumbnailer", "big-thumbnailer -o %o", kFixtureType);
    const std::string file = MediaFile("clip.fixture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a one-frame red picture of the case's size with ffmpeg's colour source.
        const std::string picture = MakeMediaFixture(root_.Path(), std::string("big-") + c.size + "." + c.extension,
                                                     std::string("-f lavfi -i color=red:s=") + c.size + " -frames:v 1");
        WriteScript("big-thumbnailer", "cp '" + picture + "' \"$OUT\"");
        const Request request = Ask(RequestProtocol::Item, file, 256);
        EXPECT_EQ(request.hr, c.hr);
        EXPECT_EQ(request.bitmap.width, c.width);
        EXPECT_EQ(request.bitmap.height, c.height);
        if (FAILED(c.hr)) {
            EXPECT_NE(root_.DebugOutput().find("larger than 4096 x 4096"), std::string::npos);
        }
        // Each case's picture is removed, so the files do not pile up.
        std::filesystem::remove(picture);
    }
}

// A program may leave a folder tree far deeper than the descriptors the host may open: it goes
// with the run's folder, without a descriptor per level, without following the links in it and
// with the folders the program locked.
TEST_F(DesktopExtractorTest, ADeepTreeTheProgramLeavesIsRemovedWithoutFollowingItsLinks) {
    const std::string outside = root_.Folder("outside");
    WriteText(outside + "/kept.txt", "kept");
    // printf repeats "d/" once for each of the 1500 numbers from seq, giving 1500 nested folders.
    // In the deepest one, the script leaves a link to outside, a file, and a folder of mode 0
    // holding a file. It then makes its own folder read-and-search only.
    WriteScript("deep-thumbnailer", "p=$(printf 'd/%.0s' $(seq 1500)); mkdir -p \"$p\" && cd \"$p\" || exit 1\n"
                                    "ln -s '" + outside + "' outside; : > file; mkdir locked; : > locked/inside\n"
                                    "chmod 0 locked; chmod 0500 .\n"
                                    "cp '" + ColourPng("red") + "' \"$OUT\"");
    WriteEntry(system_, "deep.thumbnailer", "deep-thumbnailer -o %o", kFixtureType);
    const std::string file = MediaFile("clip.fixture");
    // Room for a few hundred more descriptors than are open now, far fewer than the tree's levels.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit lowered = previous;
    // Allows only 200 more descriptors than are open now, far fewer than the 1500 levels of the
    // tree.
    lowered.rlim_cur = static_cast<rlim_t>(OpenDescriptorCount() + 200);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const Request request = Ask(RequestProtocol::Path, file);
    // The limit is restored right after the request, before any check can end the test.
    setrlimit(RLIMIT_NOFILE, &previous);
    EXPECT_EQ(request.hr, S_OK);
    EXPECT_TRUE(std::filesystem::is_empty(temp_)) << "the run's folder was left behind";
    // The file outside the tree is unchanged, so the link in the tree was not followed.
    EXPECT_EQ(ReadText(outside + "/kept.txt"), "kept");
}

// A host that ignores SIGCHLD has its children reaped by the kernel: the end of the program is
// still noticed at once, not at the time limit, though its exit status is lost.
TEST_F(DesktopExtractorTest, AHostIgnoringChildSignalsIsNotKeptWaiting) {
    CopyingScript("red-thumbnailer", "red");
    WriteEntry(system_, "red.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
    // The limit is set to 30 s, so waiting until the limit would also break the 15-second bound
    // below.
    const ScopedEnvironment limit("PEEKORA_THUMBNAILER_TIMEOUT", "30");
    const std::string file = MediaFile("clip.fixture");
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    // The previous handling is saved and restored after the request, so the other tests are
    // unaffected.
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    const auto start = std::chrono::steady_clock::now();
    const Request request = Ask(RequestProtocol::Item, file);
    const auto took = std::chrono::steady_clock::now() - start;
    sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_TRUE(Ran("red-thumbnailer"));
    EXPECT_EQ(request.hr, WTS_E_FAILEDEXTRACTION) << "without an exit status the run counts as failed";
    EXPECT_EQ(request.bitmap.width, 0);
    EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(DesktopExtractorTest, ABadRunFailsCleanlyWithoutABitmap) {
    struct Case {
        const char* name;
        std::string body;
    };
    const std::string red = ColourPng("red");
    const Case cases[] = {
        {"garbage output", "printf 'not a picture at all' > \"$OUT\""},
        {"empty output", ": > \"$OUT\""},
        {"no output", "exit 0"},
        {"a picture, then a failing exit", "cp '" + red + "' \"$OUT\"; exit 3"},
        {"a picture, then killed by a signal", "cp '" + red + "' \"$OUT\"; kill -9 $$"},
        {"a link instead of a picture", "ln -s '" + red + "' \"$OUT\""},
        {"a folder instead of a picture", "mkdir \"$OUT\""},
        {"a picture left in a folder locked against removal",
         "cp '" + red + "' \"$OUT\"; mkdir locked; cp \"$OUT\" locked/; chmod 0 locked; chmod 0500 .; exit 1"},
    };
    WriteEntry(system_, "bad.thumbnailer", "bad-thumbnailer -o %o", kFixtureType);
    const std::string file = MediaFile("clip.fixture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScript("bad-thumbnailer", c.body);
        // Each bad result is checked through both request protocols.
        for (const RequestProtocol via : {RequestProtocol::Item, RequestProtocol::Path}) {
            SCOPED_TRACE(ProtocolName(via));
            const Request request = Ask(via, file);
            EXPECT_EQ(request.hr, WTS_E_FAILEDEXTRACTION);
            EXPECT_EQ(request.bitmap.width, 0);
            // The run's temporary folder is gone after every run, even one that locked a folder
            // against removal.
            EXPECT_TRUE(std::filesystem::is_empty(temp_)) << "the run's folder was left behind";
        }
    }
}

TEST_F(DesktopExtractorTest, RequestsWithoutAThumbnailerOrAFileFail) {
    CopyingScript("red-thumbnailer", "red");
    WriteEntry(system_, "red.thumbnailer", "red-thumbnailer -o %o", kFixtureType);
    struct Case {
        const char* name;
        std::string path;
        RequestProtocol via;
        HRESULT hr;
    };
    // The first two fail because no entry matches the type. A missing file and a folder both
    // report the file as not found.
    const Case cases[] = {
        {"a type no entry lists", MediaFile("picture.other"), RequestProtocol::Item, WTS_E_FAILEDEXTRACTION},
        {"a name without a type", MediaFile("no-extension"), RequestProtocol::Item, WTS_E_FAILEDEXTRACTION},
        {"a missing file", files_ + "/missing.fixture", RequestProtocol::Path,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"a folder", root_.Folder("files/folder.fixture"), RequestProtocol::Path,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request request = Ask(c.via, c.path);
        EXPECT_EQ(request.hr, c.hr);
        EXPECT_EQ(request.bitmap.width, 0);
    }
    // In none of the cases did the script run.
    EXPECT_FALSE(Ran("red-thumbnailer"));
}

TEST_F(DesktopExtractorTest, TheObjectOffersNoStreamAndAnswersTheShellsCallsInOrder) {
    ComPtr<IUnknown> object;
    ASSERT_EQ(CoCreateInstance(kSystemImageExtractorClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               object.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IInitializeWithStream> stream;
    // The object does not take a stream.
    EXPECT_EQ(object.As(IID_IInitializeWithStream, &stream), E_NOINTERFACE);

    ComPtr<IExtractImage2> extract;
    ASSERT_EQ(object.As(IID_IExtractImage2, &extract), S_OK);
    HBITMAP bitmap = nullptr;
    // Extract fails with E_UNEXPECTED until Load and GetLocation have set up the request.
    EXPECT_EQ(extract->Extract(&bitmap), E_UNEXPECTED) << "Extract before Load and GetLocation";
    ComPtr<IThumbnailProvider> provider;
    ASSERT_EQ(object.As(IID_IThumbnailProvider, &provider), S_OK);
    WTS_ALPHATYPE alpha = WTSAT_ARGB;
    EXPECT_EQ(provider->GetThumbnail(64, &bitmap, &alpha), E_UNEXPECTED) << "GetThumbnail before Initialize";
    EXPECT_EQ(bitmap, nullptr);

    ComPtr<IPersistFile> file;
    ASSERT_EQ(object.As(IID_IPersistFile, &file), S_OK);
    const std::string path = MediaFile("clip.fixture");
    ASSERT_EQ(file->Load(peekora::FromUtf8(path).c_str(), STGM_READ), S_OK);
    // The buffer holds 8 wide characters: 7 of the path and the terminator.
    wchar_t location[8] = {};
    const SIZE size{64, 64};
    DWORD flags = IEIFLAG_ASYNC;
    // Asking with IEIFLAG_ASYNC gives E_PENDING, but the location is still written.
    EXPECT_EQ(extract->GetLocation(location, 8, nullptr, &size, 32, &flags), E_PENDING);
    EXPECT_EQ(std::wstring(location), peekora::FromUtf8(path).substr(0, 7)) << "cut to the buffer";
    FILETIME stamp{};
    EXPECT_EQ(extract->GetDateStamp(&stamp), S_OK);
    // The date stamp comes from the loaded file and is not zero.
    EXPECT_NE(peekora::FileTimeToInt64(stamp), 0);
}

// The skeleton's further classes: the library answers both class identifiers and no other, and
// its registration writes and removes both class keys.
TEST_F(DesktopExtractorTest, TheLibraryServesAndRegistersBothClasses) {
    peekora::UniqueHModule library(LoadLibraryW(peekora::FromUtf8(DESKTOP_THUMBNAILERS_PATH).c_str()));
    ASSERT_TRUE(library);
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>(GetProcAddress(library.Get(), "DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    // Both class ids must give a class factory, and each factory is released again.
    for (const CLSID& clsid : {kSystemMediaExtractorClass, kSystemImageExtractorClass}) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        if (factory != nullptr) factory->Release();
    }
    void* none = nullptr;
    // Any other class id, here IID_IUnknown, is refused.
    EXPECT_EQ(get(IID_IUnknown, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    // The library is unloaded before its registration is tested.
    library.Reset();

    // Reads the default value of CLSID\{class}\InprocServer32. It returns an empty string when the
    // key is missing or the read fails.
    const auto serverPath = [](REFCLSID clsid) {
        const std::wstring key = L"CLSID\\" + peekora::GuidToString(clsid) + L"\\InprocServer32";
        peekora::UniqueHKey opened;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, opened.Put()) != ERROR_SUCCESS)
            return std::string();
        wchar_t text[4096] = {};
        // Keeping one wide character back means the text stays terminated even if the value fills
        // the buffer.
        DWORD bytes = sizeof text - sizeof(wchar_t);
        const LONG error =
            RegQueryValueExW(opened.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &bytes);
        return error == ERROR_SUCCESS ? peekora::ToUtf8(text) : std::string();
    };
    ASSERT_EQ(RegisterHandlerLibrary(DESKTOP_THUMBNAILERS_PATH), S_OK);
    // Both paths are made canonical, so that links or relative forms do not matter in the
    // comparison.
    const std::string resolved = std::filesystem::canonical(DESKTOP_THUMBNAILERS_PATH).string();
    EXPECT_EQ(std::filesystem::canonical(serverPath(kSystemMediaExtractorClass)).string(), resolved);
    EXPECT_EQ(std::filesystem::canonical(serverPath(kSystemImageExtractorClass)).string(), resolved);
    ASSERT_EQ(UnregisterHandlerLibrary(DESKTOP_THUMBNAILERS_PATH), S_OK);
    // After unregistering, neither key can be opened.
    EXPECT_EQ(serverPath(kSystemMediaExtractorClass), "");
    EXPECT_EQ(serverPath(kSystemImageExtractorClass), "");
}

}  // namespace
}  // namespace peekora_test
