/*
 * Carries out the ticket hand-over under one mutex and condition variable. Deliver publishes a
 * ticket as kPending and waits. Collect copies the pixels and marks the ticket kCopied. Revoke and
 * Close mark it kRevoked. Deliver's result depends on the stage it wakes to. Before it returns, it
 * resets the stage to kNone and drops the buffer pointer, so a late Collect finds nothing to copy.
 */
#include "viewer/shell/events/picture_hand_over.h"

#include <cstring>

namespace quorvex::viewer {

PictureHandOver::PictureHandOver(size_t capacity) : image_(capacity) {}

bool PictureHandOver::Deliver(const PictureTicket& ticket, std::chrono::milliseconds timeout,
                              const std::function<void()>& ask_to_draw) {
    // The size is checked against the image before anything is published. For example, width 101
    // gives a 304-byte stride (303 rounded up to four).
    if (ticket.pFrame == nullptr || ticket.width <= 0 || ticket.height <= 0 ||
        PictureBytes(ticket.width, ticket.height) > image_.size()) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool ask = false;
    std::unique_lock<std::mutex> lock(mutex_);
    // closed_ is read under the lock, so a Close that has finished stops every later delivery.
    if (closed_) return false;
    ticket_ = ticket;
    stage_ = Stage::kPending;
    if (!drawRequested_) {
        drawRequested_ = true;
        ask = true;
    }
    if (ask) {
        // Posting may take the GUI's queue lock; not under ours.
        lock.unlock();
        ask_to_draw();
        lock.lock();
    }
    // The GUI copies under the lock, so once this wait has the lock back no copy is under way.
    copied_.wait_until(lock, deadline, [this] { return stage_ != Stage::kPending; });
    const bool copied = stage_ == Stage::kCopied;
    if (!copied) ++given_up_;
    stage_ = Stage::kNone;
    ticket_.pFrame = nullptr;
    return copied;
}

bool PictureHandOver::Collect() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The request flag is cleared even when nothing is pending, so the next Deliver posts a new
    // request.
    drawRequested_ = false;
    if (stage_ != Stage::kPending) return false;
    const size_t stride = PictureStride(ticket_.width);
    // This copies height rows at the padded stride, the same PictureBytes that Deliver checked
    // against the capacity.
    std::memcpy(image_.data(), ticket_.pFrame, stride * static_cast<size_t>(ticket_.height));
    held_.camera = ticket_.camera;
    held_.level = ticket_.level;
    held_.standard = ticket_.standard;
    held_.width = ticket_.width;
    held_.height = ticket_.height;
    held_.stride = stride;
    held_.sequence = ++copied_count_;
    held_.pixels = image_.data();
    stage_ = Stage::kCopied;
    copied_.notify_all();
    return true;
}

void PictureHandOver::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pixels are dropped. The sequence keeps counting from where it was.
    held_.pixels = nullptr;
}

void PictureHandOver::Revoke() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stage_ != Stage::kPending) return;
    stage_ = Stage::kRevoked;
    copied_.notify_all();
}

void PictureHandOver::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    Revoke();
}

uint64_t PictureHandOver::Copied() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return copied_count_;
}

uint64_t PictureHandOver::GivenUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return given_up_;
}

}  // namespace quorvex::viewer
