#include "control/link/link_message_box.h"

#include <mutex>

#include "platform/debug/debug_output.h"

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
        presenter = Presenter();
    }
    if (presenter) {
        presenter(text, caption);
    } else {
        debug::Printf("[%s] %s\n", caption.c_str(), text.c_str());
    }
}

LinkMessagePresenter SetLinkMessagePresenter(LinkMessagePresenter presenter) {
    std::lock_guard<std::mutex> lock(PresenterMutex());
    LinkMessagePresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

}  // namespace quorvex::link
