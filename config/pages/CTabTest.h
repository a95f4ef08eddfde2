// The Testing and Cache page: files and folders dropped on its target zone or on either picture
// panel are thumbnailed again on a worker thread, and the page shows the cached and the new
// picture side by side, or the system's and Peekora's own rendering, or writes each thumbnail
// beside its file as a PNG file. Every job, the cache clearing too, runs on a worker thread.
#pragma once

#include <QImage>
#include <QPoint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CDragDropStatic.h"
#include "IDragDropManager.h"
#include "SystemVersion.h"
#include "dialogs/CToolTipDialog.h"
#include "resources/Resource.h"
#include "workers/RefreshJob.h"

class QLabel;

namespace peekora::conf {

class WorkerMessage;

class CTabTest : public CToolTipDialog, public IDragDropManager {
    Q_OBJECT
public:
    static constexpr int kTemplate = resource::testing::kTemplate;
    enum Mode { kCachedVsGenerated = 0, kSystemVsPeekora = 1, kOutputToFile = 2 };

    explicit CTabTest(QWidget* parent = nullptr, SystemVersion version = SystemVersion::Current());
    ~CTabTest() override;

    // IDragDropManager
    bool IsRecursive() const override;
    bool AcceptsFile(const std::wstring& path, bool videoOnly) const override;
    void SetBusy(bool value) override;
    void ProcessFiles(std::vector<std::wstring> files, uint64_t folderCount) override;
    void WalkDroppedItems(const QStringList& items) override;

    CDragDropStatic* TargetZone() const { return targetZone_; }
    Mode CurrentMode() const;
    // Checks the mode's button and runs what its click runs.
    void SelectMode(Mode mode);
    // Rebuilds the extension sets and the handler map, as when the page is shown.
    void RefreshExtensions();
    // Fill Up Thumbnail Cache: the video files of every fixed drive (and network drive when asked)
    // get a thumbnail in the desktop's cache.
    void FillCache();
    // The roots the fill walks, as the drive boxes choose them.
    std::vector<std::wstring> DrivesToFill() const;
    // Clear Thumbnail Cache (version 6 and later): counts what the clearing would remove on a
    // worker, asks with that count and the places it clears, and on Yes clears the desktop's
    // thumbnail cache and Peekora's own on a worker, then tells what was left and why. Before
    // version 6 it asks for a folder and deletes its Thumbs.db stores.
    void ClearCache();
    // The clearing of Thumbs.db stores below `folder` ("Recursive" decides about subfolders).
    void ClearThumbsDb(const QString& folder);
    // Stop: asks the running job to end after its current file.
    void Stop();
    // Before the pages are re-created in another language: true when no job runs, or when the
    // user agrees to stop the running one; the job is then stopped and waited for here, and what
    // it reports (its summary or stop box) is shown before the page goes. False keeps the job.
    bool EndJobForLanguageChange();
    // Replaces the System vs. PK mode's direct rendering (tests watch where and when it runs).
    void SetDirectRenderer(DirectRenderer renderer) { directRenderer_ = std::move(renderer); }
    // What the panels show now (left: resource::testing::kLeftPanel, right: kRightPanel).
    QImage LeftPicture() const;
    QImage RightPicture() const;
    // The size box's number as the job would read it.
    int ThumbnailSize() const;

protected:
    void OnInitDialog() override;
    void OnDestroyWindow() override;
    QString ToolTipTitle(int controlId) const override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void OnModeClicked(Mode mode);
    void LoadThumbnailSize();
    void OnSizeEdited(const QString& text);
    void OnSizeCommitted();
    void OnMessage(WorkerMessage& message);
    void OnProgress(WorkerMessage& message);
    void ShowSummary(const SummaryRecord& summary, int secondFamily);
    void ShowStopped(uint64_t detected, uint64_t processed, int firstText);
    void StepProgress();
    void ShowInPanel(QLabel* panel, const QImage& picture);
    void ShowDefault(QLabel* panel);
    void ShowSystemPanels(const ProgressRecord& record, const QImage& picture);
    void OnCacheSurveyed(const WorkerMessage& message);
    void OnCachePurged(const WorkerMessage& message);
    void OnThumbsDbCleared(const WorkerMessage& message);
    void StartWorker(std::thread worker);
    // Waits for a worker that has posted its last message.
    void JoinWorker();
    // For a page that goes away under a running job: stops the job and waits for it.
    void StopAndJoinWorker();

    SystemVersion version_;
    CDragDropStatic* targetZone_ = nullptr;
    bool fillMode_ = false;
    std::vector<std::wstring> associatedSet_;
    std::vector<std::wstring> supportedSet_;
    std::vector<std::wstring> videoSet_;
    std::map<std::wstring, CLSID> extensionHandlers_;
    QImage leftDefault_;
    QImage rightDefault_;
    QImage leftPicture_;
    QImage rightPicture_;
    DirectRenderer directRenderer_;
    std::thread worker_;
};

}  // namespace peekora::conf
