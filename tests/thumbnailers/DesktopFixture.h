// A private desktop for one test: its own XDG data folders (with a MIME glob list and thumbnailer
// entries the test writes), its own program folder first on PATH, its own TMPDIR, and the checks
// that a request leaves no bitmap, no open descriptor, no temporary folder and no child process
// behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/systemextractors.h"
#include "peekora_test/TestSupport.h"
#include "platform/com.h"
#include "platform/gdi.h"
#include "platform/registry.h"

namespace peekora_test {

// The type the fixture entries make thumbnails of, the alias the aliases file gives it, and a
// type no entry lists.
inline constexpr const char* kFixtureType = "video/x-fixture";
inline constexpr const char* kFixtureAlias = "application/x-fixture-alias";
inline constexpr const char* kGlobs =
    "# weight:type:glob\n"
    "50:video/x-fixture:*.fixture\n"
    "50:image/x-other:*.other\n";
inline constexpr const char* kAliases = "application/x-fixture-alias video/x-fixture\n";

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// One environment variable set for the object's lifetime and restored afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) previous_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous_) {
            setenv(name_, previous_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

struct Request {
    HRESULT hr = E_FAIL;
    BitmapFacts bitmap;  // width 0 when no bitmap came back
};

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        liveBitmaps_ = peekora::LiveBitmapCount();
        // The runtime keeps the registry of the current machine root open for as long as the root
        // is in use (and closes an earlier test's on the first use of this one): it is opened
        // here, so that the descriptors counted around a request are the request's own.
        HKEY classes = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) == ERROR_SUCCESS) RegCloseKey(classes);
        WriteText(system_ + "/mime/globs2", kGlobs);
        WriteText(system_ + "/mime/aliases", kAliases);
    }
    void TearDown() override {
        EXPECT_EQ(peekora::LiveBitmapCount(), liveBitmaps_) << "a bitmap was left behind";
        EXPECT_TRUE(std::filesystem::is_empty(temp_)) << "a temporary file or folder was left behind";
        int status = 0;
        errno = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a child process is still there";
        EXPECT_EQ(errno, ECHILD);
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    // Writes <dataFolder>/thumbnailers/<name>.
    static void WriteEntry(const std::string& dataFolder, const std::string& name, const std::string& exec,
                           const std::string& mimeTypes, const std::string& tryExec = "") {
        std::string text = "[Thumbnailer Entry]\n";
        if (!tryExec.empty()) text += "TryExec=" + tryExec + "\n";
        text += "Exec=" + exec + "\nMimeType=" + mimeTypes + "\n";
        WriteText(dataFolder + "/thumbnailers/" + name, text);
    }

    // An executable shell script in the test's program folder: it records its arguments (one a
    // line) in args-<name>.txt and its process id in pid-<name>.txt, then runs `body` with the
    // output path as $OUT (taken from the argument after "-o").
    std::string WriteScript(const std::string& name, const std::string& body) const {
        const std::string path = bin_ + "/" + name;
        WriteText(path,
                  "#!/bin/sh\n"
                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                      Recorded("args-" + name) +
                      "'\n"
                      "echo $$ > '" +
                      Recorded("pid-" + name) +
                      "'\n"
                      "OUT=; while [ $# -gt 0 ]; do [ \"$1\" = -o ] && OUT=$2; shift; done\n" +
                      body + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    std::string Recorded(const std::string& name) const { return root_.File(name); }
    bool Ran(const std::string& script) const { return std::filesystem::exists(Recorded("args-" + script)); }
    std::vector<std::string> ArgumentsOf(const std::string& script) const {
        std::vector<std::string> lines;
        std::string text = ReadText(Recorded("args-" + script));
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // A 64x48 PNG of one colour (red or green): a copy of the shared picture in the test's root,
    // since the scripts hand it to the server, even as a link.
    std::string ColourPng(const std::string& colour) const {
        const std::string name = colour + ".png";
        if (std::filesystem::exists(root_.File(name))) return root_.File(name);
        return CopySharedMedia(colour + "-64x48.png", root_.Path(), name);
    }
    // A script that copies the colour's PNG to its output.
    std::string CopyingScript(const std::string& name, const std::string& colour) const {
        return WriteScript(name, "cp '" + ColourPng(colour) + "' \"$OUT\"");
    }

    // A file to ask about (its content does not matter to the fixture thumbnailers).
    std::string MediaFile(const std::string& name) const {
        const std::string path = files_ + "/" + name;
        WriteText(path, "not really media");
        return path;
    }

    // One request; every descriptor it opened (the program's pipes and process descriptors, the
    // run's folders, the picture) is closed when it ends.
    static Request Ask(REFCLSID clsid, RequestProtocol via, const std::string& path, UINT size) {
        Request request;
        HBITMAP bitmap = nullptr;
        const int descriptors = OpenDescriptorCount();
        request.hr = RequestThumbnail(clsid, via, peekora::FromUtf8(path), size, &bitmap);
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << "the request left a descriptor open";
        request.bitmap = DescribeBitmap(bitmap);
        if (bitmap != nullptr) DeleteObject(bitmap);
        return request;
    }
    static Request Ask(RequestProtocol via, const std::string& path, UINT size = 256) {
        return Ask(peekora::kSystemMediaExtractorClass, via, path, size);
    }

    TempRoot root_;
    const std::string home_ = root_.Folder("data-home");
    const std::string system_ = root_.Folder("data-system");
    const std::string bin_ = root_.Folder("bin");
    const std::string temp_ = root_.Folder("tmp");
    const std::string files_ = root_.Folder("files");
    const ScopedEnvironment dataHome_{"XDG_DATA_HOME", home_};
    const ScopedEnvironment dataDirs_{"XDG_DATA_DIRS", system_};
    const ScopedEnvironment path_{"PATH", bin_ + ":" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    const ScopedEnvironment tmpdir_{"TMPDIR", temp_};
    int liveBitmaps_ = 0;
};

}  // namespace peekora_test
