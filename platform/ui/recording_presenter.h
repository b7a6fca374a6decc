#pragma once
// Presenter for tests: keeps every request and answers with queued answers first, then the
// fixed answer, else the box's default button.
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ui/message_box.h"

namespace quorvex::ui {

class RecordingMessageBoxPresenter : public MessageBoxPresenter {
public:
    int Present(const MessageBoxRequest& request) override;

    void AnswerAlways(int id);
    void QueueAnswers(std::initializer_list<int> ids);

    std::vector<MessageBoxRequest> Requests() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<MessageBoxRequest> requests_;
    std::deque<int> queued_;
    std::optional<int> always_;
};

}  // namespace quorvex::ui
