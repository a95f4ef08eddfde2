// The association engine against the runtime's registry: handler keys and their backups, ProgID
// handlers, the user-defined list, the system's defaults by version, and failures reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "FormatAssociator.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "peekora_test/TempRoot.h"
#include "platform/com.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;
namespace keys = peekora::keys;

// Handler key suffixes appended to an extension or ProgID key, and the CLSID texts the video
// (kReel) and audio (kHark) families write into them.
const std::wstring kProvider = std::wstring(L"\\ShellEx\\") + peekora::kThumbnailProviderKey;
const std::wstring kExtract = std::wstring(L"\\ShellEx\\") + peekora::kExtractImageKey;
const std::wstring kReel = peekora::GuidToString(peekora::CLSID_ReelThumb);
const std::wstring kHark = peekora::GuidToString(peekora::CLSID_HarkThumb);
// Major and minor system versions. They decide which handler keys are written and which system
// defaults are restored.
constexpr SystemVersion kXp{5, 1}, kVista{6, 0}, kSeven{6, 1}, kEightOne{6, 3};

// What a value holds: its text, or "<none>" when it cannot be read.
std::wstring Classes(const std::wstring& key, const wchar_t* name = nullptr) {
    std::wstring text;
    return SUCCEEDED(keys::ReadString(HKEY_CLASSES_ROOT, key, name, &text)) ? text : L"<none>";
}

// The key is opened for reading and closed at once. Any open failure counts as absent.
bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

// ASSERT_EQ in a void helper returns only from the helper, and the calling test goes on.
void SetClasses(const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(keys::WriteString(HKEY_CLASSES_ROOT, key, name, text), S_OK);
}

class FormatAssociatorTest : public RootTest {
protected:
    // Each test starts with no separate machine-wide registry. The machine-wide test sets one, and
    // the test resets it before it returns.
    void SetUp() override { setenv("PEEKORA_MACHINE_ROOT", "", 1); }
    void TearDown() override { unsetenv("PEEKORA_MACHINE_ROOT"); }
};

TEST_F(FormatAssociatorTest, AnExtensionWithoutAKeyGetsBothKeysAndLosesThemAgain) {
    for (bool userChoice : {false, true}) {
        SCOPED_TRACE(userChoice);
        const std::wstring ext = userChoice ? L".new2" : L".new1";
        if (userChoice) {
            ASSERT_EQ(keys::WriteString(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\" + ext +
                                            L"\\UserChoice",
                                        L"ProgId", L"Chosen.Player"),
                      S_OK);
        }
        FormatAssociator video(VideoFamily(), kSeven);
        EXPECT_FALSE(video.IsAssociated(ext));
        ASSERT_EQ(video.Associate(ext), S_OK);
        EXPECT_TRUE(video.IsAssociated(ext));
        EXPECT_EQ(Classes(ext + kProvider), kReel);
        EXPECT_EQ(Classes(ext + kExtract), kReel);
        // No backup values are written when the extension had no handlers before.
        EXPECT_EQ(Classes(ext, peekora::kThumbnailProviderBackupValue), L"<none>");
        EXPECT_EQ(Classes(ext, peekora::kExtractImageBackupValue), L"<none>");
        EXPECT_EQ(Classes(ext), userChoice ? L"Chosen.Player" : L"<none>");

        ASSERT_EQ(video.Unassociate(ext, false), S_OK);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ext + L"\\ShellEx"));
        // The key stays only for the ProgID it received.
        EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, ext), userChoice);
    }
}

// An association in the installation's machine-wide registry, which the user cannot change, is
// undone for the user alone: their own empty handler values hide it, and associating again wins.
TEST_F(FormatAssociatorTest, AMachineWideAssociationIsUndoneForTheUserAlone) {
    TempRoot machine;
    setenv("PEEKORA_ROOT", machine.Path().c_str(), 1);
    // The association is made while PEEKORA_ROOT points at the machine's registry. The variables
    // are then switched so the user's registry is the test root and the machine's registry sits
    // beneath it.
    ASSERT_EQ(FormatAssociator(VideoFamily(), kSeven).Associate(L".mkv"), S_OK);
    setenv("PEEKORA_ROOT", root_.Path().c_str(), 1);
    setenv("PEEKORA_MACHINE_ROOT", machine.Path().c_str(), 1);

    FormatAssociator video(VideoFamily(), kSeven);
    ASSERT_TRUE(video.IsAssociated(L".mkv"));
    EXPECT_EQ(video.Unassociate(L".mkv", false), S_OK);
    EXPECT_FALSE(video.IsAssociated(L".mkv"));
    EXPECT_EQ(Classes(L".mkv" + kProvider), L"");
    EXPECT_EQ(video.Associate(L".mkv"), S_OK);
    EXPECT_TRUE(video.IsAssociated(L".mkv"));
    EXPECT_EQ(video.Unassociate(L".mkv", false), S_OK);
    EXPECT_FALSE(video.IsAssociated(L".mkv"));

    // The machine's registry is as it was.
    setenv("PEEKORA_MACHINE_ROOT", "", 1);
    // Pointing PEEKORA_ROOT at the machine's registry again shows its handler unchanged. The next
    // line restores root_ for the rest of the test.
    setenv("PEEKORA_ROOT", machine.Path().c_str(), 1);
    EXPECT_EQ(Classes(L".mkv" + kProvider), kReel);
    setenv("PEEKORA_ROOT", root_.Path().c_str(), 1);
}

TEST_F(FormatAssociatorTest, ASecondAssociationWritesNothing) {
    FormatAssociator video(VideoFamily(), kSeven);
    ASSERT_EQ(video.Associate(L".mkv"), S_OK);
    // Any write would now be refused and reported.
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".mkv", true), ERROR_SUCCESS);
    // Both calls succeed although writes are refused, so an existing association is recognised
    // without writing, and ".MKV" matches ".mkv".
    EXPECT_EQ(video.Associate(L".mkv"), S_OK);
    EXPECT_EQ(video.Associate(L".MKV"), S_OK);
}

TEST_F(FormatAssociatorTest, BackupsDescribeTheStateBeforeTheFirstAssociation) {
    const std::wstring before = L"{AAAAAAAA-0000-0000-0000-000000000001}";
    const std::wstring intruder = L"{BBBBBBBB-0000-0000-0000-000000000002}";
    SetClasses(L".avi" + kProvider, nullptr, before);
    SetClasses(L".avi" + kExtract, nullptr, L"");
    FormatAssociator video(VideoFamily(), kSeven);
    ASSERT_EQ(video.Associate(L".avi"), S_OK);
    EXPECT_EQ(Classes(L".avi", peekora::kThumbnailProviderBackupValue), before);
    EXPECT_EQ(Classes(L".avi", peekora::kExtractImageBackupValue), L"");

    // Another program takes over; associating again keeps the old backups.
    SetClasses(L".avi" + kProvider, nullptr, intruder);
    // The backups from the first association are kept, so the intruder's CLSID is never recorded.
    ASSERT_EQ(video.Associate(L".avi"), S_OK);
    EXPECT_EQ(Classes(L".avi", peekora::kThumbnailProviderBackupValue), before);

    ASSERT_EQ(video.Unassociate(L".avi", false), S_OK);
    EXPECT_EQ(Classes(L".avi" + kProvider), before);
    // An empty backup puts back no empty value: the key goes.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".avi" + kExtract));
    // Unassociating removes the backup values once they are put back.
    EXPECT_EQ(Classes(L".avi", peekora::kThumbnailProviderBackupValue), L"<none>");
}

TEST_F(FormatAssociatorTest, BeforeVistaOnlyTheExtractImageKeyIsUsed) {
    SetClasses(L".mpg" + kProvider, nullptr, L"{AAAAAAAA-0000-0000-0000-000000000001}");
    FormatAssociator video(VideoFamily(), kXp);
    ASSERT_EQ(video.Associate(L".mpg"), S_OK);
    EXPECT_EQ(Classes(L".mpg" + kExtract), kReel);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".mpg" + kProvider));
    EXPECT_TRUE(video.IsAssociated(L".mpg"));
    EXPECT_FALSE(FormatAssociator(VideoFamily(), kSeven).IsAssociated(L".mpg"));
}

TEST_F(FormatAssociatorTest, ProgIdHandlersAreMovedAwayAndComeBackOnlyWhenAsked) {
    const std::wstring theirs = L"{CCCCCCCC-0000-0000-0000-000000000003}";
    SetClasses(L".m4a", nullptr, L"Player.Audio");
    SetClasses(L"Player.Audio" + kProvider, nullptr, theirs);
    FormatAssociator audio(AudioFamily(), kSeven);
    ASSERT_EQ(audio.Associate(L".m4a"), S_OK);
    // The ProgID's handler is backed up on the ProgID key itself, and its ShellEx key is removed.
    EXPECT_EQ(Classes(L"Player.Audio", peekora::kThumbnailProviderBackupValue), theirs);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Player.Audio\\ShellEx"));

    ASSERT_EQ(audio.Unassociate(L".m4a", false), S_OK);
    EXPECT_EQ(Classes(L"Player.Audio" + kProvider), L"<none>");
    ASSERT_EQ(audio.Associate(L".m4a"), S_OK);
    const FormatEntry entries[] = {{L".m4a"}};
    EXPECT_TRUE(audio.UnregisterAll(entries, true).empty());
    EXPECT_EQ(Classes(L"Player.Audio" + kProvider), theirs);
    EXPECT_EQ(Classes(L"Player.Audio", peekora::kThumbnailProviderBackupValue), L"<none>");
}

TEST_F(FormatAssociatorTest, AProgIdThatIsTheExtensionItselfIsLeftAlone) {
    // The ProgID ".WV" equals the extension without regard to case, so it is not treated as a
    // separate ProgID key.
    SetClasses(L".wv", nullptr, L".WV");
    FormatAssociator audio(AudioFamily(), kSeven);
    ASSERT_EQ(audio.Associate(L".wv"), S_OK);
    // The handler just written stays, and no ProgID backup overwrote anything.
    EXPECT_EQ(Classes(L".wv" + kProvider), kHark);
    EXPECT_EQ(Classes(L".wv", peekora::kThumbnailProviderBackupValue), L"<none>");
}

TEST_F(FormatAssociatorTest, TheUserDefinedListIsAppliedWithoutRegardToCase) {
    FormatAssociator video(VideoFamily(), kSeven);
    ASSERT_EQ(video.WriteUserDefinedList({L".abc", L".XYZ"}), S_OK);
    ASSERT_EQ(video.Associate(L".abc"), S_OK);
    ASSERT_EQ(video.Associate(L".XYZ"), S_OK);

    EXPECT_TRUE(video.ApplyUserDefinedList({L".xyz", L".new", L".bad;key"}).empty());
    EXPECT_TRUE(video.IsAssociated(L".xyz"));
    EXPECT_TRUE(video.IsAssociated(L".new"));
    EXPECT_FALSE(video.IsAssociated(L".abc"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".bad;key"));
    for (const wchar_t* key : {L"Software\\Orvane\\Peekora Configuration",
                               L"Software\\Wow6432Node\\Orvane\\Peekora Configuration"}) {
        std::wstring stored;
        ASSERT_EQ(keys::ReadString(HKEY_LOCAL_MACHINE, key, L"UserDefinedVideoFormats", &stored), S_OK);
        EXPECT_EQ(stored, L".xyz;.new");
    }
    // A stored entry that could name another key never comes back from the list.
    ASSERT_EQ(keys::WriteString(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Peekora Configuration",
                                L"UserDefinedVideoFormats", L";.ok;;.a;directory;..\\x;.OK"),
              S_OK);
    // Splitting on ';' gives "", ".ok", "", ".a", "directory", "..\x" and ".OK". The empty items,
    // "directory" (no dot), "..\x" (a backslash) and ".OK" (a repeat of ".ok" without regard to
    // case) are dropped.
    EXPECT_EQ(video.ReadUserDefinedList(), (std::vector<std::wstring>{L".ok", L".a"}));
}

TEST_F(FormatAssociatorTest, SystemDefaultsByVersion) {
    const FormatEntry entries[] = {{L".mp3"}, {L".flac"}, {L".mp2"}};
    struct Case {
        SystemVersion version;
        FormatAssociator::RestoreResult result;
        const wchar_t* mp3Provider;
        const wchar_t* mp2Extract;
    } cases[] = {
        {kSeven, FormatAssociator::RestoreResult::kDone, kSystemMediaExtractor, kSystemMediaExtractor},
        {kVista, FormatAssociator::RestoreResult::kDone, kSystemMediaExtractor, kSystemImageExtractor},
        {kEightOne, FormatAssociator::RestoreResult::kUnknownVersion, L"<none>", L"<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.minor);
        // Each case needs its own empty registry, because RegisterAll in an earlier case would
        // leave the extensions already associated.
        TempRoot fresh;  // each system starts from an empty registry
        FormatAssociator audio(AudioFamily(), c.version);
        EXPECT_TRUE(audio.RegisterAll(entries).empty());
        std::vector<std::wstring> failed;
        EXPECT_EQ(audio.RestoreSystemDefaults(entries, &failed), c.result);
        EXPECT_TRUE(failed.empty());
        EXPECT_FALSE(audio.IsAssociated(L".mp3"));
        EXPECT_EQ(Classes(L".mp3" + kProvider), c.mp3Provider);
        EXPECT_EQ(Classes(L".mp2" + kExtract), c.mp2Extract);
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".flac" + kProvider));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".flac" + kExtract));
    }
}

TEST_F(FormatAssociatorTest, RefusedWritesAndInvalidExtensionsAreReported) {
    FormatAssociator image(ImageFamily(), kSeven);
    // The invalid extension is rejected before any write, so the ';' never reaches another key.
    EXPECT_EQ(image.Associate(L".a;directory"), E_INVALIDARG);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"directory"));

    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".png", true), ERROR_SUCCESS);
    // RegisterAll continues past the refused .png: only .png is reported, and .gif is still
    // associated.
    const std::vector<std::wstring> failed = image.RegisterAll(ImageFamily().entries);
    EXPECT_EQ(failed, (std::vector<std::wstring>{L".png"}));
    EXPECT_TRUE(image.IsAssociated(L".gif"));
    // TIFF stays with the system's handler.
    EXPECT_FALSE(image.IsAssociated(L".tif"));
}

}  // namespace
}  // namespace peekora_test
