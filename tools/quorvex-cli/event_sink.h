#pragma once
// The CLI's sink for _IQX30ControlEvents. Events arrive on the control's reader and decoder
// threads as well as on the caller's; the sink keeps the link state itself and hands the
// rest to a listener, which must be thread-safe.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "control/link/component/iqx30control.h"
#include "platform/com/dispatch_sink.h"

namespace quorvex::cli {

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void OnProgressData2(int32_t /*camera*/, int32_t /*data*/, int32_t /*maxdata*/) {}
    virtual void OnProgressData(int32_t /*x*/, int32_t /*maxx*/) {}
    virtual void OnDecompressed(int32_t /*camera*/, int32_t /*compressed_size*/) {}
    virtual void OnDecompressedFoto(int32_t /*camera*/, int32_t /*compressed_size*/, int32_t /*scale_level*/,
                                    const std::string& /*date_time*/) {}
    virtual void OnDecompressedPreview(int32_t /*camera*/, int32_t /*file_number*/, int32_t /*original_scale*/,
                                       int32_t /*memory_end*/) {}
    virtual void OnCommandFromQX(int32_t /*command*/, int32_t /*data*/, int32_t /*bytes*/) {}
    virtual void OnMotion(int32_t /*camera*/) {}
};

class EventSink final : public win::DispatchSink {
public:
    // One reference, the creator's; the last Release deletes it.
    EventSink() : DispatchSink(control::DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero) {}

    // Null detaches; the listener must outlive its attachment.
    void SetListener(EventListener* listener);
    bool Connected() const { return connected_.load(); }
    // The link was up and went down without being closed by us (the control's StatusLine).
    bool LinkLost() const { return link_lost_.load(); }
    std::string LastStatus() const;
    // The status text that came with the loss.
    std::string LostReason() const;

    // Calls through a modem: Status texts are written to echo (null: not) as they come, and
    // the sink notes when the line went down and the first text that said why a call failed.
    void SetStatusEcho(std::ostream* echo);
    // Forgets what the last call left behind, before dialling or waiting again.
    void ResetCall();
    bool LineDown() const { return line_down_.load(); }
    std::string CallFailure() const;

    win::HRESULT Invoke(win::DISPID member, win::REFIID, win::LCID, win::WORD, win::DISPPARAMS* params,
                        win::VARIANT* result, win::EXCEPINFO*, win::UINT*) override;

private:
    ~EventSink() override = default;

    std::atomic<bool> connected_{false};
    std::atomic<bool> link_lost_{false};
    std::atomic<bool> line_down_{false};
    std::ostream* echo_ = nullptr;
    std::string call_failure_;
    mutable std::mutex mutex_;  // guards listener_ (held while it is called) and status_
    EventListener* listener_ = nullptr;
    std::string status_;
    std::string lost_reason_;
};

}  // namespace quorvex::cli
