// The numbers of the tool's resources: dialog templates and their controls, pictures and strings.
// The resource files (resources/<language>/dialogs.txt, strings.txt, images/<number>.png) carry the
// same numbers; every number appears here once and the code names it from here. Control numbers
// are unique within one dialog only, so each dialog has its own group.
#pragma once

#include <array>

namespace peekora::conf::resource {

// The button that accepts a dialog, in every dialog that has one.
inline constexpr int kOk = 1;

// Pictures (images/<number>.png).
namespace image {
inline constexpr int kProgramIcon = 128;  // the window icon and the tooltips' title icon
inline constexpr int kLockedPanel = 153;  // the Testing page's left panel on version 8 and later

// The Advanced page's adornment previews, drawn by the page. The number after each one is the
// same preview with the file type's icon.
inline constexpr int kDropShadowPreview = 161;
inline constexpr int kPhotoFramePreview = 164;       // before version 7
inline constexpr int kLaterPhotoFramePreview = 166;  // version 7 and later
inline constexpr int kVideoReelPreview = 168;
inline constexpr int kNoAdornmentPreview = 170;
}  // namespace image

// About window.
namespace about_window {
inline constexpr int kTemplate = 100;
}  // namespace about_window

// Main window: the tab control holds the pages.
namespace main_window {
inline constexpr int kTemplate = 102;
inline constexpr int kTabs = 1001;
inline constexpr int kLanguageCombo = 1017;
inline constexpr int kLanguageLabel = 1018;
}  // namespace main_window

// Settings page.
namespace settings {
inline constexpr int kTemplate = 105;
inline constexpr int kWizardSlider = 1006;
inline constexpr int kLuminance = 1007;
inline constexpr int kUpperSlider = 1010;
inline constexpr int kLowerSlider = 1011;
inline constexpr int kEntropySlider = 1013;
inline constexpr int kRetrySpin = 1015;
inline constexpr int kPositionSlider = 1019;
inline constexpr int kApply = 1023;
inline constexpr int kCustomize = 1027;
inline constexpr int kEntropy = 1028;
inline constexpr int kRetryEdit = 1029;
inline constexpr int kSpeedLabel = 1031;
inline constexpr int kQualityLabel = 1032;
inline constexpr int kDarkLabel = 1035;
inline constexpr int kBrightLabel = 1036;
inline constexpr int kUpperLabel = 1037;
inline constexpr int kLowerLabel = 1038;
inline constexpr int kLowLabel = 1039;
inline constexpr int kHighLabel = 1040;
inline constexpr int kEntropyLabel = 1041;
inline constexpr int kRetryLabel = 1044;
inline constexpr int kBeginningLabel = 1045;
inline constexpr int kEndLabel = 1046;
inline constexpr int kPositionLabel = 1047;
inline constexpr int kScalingLabel = 1054;
inline constexpr int kScalingSlider = 1066;
inline constexpr int kScalingSpeed = 1067;
inline constexpr int kScalingQuality = 1068;
inline constexpr int kCoverArt = 1083;
}  // namespace settings

// Video, Audio and Image Formats pages: three templates with the same controls, and the video
// page's notice about the .swf renderer.
namespace formats {
inline constexpr int kVideoTemplate = 106;
inline constexpr int kAudioTemplate = 157;
inline constexpr int kImageTemplate = 158;
inline constexpr int kList = 1005;
inline constexpr int kRecursive = 1012;
inline constexpr int kEdit = 1014;
inline constexpr int kSelectAll = 1020;
inline constexpr int kSelectNone = 1021;
inline constexpr int kRestore = 1022;
inline constexpr int kAdd = 1023;
inline constexpr int kRemove = 1024;
inline constexpr int kBrowse = 1025;
inline constexpr int kApply = 1066;
inline constexpr int kRemoveAll = 1077;
inline constexpr int kStatus = 1078;
inline constexpr int kProgress = 1079;
inline constexpr int kStop = 1080;
inline constexpr int kCount = 1081;
inline constexpr int kFlashNotice = 1085;  // video only
}  // namespace formats

// Testing and Cache page.
namespace testing {
inline constexpr int kTemplate = 107;
inline constexpr int kClearCache = 1048;
inline constexpr int kLeftPanel = 1049;
inline constexpr int kFillCache = 1051;
inline constexpr int kRecurseCache = 1056;
inline constexpr int kRecursive = 1057;
inline constexpr int kForceUpdate = 1058;
inline constexpr int kProgress = 1060;
inline constexpr int kStatus = 1062;
inline constexpr int kRightPanel = 1063;
inline constexpr int kStop = 1064;
inline constexpr int kTargetZone = 1065;
inline constexpr int kModeCached = 1070;
inline constexpr int kModeSystem = 1071;
inline constexpr int kModeOutput = 1072;
inline constexpr int kLeftFrame = 1073;
inline constexpr int kRightFrame = 1074;
inline constexpr int kCounter = 1077;
inline constexpr int kSizeLabel = 1080;
inline constexpr int kSizeBox = 1082;
inline constexpr int kNetworkDrives = 1160;
}  // namespace testing

// About page.
namespace about_page {
inline constexpr int kTemplate = 108;
}  // namespace about_page

// Advanced page: one row of controls per perceived type (its adornment list, its type-icon check
// box and its preview).
namespace advanced {
inline constexpr int kTemplate = 109;
inline constexpr int kDebug = 1066;
inline constexpr int kApply = 1067;
inline constexpr int kFix = 1084;
inline constexpr int kVideoList = 1153;
inline constexpr int kVideoTypeIcon = 1154;
inline constexpr int kAudioList = 1155;
inline constexpr int kAudioTypeIcon = 1156;
inline constexpr int kImageList = 1157;
inline constexpr int kImageTypeIcon = 1158;
inline constexpr int kVideoPreview = 1159;
inline constexpr int kAudioPreview = 1160;
inline constexpr int kImagePreview = 1161;
}  // namespace advanced

// The string table, grouped by the window that shows each string.
namespace text {

// Message boxes: their captions.
inline constexpr int kErrorCaption = 107;
inline constexpr int kSuccessCaption = 109;
inline constexpr int kInformationCaption = 121;

// Shared by several pages.
inline constexpr int kWriteFailed = 106;
inline constexpr int kApplied = 108;
inline constexpr int kCannotInvokeCache = 122;
inline constexpr int kUnexpectedError = 136;
inline constexpr int kSubfoldersTip = 151;
inline constexpr int kNotWithThumbsDb = 173;
// The plural rule of the language ("1-n", ...).
inline constexpr int kPluralRule = 200;

// Main window.
inline constexpr int kAboutMenuItem = 101;
inline constexpr int kLanguageLabelText = 113;
inline constexpr int kExitText = 115;
inline constexpr int kExitQuestion = 133;
inline constexpr int kCaption = 180;
inline constexpr int kFolderChoiceTitle = 129;
// The tab captions, in the order of the pages.
inline constexpr int kSettingsTab = 110;
inline constexpr int kVideoFormatsTab = 195;
inline constexpr int kAudioFormatsTab = 196;
inline constexpr int kImageFormatsTab = 197;
inline constexpr int kTestingTab = 112;
inline constexpr int kAdvancedTab = 159;
inline constexpr int kAboutTab = 116;

// Settings page.
inline constexpr int kUpperFormat = 103;
inline constexpr int kLowerFormat = 104;
inline constexpr int kPositionFormat = 105;
inline constexpr int kScalingMethods = 138;
inline constexpr int kLuminanceTip = 139;
inline constexpr int kEntropyTip = 140;
inline constexpr int kScalingTip = 141;
inline constexpr int kScalingFormat = 142;
inline constexpr int kLevelNames = 143;
inline constexpr int kLuminanceTitle = 144;
inline constexpr int kEntropyTitle = 145;
inline constexpr int kScalingTitle = 146;
inline constexpr int kPositionTip = 147;
inline constexpr int kPositionTitle = 148;
inline constexpr int kRetryTip = 149;
inline constexpr int kRetryTitle = 150;
inline constexpr int kCoverArtTip = 181;
inline constexpr int kCoverArtTitle = 183;

// Format pages.
inline constexpr int kBrowseTip = 241;
inline constexpr int kEditTitle = 243;
inline constexpr int kEditTip = 244;
inline constexpr int kRestoreTip = 245;
inline constexpr int kRestoreQuestion = 246;
inline constexpr int kUnknownVersion = 247;
inline constexpr int kRestored = 248;
inline constexpr int kFlashTip = 249;
inline constexpr int kFlashRemedy = 250;
inline constexpr int kInvalidExtension = 251;
inline constexpr int kFailedExtensions = 252;
inline constexpr int kStopScanForLanguage = 265;

// Testing and Cache page.
inline constexpr int kTargetZoneTitle = 119;
inline constexpr int kTargetZoneTip = 120;
inline constexpr int kCacheCleared = 126;
inline constexpr int kClearingStillRunning = 127;
inline constexpr int kLiveTestingStopped = 137;
inline constexpr int kFreshInstallNote = 160;
inline constexpr int kThumbsDbNote = 164;
inline constexpr int kModeCachedTip = 165;
inline constexpr int kModeSystemTip = 166;
inline constexpr int kFillingStopped = 167;
inline constexpr int kSizeTip = 168;
inline constexpr int kSizeTitle = 169;
inline constexpr int kFillCacheTip = 170;
inline constexpr int kForceUpdateTip = 171;
inline constexpr int kScanningDrive = 172;
inline constexpr int kTotalTime = 174;
inline constexpr int kModeOutputTip = 191;
inline constexpr int kSelectSize = 193;
inline constexpr int kNetworkDrivesTip = 199;
inline constexpr int kLeftAlone = 257;
inline constexpr int kClearQuestion = 258;
inline constexpr int kNotCleared = 259;
inline constexpr int kPermissionDenied = 260;
inline constexpr int kUnexpectedFileError = 261;
inline constexpr int kStopForLanguage = 262;
inline constexpr int kCountingCache = 263;
inline constexpr int kClearingCache = 264;
// The panels' frame captions of each mode.
inline constexpr int kCachedCaption = 118;
inline constexpr int kGeneratedCaption = 161;
inline constexpr int kSystemCaption = 162;
inline constexpr int kPeekoraCaption = 163;
inline constexpr int kOutputCaption = 188;

// Advanced page.
inline constexpr int kBorderStyles = 253;
inline constexpr int kFixTip = 254;
inline constexpr int kFixTitle = 255;
inline constexpr int kNothingToFix = 256;

// Counted messages: the string numbers of a message's six plural forms, and which message is where.
inline constexpr std::array<int, 6> kPluralFamilies[] = {
    {123, 125, 201, 202, 203, 204},  // folders processed
    {124, 229, 230, 231, 232, 233},  // subfolder suffix
    {131, 132, 205, 206, 207, 208},  // the shell updated thumbnails
    {154, 179, 209, 210, 211, 212},  // unknown extensions added
    {175, 176, 213, 214, 215, 216},  // files detected
    {177, 178, 217, 218, 219, 220},  // files processed
    {186, 187, 221, 222, 223, 224},  // formats fixed
    {189, 190, 225, 226, 227, 228},  // output files processed
};

}  // namespace text

// The rows of text::kPluralFamilies.
namespace counted {
inline constexpr int kFolders = 0;
inline constexpr int kSubfolders = 1;
inline constexpr int kShellUpdated = 2;
inline constexpr int kFound = 3;
inline constexpr int kDetected = 4;
inline constexpr int kProcessed = 5;
inline constexpr int kFixed = 6;
inline constexpr int kOutput = 7;
}  // namespace counted

}  // namespace peekora::conf::resource
