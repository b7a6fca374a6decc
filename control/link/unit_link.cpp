#include "control/link/unit_link.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "control/link/answer_check.h"
#include "control/link/link_message_box.h"
#include "control/link/port.h"
#include "control/link/request_packet.h"
#include "platform/debug/debug_output.h"

namespace quorvex::link {

namespace {
// The uses of one link this thread counts in flight (nested uses of another link are not
// told apart: closing that one then waits as it always did).
struct ThreadHolds {
    const UnitLink* link = nullptr;
    int32_t count = 0;
};
thread_local ThreadHolds t_holds;
}  // namespace

UnitLink::InFlight::InFlight(UnitLink& link) : link_(link) {
    link_.in_flight_.fetch_add(1);
    if (t_holds.link == nullptr || t_holds.link == &link_) {
        t_holds.link = &link_;
        ++t_holds.count;
        held_here_ = true;
    }
}

UnitLink::InFlight::~InFlight() {
    if (held_here_ && --t_holds.count == 0) t_holds.link = nullptr;
    link_.in_flight_.fetch_sub(1);
}

int32_t UnitLink::InFlightOnThisThread() const { return t_holds.link == this ? t_holds.count : 0; }

UnitLink::UnitLink() : UnitLink(Timing{}) {}

UnitLink::UnitLink(const Timing& timing) : timing_(timing) {}

UnitLink::~UnitLink() { ClosePort(); }

bool UnitLink::InstallTransport(std::shared_ptr<LinkTransport> transport) {
    std::lock_guard<std::mutex> lock(port_mutex_);
    if (!port_) port_ = std::move(transport);
    const bool live = port_ && port_->HasLine();
    if (live) blocked_.store(false);
    return live;
}

bool UnitLink::OpenPort(int port_number, LinkEvents* owner) {
    {
        std::lock_guard<std::mutex> lock(port_mutex_);
        if (!port_) port_ = Port::Open(port_number, owner);
        ApplyTapMaskLocked();
    }
    return InstallTransport(nullptr);
}

bool UnitLink::AttachLine(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner) {
    {
        std::lock_guard<std::mutex> lock(port_mutex_);
        if (!port_) port_ = Port::Attach(std::move(line), owner);
        ApplyTapMaskLocked();
    }
    return InstallTransport(nullptr);
}

void UnitLink::ClosePort() {
    std::shared_ptr<LinkTransport> port;
    {
        std::lock_guard<std::mutex> lock(port_mutex_);
        if (!port_) return;
        port = port_;
    }
    if (!blocked_.exchange(true)) {
        // An event handler closing the link holds up the reader: no answer can come any more.
        if (port->OnReaderThread()) port->AbandonTransfers();
        const int32_t own = InFlightOnThisThread();
        for (int poll = 1; in_flight_.load() > own; ++poll) {
            if (poll >= timing_.close_polls) {
                debug::Output("COMPORT OBJECT IS INCORRECTLY KILLED !!!!!!!!!!!!!!");
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(timing_.close_poll_ms));
        }
    }
    {
        std::lock_guard<std::mutex> lock(port_mutex_);
        if (port_ == port) port_.reset();
    }
    // An exchange still running holds its own reference and the port goes when it returns;
    // from now on it fires nothing.
    port->Close();
    port.reset();
}

bool UnitLink::HasPort() const {
    std::lock_guard<std::mutex> lock(port_mutex_);
    return port_ != nullptr;
}

Port* UnitLink::SerialPort() const {
    std::lock_guard<std::mutex> lock(port_mutex_);
    return dynamic_cast<Port*>(port_.get());
}

void UnitLink::SetTapMask(uint32_t mask) {
    std::lock_guard<std::mutex> lock(port_mutex_);
    tap_mask_ = mask;
    ApplyTapMaskLocked();
}

void UnitLink::ApplyTapMaskLocked() {
    if (Port* port = dynamic_cast<Port*>(port_.get())) port->SetTapMask(tap_mask_);
}

std::shared_ptr<LinkTransport> UnitLink::AcquireTransport() {
    if (blocked_.load()) return nullptr;
    std::lock_guard<std::mutex> lock(port_mutex_);
    return port_;
}

int32_t UnitLink::RawExchange(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                              int32_t timeout_ms) {
    // Counted before the blocked flag is read, so a close either sees this exchange or it
    // sees the flag.
    InFlight counted(*this);
    std::shared_ptr<LinkTransport> port = AcquireTransport();
    if (!port) return kFailBlocked;
    const int32_t n = port->Transfer(request, length, expected, answer, timeout_ms);
    return n < 0 ? kFailBuffers : n;
}

int32_t UnitLink::ResponceGet(uint8_t* version) {
    if (blocked_.load()) return 1;
    uint8_t text[kVersionAnswerLength] = {};
    const int32_t n = RawExchange(&kVersionProbe, 1, kVersionAnswerLength, text, timing_.probe_timeout_ms);
    if (n == kFailBlocked) return 1;
    if (version) std::memcpy(version, text, sizeof text);
    // The unit answers "MC" + digits; older texts say "mc".
    if (n >= 2 && (text[0] == 'm' || text[0] == 'M') && (text[1] == 'c' || text[1] == 'C')) return 0;
    // Silence is no version text: it must not read as success.
    if (n <= 0) return kFailNoAnswer;
    if (n <= 3) return n;
    std::this_thread::sleep_for(std::chrono::milliseconds(timing_.probe_pause_ms));
    return 2;
}

int32_t UnitLink::SendRequestGetAnswer(const uint8_t* request, int32_t requestLength, int32_t answerLength,
                                       uint8_t* answer) {
    auto fail = [this](LinkFailure failure) {
        if (const char* text = FailureText(failure); text && error_boxes_.load()) ShowLinkMessage(text, "Error");
        return ResultCode(failure);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        InFlight counted(*this);
        std::shared_ptr<LinkTransport> port = AcquireTransport();
        if (!port) return kFailBlocked;

        if (request == nullptr || requestLength < 1 || (answerLength > 0 && answer == nullptr)) {
            return fail(LinkFailure::kBuffers);
        }
        const size_t packet_size = RequestPacketSize(static_cast<size_t>(requestLength));
        // The port's write buffer bounds what can be sent at all.
        if (packet_size > kWriteBufferBytes) return fail(LinkFailure::kBuffers);
        const size_t accepted = answerLength > 0 ? static_cast<size_t>(answerLength) : 0;
        std::vector<uint8_t> packet, received;
        try {
            packet.resize(static_cast<size_t>(requestLength) + 20);
            received.resize(accepted + 20);
        } catch (const std::bad_alloc&) {
            return fail(LinkFailure::kBuffers);
        }
        BuildRequestPacket(request, static_cast<size_t>(requestLength), packet.data(), packet.size());

        const int32_t expected = answerLength >= 1 ? answerLength + static_cast<int32_t>(kAnswerOverhead) : 0;
        const int32_t count = port->Transfer(packet.data(), static_cast<int32_t>(packet_size), expected,
                                             received.data(), timing_.transfer_timeout_ms);
        port.reset();
        if (count < 0) return fail(LinkFailure::kBuffers);
        if (answerLength <= 0) return 0;

        const LinkResult checked = CheckAnswer(received.data(), static_cast<size_t>(count), request[0], answerLength);
        if (checked.Ok()) {
            std::memcpy(answer, received.data() + kAnswerDataOffset, static_cast<size_t>(checked.DataCount()));
            return checked.Code();
        }
        fail(checked.Failure());
        // One more attempt, and only when the unit still answers the version probe.
        if (attempt == 0 && ResponceGet() == 0) continue;
        return checked.Code();
    }
    return kFailNoAnswer;  // not reached
}

}  // namespace quorvex::link
