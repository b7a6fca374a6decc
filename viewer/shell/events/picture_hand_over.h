#pragma once
// Hands a decoded picture from the control's decoder thread to a window on the GUI thread.
//
// The control's picture buffer is valid only while its event runs, and the decoder writes the
// next picture into it as soon as the event returns. So the event handler does not let the
// window read that buffer at leisure: it publishes a ticket (camera, buffer, level, standard,
// size), asks the GUI to draw and waits for it. The GUI takes the ticket under the lock and
// copies the pixels into an image of its own while the ticket is valid. If the GUI does not
// come in time, the handler revokes the ticket before it returns (waiting for a copy already
// under way to finish), so the GUI can never read the buffer after the event has returned; it
// only loses that picture.
//
// One hand-over per window that draws pictures (a camera window, the snapshot window).
// Allocation: the GUI's image, once, at construction (capacity bytes); nothing per picture.
// Threads: Deliver on the decoder thread (one delivering thread at a time); Collect and
// Latest on the GUI thread only. Revoke is safe from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace quorvex::viewer {

// What a picture event hands over: a 24-bit bottom-up BGR picture whose rows are padded to a
// multiple of four bytes, as the control's decoder writes it.
struct PictureTicket {
    int camera = 0;
    const uint8_t* pFrame = nullptr;
    int level = 0;     // scale level the picture was decoded at
    int standard = 0;  // video standard of the camera (kPal, kNtsc)
    int width = 0;     // pixels of that level
    int height = 0;    // rows of that level and standard
};

// Bytes of one padded row and of a whole picture of that size.
constexpr size_t PictureStride(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }
constexpr size_t PictureBytes(int width, int height) { return PictureStride(width) * static_cast<size_t>(height); }

// The GUI's own copy of the last picture collected.
struct HeldPicture {
    int camera = 0;
    int level = 0;
    int standard = 0;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    uint64_t sequence = 0;            // counts the pictures collected; 0 = none yet
    const uint8_t* pixels = nullptr;  // bottom-up BGR rows of `stride` bytes
};

class PictureHandOver {
public:
    // capacity: the largest picture, in bytes, this window is ever handed.
    explicit PictureHandOver(size_t capacity);
    PictureHandOver(const PictureHandOver&) = delete;
    PictureHandOver& operator=(const PictureHandOver&) = delete;

    // Decoder thread. Publishes the ticket, calls ask_to_draw (which posts a draw request to
    // the GUI thread; it is not called again while an earlier request has not been collected)
    // and waits up to `timeout` for the GUI to copy the picture. True when it was copied. On
    // time-out the ticket is revoked before this returns. A ticket with no buffer, no size or
    // a size beyond the capacity is refused at once (false) without asking the GUI.
    bool Deliver(const PictureTicket& ticket, std::chrono::milliseconds timeout,
                 const std::function<void()>& ask_to_draw);

    // GUI thread, on a draw request. Copies the pending picture into the own image when its
    // ticket is still valid; true when a new picture was copied (then Latest() holds it).
    bool Collect();
    // GUI thread. The last picture collected (sequence 0 and no pixels before the first).
    const HeldPicture& Latest() const { return held_; }
    // Forgets the last picture (a level change, a disconnection): Latest() shows none until
    // the next one is collected. GUI thread.
    void Forget();

    // Any thread: withdraws a published ticket (a disconnection); a waiting Deliver returns
    // false at once.
    void Revoke();
    // Any thread, for shutdown: revokes, and every later Deliver returns false at once.
    void Close();

    // Counters for tests and the benchmark: pictures copied, and pictures given up (timed out
    // or revoked).
    uint64_t Copied() const;
    uint64_t GivenUp() const;

private:
    enum class Stage { kNone, kPending, kCopied, kRevoked };

    mutable std::mutex mutex_;
    std::condition_variable copied_;
    Stage stage_ = Stage::kNone;
    PictureTicket ticket_;
    bool drawRequested_ = false;  // a draw request is on its way to the GUI
    bool closed_ = false;
    uint64_t copied_count_ = 0;
    uint64_t given_up_ = 0;

    // GUI-thread data: the own image and its description.
    std::vector<uint8_t> image_;
    HeldPicture held_;
};

}  // namespace quorvex::viewer
