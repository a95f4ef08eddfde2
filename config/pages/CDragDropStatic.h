// A control that accepts files and folders dropped on it from the desktop's file manager (a
// text/uri-list of file: addresses; other addresses are ignored) and hands them to its manager.
#pragma once

#include <QObject>
#include <QStringList>

class QMimeData;
class QWidget;

namespace peekora::conf {

class IDragDropManager;

class CDragDropStatic : public QObject {
    Q_OBJECT
public:
    // Attaches to `control`, which then accepts drops.
    CDragDropStatic(QWidget* control, IDragDropManager* manager);

    // The local paths of a drop, in the order of the drop.
    static QStringList LocalPaths(const QMimeData& data);
    // What a drop of `items` does: nothing while the manager is busy; otherwise the manager
    // becomes busy and walks the items.
    void Drop(const QStringList& items);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    IDragDropManager* manager_;
};

}  // namespace peekora::conf
