// The command line's unattended run: which families are registered, and unregistering everything
// with the handlers of extensions and ProgIDs put back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "AssociationCommand.h"
#include "FormatAssociator.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "peekora_test/TempRoot.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;
namespace keys = peekora::keys;

const std::wstring kProvider = std::wstring(L"\\ShellEx\\") + peekora::kThumbnailProviderKey;

std::wstring Classes(const std::wstring& key) {
    std::wstring text;
    return SUCCEEDED(keys::ReadString(HKEY_CLASSES_ROOT, key, nullptr, &text)) ? text : L"<none>";
}

class AssociationCommandTest : public RootTest {
protected:
    void SetUp() override {
        setenv("PEEKORA_MACHINE_ROOT", "", 1);
        setenv("PEEKORA_WINDOWS_VERSION", "6.1", 1);
    }
    void TearDown() override { unsetenv("PEEKORA_MACHINE_ROOT"); }
};

TEST_F(AssociationCommandTest, RegistersTheChosenFamiliesThatHaveAPage) {
    const auto allPages = [](const FormatFamily&) { return true; };
    EXPECT_TRUE(RunAssociationCommand(false, kAudioBit | kImageBit, allPages).empty());
    EXPECT_TRUE(FormatAssociator(AudioFamily()).IsAssociated(L".mp3"));
    EXPECT_TRUE(FormatAssociator(ImageFamily()).IsAssociated(L".png"));
    EXPECT_FALSE(FormatAssociator(VideoFamily()).IsAssociated(L".mkv"));

    // Without its handler library the image family has no page, so nothing of it is registered.
    // A registry of its own: the run above associated every image type already.
    TempRoot fresh;
    const auto noImagePage = [](const FormatFamily& family) { return &family != &ImageFamily(); };
    EXPECT_TRUE(RunAssociationCommand(false, kVideoBit | kImageBit, noImagePage).empty());
    EXPECT_TRUE(FormatAssociator(VideoFamily()).IsAssociated(L".mkv"));
    EXPECT_FALSE(FormatAssociator(ImageFamily()).IsAssociated(L".png"));
    EXPECT_FALSE(FormatAssociator(ImageFamily()).IsAssociated(L".jpg"));
}

TEST_F(AssociationCommandTest, UnregisterPutsBackWhatWasThereAndReportsRefusals) {
    const std::wstring theirs = L"{DDDDDDDD-0000-0000-0000-000000000004}";
    ASSERT_EQ(keys::WriteString(HKEY_CLASSES_ROOT, L".mp4" + kProvider, nullptr, theirs), S_OK);
    ASSERT_EQ(keys::WriteString(HKEY_CLASSES_ROOT, L".flac", nullptr, L"Player.Flac"), S_OK);
    ASSERT_EQ(keys::WriteString(HKEY_CLASSES_ROOT, L"Player.Flac" + kProvider, nullptr, theirs), S_OK);
    const auto allPages = [](const FormatFamily&) { return true; };
    ASSERT_TRUE(RunAssociationCommand(false, kVideoBit | kAudioBit | kImageBit, allPages).empty());
    // A user-defined extension of a family whose page is gone is still unregistered.
    FormatAssociator image(ImageFamily());
    ASSERT_TRUE(image.ApplyUserDefinedList({L".xcf"}).empty());

    const auto noImagePage = [](const FormatFamily& family) { return &family != &ImageFamily(); };
    EXPECT_TRUE(RunAssociationCommand(true, 0, noImagePage).empty());
    EXPECT_EQ(Classes(L".mp4" + kProvider), theirs);
    EXPECT_EQ(Classes(L"Player.Flac" + kProvider), theirs);
    EXPECT_FALSE(image.IsAssociated(L".xcf"));

    ASSERT_TRUE(RunAssociationCommand(false, kVideoBit, allPages).empty());
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".avi", true), ERROR_SUCCESS);
    EXPECT_EQ(RunAssociationCommand(true, 0, allPages), (std::vector<std::wstring>{L".avi"}));
}

}  // namespace
}  // namespace peekora_test
