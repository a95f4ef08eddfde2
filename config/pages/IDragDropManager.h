// What a drop target hands its dropped files to: the page that owns it.
#pragma once

#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace peekora::conf {

class IDragDropManager {
public:
    virtual bool IsRecursive() const = 0;
    virtual int IsBusy() const { return busy; }
    // True when the path's lower-cased extension is one the page handles (of the video family
    // only, with `videoOnly`).
    virtual bool AcceptsFile(const std::wstring& path, bool videoOnly) const = 0;
    virtual void SetBusy(bool value) { busy = value ? 1 : 0; }
    // Starts the job for the files of a drop, once its folders are walked.
    virtual void ProcessFiles(std::vector<std::wstring> files, uint64_t folderCount) = 0;
    // Walks the dropped items (files and folders, local paths) on a worker thread and then calls
    // ProcessFiles with what it found.
    virtual void WalkDroppedItems(const QStringList& items) = 0;

    int busy = 0;

protected:
    ~IDragDropManager() = default;
};

}  // namespace peekora::conf
