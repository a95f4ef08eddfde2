/*
 * Turns a widget into a drop target for local files by filtering its drag and drop events. The
 * filter object is parented to the control, so it lives as long as the control; the manager it
 * calls is borrowed. Drags are offered a copy only while the manager is not busy and the data
 * holds at least one local file URL. A drop hands the local paths to Drop, which marks the manager
 * busy before the manager walks them.
 */
#include "CDragDropStatic.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "IDragDropManager.h"

namespace peekora::conf {

CDragDropStatic::CDragDropStatic(QWidget* control, IDragDropManager* manager) : QObject(control), manager_(manager) {
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

QStringList CDragDropStatic::LocalPaths(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

void CDragDropStatic::Drop(const QStringList& items) {
    // An empty list or a busy manager does nothing, so a drop that arrives during a walk is lost,
    // not queued.
    if (manager_->IsBusy() || items.isEmpty()) return;
    manager_->SetBusy(true);
    manager_->WalkDroppedItems(items);
}

bool CDragDropStatic::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Entering and moving are judged alike, so a drag can become refused while it hovers
            // if the manager turns busy.
            const bool wanted = !manager_->IsBusy() && drag->mimeData() && !LocalPaths(*drag->mimeData()).isEmpty();
            if (wanted) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()) Drop(LocalPaths(*drop->mimeData()));
            // The drop is accepted even when it carried no local paths, and returning true keeps
            // the control from handling any of these events itself.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace peekora::conf
