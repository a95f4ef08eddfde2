// The format pages' common part.
#include "CFormatDialog.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "ExtensionRules.h"
#include "ServerLibraries.h"
#include "dialogs/COpenFolderDialog.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/PluralRules.h"
#include "dialogs/Resources.h"
#include "engine/ExtensionCase.h"
#include "platform/registry.h"
#include "resources/Resource.h"
#include "workers/FolderWalk.h"

namespace peekora::conf {
namespace {

using namespace resource::formats;
using namespace resource::text;

// Shown while scanning, in place of the list's controls.
constexpr int kScanControls[] = {kStatus, kProgress, kCount, kStop};
// Hidden while scanning; SetScanningState always gives this set the opposite visibility of
// kScanControls.
constexpr int kListControls[] = {kAdd, kBrowse, kEdit, kRemove, kRemoveAll, kList};

// The entries of every page's user-defined list box (one element per box entry), read by the scan
// so that no page proposes another page's entry. Changed and read on the user-interface thread
// only; a scan gets a copy.
std::vector<std::wstring>& UserDefinedExtensions() {
    // Created on first use and shared by every page; an extension that two pages list appears in
    // it twice.
    static std::vector<std::wstring> extensions;
    return extensions;
}

// Erases only the first match, so an extension that two pages list stays in the shared list until
// both pages forget it.
void ForgetUserDefined(const std::wstring& extension) {
    auto& all = UserDefinedExtensions();
    const auto it = std::find_if(all.begin(), all.end(), [&](const auto& e) { return SameExtension(e, extension); });
    if (it != all.end()) all.erase(it);
}

std::wstring ToWide(const QString& text) {
    return text.toStdWString();
}

// A group box that checks all its members when clicked unless all are checked already; its
// partial state comes only from its members.
class GroupCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // A click on a partially checked box moves it to Checked and a click on Checked to Unchecked,
    // so a click never sets the partial state.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

QString JoinExtensions(const std::vector<std::wstring>& extensions) {
    QStringList names;
    for (const auto& e : extensions) names << QString::fromStdWString(e);
    return names.join(QStringLiteral(", "));
}

// Hands the worker's progress to the page's thread as queued calls; a call whose page is gone
// is dropped by Qt together with its captured values.
class PostedProgress : public ScanProgress {
public:
    PostedProgress(CFormatDialog* page, unsigned generation, std::function<void(unsigned, const QString&, int)> call)
        : page_(page), generation_(generation), call_(std::move(call)) {}
    // Runs on the worker thread: the lambda copies the call, generation, name and count, and the
    // page serves as context, so the call runs on the page's thread.
    void Report(const QString& name, int count) override {
        QMetaObject::invokeMethod(
            page_, [call = call_, generation = generation_, name, count] { call(generation, name, count); },
            Qt::QueuedConnection);
    }

private:
    CFormatDialog* page_;
    unsigned generation_;
    std::function<void(unsigned, const QString&, int)> call_;
};

}  // namespace

std::vector<std::wstring> KnownExtensions() {
    std::vector<std::wstring> known;
    const bool flash = FlashControlRegistered();
    for (const FormatFamily* family : {&VideoFamily(), &AudioFamily(), &ImageFamily()}) {
        for (const FormatEntry& entry : family->entries) {
            if (!flash && SameExtension(entry.extension, L".swf")) continue;
            known.emplace_back(entry.extension);
        }
    }
    return known;
}

// StartScan adds these to the skip list, so a scan never proposes them.
const std::vector<std::wstring>& ExcludedExtensions() {
    static const std::vector<std::wstring> excluded = {
        L".lrc", L".ssa",  L".ass",  L".sub", L".idx", L".srt", L".rtf",  L".pdf", L".docx", L".doc", L".htm", L".html",
        L".nfo", L".txt",  L".tiff", L".tga", L".bmp", L".gif", L".jpeg", L".png", L".jpg",  L".pls", L".m3u", L".ra",
        L".amr", L".alac", L".dts",  L".ac3", L".wav", L".mid", L".zip",  L".rar", L".7z",   L".bat", L".dll", L".exe"};
    return excluded;
}

// Returns each new extension once, folded to lower case, in the order it is first met; the walk
// ends early once stop is true, and progress is reported on the calling thread.
std::vector<std::wstring> ScanFolderTree(const QString& folder, bool recursive, const std::vector<std::wstring>& skip,
                                         const std::atomic<bool>& stop, ScanProgress* progress, int progressEvery) {
    std::vector<std::wstring> found;
    // Every extension already decided on, in lower case: the skip list and what was found.
    std::unordered_set<std::wstring> seen;
    for (const std::wstring& e : skip) seen.insert(FoldExtension(e));
    // The chosen folder may itself be a link (a media folder kept on another disk): the scan starts
    // where it points. Links below it are never entered.
    std::string top = QFile::encodeName(folder).toStdString();
    std::error_code error;
    // When the path cannot be resolved, the error stays local and the walk starts from the path as
    // given.
    const std::filesystem::path target = std::filesystem::canonical(top, error);
    if (!error) top = target.native();
    int count = 0;
    WalkFolderTree(
        top,
        [&](const FolderEntry& entry) {
            const QString name = QFile::decodeName(QByteArray(entry.name));
            // Every entry counts, folders and skipped files included: with progressEvery 50,
            // reports come at the 50th, 100th and later entries.
            ++count;
            if (progress && progressEvery > 0 && count % progressEvery == 0) progress->Report(name, count);
            if (entry.kind == EntryKind::Folder) return recursive ? WalkStep::Enter : WalkStep::Next;
            if (entry.kind == EntryKind::Unknown) return WalkStep::Next;
            // Links to folders are never entered; links to files fall through and are judged by
            // their own name.
            if (entry.kind == EntryKind::Link && FollowedKind(entry) == EntryKind::Folder) return WalkStep::Next;
            // The extension runs from the last dot: "clip.part.mkv" gives ".mkv", a name like
            // ".hidden" gives the whole name, and names without a dot are skipped.
            const qsizetype dot = name.lastIndexOf('.');
            if (dot < 0) return WalkStep::Next;
            std::wstring extension = FoldExtension(ToWide(name.mid(dot)));
            // seen holds the folded skip list and everything found so far, so case variants of one
            // extension count once.
            if (seen.contains(extension) || !IsValidExtension(extension)) return WalkStep::Next;
            seen.insert(extension);
            found.push_back(std::move(extension));
            return WalkStep::Next;
        },
        &stop);
    return found;
}

CFormatDialog::CFormatDialog(int templateId, const FormatFamily& family, QWidget* parent)
    : CToolTipDialog(templateId, parent), associator_(family) {}

CFormatDialog::~CFormatDialog() {
    // The worker never outlives the page: it is stopped and waited for.
    JoinScan();
    // Removes this page's entries from the shared list, so scans on other pages no longer skip
    // them.
    for (const std::wstring& extension : ListedExtensions()) ForgetUserDefined(extension);
}

// BuildGroups must run before Load, which updates each group's box from its members;
// SetScanningState(false) starts the page with the list controls showing.
void CFormatDialog::OnInitDialog() {
    BuildGroups();
    auto* list = UserList();
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(true);
    // Stepped by 10 per progress report and wrapped back to 0 by OnScanProgress.
    ItemAs<QProgressBar>(kProgress)->setRange(0, 100);
    SetScanningState(false);

    AddToolTip(kBrowse, kBrowseTip);
    AddToolTip(kRecursive, kSubfoldersTip);
    AddToolTip(kEdit, kEditTip);
    AddToolTip(kAdd, kEditTip);
    AddToolTip(kRestore, kRestoreTip);

    connect(ItemAs<QPushButton>(kSelectAll), &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(ItemAs<QPushButton>(kSelectNone), &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(ItemAs<QPushButton>(kAdd), &QPushButton::clicked, this, [this] { AddFromEdit(); });
    connect(ItemAs<QLineEdit>(kEdit), &QLineEdit::returnPressed, this, [this] { AddFromEdit(); });
    connect(ItemAs<QPushButton>(kRemove), &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(ItemAs<QPushButton>(kRemoveAll), &QPushButton::clicked, this, [this] { RemoveAll(); });
    connect(ItemAs<QCheckBox>(kRecursive), &QCheckBox::clicked, this,
            [this](bool checked) { associator_.WriteRecursiveScan(checked); });
    connect(ItemAs<QPushButton>(kBrowse), &QPushButton::clicked, this, [this] { Browse(); });
    connect(ItemAs<QPushButton>(kStop), &QPushButton::clicked, this, [this] { StopScan(); });
    connect(ItemAs<QPushButton>(kRestore), &QPushButton::clicked, this, [this] { RestoreSystemDefaults(); });
    connect(ItemAs<QPushButton>(kApply), &QPushButton::clicked, this, [this] { Apply(); });

    InitPage();
    Load(nullptr);
}

void CFormatDialog::OnDestroyWindow() {
    // A language switch re-creates the controls: a running scan is stopped and waited for, and
    // whatever it still posts is ignored.
    JoinScan();
    // Raising the generation makes OnScanProgress and OnScanFinished ignore anything the joined
    // worker already queued.
    ++scanGeneration_;
    scanning_ = false;
    // The process-wide list holds the entries of the pages' list boxes; Load puts them back.
    for (const std::wstring& extension : ListedExtensions()) ForgetUserDefined(extension);
    // The groups hold pointers to the controls being destroyed; BuildGroups fills them again for
    // the new controls.
    groups_.clear();
    CToolTipDialog::OnDestroyWindow();
}

void CFormatDialog::BuildGroups() {
    // A numbered frame is a group; its members are the numbered boxes inside it.
    for (const auto& [id, control] : Items()) {
        auto* frame = qobject_cast<QGroupBox*>(control);
        if (!frame) continue;
        Group group{nullptr, {}};
        for (const auto& [memberId, member] : Items()) {
            auto* box = qobject_cast<QCheckBox*>(member);
            // Membership is by position: a box joins each frame whose geometry rectangle wholly
            // contains the box's own.
            if (!box || !frame->geometry().contains(box->geometry())) continue;
            // A box that takes no part (.swf without Flash) stays unchecked and out of its group.
            if (Usable(ToWide(box->text()))) {
                group.members.push_back(box);
            } else {
                box->setEnabled(false);
            }
        }
        // The group's own box takes the frame's title line.
        auto* box = new GroupCheckBox(frame->title(), frame);
        frame->setTitle(QString());
        box->setTristate(true);
        box->setAutoFillBackground(true);
        const QSize hint = box->sizeHint();
        // Placed on the title line at x 6, its width capped at the frame's width less 8 so it
        // stays within the frame.
        box->setGeometry(6, 0, std::min(hint.width(), frame->width() - 8), hint.height());
        box->setEnabled(frame->isEnabled());
        group.box = box;
        for (QCheckBox* member : group.members) {
            // The handlers look the group up by id when clicked, because the group is moved into
            // groups_ only after these connections are made.
            connect(member, &QCheckBox::clicked, this, [this, id] { UpdateGroupBox(groups_.at(id)); });
        }
        connect(box, &QCheckBox::clicked, this, [this, id] {
            const Group& g = groups_.at(id);
            // After a click, nextCheckState has left the box Checked or Unchecked; disabled
            // members keep their state, so the recount below can still end partial.
            const bool checked = g.box->checkState() == Qt::Checked;
            for (QCheckBox* member : g.members) {
                if (member->isEnabled()) member->setChecked(checked);
            }
            UpdateGroupBox(g);
        });
        groups_[id] = std::move(group);
    }
    // Built-in extensions the family never associates (TIFF) stay disabled with their group.
    for (const FormatEntry& entry : associator_.Family().entries) {
        if (entry.enabled) continue;
        // These boxes already joined their group above, so they still count in UpdateGroupBox even
        // though no click changes them.
        if (QCheckBox* member = ExtensionBox(entry.extension)) member->setEnabled(false);
    }
    for (auto& [id, group] : groups_) {
        const bool any =
            std::any_of(group.members.begin(), group.members.end(), [](const QCheckBox* m) { return m->isEnabled(); });
        // A group whose members are all disabled, or that has none, gets a disabled box.
        if (!any) group.box->setEnabled(false);
    }
}

void CFormatDialog::UpdateGroupBox(const Group& group) {
    const auto checked =
        std::count_if(group.members.begin(), group.members.end(), [](const QCheckBox* m) { return m->isChecked(); });
    // Example: 3 members with 2 checked give PartiallyChecked; disabled members are counted too.
    group.box->setCheckState(checked == 0                                                   ? Qt::Unchecked
                             : checked == static_cast<std::ptrdiff_t>(group.members.size()) ? Qt::Checked
                                                                                            : Qt::PartiallyChecked);
}

void CFormatDialog::SetAll(bool checked) {
    for (const auto& [id, group] : groups_) {
        for (QCheckBox* member : group.members) {
            if (member->isEnabled()) member->setChecked(checked);
        }
        UpdateGroupBox(group);
    }
}

QCheckBox* CFormatDialog::GroupBox(int groupId) const {
    const auto it = groups_.find(groupId);
    return it == groups_.end() ? nullptr : it->second.box;
}

QCheckBox* CFormatDialog::ExtensionBox(const std::wstring& extension) const {
    for (const auto& [id, control] : Items()) {
        auto* box = qobject_cast<QCheckBox*>(control);
        // The first box whose label matches wins; kRecursive is passed over because its label is
        // not an extension.
        if (box && id != kRecursive && SameExtension(ToWide(box->text()), extension)) return box;
    }
    return nullptr;
}

QListWidget* CFormatDialog::UserList() const {
    return ItemAs<QListWidget>(kList);
}

std::vector<std::wstring> CFormatDialog::ListedExtensions() const {
    std::vector<std::wstring> listed;
    const QListWidget* list = UserList();
    for (int i = 0; list && i < list->count(); ++i) listed.push_back(ToWide(list->item(i)->text()));
    return listed;
}

// Here every extension is usable, so no box is disabled for this reason and Entries keeps the
// whole family.
bool CFormatDialog::Usable(const std::wstring&) const {
    return true;
}

std::vector<FormatEntry> CFormatDialog::Entries() const {
    std::vector<FormatEntry> entries;
    for (const FormatEntry& entry : associator_.Family().entries) {
        if (!Usable(entry.extension)) continue;
        entries.push_back(entry);
    }
    return entries;
}

void CFormatDialog::Load(void*) {
    // Counts the enabled built-in extensions found associated plus the stored user-defined entries
    // newly listed; duplicates in the stored list add nothing.
    associatedCount_ = 0;
    for (const FormatEntry& entry : Entries()) {
        QCheckBox* box = ExtensionBox(entry.extension);
        // An entry without a box on this page is neither shown nor counted.
        if (!box) continue;
        const bool associated = associator_.IsAssociated(entry.extension);
        box->setChecked(associated);
        if (associated && entry.enabled) ++associatedCount_;
    }
    for (const auto& [id, group] : groups_) UpdateGroupBox(group);
    UserList()->clear();
    for (const std::wstring& extension : associator_.ReadUserDefinedList()) {
        if (AddToList(extension)) ++associatedCount_;
    }
    ItemAs<QCheckBox>(kRecursive)->setChecked(associator_.ReadRecursiveScan());
}

void CFormatDialog::Save(void*) {
    lastFailures_.clear();
    for (const FormatEntry& entry : Entries()) {
        // Save never associates or releases a disabled entry; each extension whose change fails is
        // recorded for the error box.
        if (!entry.enabled) continue;
        const QCheckBox* box = ExtensionBox(entry.extension);
        if (!box) continue;
        const HRESULT result =
            box->isChecked() ? associator_.Associate(entry.extension) : associator_.Unassociate(entry.extension, false);
        if (FAILED(result)) lastFailures_.emplace_back(entry.extension);
    }
    for (auto& failed : associator_.ApplyUserDefinedList(ListedExtensions()))
        lastFailures_.push_back(std::move(failed));
    // Sent after every Save, including one with failures.
    FormatAssociator::NotifyAssociationsChanged();
}

void CFormatDialog::Apply() {
    Save(nullptr);
    if (!lastFailures_.empty()) {
        ShowFailures(lastFailures_);
        return;
    }
    // applied_ is set only when every change succeeded.
    applied_ = true;
    SuccessBox(this, kApplied);
}

void CFormatDialog::ShowFailures(const std::vector<std::wstring>& failed) {
    ErrorBox(this, kFailedExtensions, {JoinExtensions(failed)});
}

void CFormatDialog::RestoreSystemDefaults() {
    if (!QuestionBox(this, kRestoreQuestion)) return;
    // Every built-in extension of the family, those of disabled boxes too: the page never
    // associates them, but another tool may have (peekora-regsvr takes every extension the
    // handler reads), and the system's handler is what they get back.
    std::vector<std::wstring> failed;
    const auto result = associator_.RestoreSystemDefaults(associator_.Family().entries, &failed);
    // The released user-defined extensions must not come back with the next Apply.
    UserList()->clear();
    // A failure to clear the stored list is reported under the registry value's name.
    if (FAILED(associator_.WriteUserDefinedList({}))) failed.emplace_back(associator_.Family().userDefinedListValue);
    // Load re-reads the registry, so the boxes and the list show what the restore left.
    Load(nullptr);
    // An unknown version is reported in place of any collected failures.
    if (result == FormatAssociator::RestoreResult::kUnknownVersion) {
        ErrorBox(this, kUnknownVersion);
    } else if (!failed.empty()) {
        ShowFailures(failed);
    } else {
        SuccessBox(this, kRestored);
    }
}

bool CFormatDialog::AddToList(const std::wstring& extension) {
    // Duplicates are judged against this page's list only; each new entry also goes into the
    // shared list that scans skip.
    if (ContainsExtension(ListedExtensions(), extension)) return false;
    UserList()->addItem(QString::fromStdWString(extension));
    UserDefinedExtensions().push_back(extension);
    return true;
}

void CFormatDialog::AddFromEdit() {
    auto* edit = ItemAs<QLineEdit>(kEdit);
    const std::vector<std::wstring> known = KnownExtensions();
    // Pieces are split at ';' with empty ones dropped, so "mkv;;avi" gives two pieces; each bad
    // piece gets its own error box while the rest are still added.
    for (const QString& piece : edit->text().split(';', Qt::SkipEmptyParts)) {
        const std::wstring extension = NormalizeExtension(ToWide(piece));
        if (extension == L".") continue;  // a piece of spaces only
        if (!IsValidExtension(extension)) {
            ErrorBox(this, kInvalidExtension, {piece});
            continue;
        }
        // A built-in extension of any page has its own box.
        if (ContainsExtension(known, extension)) continue;
        AddToList(extension);
    }
    // The edit box is cleared even when some pieces were rejected.
    edit->clear();
}

void CFormatDialog::RemoveSelected() {
    QListWidget* list = UserList();
    // Walks from the end, so takeItem never shifts an index not yet visited.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (!list->item(i)->isSelected()) continue;
        ForgetUserDefined(ToWide(list->item(i)->text()));
        delete list->takeItem(i);
    }
}

void CFormatDialog::RemoveAll() {
    for (const std::wstring& extension : ListedExtensions()) ForgetUserDefined(extension);
    UserList()->clear();
}

void CFormatDialog::SetScanningState(bool scanning) {
    for (int id : kScanControls) Item(id)->setVisible(scanning);
    for (int id : kListControls) Item(id)->setVisible(!scanning);
}

void CFormatDialog::Browse() {
    COpenFolderDialog picker;
    if (!picker.ChooseFolder(this)) return;
    StartScan(picker.GetFolder());
}

bool CFormatDialog::StartScan(const QString& folder) {
    // Refuses while a scan runs or before the controls exist; JoinScan reaps a previous worker
    // that ended but was never joined.
    if (scanning_ || !IsCreated()) return false;
    JoinScan();
    scanning_ = true;
    scanCount_ = 0;
    ItemAs<QLabel>(kStatus)->setText(QString());
    ItemAs<QLabel>(kCount)->setText(QStringLiteral(" "));
    ItemAs<QProgressBar>(kProgress)->setValue(0);
    SetScanningState(true);

    // The worker gets copies of everything it reads, so the lists may change while it runs.
    std::vector<std::wstring> skip = KnownExtensions();
    for (const auto& e : ExcludedExtensions()) skip.push_back(e);
    for (const auto& e : UserDefinedExtensions()) skip.push_back(e);
    // This page's entries are also in the shared list; the repeat is harmless because the scan
    // keeps the skip list in a set.
    for (auto& e : ListedExtensions()) skip.push_back(std::move(e));
    const bool recursive = ItemAs<QCheckBox>(kRecursive)->isChecked();
    // Each scan gets a new stop flag shared with its worker, so stopping one scan never touches
    // another's flag.
    stopRequested_ = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = ++scanGeneration_;
    // The worker captures this; the destructor and OnDestroyWindow join it before the page's
    // members go away.
    scanThread_ = std::thread([this, folder, recursive, skip = std::move(skip), stop = stopRequested_, generation] {
        PostedProgress progress(this, generation,
                                [this](unsigned g, const QString& name, int count) { OnScanProgress(g, name, count); });
        std::vector<std::wstring> found = ScanFolderTree(folder, recursive, skip, *stop, &progress);
        // The result is queued back to the page's thread, where the generation check drops it if
        // another scan started or the controls were rebuilt.
        QMetaObject::invokeMethod(
            this, [this, generation, found = std::move(found)] { OnScanFinished(generation, found); },
            Qt::QueuedConnection);
    });
    return true;
}

bool CFormatDialog::EndScanForLanguageChange() {
    if (!scanning_) return true;
    if (!QuestionBox(this, kStopScanForLanguage)) return false;
    // scanning_ stays set after the join; OnDestroyWindow, run when the controls are re-created,
    // clears it and raises the generation.
    JoinScan();
    return true;
}

void CFormatDialog::StopScan() {
    // Only requests a stop, since the walk checks the flag itself; before the first scan there is
    // no flag and nothing happens.
    if (stopRequested_) *stopRequested_ = true;
}

void CFormatDialog::JoinScan() {
    StopScan();
    if (scanThread_.joinable()) scanThread_.join();
}

void CFormatDialog::OnScanProgress(unsigned generation, const QString& name, int count) {
    if (generation != scanGeneration_ || !scanning_) return;
    scanCount_ = count;
    ItemAs<QLabel>(kStatus)->setText(name);
    ItemAs<QLabel>(kCount)->setText(QString::number(count));
    auto* bar = ItemAs<QProgressBar>(kProgress);
    // The bar climbs 10 per report and wraps: 90, 100, then 0 again.
    bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 10);
}

void CFormatDialog::OnScanFinished(unsigned generation, const std::vector<std::wstring>& found) {
    if (generation != scanGeneration_ || !scanning_) return;
    // The worker has already posted its last call, so this join waits at most for its thread to
    // end.
    if (scanThread_.joinable()) scanThread_.join();
    int added = 0;
    for (const std::wstring& extension : found) {
        // Only extensions not already listed are added and counted.
        if (AddToList(extension)) ++added;
    }
    scanning_ = false;
    SetScanningState(false);
    // Example with rule "1-n": 1 added picks the family's form 1, while 0 or 5 pick form 2; the
    // count is also the message's argument.
    SuccessBox(this, SelectPluralForm(kPluralFamilies[resource::counted::kFound], static_cast<uint64_t>(added)),
               {int64_t{added}});
}

QString CFormatDialog::ToolTipTitle(int controlId) const {
    if (controlId == kEdit) return Resources::String(kEditTitle);
    // A button's title is its label without '&' marks, so "&Browse" gives "Browse"; other controls
    // have no title.
    if (const auto* button = ItemAs<QAbstractButton>(controlId)) return button->text().remove('&');
    return {};
}

}  // namespace peekora::conf
