/*
 * Adapts the control's UnitLink and the host's IMicrocodeView to the updater's interfaces, so the
 * updater can run across the library boundary using plain types. Open records the updater's
 * opening state. Load sets whether Update is enabled and keeps the status text alive for the host.
 * Update wraps the view for the length of one update, and calls the clearing callback when the
 * outcome asks for it.
 */
#include "control/link/microcode/microcode_session.h"

#include <mutex>

namespace quorvex::control::microcode {
namespace {

// The control's link as the updater uses it; pauses go to the host's view.
class SessionLink final : public MicrocodeLink {
public:
    SessionLink(link::UnitLink& link, IMicrocodeView& view) : link_(link), view_(view) {}
    bool LinkBlocked() override { return link_.LinkBlocked(); }
    int32_t Request(const uint8_t* payload, int32_t size, uint8_t* answer, int32_t answer_size) override {
        // Each exchange holds the link's request lock for its whole length, so it cannot
        // interleave with any other user of RequestLock.
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        return link_.SendRequestGetAnswer(payload, size, answer_size, answer);
    }
    int32_t Raw(const uint8_t* bytes, int32_t size, uint8_t* answer, int32_t expected) override {
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        // Raw exchanges use the link's configured transfer timeout, while Request leaves the
        // timing to SendRequestGetAnswer.
        return link_.RawExchange(bytes, size, expected, answer, link_.Timings().transfer_timeout_ms);
    }
    void Sleep(int ms) override { view_.Wait(ms); }

private:
    link::UnitLink& link_;
    IMicrocodeView& view_;
};

// The updater's view in the host's plain types.
class SessionView final : public MicrocodeView {
public:
    explicit SessionView(IMicrocodeView& view) : view_(view) {}
    void SetStatus(const std::string& text) override { view_.SetStatus(text.c_str()); }
    void SetProgress(int position) override { view_.SetProgress(position); }
    void ShowPageAddress(const std::string& text) override { view_.ShowPageAddress(text.c_str()); }
    void HidePageAddress() override { view_.HidePageAddress(); }
    void EnableButtons(bool enabled) override { view_.EnableButtons(enabled); }

private:
    IMicrocodeView& view_;
};

}  // namespace

MicrocodeSession::MicrocodeSession(link::UnitLink& link, uint32_t unitVersion, uint32_t expectedVersion,
                                   bool updatePending, std::string folder, std::function<void()> clearUpdate)
    : link_(link),
      updater_(unitVersion, expectedVersion),
      updatePending_(updatePending),
      folder_(std::move(folder)),
      clearUpdate_(std::move(clearUpdate)) {}

bool MicrocodeSession::Open() {
    opening_ = updater_.Open(link_.LinkBlocked(), updatePending_, folder_);
    return !opening_.endAtOnce;
}

const char* MicrocodeSession::Load(const char* path, bool* box) {
    // A null path is treated as empty.
    const LoadOutcome outcome = updater_.Load(path ? path : "");
    opening_.updateEnabled = outcome.Loaded();
    if (box) *box = outcome.kind == LoadOutcome::Kind::Box;
    // The text is kept in a member, so the returned pointer stays valid until the next Load.
    loadText_ = outcome.text;
    return loadText_.c_str();
}

int MicrocodeSession::Update(IMicrocodeView* view) {
    // Without a view nothing can be shown, so the end value is 0 (not updated).
    if (view == nullptr) return 0;
    // Both adapters live only for this call and hold references to view.
    SessionLink link(link_, *view);
    SessionView shown(*view);
    const UpdateOutcome outcome = updater_.Update(link, shown);
    // When no callback was given, the clear request is ignored.
    if (outcome.clearUpdate && clearUpdate_) clearUpdate_();
    return outcome.end;
}

}  // namespace quorvex::control::microcode
