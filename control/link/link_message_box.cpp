/*
 * Keeps one process-wide presenter behind a mutex and shows link messages through it, falling back
 * to an OK message box when none is set.
 */
#include "control/link/link_message_box.h"

#include <mutex>

#include "platform/ui/message_box.h"

namespace quorvex::link {
namespace {

std::mutex& PresenterMutex() {
    static std::mutex m;
    return m;
}

LinkMessagePresenter& Presenter() {
    static LinkMessagePresenter p;
    return p;
}

}  // namespace

void ShowLinkMessage(const std::string& text, const std::string& caption) {
    LinkMessagePresenter presenter;
    {
        std::lock_guard<std::mutex> lock(PresenterMutex());
        // The presenter is copied under the lock and called after the lock is released, so a
        // presenter that calls SetLinkMessagePresenter does not deadlock.
        presenter = Presenter();
    }
    if (presenter) {
        presenter(text, caption);
    } else {
        win::MessageBoxA(nullptr, text.c_str(), caption.c_str(), win::MB_OK);
    }
}

LinkMessagePresenter SetLinkMessagePresenter(LinkMessagePresenter presenter) {
    std::lock_guard<std::mutex> lock(PresenterMutex());
    LinkMessagePresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

}  // namespace quorvex::link
