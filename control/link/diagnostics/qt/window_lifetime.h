#pragma once
// The tie between a diagnostics window and its core. The window tells its core once when it
// goes; a core that goes first frees the window without being told back. Content-changed
// notices may come from any thread: they are folded into one queued refresh, which Qt drops
// if the window is gone by then.
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <utility>

namespace quorvex::diagnostics {

template <class M>
class WindowLifetime {
public:
    WindowLifetime(QObject* window, M* model) : window_(window), model_(model) {}
    ~WindowLifetime() { Detach(); }
    WindowLifetime(const WindowLifetime&) = delete;
    WindowLifetime& operator=(const WindowLifetime&) = delete;

    // Null once the window or its core has gone (GUI thread).
    M* Model() const { return model_; }
    void Detach() {
        if (M* model = std::exchange(model_, nullptr)) model->WindowClosed();
    }
    void Destroy() {
        model_ = nullptr;
        delete window_;
    }
    template <class Fn>
    void Post(Fn refresh) {
        if (pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            window_,
            [this, refresh] {
                pending_.store(false);
                refresh();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* window_;
    M* model_;
    std::atomic<bool> pending_{false};
};

}  // namespace quorvex::diagnostics
