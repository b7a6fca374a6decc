#pragma once
// What both diagnostics windows share: a modeless dialog over a core in the control library.
// The window tells its core once when it goes; a core that goes first frees the window without
// being told back. Content-changed notices may come from any thread: they are folded into one
// queued Refresh, which Qt drops if the window is gone by then, and a stream of them (a byte
// at a time while video is shown) redraws at most every kRefreshMs.
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <utility>

#include "control/link/diagnostics/diagnostics_models.h"

namespace quorvex::diagnostics {

template <class M>
class DiagnosticsDialog : public QDialog, public DiagnosticsWindow {
public:
    DiagnosticsDialog(QWidget* parent, M* model, const char* title, const char* name)
        : QDialog(parent), model_(model) {
        setWindowTitle(title);
        setObjectName(name);
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);
    }

    void ContentChanged() override {
        if (pending_.exchange(true)) return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const qint64 since = shown_.isValid() ? shown_.elapsed() : kRefreshMs;
                if (since >= kRefreshMs) return RefreshNow();
                QTimer::singleShot(int(kRefreshMs - since), this, [this] { RefreshNow(); });
            },
            Qt::QueuedConnection);
    }
    void Raise() override {
        show();
        raise();
        activateWindow();
    }
    void Destroy() override {
        model_ = nullptr;
        delete this;
    }

protected:
    // Null once the window or its core has gone.
    M* Model() const { return model_; }
    virtual void Refresh() = 0;
    // Each window's destructor calls this first, before the tap can see a half-destroyed window.
    void Detach() {
        if (M* model = std::exchange(model_, nullptr)) model->WindowClosed();
    }
    void done(int r) override {
        Detach();
        QDialog::done(r);
    }
    void closeEvent(QCloseEvent* event) override {
        Detach();
        QDialog::closeEvent(event);
    }

private:
    static constexpr qint64 kRefreshMs = 40;
    void RefreshNow() {
        pending_.store(false);
        shown_.start();
        if (model_) Refresh();
    }

    M* model_;
    std::atomic<bool> pending_{false};
    QElapsedTimer shown_;  // since the last queued refresh
};

}  // namespace quorvex::diagnostics
