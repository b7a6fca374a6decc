/*
 * Test presenter that keeps a copy of each request and answers from queued ids in FIFO order, then
 * the fixed answer, then the box's default button; one mutex guards all state, so boxes may arrive
 * from several threads.
 */
#include "platform/ui/recording_presenter.h"

namespace quorvex::ui {

int RecordingMessageBoxPresenter::Present(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!queued_.empty()) {
        int answer = queued_.front();
        queued_.pop_front();
        return answer;
    }
    return always_.value_or(request.default_button);
}

void RecordingMessageBoxPresenter::AnswerAlways(int id) {
    std::lock_guard lock(mutex_);
    always_ = id;
}

void RecordingMessageBoxPresenter::QueueAnswers(std::initializer_list<int> ids) {
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), ids);
}

std::vector<MessageBoxRequest> RecordingMessageBoxPresenter::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RecordingMessageBoxPresenter::Clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    // Drops the answers as well as the record.
    queued_.clear();
    always_.reset();
}

}  // namespace quorvex::ui
