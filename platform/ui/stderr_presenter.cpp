/*
 * Writes a request as text to its stream and answers with the default button. Format builds the
 * whole text before the lock is taken, so Present holds the mutex only while writing and flushing.
 */
#include "platform/ui/stderr_presenter.h"

#include <string_view>

namespace quorvex::ui {

std::string StderrMessageBoxPresenter::Format(const MessageBoxRequest& request, int answer) {
    std::string prefix = "[" + request.caption + "] ";
    std::string indent(prefix.size(), ' ');
    std::string out = prefix;
    std::string_view text = request.text;
    // Each newline is followed by the indent, the prefix's width in spaces: with caption "Warning"
    // the prefix "[Warning] " is 10 characters, so later lines start at column 10.
    for (size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
        out.append(text.substr(0, nl));
        out.push_back('\n');
        out.append(indent);
        text.remove_prefix(nl + 1);
    }
    out.append(text);
    out.push_back('\n');

    out.append(indent).push_back('(');
    if (request.icon != MessageIcon::kNone) out.append(IconName(request.icon)).append(" icon; ");
    out.append("buttons:");
    for (int id : request.buttons) {
        out.append(" ").append(ButtonLabel(id));
        if (id == request.default_button) out.push_back('*');
    }
    out.append("; answered ").append(ButtonLabel(answer)).append(")\n");
    return out;
}

int StderrMessageBoxPresenter::Present(const MessageBoxRequest& request) {
    const int answer = request.default_button;
    const std::string text = Format(request, answer);
    std::lock_guard lock(mutex_);
    // A null stream means stderr, looked up at each call.
    std::FILE* out = out_ != nullptr ? out_ : stderr;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    return answer;
}

}  // namespace quorvex::ui
