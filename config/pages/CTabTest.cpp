// The Testing and Cache page.
#include "CTabTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "ExtensionRules.h"
#include "FormatExtensions.h"
#include "TestPanels.h"
#include "dialogs/COpenFolderDialog.h"
#include "dialogs/FormatText.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/PluralRules.h"
#include "dialogs/RegistryValues.h"
#include "dialogs/Resources.h"
#include "engine/Identifiers.h"
#include "handlerkeys/RegistryHelpers.h"
#include "platform/drives.h"
#include "platform/shell.h"
#include "resources/Resource.h"
#include "workers/CacheClearing.h"
#include "workers/DeleteThumbsDb.h"
#include "workers/EnumerateFolder.h"
#include "workers/FillCacheWorker.h"
#include "workers/ForceUpdateScope.h"
#include "workers/OutputWorker.h"
#include "workers/RefreshCacheWorker.h"
#include "workers/RefreshThumbsDbWorker.h"
#include "workers/StopFlags.h"
#include "workers/WorkerApartment.h"
#include "workers/WorkerMessages.h"

namespace peekora::conf {
namespace {

using namespace resource::testing;
using namespace resource::text;
namespace counted = resource::counted;

// Indexed by Mode. The order must match the enum, because the mode's number also indexes the
// caption table and is stored as TestingMode (1 system, 2 output).
constexpr int kModeButtons[] = {kModeCached, kModeSystem, kModeOutput};

// Read and written under HKEY_CURRENT_USER for the shell's own ThumbnailSize.
const wchar_t* const kShellExplorerKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";
// Offered in the size box. Typed values are clamped to kMinSize..kMaxSize when committed, not
// limited to these choices.
constexpr int kSizeChoices[] = {64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240, 256};
constexpr int kMinSize = 32;
constexpr int kMaxSize = 256;
// The summary names at most this many files that were left alone.
constexpr size_t kListedRefusals = 10;

// The page's own values are written to both views, the twin view first; failures are ignored.
void WriteToolValue(const wchar_t* name, DWORD value) {
    // The two writes are independent. A failure in one view does not stop the other, and neither
    // failure reaches the caller.
    keys::WriteDword(HKEY_LOCAL_MACHINE, kConfigurationKey, name, value, KEY_WOW64_32KEY);
    keys::WriteDword(HKEY_LOCAL_MACHINE, kConfigurationKey, name, value, KEY_WOW64_64KEY);
}

std::optional<DWORD> ReadShellThumbnailSize() {
    DWORD value = 0;
    // A failed read gives nullopt, and LoadThumbnailSize then shows 96.
    if (FAILED(keys::ReadDword(HKEY_CURRENT_USER, kShellExplorerKey, L"ThumbnailSize", &value))) return std::nullopt;
    return value;
}

bool InSet(const std::vector<std::wstring>& set, const std::wstring& path) {
    const std::wstring extension = LowerExtension(path);
    // A path without an extension is never in any set. Only the lowered extension is compared.
    return !extension.empty() && ContainsExtension(set, extension);
}

QString PluralText(int family, uint64_t count, std::initializer_list<FormatArgument> arguments) {
    // The count chooses the plural form's resource within the family; the arguments then fill that
    // form's text.
    return FormatText(Resources::String(SelectPluralForm(kPluralFamilies[family], count)), arguments);
}

QString DetectedAndProcessed(uint64_t detected, uint64_t processed) {
    // Two plural sentences joined directly: first the detected count, then the processed count,
    // for the stop and error boxes.
    return PluralText(counted::kDetected, detected, {static_cast<int64_t>(detected)}) +
           PluralText(counted::kProcessed, processed, {static_cast<int64_t>(processed)});
}

}  // namespace

CTabTest::CTabTest(QWidget* parent, SystemVersion version) : CToolTipDialog(kTemplate, parent), version_(version) {
    // The message types are registered once per process before any worker can post one.
    RegisteredMessage(WorkerMessageKind::RefreshCacheProcess);
}

// A std::thread still joinable at destruction calls std::terminate, so any running job is stopped
// and joined first.
CTabTest::~CTabTest() {
    StopAndJoinWorker();
}

bool CTabTest::IsRecursive() const {
    const auto* box = ItemAs<QCheckBox>(kRecursive);
    // A missing box counts as unchecked.
    return box != nullptr && box->isChecked();
}

bool CTabTest::AcceptsFile(const std::wstring& path, bool videoOnly) const {
    return InSet(videoOnly ? videoSet_ : supportedSet_, path);
}

// If neither the system nor the output button is checked, the mode is cached-versus-generated.
CTabTest::Mode CTabTest::CurrentMode() const {
    if (const auto* system = ItemAs<QRadioButton>(kModeSystem); system && system->isChecked()) return kSystemVsPeekora;
    if (const auto* output = ItemAs<QRadioButton>(kModeOutput); output && output->isChecked()) return kOutputToFile;
    return kCachedVsGenerated;
}

int CTabTest::ThumbnailSize() const {
    const auto* box = ItemAs<QComboBox>(kSizeBox);
    // 0 when the box is missing or its text is not a number. ProcessFiles refuses output mode with
    // size 0.
    return box != nullptr ? box->currentText().toInt() : 0;
}

QImage CTabTest::LeftPicture() const {
    return leftPicture_;
}

QImage CTabTest::RightPicture() const {
    return rightPicture_;
}

void CTabTest::OnInitDialog() {
    targetZone_ = new CDragDropStatic(Item(kTargetZone), this);
    // The picture panels say "Drop files and folders here": their frames and pictures take drops
    // as the target zone does.
    for (int id : {kLeftFrame, kRightFrame, kLeftPanel, kRightPanel}) new CDragDropStatic(Item(id), this);
    // Starts idle: the status, progress, stop and counter controls are disabled, and the job
    // buttons are enabled.
    SetBusy(false);
    auto* progress = ItemAs<QProgressBar>(kProgress);
    progress->setRange(0, 100);
    progress->setValue(0);

    // Before Vista, the cache-recursion box is shown, Fill Cache and Force Update are disabled,
    // and the size box is loaded at once.
    const bool preVista = version_.PreVista();
    Item(kRecurseCache)->setVisible(preVista);
    if (version_.EightOrLater()) {
        ItemAs<QLabel>(kLeftPanel)->setPixmap(Resources::Bitmap(resource::image::kLockedPanel));
    }

    auto* size = ItemAs<QComboBox>(kSizeBox);
    for (int choice : kSizeChoices) size->addItem(QString::number(choice));
    // Three digits at most. Non-digits are stripped as they are typed, by OnSizeEdited.
    size->lineEdit()->setMaxLength(3);
    connect(size->lineEdit(), &QLineEdit::textEdited, this, &CTabTest::OnSizeEdited);
    connect(size->lineEdit(), &QLineEdit::editingFinished, this, &CTabTest::OnSizeCommitted);
    // Picking a listed size commits it like finishing an edit: clamped, shown and written.
    connect(size, &QComboBox::activated, this, [this](int) { OnSizeCommitted(); });

    if (preVista) {
        LoadThumbnailSize();
        Item(kFillCache)->setEnabled(false);
        Item(kForceUpdate)->setEnabled(false);
    }

    // The designer pictures are kept as defaults before any job changes the panels; ShowDefault
    // restores them.
    leftDefault_ = ItemAs<QLabel>(kLeftPanel)->pixmap().toImage();
    rightDefault_ = ItemAs<QLabel>(kRightPanel)->pixmap().toImage();
    leftPicture_ = leftDefault_;
    rightPicture_ = rightDefault_;

    for (Mode mode : {kCachedVsGenerated, kSystemVsPeekora, kOutputToFile}) {
        connect(ItemAs<QRadioButton>(kModeButtons[mode]), &QRadioButton::clicked, this,
                [this, mode] { OnModeClicked(mode); });
    }
    const std::optional<DWORD> stored = ReadDword(kConfigurationKey, L"TestingMode");
    // Stored 1 or 2 selects those modes; absent or any other value selects cached. SelectMode
    // writes the mode back, so an unknown value is replaced by 0.
    SelectMode(stored == DWORD{1} ? kSystemVsPeekora : stored == DWORD{2} ? kOutputToFile : kCachedVsGenerated);

    // A stored value wins. When it is absent, whenAbsent applies if given, else the template's
    // state stays. Each click writes at once, with no Apply step.
    const auto bindBox = [this](int id, const wchar_t* name, std::optional<bool> whenAbsent) {
        auto* box = ItemAs<QCheckBox>(id);
        if (const std::optional<DWORD> value = ReadDword(kConfigurationKey, name)) {
            box->setChecked(*value != 0);
        } else if (whenAbsent) {
            box->setChecked(*whenAbsent);
        }
        connect(box, &QCheckBox::clicked, this, [name](bool checked) { WriteToolValue(name, checked ? 1 : 0); });
    };
    bindBox(kRecursive, L"RecurseTestTarget", std::nullopt);
    bindBox(kForceUpdate, L"ForceUpdateCache", std::nullopt);
    bindBox(kNetworkDrives, L"IncludeNetworkDrive", std::nullopt);
    bindBox(kRecurseCache, L"RecurseCache", true);

    // The panels and the clear button carry a note that depends on the system: the thumbs.db one
    // before Vista, the other from Vista on.
    const int lockNote = preVista ? kThumbsDbNote : kFreshInstallNote;
    AddToolTip(kRecursive, kSubfoldersTip);
    AddToolTip(kRecurseCache, kSubfoldersTip);
    AddToolTip(kModeCached, kModeCachedTip);
    AddToolTip(kModeSystem, kModeSystemTip);
    AddToolTip(kModeOutput, kModeOutputTip);
    AddToolTip(kSizeBox, kSizeTip);
    AddToolTip(kFillCache, kFillCacheTip, kNotWithThumbsDb);
    AddToolTip(kNetworkDrives, kNetworkDrivesTip);
    AddToolTip(kForceUpdate, kForceUpdateTip);
    AddToolTip(kLeftPanel, kTargetZoneTip, lockNote);
    AddToolTip(kRightPanel, kTargetZoneTip, lockNote);
    AddToolTip(kClearCache, lockNote);

    // Stop only raises the flags; each worker checks them and ends on its own.
    connect(ItemAs<QPushButton>(kStop), &QPushButton::clicked, this, &CTabTest::Stop);
    connect(ItemAs<QPushButton>(kFillCache), &QPushButton::clicked, this, [this] { FillCache(); });
    connect(ItemAs<QPushButton>(kClearCache), &QPushButton::clicked, this, [this] { ClearCache(); });
    // A switch left at 1 by a job that never ended would bypass the handlers' cache for good.
    ClearStaleForceUpdate();
}

void CTabTest::OnDestroyWindow() {
    // The window goes (a language change re-creates it): the job is stopped and waited for, and
    // what it posted meanwhile is dropped with its payloads.
    StopAndJoinWorker();
    // Every registered worker message kind posted to this object is removed, so a re-created
    // window receives nothing from the old job.
    for (int kind = 0; kind < kWorkerMessageKinds; ++kind) {
        QCoreApplication::removePostedEvents(this, RegisteredMessage(static_cast<WorkerMessageKind>(kind)));
    }
    // Reset directly, so the re-created page starts idle and out of fill mode.
    busy = 0;
    fillMode_ = false;
    targetZone_ = nullptr;
    CToolTipDialog::OnDestroyWindow();
}

QString CTabTest::ToolTipTitle(int controlId) const {
    switch (controlId) {
        case kClearCache:
        case kFillCache:
        case kForceUpdate:
        case kModeCached:
        case kModeSystem:
        case kModeOutput:
        case kNetworkDrives:
            // The button's own caption, with the '&' mnemonic markers removed. Both subfolder
            // boxes take kRecursive's caption.
            return ItemAs<QAbstractButton>(controlId)->text().remove('&');
        case kRecurseCache:
        case kRecursive:
            return ItemAs<QAbstractButton>(kRecursive)->text().remove('&');
        case kLeftPanel:
        case kRightPanel:
            return Resources::String(kTargetZoneTitle);
        case kSizeBox:
            return Resources::String(kSizeTitle);
        default:
            return {};
    }
}

void CTabTest::showEvent(QShowEvent* event) {
    CToolTipDialog::showEvent(event);
    // Refreshed on every showing, so changes made on the format pages reach the next job.
    RefreshExtensions();
}

void CTabTest::RefreshExtensions() {
    associatedSet_ = AssociatedExtensions();
    supportedSet_ = SupportedExtensions();
    videoSet_ = CollectExtensions(VideoFamily(), false);
    extensionHandlers_.clear();
    // An extension listed by more than one family keeps the last family's handler; in this order
    // video, then audio, then image, so image wins.
    for (const FormatFamily* family : {&VideoFamily(), &AudioFamily(), &ImageFamily()}) {
        for (const std::wstring& extension : CollectExtensions(*family, false)) {
            extensionHandlers_[extension] = family->handler;
        }
    }
}

void CTabTest::SelectMode(Mode mode) {
    // setChecked does not emit clicked, so OnModeClicked is called directly to write the mode and
    // update the captions and size box.
    ItemAs<QRadioButton>(kModeButtons[mode])->setChecked(true);
    OnModeClicked(mode);
}

void CTabTest::OnModeClicked(Mode mode) {
    WriteToolValue(L"TestingMode", static_cast<DWORD>(mode));
    static constexpr int kCaptions[3][2] = {
        {kCachedCaption, kGeneratedCaption}, {kSystemCaption, kPeekoraCaption}, {kOutputCaption, kOutputCaption}};
    ItemAs<QGroupBox>(kLeftFrame)->setTitle(Resources::String(kCaptions[mode][0]));
    ItemAs<QGroupBox>(kRightFrame)->setTitle(Resources::String(kCaptions[mode][1]));
    // The size box applies before Vista in every mode, and from Vista on only to file output.
    const bool sizeShown = version_.PreVista() || mode == kOutputToFile;
    Item(kSizeLabel)->setVisible(sizeShown);
    Item(kSizeBox)->setVisible(sizeShown);
    if (sizeShown) LoadThumbnailSize();
}

void CTabTest::LoadThumbnailSize() {
    // Output mode reads the tool's own size; the other modes read the shell's. With neither value,
    // the box shows 96.
    const std::optional<DWORD> size = CurrentMode() == kOutputToFile ? ReadDword(kConfigurationKey, L"ThumbnailSize")
                                                                     : ReadShellThumbnailSize();
    ItemAs<QComboBox>(kSizeBox)->setCurrentText(size ? QString::number(*size) : QStringLiteral("96"));
}

void CTabTest::OnSizeEdited(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // Text already all digits is left alone. Otherwise, for example "1a2" becomes "12", with the
    // cursor at the end.
    if (digits == text) return;
    QLineEdit* edit = ItemAs<QComboBox>(kSizeBox)->lineEdit();
    edit->setText(digits);
    edit->setCursorPosition(static_cast<int>(digits.size()));
}

void CTabTest::OnSizeCommitted() {
    auto* box = ItemAs<QComboBox>(kSizeBox);
    // Out-of-range and empty input are clamped: 20 gives 32, 500 gives 256, and empty text reads
    // as 0, so it also gives 32.
    const int size = std::clamp(box->currentText().toInt(), kMinSize, kMaxSize);
    box->setCurrentText(QString::number(size));
    // Before Vista, outside output mode, the size is the shell's own per-user value; otherwise it
    // is the tool's value in both views.
    if (version_.PreVista() && CurrentMode() != kOutputToFile) {
        keys::WriteDword(HKEY_CURRENT_USER, kShellExplorerKey, L"ThumbnailSize", static_cast<DWORD>(size));
    } else {
        WriteToolValue(L"ThumbnailSize", static_cast<DWORD>(size));
    }
}

void CTabTest::SetBusy(bool value) {
    // The manager's busy state is set even before the window exists; the controls are touched only
    // once it does.
    IDragDropManager::SetBusy(value);
    if (!IsCreated()) return;
    for (int id : {kStatus, kProgress, kStop, kCounter}) Item(id)->setEnabled(value);
    for (int id : kModeButtons) Item(id)->setEnabled(!value);
    Item(kFillCache)->setEnabled(!value && !version_.PreVista());
    Item(kClearCache)->setEnabled(!value);
    if (value) {
        // Cleared when a job starts, so a Stop from the last job does not end the new one at once.
        enumerationStop = false;
        processingStop = false;
    } else {
        auto* progress = ItemAs<QProgressBar>(kProgress);
        // A job left the bar indeterminate (maximum 0); the normal 0..100 range is restored.
        if (progress->maximum() == 0) progress->setRange(0, 100);
        fillMode_ = false;
    }
}

std::vector<std::wstring> CTabTest::DrivesToFill() const {
    std::vector<std::wstring> roots;
    // The first call returns the size needed. A result not below the buffer size means the drive
    // list grew between the calls, and no drives are returned.
    const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
    if (needed == 0) return roots;
    std::vector<wchar_t> buffer(needed + 1);
    const DWORD written = GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (written == 0 || written >= buffer.size()) return roots;
    const bool network = ItemAs<QCheckBox>(kNetworkDrives)->isChecked();
    for (const wchar_t* root = buffer.data(); *root != L'\0'; root += std::wcslen(root) + 1) {
        const UINT type = GetDriveTypeW(root);
        // Fixed drives are always filled; remote drives only when the network box is checked.
        if (type == DRIVE_FIXED || (type == DRIVE_REMOTE && network)) roots.emplace_back(root);
    }
    return roots;
}

void CTabTest::FillCache() {
    if (version_.PreVista()) return InformationBox(this, kNotWithThumbsDb);
    // Ignored while a job runs, or when GetLogicalDrives reports no drives.
    if (IsBusy() || GetLogicalDrives() == 0) return;
    std::vector<std::wstring> roots = DrivesToFill();
    fillMode_ = true;
    SetBusy(true);
    // Indeterminate until the worker reports FillCacheScanFinished with the total, which sets the
    // real range.
    ItemAs<QProgressBar>(kProgress)->setRange(0, 0);
    ItemAs<QLabel>(kCounter)->setText(QStringLiteral(" "));
    auto job = std::make_unique<RefreshJob>();
    job->owner = this;
    job->folderCount = roots.size();
    job->cachedMode = false;
    job->forceUpdate = ItemAs<QCheckBox>(kForceUpdate)->isChecked();
    // The walk gets its own copy of the video extensions, so showing the page again cannot change
    // them under it.
    StartWorker(std::thread(FillCacheWorker, std::move(job), std::move(roots), videoSet_));
}

void CTabTest::ClearCache() {
    // Before Vista, clearing deletes thumbs.db files under a chosen folder; from Vista on, it is a
    // survey, a question, then a purge.
    if (version_.PreVista()) {
        COpenFolderDialog picker;
        if (!picker.ChooseFolder(this)) return;
        ClearThumbsDb(picker.GetFolder());
        return;
    }
    if (IsBusy()) return;
    // Counting walks the cache folders, which may be large: the worker counts, and the question
    // comes when it reports (OnCacheSurveyed).
    SetBusy(true);
    ItemAs<QProgressBar>(kProgress)->setRange(0, 0);
    ItemAs<QLabel>(kStatus)->setText(Resources::String(kCountingCache));
    StartWorker(std::thread(SurveyCacheWorker, static_cast<QObject*>(this)));
}

void CTabTest::OnCacheSurveyed(const WorkerMessage& message) {
    // Stopped before the question: nothing was removed, and nothing is asked.
    if (processingStop) return SetBusy(false);
    QStringList places;
    for (const std::wstring& place : message.files) places << QString::fromStdWString(place);
    // The question shows the surveyed count (message.first) and the cache places, one per line.
    // Declining clears the status and ends the job.
    if (!QuestionBox(this, kClearQuestion, {static_cast<int64_t>(message.first), places.join('\n')})) {
        ItemAs<QLabel>(kStatus)->clear();
        return SetBusy(false);
    }
    ItemAs<QLabel>(kStatus)->setText(Resources::String(kClearingCache));
    StartWorker(std::thread(PurgeCacheWorker, static_cast<QObject*>(this)));
}

void CTabTest::OnCachePurged(const WorkerMessage& message) {
    ItemAs<QLabel>(kStatus)->clear();
    SetBusy(false);
    const int outcome = static_cast<int>(message.second);
    // 0 is success, and two codes have their own boxes. Any other outcome is itself a resource
    // string number, shown as the reason beside message.first.
    switch (outcome) {
        case 0:
            return SuccessBox(this, kCacheCleared);
        case kClearingStillRunning:
            return InformationBox(this, kClearingStillRunning);
        case kCannotInvokeCache:
            return ErrorBox(this, kCannotInvokeCache);
        default:
            return ErrorBox(this, kNotCleared, {static_cast<int64_t>(message.first), Resources::String(outcome)});
    }
}

void CTabTest::ClearThumbsDb(const QString& folder) {
    if (IsBusy()) return;
    // The walk may take long (a big tree, a slow mount): the worker deletes, the bar shows activity.
    SetBusy(true);
    ItemAs<QProgressBar>(kProgress)->setRange(0, 0);
    ItemAs<QLabel>(kStatus)->setText(Resources::String(kClearingCache));
    StartWorker(std::thread([owner = static_cast<QObject*>(this), folder = folder.toStdWString(),
                             recursive = ItemAs<QCheckBox>(kRecurseCache)->isChecked()] {
        const ThumbsDbClearing result = DeleteThumbsDb(folder, recursive);
        auto message = std::make_unique<WorkerMessage>(WorkerMessageKind::ThumbsDbCleared);
        // An incomplete run with no error number is reported as EIO, so OnThumbsDbCleared still
        // sees a nonzero outcome and shows the error.
        message->second = result.complete ? 0 : static_cast<uint64_t>(result.error == 0 ? EIO : result.error);
        message->path = result.failedPath;
        PostWorkerMessage(owner, std::move(message));
    }));
}

void CTabTest::OnThumbsDbCleared(const WorkerMessage& message) {
    ItemAs<QLabel>(kStatus)->clear();
    SetBusy(false);
    if (message.second != 0) {
        // The file and the reason, as the system words a file error.
        ShowBox(BoxKind::Error, this,
                QStringLiteral("%1\n\n%2").arg(QString::fromStdWString(message.path),
                                                 QString::fromLocal8Bit(std::strerror(static_cast<int>(message.second)))));
        return;
    }
    // On success, the shell is told associations changed, so it rebuilds the thumbnails that were
    // removed.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    SuccessBox(this, kCacheCleared);
}

void CTabTest::Stop() {
    // Only raises the flags; SetBusy(true) lowers them for the next job.
    processingStop = true;
    enumerationStop = true;
}

bool CTabTest::EndJobForLanguageChange() {
    // Returns false only when the user declines to stop. An idle page, or one stopped after the
    // rounds, returns true.
    if (!IsBusy()) return true;
    if (!QuestionBox(this, kStopForLanguage)) return false;
    // Each round stops the running worker, waits for it and handles what it posted here, so its
    // stop or summary box shows now. A finished folder walk starts the job it found in that
    // handling; the stop flags stay set, so that job ends at once in the next round. The
    // clearing's purge cannot be stopped: it is waited for and its outcome shown.
    constexpr int kRounds = 4;
    // At most four rounds, and fewer once the page goes idle.
    for (int round = 0; round < kRounds && IsBusy(); ++round) {
        Stop();
        JoinWorker();
        QCoreApplication::sendPostedEvents(this, 0);
    }
    return true;
}

void CTabTest::WalkDroppedItems(const QStringList& items) {
    // The walk may take long (a big tree, a slow mount): it runs on a worker thread, the bar
    // shows activity meanwhile, and Stop ends it.
    ItemAs<QProgressBar>(kProgress)->setRange(0, 0);
    ItemAs<QLabel>(kCounter)->setText(QStringLiteral(" "));
    std::vector<std::wstring> paths;
    for (const QString& item : items) paths.push_back(item.toStdWString());
    // The worker gets its own copies of the paths and of the supported set, taken now.
    StartWorker(std::thread([owner = static_cast<QObject*>(this), paths = std::move(paths), recursive = IsRecursive(),
                             accepted = supportedSet_] {
        auto walked = std::make_unique<WorkerMessage>(WorkerMessageKind::FolderWalkFinished);
        const AcceptsFileFn accepts = [&accepted](const std::wstring& path) { return InSet(accepted, path); };
        for (const std::wstring& path : paths) {
            if (enumerationStop) break;
            if (QFileInfo(QString::fromStdWString(path)).isDir()) {
                // Each dropped folder counts once and is walked. Each dropped file counts only if
                // its extension is supported.
                ++walked->first;
                EnumerateFolder(accepts, walked->files, walked->first, path, recursive);
            } else if (accepts(path)) {
                walked->files.push_back(path);
            }
        }
        // 1 marks a stopped walk, which OnMessage reports instead of starting the job.
        walked->second = enumerationStop ? 1 : 0;
        PostWorkerMessage(owner, std::move(walked));
    }));
}

void CTabTest::ProcessFiles(std::vector<std::wstring> files, uint64_t folderCount) {
    auto* progress = ItemAs<QProgressBar>(kProgress);
    // The file count is capped at INT_MAX because QProgressBar takes an int.
    progress->setRange(0, static_cast<int>(std::min<size_t>(files.size(), INT_MAX)));
    progress->setValue(0);
    auto job = std::make_unique<RefreshJob>();
    job->owner = this;
    job->files = std::move(files);
    job->folderCount = folderCount;
    job->cachedMode = CurrentMode() == kCachedVsGenerated;
    job->forceUpdate = true;
    // Copies of the handler map, the associated set and the renderer go with the job, so a later
    // refresh of the page cannot change them mid-run.
    job->extensionHandlers = extensionHandlers_;
    job->thumbnailSize = ThumbnailSize();
    job->directRendering = CurrentMode() == kSystemVsPeekora;
    job->associatedExtensions = associatedSet_;
    job->renderDirect = directRenderer_;

    if (CurrentMode() != kOutputToFile) {
        StartWorker(std::thread(version_.PreVista() ? RefreshThumbsDbWorker : RefreshCacheWorker, std::move(job)));
        return;
    }
    // Output needs a size; with none chosen, the page returns to idle and asks for one.
    if (job->thumbnailSize == 0) {
        SetBusy(false);
        InformationBox(this, kSelectSize);
        return;
    }
    StartWorker(std::thread(version_.PreVista() ? OutputExtractWorker : OutputWorker, std::move(job)));
}

bool CTabTest::event(QEvent* event) {
    // Worker messages are always consumed here, even when the window no longer exists, so they
    // never reach the base class.
    if (const std::optional<WorkerMessageKind> kind = WorkerMessageKindOf(event)) {
        if (IsCreated()) OnMessage(*static_cast<WorkerMessage*>(event));
        return true;
    }
    return CToolTipDialog::event(event);
}

void CTabTest::OnMessage(WorkerMessage& message) {
    auto* status = ItemAs<QLabel>(kStatus);
    switch (message.kind) {
        case WorkerMessageKind::FolderWalkFinished:
            // The walk's thread is joined before ProcessFiles starts the next worker.
            JoinWorker();
            if (message.second != 0) {
                // A stopped walk reports the files found so far as detected, with none processed.
                ShowStopped(message.files.size(), 0, kLiveTestingStopped);
                SetBusy(false);
                return;
            }
            ProcessFiles(std::move(message.files), message.first);
            return;
        case WorkerMessageKind::RefreshCacheProcess:
            status->setText(QString::fromStdWString(message.path));
            return;
        case WorkerMessageKind::RefreshCacheProgress:
            OnProgress(message);
            return;
        case WorkerMessageKind::OutputFileProgress:
            status->setText(QString::fromStdWString(message.path));
            StepProgress();
            return;
        case WorkerMessageKind::RefreshCacheStopped:
            JoinWorker();
            // Fill mode chooses the filling text; otherwise the live-testing text.
            ShowStopped(message.first, message.second, fillMode_ ? kFillingStopped : kLiveTestingStopped);
            SetBusy(false);
            return;
        case WorkerMessageKind::RefreshCacheSucceeded:
        case WorkerMessageKind::OutputFileFinished:
            JoinWorker();
            if (message.summary) {
                ShowSummary(*message.summary, message.kind == WorkerMessageKind::OutputFileFinished
                                                  ? counted::kOutput
                                                  : counted::kShellUpdated);
            }
            SetBusy(false);
            return;
        case WorkerMessageKind::RefreshCacheError: {
            JoinWorker();
            // message.first is a resource string number; counts, when present, add the detected
            // and processed sentences.
            QString text = Resources::String(static_cast<int>(message.first));
            if (message.counts) text += DetectedAndProcessed(message.counts->first, message.counts->second);
            ShowBox(BoxKind::Error, this, text);
            SetBusy(false);
            return;
        }
        case WorkerMessageKind::FillCacheScanning:
            status->setText(FormatText(Resources::String(kScanningDrive), {QString::fromStdWString(message.path)}));
            // The counter starts at 0 of message.first.
            ItemAs<QLabel>(kCounter)->setText(QStringLiteral("0/%1").arg(message.first));
            return;
        case WorkerMessageKind::CacheSurveyed:
            JoinWorker();
            return OnCacheSurveyed(message);
        case WorkerMessageKind::CachePurged:
            JoinWorker();
            return OnCachePurged(message);
        case WorkerMessageKind::ThumbsDbCleared:
            JoinWorker();
            return OnThumbsDbCleared(message);
        case WorkerMessageKind::FillCacheScanFinished: {
            auto* progress = ItemAs<QProgressBar>(kProgress);
            // The scan total becomes the bar's range, replacing the indeterminate bar, and is
            // capped at INT_MAX.
            progress->setRange(0, static_cast<int>(std::min<uint64_t>(message.first, INT_MAX)));
            progress->setValue(0);
            return;
        }
    }
}

void CTabTest::OnProgress(WorkerMessage& message) {
    if (!message.progress) return;
    ProgressRecord& record = *message.progress;
    ItemAs<QLabel>(kStatus)->setText(QString::fromStdWString(record.path));
    // Filling shows no pictures; only the status and the counter move.
    if (!fillMode_) {
        const QImage fresh = ImageOfBitmap(record.newPicture.Get());
        if (CurrentMode() == kCachedVsGenerated) {
            ShowInPanel(ItemAs<QLabel>(kLeftPanel), FitToPanel(ImageOfBitmap(record.cachedPicture.Get())));
            ShowInPanel(ItemAs<QLabel>(kRightPanel), FitToPanel(fresh));
        } else {
            ShowSystemPanels(record, fresh);
        }
    }
    StepProgress();
}

void CTabTest::StepProgress() {
    auto* progress = ItemAs<QProgressBar>(kProgress);
    // Never steps past the maximum: with maximum 5 and value 5, the counter stays at "5/5".
    progress->setValue(std::min(progress->value() + 1, progress->maximum()));
    ItemAs<QLabel>(kCounter)->setText(QStringLiteral("%1/%2").arg(progress->value()).arg(progress->maximum()));
}

void CTabTest::ShowStopped(uint64_t detected, uint64_t processed, int firstText) {
    ShowBox(BoxKind::Information, this, Resources::String(firstText) + DetectedAndProcessed(detected, processed));
}

void CTabTest::ShowSummary(const SummaryRecord& summary, int secondFamily) {
    const QString suffix =
        IsRecursive() && summary.folders > 1
            ? Resources::String(SelectPluralForm(kPluralFamilies[counted::kSubfolders], summary.folders))
            : QString();
    QString text = PluralText(counted::kFolders, summary.folders, {static_cast<int64_t>(summary.folders), suffix}) +
                   PluralText(secondFamily, summary.files, {static_cast<int64_t>(summary.files)}) +
                   FormatText(Resources::String(kTotalTime), {summary.elapsed});
    if (!summary.refused.empty()) {
        QStringList names;
        // At most kListedRefusals names are listed, one per line; more are marked with an
        // ellipsis.
        for (size_t i = 0; i < summary.refused.size() && i < kListedRefusals; ++i) {
            names << QString::fromStdWString(summary.refused[i]);
        }
        if (summary.refused.size() > kListedRefusals) names << QStringLiteral("…");
        text += FormatText(Resources::String(kLeftAlone), {names.join('\n')});
    }
    ShowBox(BoxKind::Success, this, text);
}

void CTabTest::ShowInPanel(QLabel* panel, const QImage& picture) {
    // A null picture restores the panel's default. The stored copy is what LeftPicture and
    // RightPicture return.
    if (picture.isNull()) return ShowDefault(panel);
    (panel == Item(kLeftPanel) ? leftPicture_ : rightPicture_) = picture;
    panel->setPixmap(QPixmap::fromImage(picture));
}

void CTabTest::ShowDefault(QLabel* panel) {
    const bool left = panel == Item(kLeftPanel);
    const QImage& picture = left ? leftDefault_ : rightDefault_;
    (left ? leftPicture_ : rightPicture_) = picture;
    panel->setPixmap(QPixmap::fromImage(picture));
}

void CTabTest::ShowSystemPanels(const ProgressRecord& record, const QImage& picture) {
    // The worker rendered the file directly where the system's picture is not Peekora's own: an
    // associated file went through Peekora's handler already, and both sides are that picture.
    const QImage fitted = FitToPanel(picture);
    QImage own = FitToPanel(ImageOfBitmap(record.directPicture.Get()));
    // With no direct picture, an associated file's system picture is already Peekora's own, so the
    // right panel shows it too.
    if (own.isNull() && !fitted.isNull() && InSet(associatedSet_, record.path)) own = fitted;
    ShowInPanel(ItemAs<QLabel>(kRightPanel), own);
    ShowInPanel(ItemAs<QLabel>(kLeftPanel), fitted);
}

void CTabTest::StartWorker(std::thread worker) {
    // Assigning to a joinable std::thread calls std::terminate, so the previous worker is joined
    // first. This blocks until it returns.
    JoinWorker();
    worker_ = std::move(worker);
}

void CTabTest::StopAndJoinWorker() {
    if (!worker_.joinable()) return;
    // Without Stop, join could wait for a whole walk or refresh to finish.
    Stop();
    worker_.join();
}

void CTabTest::JoinWorker() {
    if (!worker_.joinable()) return;
    // Blocks the UI thread until the worker returns.
    worker_.join();
}

}  // namespace peekora::conf
