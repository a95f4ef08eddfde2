// The base of the three file format pages: the family's extension boxes in groups whose own box
// shows and sets all their members, the user-defined list with its folder scan, Apply and the
// return to the system's own handlers. Every registry effect goes through the family's
// FormatAssociator; the page only decides which extensions to associate and reports failures.
#pragma once

#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FormatAssociator.h"
#include "IRegSerializable.h"
#include "dialogs/CToolTipDialog.h"

class QCheckBox;
class QListWidget;

namespace peekora::conf {

class CFormatDialog : public CToolTipDialog, public IRegSerializable {
    Q_OBJECT
public:
    CFormatDialog(int templateId, const FormatFamily& family, QWidget* parent = nullptr);
    ~CFormatDialog() override;

    // Built-in boxes found associated plus user-defined entries, as of the last Load.
    int AssociatedCount() const { return associatedCount_; }
    // True once the page's Apply succeeded in this session.
    bool Applied() const { return applied_; }

    // Associates the checked boxes, unassociates the others, stores and applies the user-defined
    // list and tells the shell once. The extensions that failed are kept for Apply's message.
    void Save(void* context) override;
    // Checks each box whose extension is associated, fills the list from the stored one and sets
    // Recursive from its stored value.
    void Load(void* context) override;
    // Save, then the success box, or the error box naming the extensions that failed.
    void Apply();
    // Asks, gives the family back to the system's handlers, empties the stored list and reloads.
    void RestoreSystemDefaults();
    // Adds the ";"-separated extensions of the edit box to the list.
    void AddFromEdit();
    // Scans `folder` (and its subfolders when Recursive is checked) on a worker thread for
    // extensions nobody knows yet. False while a scan already runs.
    bool StartScan(const QString& folder);
    bool Scanning() const { return scanning_; }
    // Sets the stop flag the worker polls.
    void StopScan();
    // Before a language switch re-creates the page: a running scan goes on unless the user
    // agrees to stop it (true: nothing runs any more).
    bool EndScanForLanguageChange();

    // The group box of group `groupId` (a three-state box on the group's frame).
    QCheckBox* GroupBox(int groupId) const;
    // The box of a built-in extension, or null.
    QCheckBox* ExtensionBox(const std::wstring& extension) const;
    QListWidget* UserList() const;
    // The extensions of the user-defined list box, in list order.
    std::vector<std::wstring> ListedExtensions() const;
    // The built-in extensions this page can change, with disabled ones (never associated) marked.
    std::vector<FormatEntry> Entries() const;

protected:
    void OnInitDialog() override;
    void OnDestroyWindow() override;
    QString ToolTipTitle(int controlId) const override;
    // Whether the page's box for `extension` takes part (the video page's .swf needs Flash).
    virtual bool Usable(const std::wstring& extension) const;
    // The page's own set-up after the shared one.
    virtual void InitPage() {}

    FormatAssociator& Associator() { return associator_; }

private:
    struct Group {
        QCheckBox* box;
        std::vector<QCheckBox*> members;
    };
    void BuildGroups();
    void UpdateGroupBox(const Group& group);
    void SetAll(bool checked);
    void SetScanningState(bool scanning);
    void RemoveSelected();
    void RemoveAll();
    void Browse();
    void JoinScan();
    void OnScanProgress(unsigned generation, const QString& name, int count);
    void OnScanFinished(unsigned generation, const std::vector<std::wstring>& found);
    // Adds `extension` to the list box and the process-wide list unless it is listed already.
    bool AddToList(const std::wstring& extension);
    void ShowFailures(const std::vector<std::wstring>& failed);

    FormatAssociator associator_;
    std::map<int, Group> groups_;
    int associatedCount_ = 0;
    bool applied_ = false;
    std::vector<std::wstring> lastFailures_;

    bool scanning_ = false;
    int scanCount_ = 0;
    unsigned scanGeneration_ = 0;
    std::shared_ptr<std::atomic<bool>> stopRequested_;
    std::thread scanThread_;
};

// The extensions of every family's boxes (the video page's .swf only with Flash registered).
std::vector<std::wstring> KnownExtensions();
// Extensions the folder scan never proposes: subtitles, text, images, sound, archives, programs.
const std::vector<std::wstring>& ExcludedExtensions();

// The extensions under `folder` that are valid, not in `skip` (compared without case) and, with
// `recursive`, also those of its subfolders (symbolic links to folders below it are never entered;
// `folder` itself may be one). Polls
// `stop` once per entry; calls `progress` every `progressEvery` entries with the entry's name and
// the count so far. Found extensions are lower case, each once.
struct ScanProgress {
    virtual void Report(const QString& name, int count) = 0;

protected:
    ~ScanProgress() = default;
};
std::vector<std::wstring> ScanFolderTree(const QString& folder, bool recursive, const std::vector<std::wstring>& skip,
                                         const std::atomic<bool>& stop, ScanProgress* progress,
                                         int progressEvery = 500);

}  // namespace peekora::conf
