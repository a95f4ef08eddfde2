// The Advanced page: the adornment choices per perceived type and what Apply writes of them, the
// preview pictures, the perceived-type repair and the debug switch in both registry views.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "ConfTestSupport.h"
#include "FormatAssociator.h"
#include "TypeDefaults.h"
#include "engine/Identifiers.h"
#include "pages/CTabAdvanced.h"
#include "platform/shell.h"

namespace peekora_test {
namespace {

using namespace peekora::conf;

// Identifiers of the page's controls, looked up through Item and ItemAs.
enum : int { kVideoList = 1153, kVideoEnable = 1154, kAudioEnable = 1156, kAudioPreview = 1160 };
enum : int { kFix = 1084, kDebug = 1066, kApply = 1067 };

// A value of an HKCR key: absent, or its string (numbers as decimal text).
std::optional<std::wstring> ClassesValue(const std::wstring& subKey, const wchar_t* name) {
    HKEY key = nullptr;
    // A missing key gives nullopt, just as a missing value does. EXPECT_FALSE on the result
    // therefore means absent, while an empty wstring means present with empty text.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    // The first query reads only the type and size. A DWORD is then read separately and turned
    // into decimal text, so Treatment 2 compares equal to L"2".
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    std::optional<std::wstring> value;
    if (result == ERROR_SUCCESS && type == REG_DWORD) {
        DWORD number = 0;
        size = sizeof number;
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
        value = std::to_wstring(number);
    } else if (result == ERROR_SUCCESS) {
        // Any other type is read as a string. A failed read still counts as present and gives
        // L"?".
        value = peekora::ReadRegistryString(key, name).value_or(L"?");
    }
    RegCloseKey(key);
    return value;
}

void SetPerceivedType(const std::wstring& extension, const std::wstring& word) {
    HKEY key = nullptr;
    // The key is created if missing. Because this ASSERT sits in a void helper, a failure returns
    // only from the helper, not from the test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, extension.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"PerceivedType", 0, REG_SZ, reinterpret_cast<const BYTE*>(word.c_str()),
                   static_cast<DWORD>((word.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

class AdvancedPageTest : public ConfTest {
protected:
    // Each call replaces the previous page, so reopening reads the registry anew.
    void Open(SystemVersion version = SystemVersion{6, 1}) {
        page_ = std::make_unique<CTabAdvanced>(nullptr, version);
        ASSERT_TRUE(page_->Create(nullptr));
    }
    void Click(int id) { page_->ItemAs<QPushButton>(id)->click(); }
    std::unique_ptr<CTabAdvanced> page_;
};

TEST_F(AdvancedPageTest, MissingKeysShowDisabledWithIconAndApplyWritesOnlyTheDebugSwitch) {
    Open();
    // With no keys written, the video list shows kDisabled out of four choices, and the icon box
    // is checked.
    EXPECT_EQ(page_->ItemAs<QComboBox>(kVideoList)->currentIndex(), CTabAdvanced::kDisabled);
    EXPECT_EQ(page_->ItemAs<QComboBox>(kVideoList)->count(), 4);
    EXPECT_TRUE(page_->ItemAs<QCheckBox>(kVideoEnable)->isChecked());
    EXPECT_EQ(page_->Item(kAudioPreview)->property("previewNumber").toInt(), 171);
    const int notified = peekora::ShellChangeNotifyCount();
    const int iconReloads = peekora::SettingChangeCount();
    Click(kApply);
    // Neither counter moves, so an Apply that changes no choice neither notifies the shell nor
    // reloads icons.
    EXPECT_EQ(peekora::ShellChangeNotifyCount(), notified);
    EXPECT_EQ(peekora::SettingChangeCount(), iconReloads);
    for (const wchar_t* type : {L"audio", L"image", L"video"}) {
        const std::wstring key = std::wstring(L"SystemFileAssociations\\") + type;
        EXPECT_FALSE(ClassesValue(key, L"Treatment")) << type;
        EXPECT_FALSE(ClassesValue(key, L"TypeOverlay")) << type;
    }
    // The debug switch is written to both views at every Apply, changed or not.
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        EXPECT_EQ(ReadViewDword(peekora::kEngineSettingsKey, L"Debug", view), 0u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Success);
}

TEST_F(AdvancedPageTest, ApplyWritesChangedChoicesAndTellsTheShell) {
    Open();
    page_->ItemAs<QCheckBox>(kAudioEnable)->setChecked(false);
    page_->ItemAs<QComboBox>(kVideoList)->setCurrentIndex(CTabAdvanced::kPhotoFrame);
    page_->ItemAs<QCheckBox>(kDebug)->setChecked(true);
    // Unchecking the audio icon changes its preview from 171 to 170, the first row of the table in
    // PreviewFollowsStyleIconAndSystemVersion.
    EXPECT_EQ(page_->Item(kAudioPreview)->property("previewNumber").toInt(), 170);
    const int notified = peekora::ShellChangeNotifyCount();
    const int iconReloads = peekora::SettingChangeCount();
    Click(kApply);
    EXPECT_EQ(peekora::ShellChangeNotifyCount(), notified + 1);
    EXPECT_EQ(peekora::SettingChangeCount(), iconReloads + 1);
    // Turning the icon off writes TypeOverlay as an empty string rather than leaving it absent.
    EXPECT_EQ(ClassesValue(L"SystemFileAssociations\\audio", L"TypeOverlay"), std::wstring());
    // The photo-frame choice is stored as Treatment 2.
    EXPECT_EQ(ClassesValue(L"SystemFileAssociations\\video", L"Treatment"), L"2");
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
        EXPECT_EQ(ReadViewDword(peekora::kEngineSettingsKey, L"Debug", view), 1u);

    // A new page shows what was written; undoing it deletes the values.
    Open();
    EXPECT_FALSE(page_->ItemAs<QCheckBox>(kAudioEnable)->isChecked());
    EXPECT_EQ(page_->ItemAs<QComboBox>(kVideoList)->currentIndex(), CTabAdvanced::kPhotoFrame);
    EXPECT_TRUE(page_->ItemAs<QCheckBox>(kDebug)->isChecked());
    page_->ItemAs<QCheckBox>(kAudioEnable)->setChecked(true);
    page_->ItemAs<QComboBox>(kVideoList)->setCurrentIndex(CTabAdvanced::kDisabled);
    Click(kApply);
    // Going back to the defaults deletes both values instead of writing the default ones.
    EXPECT_FALSE(ClassesValue(L"SystemFileAssociations\\audio", L"TypeOverlay"));
    EXPECT_FALSE(ClassesValue(L"SystemFileAssociations\\video", L"Treatment"));
}

// As installed, the machine-wide registry makes thumbnails plain; the page shows that, and a user
// who turns the type icon on turns it on for themselves alone.
TEST_F(AdvancedPageTest, TheInstallationsPlainDefaultsShowAndAUserUndoesThemAlone) {
    // The user's root is saved here because the test points PEEKORA_ROOT back to it after
    // `machine` is created and filled.
    const std::string user = getenv("PEEKORA_ROOT");
    TempRoot machine;
    for (const wchar_t* family : {L"audio", L"image", L"video"}) ASSERT_TRUE(SUCCEEDED(WriteTypeDefaults(family, true)));
    // The defaults also give .mkv its PerceivedType.
    EXPECT_EQ(ClassesValue(L".mkv", L"PerceivedType"), L"video");
    setenv("PEEKORA_ROOT", user.c_str(), 1);
    setenv("PEEKORA_MACHINE_ROOT", machine.Path().c_str(), 1);
    Open();
    // The machine's plain defaults show as both icon boxes unchecked.
    for (int enable : {kVideoEnable, kAudioEnable}) EXPECT_FALSE(page_->ItemAs<QCheckBox>(enable)->isChecked());
    page_->ItemAs<QCheckBox>(kVideoEnable)->setChecked(true);
    const int notified = peekora::ShellChangeNotifyCount();
    Click(kApply);
    EXPECT_EQ(peekora::ShellChangeNotifyCount(), notified + 1);
    // For video the merged view now shows no TypeOverlay, while audio still shows the machine's
    // empty one.
    EXPECT_FALSE(ClassesValue(L"SystemFileAssociations\\video", L"TypeOverlay"));
    EXPECT_EQ(ClassesValue(L"SystemFileAssociations\\audio", L"TypeOverlay"), std::wstring());
    Open();
    EXPECT_TRUE(page_->ItemAs<QCheckBox>(kVideoEnable)->isChecked());
    unsetenv("PEEKORA_MACHINE_ROOT");
    setenv("PEEKORA_ROOT", machine.Path().c_str(), 1);
    // With the machine root read on its own, its video value is still the empty string, so the
    // user's choice left it untouched.
    EXPECT_EQ(ClassesValue(L"SystemFileAssociations\\video", L"TypeOverlay"), std::wstring());
    setenv("PEEKORA_ROOT", user.c_str(), 1);
}

// Apply deletes an associated extension's own Treatment even though no choice on the page changed.
TEST_F(AdvancedPageTest, ApplyClearsTheBorderStyleOfAnAssociatedExtension) {
    FormatAssociator(VideoFamily()).Associate(L".mkv");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"SystemFileAssociations\\.mkv", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD reel = 3;
    RegSetValueExW(key, L"Treatment", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&reel), sizeof reel);
    RegCloseKey(key);
    Open();
    Click(kApply);
    EXPECT_FALSE(ClassesValue(L"SystemFileAssociations\\.mkv", L"Treatment"));
}

TEST_F(AdvancedPageTest, PreviewFollowsStyleIconAndSystemVersion) {
    // The same style can give different numbers: kPhotoFrame gives 166 on 6.1, 164 on 6.0, and 165
    // on 5.1 with the icon. Style -1 with the icon gives 171, the number the missing-keys case
    // shows.
    const struct {
        int style;
        bool icon;
        SystemVersion version;
        int number;
    } cases[] = {
        {CTabAdvanced::kDisabled, false, {6, 1}, 170},   {-1, true, {6, 1}, 171},
        {CTabAdvanced::kDropShadow, false, {6, 1}, 161}, {CTabAdvanced::kPhotoFrame, false, {6, 1}, 166},
        {CTabAdvanced::kPhotoFrame, false, {6, 0}, 164}, {CTabAdvanced::kPhotoFrame, true, {5, 1}, 165},
        {CTabAdvanced::kVideoReel, true, {6, 2}, 169},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTabAdvanced::PreviewNumber(c.style, c.icon, c.version), c.number) << c.style << " " << c.icon;
    // Every picture is drawn, differs from the others and carries the icon in its corner or not.
    std::vector<QImage> pictures;
    // Numbers 161 to 171 except 163 make ten pictures. Each must be 48 × 48 and differ from every
    // one drawn before it.
    for (int number = 161; number <= 171; ++number) {
        if (number == 163) continue;
        const QImage picture = CTabAdvanced::DrawPreview(number);
        EXPECT_EQ(picture.size(), QSize(48, 48));
        for (const QImage& other : pictures) EXPECT_NE(picture, other) << number;
        pictures.push_back(picture);
    }
    // Pixel (40, 40) is where 170 and 171 must differ, in the corner the icon occupies.
    EXPECT_NE(CTabAdvanced::DrawPreview(170).pixel(40, 40), CTabAdvanced::DrawPreview(171).pixel(40, 40));
}

TEST_F(AdvancedPageTest, FixRewritesWrongPerceivedTypesOfAssociatedExtensionsOnly) {
    Open();
    Click(kFix);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Information);
    // With nothing associated, the repair shows an Information box and writes no PerceivedType.
    EXPECT_FALSE(ClassesValue(L".mkv", L"PerceivedType"));

    FormatAssociator video(VideoFamily());
    video.Associate(L".mkv");
    video.Associate(L".avi");
    // .foo is user-defined and has no PerceivedType, so the repair gives it one.
    video.ApplyUserDefinedList({L".foo"});
    // Only the case differs from "video", yet the repair counts this as wrong.
    SetPerceivedType(L".mkv", L"Video");
    SetPerceivedType(L".avi", L"video");
    SetPerceivedType(L".mp4", L"Video");  // not associated: left alone
    boxes_.clear();
    Click(kFix);
    EXPECT_EQ(ClassesValue(L".mkv", L"PerceivedType"), L"video");
    EXPECT_EQ(ClassesValue(L".foo", L"PerceivedType"), L"video");
    EXPECT_EQ(ClassesValue(L".mp4", L"PerceivedType"), L"Video");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, BoxKind::Success);
    // Two formats are fixed here, .mkv and .foo. .avi was already right and is not listed.
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("2"))) << boxes_[0].text.toStdString();
    EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral(".mkv")));
    EXPECT_FALSE(boxes_[0].text.contains(QStringLiteral(".avi")));

    // A write the registry refuses is neither counted nor listed.
    SetPerceivedType(L".mkv", L"Video");
    SetPerceivedType(L".avi", L"Video");
    // With .mkv refusing writes, only .avi is fixed, and the message counts and lists it alone.
    ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_CLASSES_ROOT, L".mkv", true), ERROR_SUCCESS);
    boxes_.clear();
    Click(kFix);
    EXPECT_EQ(ClassesValue(L".avi", L"PerceivedType"), L"video");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Found and fixed 1 badly set format: .avi."));

    // Before Vista the adornments and the repair are off.
    Open(SystemVersion{5, 1});
    // On version 5.1 the repair button and the video list are disabled.
    EXPECT_FALSE(page_->Item(kFix)->isEnabled());
    EXPECT_FALSE(page_->Item(kVideoList)->isEnabled());
}

TEST_F(AdvancedPageTest, ADebugSwitchRefusedInEitherViewShowsTheErrorBox) {
    for (const wchar_t* refused : {L"Software\\Orvane\\Peekora", L"Software\\Wow6432Node\\Orvane\\Peekora"}) {
        // A fresh root for each key keeps the refusal set in one pass from carrying into the next.
        TempRoot root;
        boxes_.clear();
        ASSERT_EQ(peekora::SetKeyWritesRefused(HKEY_LOCAL_MACHINE, refused, true), ERROR_SUCCESS);
        Open();
        Click(kApply);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, BoxKind::Error);
    }
}

}  // namespace
}  // namespace peekora_test
