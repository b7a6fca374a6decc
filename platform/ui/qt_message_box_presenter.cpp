#include "platform/ui/qt_message_box_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/ui/stderr_presenter.h"

namespace quorvex::ui {
namespace {

QMessageBox::Icon QtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError: return QMessageBox::Critical;
        case MessageIcon::kQuestion: return QMessageBox::Question;
        case MessageIcon::kWarning: return QMessageBox::Warning;
        case MessageIcon::kInformation: return QMessageBox::Information;
        case MessageIcon::kNone: break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton QtButton(int id) {
    switch (id) {
        case win::IDOK: return QMessageBox::Ok;
        case win::IDCANCEL: return QMessageBox::Cancel;
        case win::IDABORT: return QMessageBox::Abort;
        case win::IDRETRY: return QMessageBox::Retry;
        case win::IDIGNORE: return QMessageBox::Ignore;
        case win::IDYES: return QMessageBox::Yes;
        case win::IDNO: return QMessageBox::No;
        default: return QMessageBox::NoButton;  // Try Again, Continue: text buttons
    }
}

// The owner when it is one of the application's live widgets; never dereferenced otherwise.
QWidget* OwnerWidget(void* owner) {
    if (owner == nullptr) return nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (static_cast<void*>(w) == owner) return w;
    }
    return nullptr;
}

// Runs on the GUI thread.
int ShowBox(const MessageBoxRequest& request) {
    QMessageBox box(QtIcon(request.icon), QString::fromLocal8Bit(request.caption.c_str()),
                    QString::fromLocal8Bit(request.text.c_str()), QMessageBox::NoButton,
                    OwnerWidget(request.owner));
    std::map<QAbstractButton*, int> ids;
    for (int id : request.buttons) {
        QMessageBox::StandardButton standard = QtButton(id);
        QAbstractButton* button =
            standard != QMessageBox::NoButton
                ? static_cast<QAbstractButton*>(box.addButton(standard))
                : box.addButton(QString::fromLatin1(ButtonLabel(id)), QMessageBox::AcceptRole);
        ids[button] = id;
        if (id == request.default_button) box.setDefaultButton(static_cast<QPushButton*>(button));
        // Escape answers Cancel, or OK on a box with only OK, as on Windows.
        if (id == win::IDCANCEL || request.buttons.size() == 1) box.setEscapeButton(button);
    }
    if (request.topmost) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    auto it = ids.find(box.clickedButton());
    return it != ids.end() ? it->second : request.default_button;
}

// The caller's side of a hand-over to the GUI thread.
struct Handover {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int answer = 0;

    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
    void Finish(int id) {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        answer = id;
        answered.notify_all();
    }
    int Wait() {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return done; });
        return answer;
    }
};

// Travels with the queued call. If Qt drops the call unrun (the application is going away),
// the last copy's destruction still answers the waiting caller, after writing the box to stderr.
struct HandoverTicket {
    std::shared_ptr<Handover> handover;
    MessageBoxRequest request;
    ~HandoverTicket() {
        if (!handover->IsDone()) handover->Finish(StderrMessageBoxPresenter().Present(request));
    }
};

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int Present(const MessageBoxRequest& request) override {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr) return fallback_.Present(request);
        if (QThread::currentThread() == app->thread()) return ShowBox(request);

        auto handover = std::make_shared<Handover>();
        auto ticket = std::make_shared<HandoverTicket>();
        ticket->handover = handover;
        ticket->request = request;
        QMetaObject::invokeMethod(
            app, [ticket] { ticket->handover->Finish(ShowBox(ticket->request)); }, Qt::QueuedConnection);
        ticket.reset();  // from here only the queued call holds it
        return handover->Wait();
    }

private:
    StderrMessageBoxPresenter fallback_;
};

}  // namespace

std::shared_ptr<MessageBoxPresenter> MakeQtMessageBoxPresenter() {
    return std::make_shared<QtMessageBoxPresenter>();
}

void InstallQtMessageBoxPresenter() { InstallMessageBoxPresenter(MakeQtMessageBoxPresenter()); }

}  // namespace quorvex::ui
