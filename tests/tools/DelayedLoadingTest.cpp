// What a peekora-shell process loads, as the dynamic loader reports it: listing the handlers loads
// neither FFmpeg nor cairo; the first thumbnail of a file, which decodes it, loads FFmpeg; the same
// thumbnail again, which the second-level cache answers, loads neither and gives the same PNG; the
// cached thumbnail with an adornment to draw loads cairo but still no FFmpeg.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "peekora_test/HandlerRegistration.h"
#include "peekora_test/MediaFixtures.h"
#include "peekora_test/TempRoot.h"

namespace peekora_test {
namespace {

struct LoaderRun {
    int exitCode = -1;
    std::string loaded;  // the loader's lines, one per library it loaded
};

LoaderRun RunShell(const TempRoot& root, const std::string& arguments) {
    const std::string log = root.File("loader.txt");
    const std::string command = "LD_DEBUG=files '" + std::string(PEEKORA_SHELL_PATH) + "' " + arguments +
                                " >/dev/null 2>'" + log + "'";
    LoaderRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find("file=") != std::string::npos) run.loaded += line + "\n";
    }
    return run;
}

bool Loaded(const LoaderRun& run, const std::string& library) {
    return run.loaded.find("file=" + library) != std::string::npos;
}

class DelayedLoadingTest : public RootTest {};

TEST_F(DelayedLoadingTest, FfmpegLoadsOnlyToDecodeAndCairoOnlyToDraw) {
#ifndef PEEKORA_DELAY_LOAD
    GTEST_SKIP() << "this build links FFmpeg and cairo as usual (PEEKORA_DELAY_LOAD is off)";
#endif
    ASSERT_EQ(RunRegsvr("--associate video").exitCode, 0);
    const std::string clip = MakeMediaFixture(root_.Path(), "clip.mkv",
                                              "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v mpeg4");
    ASSERT_FALSE(clip.empty());
    const std::string first = root_.File("first.png"), cached = root_.File("cached.png");

    const LoaderRun listing = RunShell(root_, "handlers");
    EXPECT_EQ(listing.exitCode, 0);
    ASSERT_FALSE(listing.loaded.empty()) << "the loader reported nothing";
    EXPECT_FALSE(Loaded(listing, "libavcodec")) << listing.loaded;
    EXPECT_FALSE(Loaded(listing, "libcairo")) << listing.loaded;

    const LoaderRun decoded = RunShell(root_, "thumbnail -s 128 '" + clip + "' '" + first + "'");
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_TRUE(Loaded(decoded, "libavcodec")) << decoded.loaded;  // (FFmpeg's own libraries may bring cairo)

    const LoaderRun hit = RunShell(root_, "thumbnail -s 128 '" + clip + "' '" + cached + "'");
    EXPECT_EQ(hit.exitCode, 0);
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale", "libcairo"}) {
        EXPECT_FALSE(Loaded(hit, library)) << library << " loaded for a cached thumbnail:\n" << hit.loaded;
    }
    EXPECT_EQ(ReadFileBytes(cached), ReadFileBytes(first));
    EXPECT_FALSE(ReadFileBytes(first).empty());

    const LoaderRun drawn =
        RunShell(root_, "thumbnail -s 128 --adornment reel '" + clip + "' '" + root_.File("reel.png") + "'");
    EXPECT_EQ(drawn.exitCode, 0);
    EXPECT_TRUE(Loaded(drawn, "libcairo")) << drawn.loaded;
    EXPECT_FALSE(Loaded(drawn, "libavcodec")) << drawn.loaded;
}

}  // namespace
}  // namespace peekora_test
