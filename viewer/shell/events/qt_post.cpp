#include "viewer/shell/events/qt_post.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quorvex::viewer {

PostToGui QtPostToGui(QObject* context) {
    // A queued call on a context object is discarded when that object dies.
    return [guard = QPointer<QObject>(context)](std::function<void()> job) {
        if (QObject* target = guard.data()) QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
    };
}

}  // namespace quorvex::viewer
