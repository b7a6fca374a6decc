#pragma once
// The PC's Hayes modem and the telephone network behind it, as the simulated unit sees them:
// the PC talks AT commands to it; a call it dials reaches the unit's modem, which answers after
// the unit's ring count, and from CONNECT on the bytes are bridged to the unit. The unit can
// also call the PC (RING; ATA or S0 auto-answer). Outcomes other than a connection (busy, no
// carrier, no dial tone, no answer) and a carrier lost during a call come from the options.
// Like SimUnit it has no I/O and no threads; time comes in with every call.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace quorvex::sim {

class SimModem {
public:
    using Clock = std::chrono::steady_clock;

    // events (may be null) gets a line per call event, e.g. "quorvex-sim: modem dialled 123".
    SimModem(const SimOptions& options, SimUnit& unit, std::FILE* events);

    void Receive(const uint8_t* data, size_t count, Clock::time_point now);
    void Tick(Clock::time_point now);
    bool HasOutput(Clock::time_point now) const;
    size_t TakeOutput(uint8_t* out, size_t max, Clock::time_point now);
    // The PC closed its end (DTR dropped): the modem hangs up and forgets half-typed commands.
    void DiscardOutput();
    // True once after the carrier was lost during a call: the server hangs the line up.
    bool TakeCarrierDrop();

    // Bytes leave at the call's rate while connected, at the terminal speed otherwise.
    uint32_t LineBaud() const;
    bool StreamEnded() const { return false; }
    Clock::time_point StalledUntil() const;
    bool VideoMode() const { return state_ == State::Data && unit_.VideoMode(); }
    Clock::time_point NextFieldDue() const { return unit_.NextFieldDue(); }

    bool Connected() const { return state_ == State::Data || state_ == State::OnlineCommand; }
    const std::string& DialledDigits() const { return dialled_; }
    // Calls the unit still means to place to the PC (the one under way included).
    int UnitCallsLeft() const { return unit_calls_left_; }

private:
    enum class State { OnHook, Dialling, OffHookCommand, Ringing, Answering, Data, OnlineCommand };
    enum class Pending { None, DialPart, CallOutcome, Connect, Ring, AnswerFails };

    void Command(Clock::time_point now);
    bool Execute(const std::string& line, Clock::time_point now);  // false: ERROR
    void Dial(const std::string& dial, Clock::time_point now);
    void Result(const char* verbose, int numeric);
    void ResultConnect();
    void HangUp(Clock::time_point now);
    void StartData(Clock::time_point now);
    void Event(const std::string& text);
    void StartCallback(Clock::time_point now);
    void PlaceUnitCall(Clock::time_point now);
    void UnitCallFailed(const char* why, Clock::time_point now);
    void Schedule(Pending what, Clock::time_point at) { pending_ = what, pending_at_ = at; }
    void DataIn(const uint8_t* data, size_t count, Clock::time_point now);
    void FlushHeldPluses(Clock::time_point now);
    Clock::duration Guard() const { return std::chrono::milliseconds(20 * s_[12]); }

    const SimOptions& options_;
    SimUnit& unit_;
    std::FILE* events_;
    State state_ = State::OnHook;
    Pending pending_ = Pending::None;
    Clock::time_point pending_at_{};
    std::string out_;      // result codes and echo for the PC
    std::string line_;     // command being typed
    std::string dialled_;  // digits of the call being placed
    bool echo_ = true, verbose_ = true, quiet_ = false;
    int s_[40] = {};
    bool part_continues_ = false;  // the dial string ended with ';'
    int rings_ = 0;
    int fail_code_ = 3;  // numeric result of a call that fails: 3 NO CARRIER, 7 BUSY, 8 NO ANSWER
    // The unit's calls to the PC: the one the options ask for, and its call-back attempts.
    bool started_ = false;
    int unit_calls_left_ = 0;
    Clock::time_point unit_call_at_{};
    Clock::duration unit_call_pause_{};
    uint32_t unit_call_rings_ = 0;  // rings before an attempt counts as unanswered
    Clock::time_point connected_at_{};
    Clock::time_point last_data_in_{};
    int held_pluses_ = 0;
    bool carrier_dropped_ = false;
    uint8_t scratch_[4096];
};

}  // namespace quorvex::sim
