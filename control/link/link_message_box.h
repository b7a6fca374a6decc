#pragma once
// Message boxes of the link (titled "Error"), routed to one replaceable presenter.
#include <functional>
#include <string>

namespace quorvex::link {

using LinkMessagePresenter = std::function<void(const std::string& text, const std::string& caption)>;

// Shows text in a box with the caption: through the link's presenter when one is set, else
// through the process's message boxes (win::MessageBoxA).
void ShowLinkMessage(const std::string& text, const std::string& caption);
// Replaces the presenter (null restores the default); returns the previous one.
LinkMessagePresenter SetLinkMessagePresenter(LinkMessagePresenter presenter);

}  // namespace quorvex::link
