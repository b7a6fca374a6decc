#pragma once
// Presenter for command-line processes: writes the box to a stream (stderr unless told) and
// answers with the box's default button, as nobody is there to press another. Output:
//
//   [Warning] The selected line doesn't support VOICE capabilities
//             (warning icon; buttons: Yes* No Cancel; answered Yes)
//
// Further lines of the text are indented under the first; '*' marks the default button.
#include <cstdio>
#include <mutex>

#include "platform/ui/message_box.h"

namespace quorvex::ui {

class StderrMessageBoxPresenter : public MessageBoxPresenter {
public:
    explicit StderrMessageBoxPresenter(std::FILE* out = nullptr) : out_(out) {}
    int Present(const MessageBoxRequest& request) override;

    // The text written for a request with the given answer.
    static std::string Format(const MessageBoxRequest& request, int answer);

private:
    std::FILE* out_;  // null: stderr
    std::mutex mutex_;
};

}  // namespace quorvex::ui
