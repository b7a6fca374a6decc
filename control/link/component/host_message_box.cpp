/*
 * Wraps a host's message-box function as the library's presenter, so that every box the library
 * shows goes to the host.
 */
#include "control/link/component/host_message_box.h"

#include <memory>

namespace quorvex::control {
namespace {

class HostPresenter final : public ui::MessageBoxPresenter {
public:
    explicit HostPresenter(HostMessageBoxFunction show) : show_(show) {}
    // The request's owner, text, caption and type pass through unchanged, and the host's answer is
    // returned.
    int Present(const ui::MessageBoxRequest& request) override {
        return show_(request.owner, request.text.c_str(), request.caption.c_str(), request.type);
    }

private:
    const HostMessageBoxFunction show_;
};

}  // namespace

void RouteMessageBoxesTo(HostMessageBoxFunction show) {
    ui::InstallMessageBoxPresenter(show != nullptr ? std::make_shared<HostPresenter>(show) : nullptr);
}

}  // namespace quorvex::control
