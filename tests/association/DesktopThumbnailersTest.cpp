// The user's desktop thumbnailer entries follow the registry: the types associated go to
// Peekora's entry with the engine settings on its command line, the others back to the entry that
// claims them next (or to none), and the saved thumbnails of the types that changed hands go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DesktopCachePurge.h"
#include "DesktopThumbnailers.h"
#include "FormatAssociator.h"
#include "FormatFamily.h"
#include "engine/Identifiers.h"
#include "peekora_test/Descriptors.h"
#include "peekora_test/TempRoot.h"
#include "platform/registry.h"
#include "platform/unique.h"
#include "pngfile/PngFile.h"

namespace peekora_test {
namespace {

namespace fs = std::filesystem;
using namespace peekora::conf;

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string Entry(const std::string& exec, const std::string& types) {
    return "[Thumbnailer Entry]\nTryExec=" + exec.substr(0, exec.find(' ')) + "\nExec=" + exec + "\nMimeType=" + types +
           "\n";
}

// A saved thumbnail of `source` at `path`, saved by `software` (no Software key when empty): one
// pixel is enough, only the keys before the picture data are read.
void SaveThumbnail(const std::string& path, const std::string& source, const std::string& software) {
    fs::create_directories(fs::path(path).parent_path());
    peekora::Picture picture;
    picture.width = picture.height = 1;
    picture.bgra = {255, 0, 0, 255};
    PngWriteOptions options;
    options.text = {{"Thumb::URI", "file://" + source}, {"Thumb::MTime", "1"}};
    if (!software.empty()) options.text.push_back({"Software", software});
    std::string error;
    ASSERT_EQ(WritePicturePng(picture, path, options, &error), PngWrite::kWritten) << error;
}

class DesktopThumbnailersTest : public ::testing::Test {
protected:
    void SetUp() override {
        paths_.installedEntry = root_.File("usr/share/thumbnailers/peekora.thumbnailer");
        paths_.userFolder = root_.File("home/.local/share/thumbnailers");
        paths_.dataFolders = {root_.File("usr/local/share/thumbnailers"), root_.File("usr/share/thumbnailers")};
        paths_.thumbnailCache = root_.File("home/.cache/thumbnails");
        WriteText(paths_.installedEntry,
                  Entry("peekora-shell thumbnail --quiet -s %s %i %o", "video/x-matroska;video/mp4;image/vnd.zbrush.pcx;"));
        // The stock video thumbnailer claims MP4 (and a type Peekora does not read); nobody else PCX.
        WriteText(root_.File("usr/share/thumbnailers/stock-video.thumbnailer"),
                  Entry("stock-video -i %i -o %o -s %s", "video/mp4;video/webm;"));
    }

    std::optional<ThumbnailerEntry> User(const std::string& name) const {
        return ReadThumbnailerEntry(paths_.userFolder + "/" + name);
    }

    TempRoot root_;
    DesktopPaths paths_;
};

TEST_F(DesktopThumbnailersTest, AssociatedTypesArePeekorasAndTheRestGoBack) {
    // A pipe and an entry without Exec, read first, are no entries (and the pipe must not stall).
    fs::create_directories(paths_.dataFolders[0]);
    ASSERT_EQ(mkfifo((paths_.dataFolders[0] + "/pipe.thumbnailer").c_str(), 0644), 0);
    WriteText(paths_.dataFolders[0] + "/broken.thumbnailer", "[Thumbnailer Entry]\nMimeType=video/mp4;\n");
    FormatAssociator video(VideoFamily());
    ASSERT_TRUE(SUCCEEDED(video.Associate(L".mkv")));
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));

    const auto own = User("peekora.thumbnailer");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->mimeTypes, std::vector<std::string>{"video/x-matroska"});
    EXPECT_EQ(own->exec, "peekora-shell thumbnail --quiet -s %s %i %o");  // no settings stored
    const auto yielded = User("peekora-yield-stock-video.thumbnailer");
    ASSERT_TRUE(yielded);
    EXPECT_EQ(yielded->exec, "stock-video -i %i -o %o -s %s");
    EXPECT_EQ(yielded->mimeTypes, std::vector<std::string>{"video/mp4"});
    const auto none = User("peekora-none.thumbnailer");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->mimeTypes, std::vector<std::string>{"image/vnd.zbrush.pcx"});

    // Associating MP4 and PCX takes them back; the entries that gave them away are gone.
    ASSERT_TRUE(SUCCEEDED(video.Associate(L".mp4")));
    ASSERT_TRUE(SUCCEEDED(FormatAssociator(ImageFamily()).Associate(L".pcx")));
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_EQ(User("peekora.thumbnailer")->mimeTypes,
              (std::vector<std::string>{"image/vnd.zbrush.pcx", "video/mp4", "video/x-matroska"}));
    EXPECT_FALSE(fs::exists(paths_.userFolder + "/peekora-yield-stock-video.thumbnailer"));
    EXPECT_FALSE(fs::exists(paths_.userFolder + "/peekora-none.thumbnailer"));
}

TEST_F(DesktopThumbnailersTest, SettingsRideOnTheCommandLine) {
    peekora::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS);
    const DWORD seek = 90;
    ASSERT_EQ(RegSetValueExW(key.Get(), peekora::setting::PositionSeek.name, 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&seek), sizeof seek),
              ERROR_SUCCESS);
    // A value of another type is no setting.
    ASSERT_EQ(RegSetValueExW(key.Get(), peekora::setting::Entropy.name, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(L"1"), 2 * sizeof(wchar_t)),
              ERROR_SUCCESS);
    const auto choice = ChooseDesktopThumbnailers(paths_);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->exec, "peekora-shell thumbnail --setting PositionSeek=90 --quiet -s %s %i %o");

    paths_.installedEntry.clear();  // not installed: nothing to choose, nothing written
    EXPECT_FALSE(ChooseDesktopThumbnailers(paths_));
    EXPECT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_FALSE(fs::exists(paths_.userFolder));
}

// A type whose perceived type has a border or icon goes to an entry of its own that draws them;
// changing the adornment removes the type's saved thumbnails, as a change of hands does.
TEST_F(DesktopThumbnailersTest, AdornedTypesGetAnEntryThatDrawsThem) {
    FormatAssociator video(VideoFamily());
    ASSERT_TRUE(SUCCEEDED(video.Associate(L".mkv")));
    ASSERT_TRUE(SUCCEEDED(video.Associate(L".mp4")));
    const auto set = [](const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        peekora::UniqueHKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    };
    set(L".mkv", L"PerceivedType", REG_SZ, L"video", 5 * sizeof(wchar_t));  // .mp4 has no perceived type
    const DWORD reel = 3;
    set(L"SystemFileAssociations\\video", L"Treatment", REG_DWORD, &reel, sizeof reel);
    const std::string thumbnail = paths_.thumbnailCache + "/large/00000000000000000000000000000001.png";
    SaveThumbnail(thumbnail, "/media/a.mkv", "GNOME::ThumbnailFactory");
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_EQ(User("peekora.thumbnailer")->mimeTypes, std::vector<std::string>{"video/mp4"});
    const auto adorned = User("peekora-adorned-reel+icon.thumbnailer");
    ASSERT_TRUE(adorned);
    EXPECT_EQ(adorned->exec, "peekora-shell thumbnail --adornment reel+icon --quiet -s %s %i %o");
    EXPECT_EQ(adorned->mimeTypes, std::vector<std::string>{"video/x-matroska"});
    EXPECT_FALSE(fs::exists(thumbnail));

    // No icon and no border: back to Peekora's plain entry, and the thumbnail made with them goes.
    const DWORD none = 0;
    set(L"SystemFileAssociations\\video", L"Treatment", REG_DWORD, &none, sizeof none);
    set(L"SystemFileAssociations\\video", L"TypeOverlay", REG_SZ, L"", 0);
    SaveThumbnail(thumbnail, "/media/a.mkv", "GNOME::ThumbnailFactory");
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_EQ(User("peekora.thumbnailer")->mimeTypes, (std::vector<std::string>{"video/mp4", "video/x-matroska"}));
    EXPECT_FALSE(fs::exists(paths_.userFolder + "/peekora-adorned-reel+icon.thumbnailer"));
    EXPECT_FALSE(fs::exists(thumbnail));
}

// The engine's own cache holds pictures made with the settings of its time: it goes when they
// change, and only then.
TEST_F(DesktopThumbnailersTest, TheEngineCacheGoesWhenTheSettingsChange) {
    paths_.engineCache = root_.File("engine.cache");
    WriteText(paths_.engineCache, "rows");
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_TRUE(fs::exists(paths_.engineCache));

    peekora::UniqueHKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, peekora::kEngineSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              key.Put(), nullptr),
              ERROR_SUCCESS);
    const DWORD seek = 90;
    ASSERT_EQ(RegSetValueExW(key.Get(), peekora::setting::PositionSeek.name, 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&seek), sizeof seek),
              ERROR_SUCCESS);
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_FALSE(fs::exists(paths_.engineCache));
}

// The thumbnails of types that changed hands go, with their failure records; another program's
// entries and other types' stay.
TEST_F(DesktopThumbnailersTest, ThumbnailsOfTypesThatChangedHandsAreRemoved) {
    const std::string cache = paths_.thumbnailCache;
    const struct {
        std::string path;
        std::string source;
        std::string software;
        bool removed;
    } entries[] = {
        {cache + "/large/00000000000000000000000000000001.png", "/media/a.MKV", "GNOME::ThumbnailFactory", true},
        {cache + "/normal/00000000000000000000000000000002.png", "/media/b.mkv", "", true},  // tumbler's
        {cache + "/fail/gnome-thumbnail-factory/00000000000000000000000000000003.png", "/media/c.mkv",
         "GNOME::ThumbnailFactory", true},
        {cache + "/large/00000000000000000000000000000004.png", "/media/d.mkv", "Photo Viewer", false},
        {cache + "/large/00000000000000000000000000000005.png", "/media/e.png", "GNOME::ThumbnailFactory", false},
    };
    for (const auto& entry : entries) SaveThumbnail(entry.path, entry.source, entry.software);
    EXPECT_EQ(ThumbnailSourceUri(entries[0].path), "file:///media/a.MKV");

    // MKV moves to Peekora: its thumbnails made by the services go, and every file read is closed.
    ASSERT_TRUE(SUCCEEDED(FormatAssociator(VideoFamily()).Associate(L".mkv")));
    const int descriptors = OpenDescriptorCount();
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    for (const auto& entry : entries) EXPECT_EQ(fs::exists(entry.path), !entry.removed) << entry.path;

    // Nothing changed: a second run removes nothing.
    SaveThumbnail(entries[0].path, entries[0].source, entries[0].software);
    ASSERT_TRUE(SyncDesktopThumbnailers(paths_));
    EXPECT_TRUE(fs::exists(entries[0].path));
}

TEST(DesktopCachePurge, DamagedAndForeignFilesAreReadSafely) {
    TempRoot root;
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"empty", ""},
        {"no png", "GIF89a......"},
        {"chunk longer than the file", std::string("\x89PNG\r\n\x1a\n\x7f\xff\xff\xfftEXtThumb::URI", 24)},
        {"key without value end", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0atEXtThumb::URI", 22)},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = root.File("f.png");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
        EXPECT_EQ(ThumbnailSourceUri(path), "");
    }
}

}  // namespace
}  // namespace peekora_test
