/*
 * Simulates a Hayes-style modem between the PC's serial port and a SimUnit. Outside a call, bytes
 * from the PC build an AT command line that Execute interprets. During a call they go to the unit,
 * unless they form a guarded "+++" escape. Timed events such as dial outcomes, rings, connecting
 * and failures wait in a single pending slot with a due time. Tick runs that slot, drives the
 * unit, throws away the unit's output while no call stands, drops the carrier and places the
 * unit's own calls. The PC receives queued result text first, then unit data only in Data state.
 */
#include "tools/quorvex-sim/sim_modem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvex::sim {
namespace {

using std::chrono::milliseconds;

constexpr int kMaxIncomingRings = 10;  // the unit gives up the call of --modem-call-ms after these
constexpr auto kDigitTime = milliseconds(20);
constexpr auto kDialToneWait = milliseconds(150);
constexpr auto kQuietAnswerWait = milliseconds(300);
constexpr auto kBusyAfter = milliseconds(300);
// Time between answering and the CONNECT result.
constexpr auto kHandshake = milliseconds(200);

}  // namespace

SimModem::SimModem(const SimOptions& options, SimUnit& unit, std::FILE* events)
    : options_(options), unit_(unit), events_(events) {
    // S2 holds the escape character that DataIn compares against.
    s_[2] = '+';
    s_[12] = 50;  // escape guard time in 20 ms steps
}

void SimModem::Event(const std::string& text) {
    if (!events_) return;
    std::fprintf(events_, "quorvex-sim: modem %s\n", text.c_str());
    std::fflush(events_);
}

// Q1 suppresses all results. Result("OK", 0) yields "\r\nOK\r\n" in verbose mode and "0\r" in
// numeric mode.
void SimModem::Result(const char* verbose, int numeric) {
    if (quiet_) return;
    if (verbose_) {
        out_ += "\r\n";
        out_ += verbose;
        out_ += "\r\n";
    } else {
        out_ += std::to_string(numeric) + "\r";
    }
}

// The numeric code is always 1, whatever the rate.
void SimModem::ResultConnect() { Result(("CONNECT " + std::to_string(options_.modem_rate)).c_str(), 1); }

// During a call the line runs at the slower of the two rates: modem_rate 9600 with a unit at 19200
// gives 9600. With no call it runs at 115200.
uint32_t SimModem::LineBaud() const { return Connected() ? std::min(options_.modem_rate, unit_.LineBaud()) : 115200; }

SimModem::Clock::time_point SimModem::StalledUntil() const {
    // A unit stall reaches the PC only in Data state. Otherwise this returns the epoch, which is
    // always in the past.
    return state_ == State::Data ? unit_.StalledUntil() : Clock::time_point{};
}

bool SimModem::TakeCarrierDrop() {
    // The flag clears once read, so each carrier loss is reported once.
    const bool dropped = carrier_dropped_;
    carrier_dropped_ = false;
    return dropped;
}

void SimModem::DiscardOutput() {
    // The branch picks the reason given when a ringing unit call fails, since HangUp would
    // otherwise report it as refused.
    if (state_ != State::OnHook && state_ != State::Ringing) Event("hung up by DTR");
    if (state_ == State::Ringing) UnitCallFailed("unanswered, the PC closed its port", Clock::now());
    else HangUp(Clock::now());
    out_.clear();
    line_.clear();
}

void SimModem::HangUp(Clock::time_point now) {
    // A PC that hangs up on a ringing unit call counts as a failed attempt by the unit.
    if (state_ == State::Ringing) UnitCallFailed("refused by the PC", now);
    // Unit output queued during the call is discarded, so it cannot reach the PC in a later call.
    if (Connected()) unit_.DiscardOutput();
    state_ = State::OnHook;
    pending_ = Pending::None;
    part_continues_ = false;
    held_pluses_ = 0;
    dialled_.clear();
}

void SimModem::StartData(Clock::time_point now) {
    unit_calls_left_ = 0;  // PC and unit are on the line: the unit's own calls are moot
    state_ = State::Data;
    connected_at_ = now;
    last_data_in_ = now;
    unit_.DiscardOutput();  // nothing the unit sent while no call stood reaches the PC
    ResultConnect();
    Event("connected " + std::to_string(options_.modem_rate));
}

// ---- the unit's calls ----

// An alarm while no call stands: the unit dials its call-back number as often as its
// settings say. During a call the PC sees the alarm anyway; a call-back under way goes on.
void SimModem::StartCallback(Clock::time_point now) {
    const CallbackSettings& settings = unit_.State().callback;
    // A dial string of four characters or fewer counts as having no settings.
    if (!settings.stored || settings.attempts == 0 || settings.dial.size() <= 4) {
        Event("alarm, no call-back settings: the unit does not call");
        return;
    }
    if (Connected()) {
        Event("alarm during a call: no call-back");
        return;
    }
    // While attempts remain, another alarm does not restart the count or the timing.
    if (unit_calls_left_ > 0) return;
    unit_calls_left_ = settings.attempts;
    unit_call_at_ = now;
    // pause counts minutes of callback_minute_ms each: a pause of 2 with 500 ms per minute puts
    // 1000 ms between attempts.
    unit_call_pause_ = milliseconds(uint64_t(settings.pause) * options_.callback_minute_ms);
    unit_call_rings_ = options_.callback_rings;
    Event("alarm: call-back " + settings.dial + ", " + std::to_string(int(settings.attempts)) + " attempt(s), " +
          std::to_string(int(settings.pause)) + " min apart");
}

void SimModem::PlaceUnitCall(Clock::time_point now) {
    // The attempt is counted before anything else, so a busy line uses one up.
    --unit_calls_left_;
    if (Connected()) {  // the PC called in meanwhile: it is on the line already
        unit_calls_left_ = 0;
        return;
    }
    // When the PC is dialling, answering or off hook, this attempt fails and the next one is set a
    // pause later.
    if (state_ != State::OnHook) return UnitCallFailed("busy, the PC's line is in use", now);
    Event("the unit calls");
    unit_call_at_ = Clock::time_point::max();  // the next attempt is set when this one fails
    rings_ = 0;
    state_ = State::Ringing;
    // The first RING fires on the next Tick.
    Schedule(Pending::Ring, now);
}

void SimModem::UnitCallFailed(const char* why, Clock::time_point now) {
    // Only a ringing call is torn down. A busy failure leaves the PC's own call state alone.
    if (state_ == State::Ringing) {
        state_ = State::OnHook;
        pending_ = Pending::None;
    }
    if (unit_calls_left_ > 0) {
        // Tick places the next attempt once now reaches unit_call_at_.
        unit_call_at_ = now + unit_call_pause_;
        Event(std::string("the unit's call failed (") + why + "), " + std::to_string(unit_calls_left_) +
              " attempt(s) left");
    } else {
        Event(std::string("the unit's call failed (") + why + "), the unit gave up its call");
    }
}

// ---- bytes from the PC ----

void SimModem::Receive(const uint8_t* data, size_t count, Clock::time_point now) {
    if (state_ == State::Data) return DataIn(data, count, now);
    if (state_ == State::Dialling || state_ == State::Answering) {
        // Any key aborts a call being set up.
        HangUp(now);
        Result("NO CARRIER", 3);
        Event("call aborted by the PC");
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const char c = char(data[i]);
        // Echo comes before interpretation, so the terminating '\r' is echoed too.
        if (echo_) out_ += c;
        if (c == '\r') {
            Command(now);
            line_.clear();
        } else if (c == '\b' || c == 0x7f) {
            if (!line_.empty()) line_.pop_back();
        } else if (c != '\n' && line_.size() < 256) {
            line_ += c;
        }
    }
}

// "+++" is an escape only with silence of the guard time before and after it; pluses held
// back while that is undecided go to the unit when the silence breaks.
void SimModem::DataIn(const uint8_t* data, size_t count, Clock::time_point now) {
    for (size_t i = 0; i < count; ++i) {
        // All bytes in one batch share now, and last_data_in_ becomes now after the first, so only
        // a batch's first byte can see the silence. "+++" arriving in one batch after a pause is
        // still held whole, because later pluses need only held_pluses_ > 0.
        const bool quiet_before = now - last_data_in_ >= Guard();
        // A non-plus byte, or a fourth plus, first releases the held pluses to the unit, so byte
        // order is kept.
        if (data[i] == uint8_t(s_[2]) && held_pluses_ < 3 && (held_pluses_ > 0 || quiet_before)) {
            ++held_pluses_;
        } else {
            FlushHeldPluses(now);
            unit_.Receive(&data[i], 1, now);
        }
        // Every byte, held or passed on, restarts the silence, so the guard after "+++" counts
        // from its last plus.
        last_data_in_ = now;
    }
}

void SimModem::FlushHeldPluses(Clock::time_point now) {
    const uint8_t plus = uint8_t(s_[2]);
    for (; held_pluses_ > 0; --held_pluses_) unit_.Receive(&plus, 1, now);
}

// ---- commands ----

void SimModem::Command(Clock::time_point now) {
    std::string line = line_;
    while (!line.empty() && line.front() == ' ') line.erase(0, 1);
    // An empty line gets no result at all.
    if (line.empty()) return;
    if (line.size() < 2 || std::toupper(uint8_t(line[0])) != 'A' || std::toupper(uint8_t(line[1])) != 'T') {
        Result("ERROR", 4);
        return;
    }
    if (!Execute(line.substr(2), now)) Result("ERROR", 4);
}

bool SimModem::Execute(const std::string& cmd, Clock::time_point now) {
    size_t i = 0;
    // Reads the digits at i, capping the value at 999, and returns fallback when no digit is
    // there. In "S12=60", reg becomes 12 and i stops at '='.
    auto number = [&](int fallback) {
        if (i >= cmd.size() || !std::isdigit(uint8_t(cmd[i]))) return fallback;
        int v = 0;
        while (i < cmd.size() && std::isdigit(uint8_t(cmd[i]))) v = std::min(999, v * 10 + (cmd[i++] - '0'));
        return v;
    };
    while (i < cmd.size()) {
        const char c = char(std::toupper(uint8_t(cmd[i++])));
        switch (c) {
            case ' ': break;
            case 'D':
                // D takes the rest of the line as the dial string, so no commands can follow it.
                if (state_ == State::Ringing || Connected()) return false;
                Dial(cmd.substr(i), now);
                return true;  // the result comes when the call is placed
            case 'A':
                // ATA with no incoming ring goes off hook and, after modem_ring_ms, fails with the
                // code fail_code_ holds. The rest of the line is ignored and no OK is sent.
                if (state_ != State::Ringing) {
                    state_ = State::Answering;
                    Schedule(Pending::AnswerFails, now + milliseconds(options_.modem_ring_ms));
                    return true;
                }
                state_ = State::Answering;
                Schedule(Pending::Connect, now + kHandshake);
                Event("answering");
                return true;
            case 'H':
                number(0);
                if (state_ != State::OnHook) Event("hung up");
                HangUp(now);
                break;
            case 'O':
                number(0);
                // ATO works only after a "+++" escape. It resumes data and reports CONNECT again.
                if (state_ != State::OnlineCommand) return false;
                state_ = State::Data;
                last_data_in_ = now;
                ResultConnect();
                return true;
            case 'Z':
                number(0);
                // Z hangs up and restores echo, verbose results, auto-answer off and the guard
                // time. The other S registers keep their values.
                HangUp(now);
                echo_ = verbose_ = true;
                quiet_ = false;
                s_[0] = 0;
                s_[12] = 50;
                break;
            case 'E': echo_ = number(0) != 0; break;
            case 'V': verbose_ = number(0) != 0; break;
            case 'Q': quiet_ = number(0) != 0; break;
            case 'X':
            case 'M':
            case 'L':
            // These are accepted and ignored, number included.
            case 'B': number(0); break;
            case 'I': {
                const int n = number(0);
                // I0 and I4 give the name and any other number gives the rate, each followed by
                // the OK at the end of the line.
                Result(n == 0 || n == 4 ? "Quorvex Simulated Modem V.34" : std::to_string(options_.modem_rate).c_str(),
                       0);
                break;
            }
            case 'S': {
                const int reg = number(-1);
                // For example, "S0=2" answers on the second ring and "S12?" gives "050". A
                // register outside s_, or one with neither '?' nor '=', fails the line.
                if (reg < 0 || reg >= int(std::size(s_)) || i >= cmd.size()) return false;
                if (cmd[i] == '?') {
                    ++i;
                    char v[8];
                    std::snprintf(v, sizeof v, "%03d", s_[reg]);
                    Result(v, 0);
                } else if (cmd[i] == '=') {
                    ++i;
                    // Values cap at 255, and "S7=" with no digits stores 0.
                    s_[reg] = std::min(255, number(0));
                } else {
                    return false;
                }
                break;
            }
            case '&':
                // '&' takes one following character and an optional number, then ignores them.
                if (i >= cmd.size()) return false;
                ++i;
                number(0);
                break;
            default: return false;
        }
    }
    // OK is sent only when every command on the line succeeded.
    Result("OK", 0);
    return true;
}

// Pauses: ',' waits the pause time, 'W' for a dial tone, '@' for quiet answer; ';' ends a part
// and returns to command mode off hook, so that the PC dials the rest with another ATD.
void SimModem::Dial(const std::string& dial, Clock::time_point now) {
    // A continuation after ';' keeps the digits already dialled and skips the dial-tone wait.
    const bool fresh = state_ != State::OffHookCommand;
    if (fresh) dialled_.clear();
    // A fresh "ATDT123" takes 150 + 3 × 20 = 210 ms before its outcome.
    auto at = now + (fresh ? kDialToneWait : Clock::duration{});
    state_ = State::Dialling;
    part_continues_ = false;
    // With no dial tone, the dial string is never read.
    if (fresh && options_.modem_outcome == ModemOutcome::NoDialtone) {
        Schedule(Pending::CallOutcome, at);
        return;
    }
    for (const char raw : dial) {
        const char c = char(std::toupper(uint8_t(raw)));
        if (std::isdigit(uint8_t(c)) || c == '*' || c == '#' || (c >= 'A' && c <= 'D')) {
            dialled_ += c;
            at += kDigitTime;
        } else if (c == ',') {
            at += milliseconds(options_.modem_pause_ms);
        } else if (c == 'W') {
            at += kDialToneWait;
        } else if (c == '@') {
            at += kQuietAnswerWait;
        } else if (c == ';') {
            part_continues_ = true;
            break;
        }
        // T, P, spaces, dashes, brackets and '!' change nothing here.
    }
    // A part ended by ';' returns to off-hook command mode with OK, and no call outcome follows.
    Schedule(part_continues_ ? Pending::DialPart : Pending::CallOutcome, at);
}

// ---- time ----

void SimModem::Tick(Clock::time_point now) {
    // The unit ticks first, so output it makes in this tick is discarded or delivered in the same
    // tick.
    unit_.Tick(now);
    // What the unit sends while no call stands is lost on the line.
    if (state_ != State::Data)
        while (unit_.TakeOutput(scratch_, sizeof scratch_, now) > 0) {
        }

    if (state_ == State::Data) {
        // Three pluses followed by the guard silence escape to command mode, and those pluses
        // never reach the unit. Fewer pluses followed by silence go to the unit as data.
        if (held_pluses_ == 3 && now - last_data_in_ >= Guard()) {
            held_pluses_ = 0;
            state_ = State::OnlineCommand;
            Result("OK", 0);
            Event("escaped to command mode");
        } else if (held_pluses_ > 0 && held_pluses_ < 3 && now - last_data_in_ >= Guard()) {
            FlushHeldPluses(now);
        }
        // A unit restarting after new microcode drops its call.
        const bool restarting = unit_.TakeRebootStarted();
        // modem_drop_ms counts from connecting, and 0 disables it. HangUp leaves Data state, so
        // the carrier drops only once per call.
        if (restarting || (options_.modem_drop_ms && now - connected_at_ >= milliseconds(options_.modem_drop_ms))) {
            HangUp(now);
            Result("NO CARRIER", 3);
            carrier_dropped_ = true;
            Event("carrier lost");
        }
    }

    // The unit calls the PC once at the time the options give, and after an alarm when it
    // has call-back settings.
    if (!started_) {
        // On the first Tick the unit's single timed call is set modem_call_ms ahead, with up to
        // kMaxIncomingRings rings.
        started_ = true;
        if (options_.modem_call_ms) {
            unit_calls_left_ = 1;
            unit_call_at_ = now + milliseconds(options_.modem_call_ms);
            unit_call_rings_ = kMaxIncomingRings;
        }
    }
    // The call-back cause is taken once per tick, so each alarm starts at most one call-back.
    if (unit_.TakeCallbackCause()) StartCallback(now);
    // While an attempt rings, unit_call_at_ is max, so no second attempt is placed.
    if (unit_calls_left_ > 0 && state_ != State::Ringing && now >= unit_call_at_) PlaceUnitCall(now);

    // Only one timed action waits at a time. It is cleared before it runs, so it may schedule the
    // next one.
    if (pending_ == Pending::None || now < pending_at_) return;
    const Pending what = pending_;
    pending_ = Pending::None;
    switch (what) {
        case Pending::None: break;
        case Pending::DialPart:
            state_ = State::OffHookCommand;
            Result("OK", 0);
            break;
        case Pending::CallOutcome: {
            Event("dialled " + dialled_);
            // A configured number that differs from the dialled digits always ends in NO CARRIER
            // after ringing.
            const bool wrong_number = !options_.modem_number.empty() && dialled_ != options_.modem_number;
            // With modem_ring_ms 2000 and three unit rings, the wait is 6000 ms, and CONNECT
            // follows at 6200 ms. A unit ring count of 0 counts as 1.
            const auto rings = milliseconds(options_.modem_ring_ms) * std::max<uint32_t>(1, options_.modem_unit_rings);
            switch (wrong_number ? ModemOutcome::NoCarrier : options_.modem_outcome) {
                case ModemOutcome::Connect:
                    state_ = State::Answering;
                    Schedule(Pending::Connect, now + rings + kHandshake);
                    return;
                case ModemOutcome::NoDialtone:
                    HangUp(now);
                    Result("NO DIALTONE", 6);
                    return;
                case ModemOutcome::Busy:
                    state_ = State::Answering;  // off hook until the result, so a key still aborts
                    fail_code_ = 7;
                    Schedule(Pending::AnswerFails, now + kBusyAfter);
                    return;
                case ModemOutcome::NoAnswer:
                case ModemOutcome::NoCarrier:
                    state_ = State::Answering;
                    Schedule(Pending::AnswerFails, now + rings * 2);
                    // Code 8 (NO ANSWER) only when the configured outcome is NoAnswer and the
                    // number was right. Otherwise the code is 3.
                    fail_code_ = options_.modem_outcome == ModemOutcome::NoAnswer && !wrong_number ? 8 : 3;
                    return;
            }
            break;
        }
        case Pending::Connect: StartData(now); break;
        case Pending::AnswerFails: {
            const int code = fail_code_;
            // The code resets to 3, so the next ATA failure, which sets none, reports NO CARRIER.
            fail_code_ = 3;
            HangUp(now);
            Result(code == 7 ? "BUSY" : code == 8 ? "NO ANSWER" : "NO CARRIER", code);
            break;
        }
        case Pending::Ring:
            if (state_ != State::Ringing) break;
            // rings_ counts up before the check: with 10 allowed, the eleventh due ring fails the
            // attempt instead of sounding.
            if (++rings_ > int(unit_call_rings_)) {
                UnitCallFailed("unanswered", now);
                break;
            }
            Result("RING", 2);
            Event("ring " + std::to_string(rings_));
            // S0 above zero auto-answers on that ring and connects after the handshake time.
            if (s_[0] > 0 && rings_ >= s_[0]) {
                state_ = State::Answering;
                Schedule(Pending::Connect, now + kHandshake);
            } else {
                Schedule(Pending::Ring, now + milliseconds(options_.modem_ring_ms));
            }
            break;
    }
}

bool SimModem::HasOutput(Clock::time_point now) const {
    // The PC has output when results are queued or, in Data state, when the unit has some.
    return !out_.empty() || (state_ == State::Data && unit_.HasOutput(now));
}

size_t SimModem::TakeOutput(uint8_t* out, size_t max, Clock::time_point now) {
    // Queued result text drains completely before any unit data passes.
    if (!out_.empty()) {
        const size_t n = std::min(max, out_.size());
        std::memcpy(out, out_.data(), n);
        out_.erase(0, n);
        return n;
    }
    return state_ == State::Data ? unit_.TakeOutput(out, max, now) : 0;
}

}  // namespace quorvex::sim
