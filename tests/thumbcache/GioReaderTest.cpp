// A real reader of the freedesktop cache: GLib's gio tool, told the same XDG_CACHE_HOME, finds the
// entry the server stored for a file whose name needs escaping and calls it valid.
#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>

#include "CacheFixture.h"

namespace peekora_test {
namespace {

using GioReaderTest = CacheTest;

std::string Run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe)) output += chunk.data();
        pclose(pipe);
    }
    return output;
}

bool HaveGio() {
    return std::system("command -v gio >/dev/null 2>&1") == 0;
}

// gio's answer for the file: "TRUE <path>" or what it said instead.
std::string GioThumbnail(const std::string& cacheHome, const std::string& file) {
    const std::string output =
        Run("XDG_CACHE_HOME='" + cacheHome + "' gio info -a thumbnail::is-valid,thumbnail::path '" + file + "' 2>&1");
    const auto value = [&](const std::string& key) {
        const size_t at = output.find("  " + key + ": ");
        if (at == std::string::npos) return std::string("<none>");
        const size_t start = at + key.size() + 4;
        return output.substr(start, output.find('\n', start) - start);
    };
    return value("thumbnail::is-valid") + " " + value("thumbnail::path");
}

TEST_F(GioReaderTest, GioFindsAndAcceptsTheStoredEntries) {
    if (!HaveGio()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    // A name with a space, a ';' (which GLib escapes), a '%' and UTF-8.
    const std::string clip = MakeClip("a clip;100%\xC3\xA9.mkv");
    ASSERT_FALSE(clip.empty());

    // This GLib reads all four size folders and names the largest entry it finds, so each larger
    // size stored in turn becomes the one gio reports.
    for (const UINT size : {96u, 256u, 512u, 1024u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(Ask(clip, size, WTS_EXTRACT).hr, S_OK) << root_.DebugOutput();
        EXPECT_EQ(GioThumbnail(root_.File("xdg-cache"), clip), "TRUE " + EntryOf(clip, size));
    }

    // A changed file makes the entry invalid for gio as well.
    const std::filesystem::file_time_type later = std::filesystem::last_write_time(clip) + std::chrono::seconds(10);
    std::filesystem::last_write_time(clip, later);
    EXPECT_EQ(GioThumbnail(root_.File("xdg-cache"), clip).substr(0, 6), "FALSE ");
}

}  // namespace
}  // namespace peekora_test
