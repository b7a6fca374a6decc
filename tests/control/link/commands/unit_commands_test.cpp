// The unit command set over a scripted unit: request bytes, answers to result codes and
// outputs, blocked link, refusals, argument limits, failure texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>

#include "control/link/answer_check.h"
#include "control/link/commands/bcd.h"
#include "control/link/commands/unit_commands.h"
#include "control/link/link_message_box.h"
#include "control/link/request_packet.h"
#include "control/link/unit_link.h"
#include "tests/control/link/commands/scripted_unit.h"
#include "tests/control/link/frame_builder.h"

namespace quorvex::link {
namespace {

using testing::AnswerPacket;
using testing::Bytes;
using ::testing::ElementsAre;

// A Reply tells Queue how to script one transfer: wrapped as an answer packet, sent byte for byte,
// or left as silence (the default).
struct Reply {
    enum Kind { Answer, Raw, Silence } kind = Silence;
    Bytes bytes;
};
Reply Ans(Bytes b) { return {Reply::Answer, std::move(b)}; }
Reply RawReply(Bytes b) { return {Reply::Raw, std::move(b)}; }
// A default Reply is Silence. Queue turns it into an empty optional, so the transport zeroes the
// answer buffer and reports 0 bytes.
const Reply kSilence{};

// Packet frames a payload the same way the commands frame their requests, so tests can compare
// whole requests without spelling out the frame bytes.
Bytes Packet(const Bytes& payload) { return BuildRequestPacket(payload.data(), payload.size()); }
Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }
// Cat takes its first argument by value and returns it, so calls nest, for example Cat(Cat({0x01},
// name), {0}) builds a code, a name and a terminator.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Chars(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 2025-03-09 14:05:30, a Sunday.
const ClockTime kFixedNow{30, 5, 14, 0, 9, 3, 25};

// Shared fixture. Timeouts of 50 ms make silent cases fail quickly, the fixed clock makes clock
// requests predictable, and a swapped-in presenter collects every failure text and caption.
class CommandsTest : public ::testing::Test {
protected:
    CommandsTest() {
        UnitLink::Timing t;
        t.transfer_timeout_ms = 50;
        t.probe_timeout_ms = 50;
        t.probe_pause_ms = 1;
        // The link is built here rather than as a field initializer because its timing must be set
        // first. Declared after link, commands is destroyed before it, so its reference to *link
        // stays valid.
        link = std::make_unique<UnitLink>(t);
        // Each transfer now records the line's video mode at the moment it went out, which lets
        // tests check that video mode was switched before sending.
        script->line = &line_state;
        commands = std::make_unique<UnitCommands>(*link, &hooks, &line);
        // Version 3148 lies above 3141, so password checks use the framed exchange unless a case
        // sets a lower version.
        commands->SetUnitVersion(3148);
        commands->SetLocalClock([] { return kFixedNow; });
        // The previous presenter is kept and restored in the destructor, so collecting texts here
        // does not leak into other tests.
        previous = SetLinkMessagePresenter([this](const std::string& text, const std::string& caption) {
            texts.push_back(text);
            captions.push_back(caption);
        });
    }
    ~CommandsTest() override { SetLinkMessagePresenter(previous); }

    void Connect() { ASSERT_TRUE(link->InstallTransport(std::make_unique<testing::ScriptedTransport>(script))); }
    // Queues a reply; an Answer is packed as the answer to command code `code`.
    void Queue(const Reply& r, uint8_t code) {
        // An Answer is packed with the command code the test passes in. Raw bytes go out as they
        // are, and Silence queues an empty optional.
        if (r.kind == Reply::Answer) script->replies.emplace_back(AnswerPacket(code, r.bytes));
        if (r.kind == Reply::Raw) script->replies.emplace_back(r.bytes);
        if (r.kind == Reply::Silence) script->replies.emplace_back(std::nullopt);
    }
    const std::vector<testing::Transfer>& Sent() const { return script->transfers; }

    // Field order matters: line binds to line_state, so line_state must be declared before it.
    std::shared_ptr<testing::UnitScript> script = std::make_shared<testing::UnitScript>();
    testing::LineState line_state;
    testing::RecordingLine line{line_state};
    TableDecoderHooks hooks;
    std::unique_ptr<UnitLink> link;
    std::unique_ptr<UnitCommands> commands;
    std::vector<std::string> texts, captions;
    LinkMessagePresenter previous;
};

// ---------------------------------------------------------------------------------------------
// Every command: request payload, awaited answer, answer -> result code, failure text.

using Call = std::function<Status(UnitCommands&, int32_t*)>;

// One row per command variant. The same table drives the normal run, the blocked-link run and the
// run with failure texts switched off.
struct CommandCase {
    const char* name;
    Call call;
    Bytes payload;        // request payload; empty: nothing may go out
    // For a framed request the transfer expects awaited + 9 bytes, the answer frame around the
    // data. Raw requests and commands awaiting nothing expect exactly awaited.
    int32_t awaited = 0;  // answer data bytes awaited (raw: bytes expected)
    Reply reply;
    int32_t result = 0;
    Status status = Status::kOk;
    const char* text = nullptr;  // the command's own failure text (error boxes on)
    bool raw = false;            // the payload goes out without framing
    int32_t version = 3148;
};
// This gives gtest a readable parameter name instead of a byte dump.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const std::array<int32_t, 6> kPri{1, 2, 3, 4, 5, 6};
const std::array<int32_t, 6> kThr{11, 12, 13, 14, 15, 16};
// Only the low byte of each mask goes out, so 0x110 is sent as 0x10.
const std::array<int32_t, 6> kMasks{0x110, 0x20, 0x30, 0x40, 0x50, 0x60};  // low byte goes out

// These settings are built to produce kSensorPayload. Relay numbers go in the high nibble and
// camera numbers in the low nibble, so relay 4 with camera 3 becomes 0x43, and relay 16 with
// camera 7 becomes 0x07 because 16 keeps only its low four bits.
SensorRelaySettings SampleSensors() {
    SensorRelaySettings s;
    s.active_sensors = 0xA5;
    s.default_sensors_state = 0x0F;
    const int32_t cam[8] = {1, 2, 3, 4, 5, 6, 0, 7}, relay[8] = {1, 2, 4, 8, 3, 0, 15, 16};
    const int32_t images[8] = {1, 2, 3, 4, 5, 6, 7, 7}, delay[8] = {7, 6, 5, 4, 3, 2, 1, 0x1F};
    for (int i = 0; i < 8; ++i) {
        s.cam_to_sensor[i] = cam[i];
        s.relay_to_sensor[i] = relay[i];
        s.sensor_num_images[i] = images[i];
        s.sensor_delay[i] = delay[i];
    }
    const int32_t timeouts[4] = {0, 5, 9, 13};
    for (int i = 0; i < 4; ++i) s.time_outalarms_index[i] = timeouts[i];
    return s;
}
// The payload is the code 0x08, active sensors and default state, eight relay/camera bytes, eight
// bytes with image count in the high nibble and delay in the low (delay 0x1F sends as 0x7F), then
// the four timeout indexes. That makes 23 bytes.
const Bytes kSensorPayload{0x08, 0xA5, 0x0F, 0x11, 0x22, 0x43, 0x84, 0x35, 0x06, 0xF0, 0x07,
                           0x17, 0x26, 0x35, 0x44, 0x53, 0x62, 0x71, 0x7F, 0x00, 0x05, 0x09, 0x0D};

// A period of 1000 goes out high byte first as 0x03 0xE8, as the Capture rows show.
Status Capture(UnitCommands& c, int32_t* r) {
    int32_t free_memory = 0, count = 0;
    return c.QX_SnapshotCapture(2, 1, 1000, 1, &free_memory, &count, r);
}
Status ModemGet(UnitCommands& c, int32_t* r) {
    int32_t s, cr, lf;
    char text[kModemInitBufferSize];
    return c.QX_ModemInitStringGet(&s, &cr, &lf, text, sizeof text, r);
}
Status CallbackGet(UnitCommands& c, int32_t* r) {
    int32_t a, p, t;
    char text[kCallbackNumberBufferSize];
    return c.QX_CallbackSettingsGet(&a, &p, &t, text, sizeof text, r);
}
// Only the first three outgoing bytes are set. The send count picks how many of them follow the
// code and the two counts in the request.
Status Ptz(UnitCommands& c, int32_t* r, int32_t send_count, int32_t receive_count) {
    const uint8_t out[129] = {0x81, 0x01, 0x06};
    uint8_t in[129];
    return c.QX_PTZDataTransfer(send_count, receive_count, out, in, r);
}

// Each pair of lengths sits on a limit. A password check takes 29 characters but not 30; a
// password change takes 30 but not 31; a modem string takes 40 but not 41; a call-back number
// takes 19 but not 20.
const std::string k29(29, 'p'), k30(30, 'p'), k40(40, 'i'), k41(41, 'i'), k19(19, '7'), k20(20, '7');

// In these rows -3 is the result for no answer and 2 for an answer refused. Rows with an empty
// payload are stopped by argument checks with result 11 or 12, and nothing may go out for them.
// Get rows whose answer is short report the byte count received, for example 22 of the 23 sensor
// bytes.
const CommandCase kCommandCases[] = {
    // Password check: framed from 3142 on, the answer byte's value is the result.
    {"PasswordFramedAccepted", [](auto& c, auto r) { return c.QX_PasswordCheck("lumpy", r); },
     {0x01, 'l', 'u', 'm', 'p', 'y', 0}, 1, Ans({0x30}), 48},
    {"PasswordFramedRefused", [](auto& c, auto r) { return c.QX_PasswordCheck("lumpy", r); },
     {0x01, 'l', 'u', 'm', 'p', 'y', 0}, 1, Ans({0x31}), 49},
    {"PasswordFramedSilent", [](auto& c, auto r) { return c.QX_PasswordCheck("", r); },
     {0x01, 0}, 1, kSilence, -3, Status::kOk, "QX_PasswordCheck:bad command result!"},
    {"PasswordLongest", [](auto& c, auto r) { return c.QX_PasswordCheck(k29.c_str(), r); },
     Cat(Cat({0x01}, Chars(k29)), {0}), 1, Ans({0x30}), 48},
    {"PasswordTooLong", [](auto& c, auto r) { return c.QX_PasswordCheck(k30.c_str(), r); }, {}, 0, kSilence, 11},
    // Up to 3141: raw 'P' exchange, digits 0 and 1 swapped.
    {"PasswordLegacyAccepted", [](auto& c, auto r) { return c.QX_PasswordCheck("lumpy", r); },
     {'P', 'l', 'u', 'm', 'p', 'y', 0}, 1, RawReply({0x31}), 48, Status::kOk, nullptr, true, 3141},
    {"PasswordLegacyRefused", [](auto& c, auto r) { return c.QX_PasswordCheck("lumpy", r); },
     {'P', 'l', 'u', 'm', 'p', 'y', 0}, 1, RawReply({0x30}), 49, Status::kOk, nullptr, true, 3141},
    {"PasswordLegacyOtherByte", [](auto& c, auto r) { return c.QX_PasswordCheck("x", r); },
     {'P', 'x', 0}, 1, RawReply({0x37}), 0x37, Status::kOk, nullptr, true, 0},
    {"PasswordLegacySilentIsNoAnswer", [](auto& c, auto r) { return c.QX_PasswordCheck("x", r); },
     {'P', 'x', 0}, 1, kSilence, -3, Status::kOk, "QX_PasswordCheck:bad command result!", true, 3141},
    {"PasswordChange", [](auto& c, auto r) { return c.QX_PasswordChange("a", "bc", r); },
     {0x02, 'a', 0, 'b', 'c', 0}, 1, Ans({0x30}), 48},
    {"PasswordChangeLongest", [](auto& c, auto r) { return c.QX_PasswordChange(k30.c_str(), k30.c_str(), r); },
     Cat(Cat(Cat(Cat({0x02}, Chars(k30)), {0}), Chars(k30)), {0}), 1, Ans({0x31}), 49},
    {"PasswordChangeTooLong", [](auto& c, auto r) { return c.QX_PasswordChange(k30.c_str(), "pppppppppppppppppppppppppppppp1", r); },
     {}, 0, kSilence, 11},

    {"StreamSuspend", [](auto& c, auto r) { return c.QX_StreamSuspend(r); }, {0x05, 0x00}, 1, Ans({0x30}), 0},
    {"StreamSuspendRefused", [](auto& c, auto r) { return c.QX_StreamSuspend(r); }, {0x05, 0x00}, 1, Ans({0x31}), 2},
    {"StreamResume", [](auto& c, auto r) { return c.QX_StreamResume(r); }, {0x05, 0x01}, 1, Ans({0x30}), 0},

    // Motion detection: thresholds before priorities on the wire; anything but 0x30 is 3/S_FALSE.
    {"MotionStart", [](auto& c, auto r) { return c.QX_MotionDetectionStart(kPri, kThr, r); },
     {0x06, 0x01, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6}, 1, Ans({0x30}), 0},
    {"MotionStartRefused", [](auto& c, auto r) { return c.QX_MotionDetectionStart(kPri, kThr, r); },
     {0x06, 0x01, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6}, 1, Ans({0x31}), 3, Status::kFalse},
    {"MotionStartSilent", [](auto& c, auto r) { return c.QX_MotionDetectionStart(kPri, kThr, r); },
     {0x06, 0x01, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6}, 1, kSilence, 3, Status::kFalse,
     "QX_MotionDetectionStart:bad command result!"},
    {"MotionStop", [](auto& c, auto r) { return c.QX_MotionDetectionStop(kPri, r); },
     {0x06, 0x02, 1, 2, 3, 4, 5, 6}, 1, Ans({0x30}), 0},
    {"MotionStopRefused", [](auto& c, auto r) { return c.QX_MotionDetectionStop(kPri, r); },
     {0x06, 0x02, 1, 2, 3, 4, 5, 6}, 1, Ans({0x32}), 3, Status::kFalse},

    {"TouringStartSendsNoCamera", [](auto& c, auto r) { return c.QX_CameraTouringStart(4, r); }, {0x07, 0x01}, 0, kSilence, 0},
    {"TouringStop", [](auto& c, auto r) { return c.QX_CameraTouringStop(4, r); }, {0x07, 0x00, 0x04}, 0, kSilence, 0},

    {"SensorsSet", [](auto& c, auto r) { return c.QX_SensorsRelaySettingsSet(SampleSensors(), r); },
     kSensorPayload, 1, Ans({0x30}), 0},
    {"SensorsSetRefused", [](auto& c, auto r) { return c.QX_SensorsRelaySettingsSet(SampleSensors(), r); },
     kSensorPayload, 1, Ans({0x31}), 2, Status::kOk, "QX_SensorsRelaySettingsSet:Quorvex answer is not OK!"},
    {"SensorsGet", [](auto& c, auto r) { SensorRelaySettings s; return c.QX_SensorsRelaySettingsGet(&s, r); },
     {0x09}, 23, Ans(Repeat(23, 0)), 0},
    {"SensorsGetShort", [](auto& c, auto r) { SensorRelaySettings s; return c.QX_SensorsRelaySettingsGet(&s, r); },
     {0x09}, 23, Ans(Repeat(22, 0)), 22, Status::kOk, "QX_SensorsRelaySettingsGet:bad command result!"},

    // Relay state: the echo must equal the state byte.
    {"RelaySet", [](auto& c, auto r) { return c.QX_RelayStateSet(5, r); }, {0x0A, 0x05}, 1, Ans({0x05}), 0},
    {"RelaySetLowByte", [](auto& c, auto r) { return c.QX_RelayStateSet(0x105, r); }, {0x0A, 0x05}, 1, Ans({0x05}), 0},
    {"RelaySetEchoDiffers", [](auto& c, auto r) { return c.QX_RelayStateSet(5, r); }, {0x0A, 0x05}, 1, Ans({0x04}), 2,
     Status::kOk, "QX_RelayStateSet:send/received data differs!"},
    {"RelaySetSilent", [](auto& c, auto r) { return c.QX_RelayStateSet(5, r); }, {0x0A, 0x05}, 1, kSilence, -3,
     Status::kOk, "QX_RelayStateSet:bad command result!"},
    {"RelayGet", [](auto& c, auto r) { int32_t s; return c.QX_RelayStateGet(&s, r); }, {0x0B}, 1, Ans({0x0A}), 0},

    {"Brightness", [](auto& c, auto r) { return c.QX_SetCamBrightness(2, 0x180, r); }, {0x0C, 0x02, 0x80}, 0, kSilence, 0},
    {"Contrast", [](auto& c, auto r) { return c.QX_SetCamContrast(5, 7, r); }, {0x0D, 0x05, 0x07}, 0, kSilence, 0},
    {"Saturation", [](auto& c, auto r) { return c.QX_SetCamSaturation(0, 255, r); }, {0x0E, 0x00, 0xFF}, 0, kSilence, 0},
    {"QualityHighByteFirst", [](auto& c, auto r) { return c.QX_SetCamQuality(1, 1000, r); }, {0x0F, 0x01, 0x03, 0xE8}, 0, kSilence, 0},
    {"BlockSkipMask", [](auto& c, auto r) { return c.QX_SetCamBlockSkipMask(3, kMasks, r); },
     {0x10, 0x03, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, 0, kSilence, 0},
    {"ImageSize", [](auto& c, auto r) { return c.QX_SetCamImageSize(1, 0x0300, r); }, {0x11, 0x01, 0x03, 0x00}, 0, kSilence, 0},
    {"ImageSizeCameraSix", [](auto& c, auto r) { return c.QX_SetCamImageSize(6, 0x0300, r); }, {}, 0, kSilence, 11},
    {"ImageSizeCameraNegative", [](auto& c, auto r) { return c.QX_SetCamImageSize(-1, 0x0300, r); }, {}, 0, kSilence, 11},
    {"MotionThresholds", [](auto& c, auto r) { return c.QX_MotionThresholdSet(kThr, r); },
     {0x12, 11, 12, 13, 14, 15, 16}, 0, kSilence, 0},
    {"CyclePriorities", [](auto& c, auto r) { return c.QX_CyclePrioritySet(kPri, r); }, {0x13, 1, 2, 3, 4, 5, 6}, 1, Ans({0x30}), 0},
    {"CyclePrioritiesRefused", [](auto& c, auto r) { return c.QX_CyclePrioritySet(kPri, r); }, {0x13, 1, 2, 3, 4, 5, 6}, 1,
     Ans({0x31}), 2, Status::kOk, "QX_CyclePrioritySet:send/received data differs!"},
    {"SearchAll", [](auto& c, auto r) { int32_t m = 0; return c.QX_SearchCam(0, &m, r); }, {0x14}, 6, Ans(Repeat(6, 0x81)), 0},
    {"SearchAllShort", [](auto& c, auto r) { int32_t m = 0; return c.QX_SearchCam(0, &m, r); }, {0x14}, 6, Ans(Repeat(5, 0x81)),
     5, Status::kOk, "QX_SearchCam:bad command result!"},
    {"SearchOne", [](auto& c, auto r) { int32_t m = 0x08; return c.QX_SearchCam(1, &m, r); }, {0x15, 0x03}, 1, Ans({0x85}), 0},
    {"SwitchCam", [](auto& c, auto r) { return c.QX_SwitchCam(3, r); }, {0x16, 0x03}, 0, kSilence, 0},

    // Clock in BCD.
    {"TimerSet", [](auto& c, auto r) { return c.QX_TimerSet({30, 5, 14, 0, 9, 3, 25}, r); },
     {0x17, 0x30, 0x30, 0x05, 0x14, 0x00, 0x09, 0x03, 0x25}, 1, Ans({0x30}), 0},
    {"TimerSetLocalTimeWhenAllZero", [](auto& c, auto r) { return c.QX_TimerSet({}, r); },
     {0x17, 0x30, 0x30, 0x05, 0x14, 0x00, 0x09, 0x03, 0x25}, 1, Ans({0x30}), 0},
    {"TimerSetRefused", [](auto& c, auto r) { return c.QX_TimerSet({59, 59, 23, 6, 31, 12, 99}, r); },
     {0x17, 0x30, 0x59, 0x59, 0x23, 0x06, 0x31, 0x12, 0x99}, 1, Ans({0x31}), 2, Status::kOk,
     "QX_TimerSet:was not OK responce from Quorvex!"},
    {"TimerSetYearFourDigits", [](auto& c, auto r) { return c.QX_TimerSet({0, 0, 0, 0, 1, 1, 2025}, r); }, {}, 0, kSilence, 11},
    {"TimerSetNegative", [](auto& c, auto r) { return c.QX_TimerSet({-1, 0, 0, 0, 1, 1, 25}, r); }, {}, 0, kSilence, 11},
    {"TimerGet", [](auto& c, auto r) { ClockTime t; return c.QX_TimerGet(&t, r); }, {0x18, 0x30}, 8, Ans(Repeat(8, 0)), 0},

    // Snapshots.
    {"Capture", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x12, 0x34, 0x07}), 0},
    {"CaptureRefused1", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x31}), 11},
    {"CaptureRefused3", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x33}), 13},
    {"CaptureRefused4", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x34}), 14},
    {"CaptureOtherSingleByte", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x30}), 2},
    {"CaptureTwoBytes", Capture, {0x19, 0x02, 0x01, 0x03, 0xE8, 0x01}, 3, Ans({0x00, 0x01}), 2, Status::kOk,
     "QX_SnapshotCapture:bad command result!"},
    {"Download", [](auto& c, auto r) { return c.QX_SnapshotDownload(7, r); }, {0x1A, 0x07}, 1, Ans({0x30}), 0},
    {"DownloadRefused", [](auto& c, auto r) { return c.QX_SnapshotDownload(7, r); }, {0x1A, 0x07}, 1, Ans({0x31}), 11},
    {"Delete", [](auto& c, auto r) { return c.QX_SnapshotDelete(9, r); }, {0x1B, 0x09}, 1, Ans({0x30}), 0},
    {"DeleteRefused", [](auto& c, auto r) { return c.QX_SnapshotDelete(9, r); }, {0x1B, 0x09}, 1, Ans({0x32}), 11},
    {"ClearMem", [](auto& c, auto r) { return c.QX_SnapshotClearMem(r); }, {0x1C}, 1, Ans({0x30}), 0},
    {"ClearMemRefused", [](auto& c, auto r) { return c.QX_SnapshotClearMem(r); }, {0x1C}, 1, Ans({0x31}), 2},
    {"InfoGet", [](auto& c, auto r) { int32_t f, n; return c.QX_SnapshotInfoGet(&f, &n, r); }, {0x1D}, 3, Ans({1, 2, 3}), 0},
    {"PreviewsSend", [](auto& c, auto r) { return c.QX_SnapshotPreviewsSend(r); }, {0x1E, 0x00}, 1, Ans({0x30}), 0},
    {"PreviewEnable", [](auto& c, auto r) { return c.QX_SnapshotPreviewEnable(r); }, {0x1E, 0x01}, 1, Ans({0x30}), 0},
    {"PreviewEnableSilent", [](auto& c, auto r) { return c.QX_SnapshotPreviewEnable(r); }, {0x1E, 0x01}, 1, kSilence, -3,
     Status::kOk, "QX_SnapshotPreviewAck:bad command result!"},
    {"PreviewDisable", [](auto& c, auto r) { return c.QX_SnapshotPreviewDisable(r); }, {0x1E, 0x02}, 1, Ans({0x31}), 2},
    {"PreviewAck", [](auto& c, auto r) { return c.QX_SnapshotPreviewAck(12, r); }, {0x1F, 0x0C}, 1, Ans({0x30}), 0},

    // Modem init string: speed code + 1 carriage return + 2 line feed.
    {"ModemInitSet", [](auto& c, auto r) { return c.QX_ModemInitStringSet(57600, 1, 0, "ATZ", r); },
     {0x20, 0x21, 0x41, 0x54, 0x5A}, 1, Ans({0x30}), 0},
    {"ModemInitSet9600Both", [](auto& c, auto r) { return c.QX_ModemInitStringSet(9600, 1, 1, "AT", r); },
     {0x20, 0x33, 'A', 'T'}, 1, Ans({0x30}), 0},
    {"ModemInitSet19200", [](auto& c, auto r) { return c.QX_ModemInitStringSet(19200, 0, 0, "A", r); }, {0x20, 0x60, 'A'}, 1, Ans({0x30}), 0},
    {"ModemInitSet38400", [](auto& c, auto r) { return c.QX_ModemInitStringSet(38400, 0, 1, "A", r); }, {0x20, 0x12, 'A'}, 1, Ans({0x30}), 0},
    {"ModemInitSet115200Longest", [](auto& c, auto r) { return c.QX_ModemInitStringSet(115200, 0, 0, k40.c_str(), r); },
     Cat({0x20, 0x40}, Chars(k40)), 1, Ans({0x31}), 2},
    {"ModemInitSetOtherSpeed", [](auto& c, auto r) { return c.QX_ModemInitStringSet(14400, 1, 1, "AT", r); }, {}, 0, kSilence, 11},
    {"ModemInitSetEmpty", [](auto& c, auto r) { return c.QX_ModemInitStringSet(9600, 1, 1, "", r); }, {}, 0, kSilence, 12},
    {"ModemInitSetTooLong", [](auto& c, auto r) { return c.QX_ModemInitStringSet(9600, 1, 1, k41.c_str(), r); }, {}, 0, kSilence, 12},
    {"ModemInitGet", ModemGet, {0x21}, 41, Ans({0x21, 'A'}), 0},

    // Call-back settings: attempts, pause, ATD, T or P, number.
    {"CallbackSetTone", [](auto& c, auto r) { return c.QX_CallbackSettingsSet(3, 10, 1, "5551234", r); },
     Cat({0x22, 3, 10, 'A', 'T', 'D', 'T'}, Chars("5551234")), 1, Ans({0x30}), 0},
    {"CallbackSetPulseLongest", [](auto& c, auto r) { return c.QX_CallbackSettingsSet(1, 5, 0, k19.c_str(), r); },
     Cat({0x22, 1, 5, 'A', 'T', 'D', 'P'}, Chars(k19)), 1, Ans({0x31}), 2},
    {"CallbackSetNumberTooLong", [](auto& c, auto r) { return c.QX_CallbackSettingsSet(1, 5, 0, k20.c_str(), r); }, {}, 0, kSilence, 12},
    {"CallbackGet", CallbackGet, {0x23}, 25, Ans({1, 5}), 12},

    {"RingCountSet", [](auto& c, auto r) { return c.QX_RingCountSet(4, r); }, {0x24, 0x04}, 1, Ans({0x30}), 0},
    {"RingCountSetRefused", [](auto& c, auto r) { return c.QX_RingCountSet(4, r); }, {0x24, 0x04}, 1, Ans({0x39}), 2},
    {"RingCountGet", [](auto& c, auto r) { int32_t n; return c.QX_RingCountGet(&n, r); }, {0x25}, 1, Ans({3}), 0},

    // PTZ pass-through: awaited = receive count, or 1 status byte.
    {"PtzSendOnly", [](auto& c, auto r) { return Ptz(c, r, 3, 0); }, {0x26, 3, 0, 0x81, 0x01, 0x06}, 1, Ans({0x30}), 0},
    {"PtzSendOnlyRefused", [](auto& c, auto r) { return Ptz(c, r, 3, 0); }, {0x26, 3, 0, 0x81, 0x01, 0x06}, 1, Ans({0x31}), 2},
    {"PtzWithAnswer", [](auto& c, auto r) { return Ptz(c, r, 1, 4); }, {0x26, 1, 4, 0x81}, 4, Ans({1, 2, 3, 4}), 0},
    {"PtzStatusInsteadOfAnswer", [](auto& c, auto r) { return Ptz(c, r, 1, 4); }, {0x26, 1, 4, 0x81}, 4, Ans({0x30}), 0},
    {"PtzRefusedInsteadOfAnswer", [](auto& c, auto r) { return Ptz(c, r, 1, 4); }, {0x26, 1, 4, 0x81}, 4, Ans({0x31}), 2},
    {"PtzShortAnswer", [](auto& c, auto r) { return Ptz(c, r, 1, 4); }, {0x26, 1, 4, 0x81}, 4, Ans({1, 2, 3}), 3,
     Status::kOk, "QX_PTZDataTransfer:bad command result!"},
    {"PtzSendTooMany", [](auto& c, auto r) { return Ptz(c, r, 129, 0); }, {}, 0, kSilence, 11},
    {"PtzReceiveTooMany", [](auto& c, auto r) { return Ptz(c, r, 1, 129); }, {}, 0, kSilence, 11},
    {"PtzNegative", [](auto& c, auto r) { return Ptz(c, r, -1, 0); }, {}, 0, kSilence, 11},
};

// The table fixture reuses CommandsTest, so every row gets a fresh link, script and hooks.
class CommandTable : public CommandsTest, public ::testing::WithParamInterface<CommandCase> {};

// Failure texts are switched on here, so each row with a text must show it, captioned "Error", and
// rows without a text must show none.
TEST_P(CommandTable, RequestAnswerAndResult) {
    const CommandCase& c = GetParam();
    Connect();
    link->SetErrorBoxSwitch(true);
    commands->SetUnitVersion(c.version);
    // The command code for the scripted answer is the payload's first byte. Rows that send nothing
    // queue with code 0, and that reply is never used.
    Queue(c.reply, c.payload.empty() ? 0 : c.payload[0]);
    int32_t result = -99;
    EXPECT_EQ(c.call(*commands, &result), c.status);
    EXPECT_EQ(result, c.result);
    if (c.payload.empty()) {
        EXPECT_TRUE(Sent().empty());
    } else {
        ASSERT_FALSE(Sent().empty());
        EXPECT_EQ(Sent()[0].sent, c.raw ? c.payload : Packet(c.payload));
        // Worked example: SearchAll awaits 6 data bytes, so its transfer expects 15. The raw
        // password exchange expects just 1.
        EXPECT_EQ(Sent()[0].expected, c.raw || c.awaited == 0 ? c.awaited : c.awaited + 9);
    }
    if (c.text) {
        EXPECT_THAT(texts, ::testing::Contains(std::string(c.text)));
        EXPECT_THAT(captions, ::testing::Each(std::string("Error")));
    } else {
        EXPECT_THAT(texts, ::testing::IsEmpty());
    }
    // No request may stay counted as in flight after a call returns, whether it succeeded, failed
    // or was refused.
    EXPECT_EQ(link->RequestsInFlight(), 0);
}

// On a blocked link every command returns kOk, even the motion commands that otherwise report
// kFalse. It gives result kResultBlocked before anything reaches the transport.
TEST_P(CommandTable, BlockedLinkIsOneAndSendsNothing) {
    const CommandCase& c = GetParam();
    Connect();
    link->SetLinkBlocked(true);
    commands->SetUnitVersion(c.version);
    Queue(c.reply, c.payload.empty() ? 0 : c.payload[0]);
    int32_t result = -99;
    EXPECT_EQ(c.call(*commands, &result), Status::kOk);
    EXPECT_EQ(result, kResultBlocked);
    EXPECT_TRUE(Sent().empty());
}

// Without SetErrorBoxSwitch(true) the same failures must give the same results while producing no
// text at all.
TEST_P(CommandTable, FailureTextsStayHiddenWhileTheSwitchIsOff) {
    const CommandCase& c = GetParam();
    Connect();
    commands->SetUnitVersion(c.version);
    Queue(c.reply, c.payload.empty() ? 0 : c.payload[0]);
    int32_t result = -99;
    c.call(*commands, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_THAT(texts, ::testing::IsEmpty());
}

// Each instance is named after its row, so a failure names the command variant directly.
INSTANTIATE_TEST_SUITE_P(Commands, CommandTable, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every row of the command table has its exact bytes above (a row's leading constant byte
// tells apart the rows that share a code).
TEST(CommandCases, CoverEveryRow) {
    // Every row of the command set's own table must match a framed case by its code. Where the
    // row's first field is a constant, the case's second byte must match it too; that is how 0x1E
    // with 0x00, 0x01 or 0x02 counts as three separate rows.
    for (const CommandRow& row : kCommandRows) {
        const bool covered = std::any_of(std::begin(kCommandCases), std::end(kCommandCases), [&](const CommandCase& c) {
            // Raw cases are skipped because their first byte is the legacy 'P', not a command
            // code.
            if (c.raw || c.payload.empty() || c.payload[0] != row.code) return false;
            return row.payload[0].kind != FieldKind::kConst || (c.payload.size() > 1 && c.payload[1] == row.payload[0].value);
        });
        EXPECT_TRUE(covered) << row.name;
    }
}

TEST_F(CommandsTest, SwitchCamIsTheExactPacketAndAwaitsNothing) {
    Connect();
    int32_t result = -99;
    commands->QX_SwitchCam(3, &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Sent().size(), 1u);
    // The payload 0x16 0x03 appears at offsets 5 and 6, framed by the bytes around it.
    EXPECT_EQ(Sent()[0].sent, (Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x16, 0x03, 0x03, 0x83, 0x00}));
    // SwitchCam awaits no answer, so the expected count stays 0 instead of 0 + 9.
    EXPECT_EQ(Sent()[0].expected, 0);
}

// A null result pointer must neither stop the request nor change the returned status.
TEST_F(CommandsTest, NullResultPointerIsTolerated) {
    Connect();
    Queue(Ans({0x05}), 0x0A);
    EXPECT_EQ(commands->QX_RelayStateSet(5, nullptr), Status::kOk);
    EXPECT_EQ(Sent().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// An answer packet with no data bytes (its length field 2), alone or followed by a stray byte,
// is no answer: no command awaiting data reports success or touches anything on the PC's side,
// and the exchange is retried once after a version probe like any other missing answer.

// Everything a command could write on failure, filled with values no answer would give.
struct Outputs {
    // Every output starts at a value no real answer would produce: 'Z' text with a terminator,
    // 0xEE bytes and 77 numbers. Any write a command makes therefore shows up.
    Outputs() {
        std::memset(text, 'Z', sizeof text - 1);
        text[sizeof text - 1] = '\0';
        std::memset(bytes, 0xEE, sizeof bytes);
    }
    std::array<int32_t, 4> values{77, 77, 77, 77};
    ClockTime time{1, 2, 3, 4, 5, 6, 7};
    SensorRelaySettings sensors = SampleSensors();
    char text[48];
    // This one buffer serves as the PTZ send and receive area and as the memory block for QX_Write
    // and DSRead, so it is sized for the largest of them.
    uint8_t bytes[kRtcMemoryBytes];
};

// One case per command that awaits data. It lists what that command may legitimately set before
// sending, and everything else must come back unchanged.
struct EmptyAnswerCase {
    const char* name;
    const char* method;  // the command, as its row names it
    std::function<Status(UnitCommands&, Outputs&, int32_t*)> call;
    uint8_t code;
    // Most commands report kFailNoAnswer. The motion commands instead report 3 with kFalse, and
    // the two diagnostics report false, stored as 0.
    int32_t result = kFailNoAnswer;
    Status status = Status::kOk;
    // When set, the line starts in video mode with the decoder running, and both must still be
    // running afterwards.
    bool streaming = false;  // video mode and the decoder, before and after
    // Outputs the command sets before it sends (its documented start values).
    std::array<int32_t, 4> values{77, 77, 77, 77};
    // "" means the command empties the text before sending. Null means the 'Z' fill must survive.
    const char* text = nullptr;  // likewise for the text output; null: untouched
};
void PrintTo(const EmptyAnswerCase& c, std::ostream* os) { *os << c.name; }

// The start values listed match what the get tables below show on failure. SearchCam zeroes the
// mask, SnapshotCapture zeroes both counts, and the modem and call-back getters preset 9600/1/1
// and 1/5/1 with an empty text.
const EmptyAnswerCase kEmptyAnswerCases[] = {
    {"PasswordCheck", "QX_PasswordCheck", [](auto& c, auto&, auto r) { return c.QX_PasswordCheck("lumpy", r); }, 0x01},
    {"PasswordChange", "QX_PasswordChange", [](auto& c, auto&, auto r) { return c.QX_PasswordChange("a", "b", r); }, 0x02},
    {"SetBaudRate", "QX_SetBaudRate", [](auto& c, auto&, auto r) { return c.QX_SetBaudRate(9600, 1, r); }, 0x03},
    {"StreamStart", "QX_StreamStart", [](auto& c, auto&, auto r) { return c.QX_StreamStart(r); }, 0x04},
    {"StreamStop", "QX_StreamStop", [](auto& c, auto&, auto r) { return c.QX_StreamStop(r); }, 0x04, kFailNoAnswer,
     Status::kOk, true},
    {"StreamSuspend", "QX_StreamSuspend", [](auto& c, auto&, auto r) { return c.QX_StreamSuspend(r); }, 0x05},
    {"StreamResume", "QX_StreamResume", [](auto& c, auto&, auto r) { return c.QX_StreamResume(r); }, 0x05},
    {"MotionDetectionStart", "QX_MotionDetectionStart",
     [](auto& c, auto&, auto r) { return c.QX_MotionDetectionStart(kPri, kThr, r); }, 0x06, 3, Status::kFalse},
    {"MotionDetectionStop", "QX_MotionDetectionStop",
     [](auto& c, auto&, auto r) { return c.QX_MotionDetectionStop(kPri, r); }, 0x06, 3, Status::kFalse},
    {"SensorsRelaySettingsSet", "QX_SensorsRelaySettingsSet",
     [](auto& c, auto&, auto r) { return c.QX_SensorsRelaySettingsSet(SampleSensors(), r); }, 0x08},
    {"SensorsRelaySettingsGet", "QX_SensorsRelaySettingsGet",
     [](auto& c, auto& o, auto r) { return c.QX_SensorsRelaySettingsGet(&o.sensors, r); }, 0x09},
    {"RelayStateSet", "QX_RelayStateSet", [](auto& c, auto&, auto r) { return c.QX_RelayStateSet(0, r); }, 0x0A},
    {"RelayStateGet", "QX_RelayStateGet", [](auto& c, auto& o, auto r) { return c.QX_RelayStateGet(&o.values[0], r); },
     0x0B},
    {"CyclePrioritySet", "QX_CyclePrioritySet", [](auto& c, auto&, auto r) { return c.QX_CyclePrioritySet(kPri, r); },
     0x13},
    {"SearchCamAll", "QX_SearchCam", [](auto& c, auto& o, auto r) { return c.QX_SearchCam(0, &o.values[0], r); }, 0x14,
     kFailNoAnswer, Status::kOk, false, {0, 77, 77, 77}},
    {"SearchCamOne", "QX_SearchCam",
     [](auto& c, auto& o, auto r) {
         // Only camera 2 is asked for, so exactly one 0x15 request goes out per attempt.
         o.values[0] = 0b000100;
         return c.QX_SearchCam(1, &o.values[0], r);
     },
     0x15, kFailNoAnswer, Status::kOk, false, {0, 77, 77, 77}},
    {"TimerSet", "QX_TimerSet", [](auto& c, auto&, auto r) { return c.QX_TimerSet(kFixedNow, r); }, 0x17},
    {"TimerGet", "QX_TimerGet", [](auto& c, auto& o, auto r) { return c.QX_TimerGet(&o.time, r); }, 0x18},
    {"SnapshotCapture", "QX_SnapshotCapture",
     [](auto& c, auto& o, auto r) { return c.QX_SnapshotCapture(0, 1, 500, 0, &o.values[0], &o.values[1], r); }, 0x19,
     kFailNoAnswer, Status::kOk, false, {0, 0, 77, 77}},
    {"SnapshotDownload", "QX_SnapshotDownload", [](auto& c, auto&, auto r) { return c.QX_SnapshotDownload(1, r); }, 0x1A},
    {"SnapshotDelete", "QX_SnapshotDelete", [](auto& c, auto&, auto r) { return c.QX_SnapshotDelete(1, r); }, 0x1B},
    {"SnapshotClearMem", "QX_SnapshotClearMem", [](auto& c, auto&, auto r) { return c.QX_SnapshotClearMem(r); }, 0x1C},
    {"SnapshotInfoGet", "QX_SnapshotInfoGet",
     [](auto& c, auto& o, auto r) { return c.QX_SnapshotInfoGet(&o.values[0], &o.values[1], r); }, 0x1D},
    {"SnapshotPreviewsSend", "QX_SnapshotPreviewsSend", [](auto& c, auto&, auto r) { return c.QX_SnapshotPreviewsSend(r); },
     0x1E},
    {"SnapshotPreviewEnable", "QX_SnapshotPreviewEnable",
     [](auto& c, auto&, auto r) { return c.QX_SnapshotPreviewEnable(r); }, 0x1E},
    {"SnapshotPreviewDisable", "QX_SnapshotPreviewDisable",
     [](auto& c, auto&, auto r) { return c.QX_SnapshotPreviewDisable(r); }, 0x1E},
    {"SnapshotPreviewAck", "QX_SnapshotPreviewAck", [](auto& c, auto&, auto r) { return c.QX_SnapshotPreviewAck(3, r); },
     0x1F},
    {"ModemInitStringSet", "QX_ModemInitStringSet",
     [](auto& c, auto&, auto r) { return c.QX_ModemInitStringSet(9600, 1, 1, "ATZ", r); }, 0x20},
    {"ModemInitStringGet", "QX_ModemInitStringGet",
     [](auto& c, auto& o, auto r) {
         // The text capacity is passed as the buffer's own size, 48.
         return c.QX_ModemInitStringGet(&o.values[0], &o.values[1], &o.values[2], o.text, sizeof o.text, r);
     },
     0x21, kFailNoAnswer, Status::kOk, false, {9600, 1, 1, 77}, ""},
    {"CallbackSettingsSet", "QX_CallbackSettingsSet",
     [](auto& c, auto&, auto r) { return c.QX_CallbackSettingsSet(3, 10, 1, "555", r); }, 0x22},
    {"CallbackSettingsGet", "QX_CallbackSettingsGet",
     [](auto& c, auto& o, auto r) {
         return c.QX_CallbackSettingsGet(&o.values[0], &o.values[1], &o.values[2], o.text, sizeof o.text, r);
     },
     0x23, kFailNoAnswer, Status::kOk, false, {1, 5, 1, 77}, ""},
    {"RingCountSet", "QX_RingCountSet", [](auto& c, auto&, auto r) { return c.QX_RingCountSet(4, r); }, 0x24},
    {"RingCountGet", "QX_RingCountGet", [](auto& c, auto& o, auto r) { return c.QX_RingCountGet(&o.values[0], r); },
     0x25},
    {"PTZDataTransferStatus", "QX_PTZDataTransfer",
     [](auto& c, auto& o, auto r) { return c.QX_PTZDataTransfer(1, 0, o.bytes, o.bytes, r); }, 0x26},
    {"PTZDataTransferReply", "QX_PTZDataTransfer",
     [](auto& c, auto& o, auto r) {
         // Here the PTZ transfer awaits a four-byte reply instead of the single status byte.
         const uint8_t out[1] = {0x81};
         return c.QX_PTZDataTransfer(1, 4, out, o.bytes, r);
     },
     0x26},
    // The diagnostics report true or false: false is the result 0 here.
    {"QXWrite", "QX_Write",
     [](auto& c, auto& o, auto r) {
         *r = c.QX_Write(o.bytes);
         // QX_Write returns a bool, so false lands in the result as 0, the value this row expects.
         return Status::kOk;
     },
     0x2B, 0},
    {"DSRead", "DSRead",
     [](auto& c, auto& o, auto r) {
         *r = c.DSRead(o.bytes);
         // DSRead works the same way: false is stored as 0.
         return Status::kOk;
     },
     0x2C, 0},
};

// Each case runs twice, once with a bare empty answer and once with a stray byte after it.
class EmptyAnswerTable : public CommandsTest,
                         public ::testing::WithParamInterface<std::tuple<EmptyAnswerCase, bool>> {};

// The camera standards are set to a known pattern before the call, so any write to the hooks'
// table would show.
TEST_P(EmptyAnswerTable, IsNoAnswerAndChangesNothing) {
    const auto& [c, stray] = GetParam();
    Connect();
    line_state.video = c.streaming;
    if (c.streaming) hooks.StartDecoding();
    // The pattern holds 2, 4 and 0, the three values the search tables use, so a write of any of
    // them to a different camera still shows as a change.
    const uint8_t standards[6] = {2, 4, 0, 2, 4, 0};
    for (int i = 0; i < 6; ++i) hooks.SetCameraStandard(i, standards[i]);
    Bytes empty = AnswerPacket(c.code, {});
    // The stray byte 0x30 equals the byte many commands accept as success. It must still not be
    // taken as answer data.
    if (stray) empty.push_back(0x30);
    // The unit still answers the probe, so the request goes out twice.
    Queue(RawReply(empty), 0);
    Queue(RawReply(Chars("MC3148\n\r")), 0);
    Queue(RawReply(empty), 0);

    Outputs out;
    int32_t result = -99;
    EXPECT_EQ(c.call(*commands, out, &result), c.status);
    EXPECT_EQ(result, c.result);

    // There are exactly three transfers: the request, the one-byte probe, and one retry identical
    // to the request. No further retry may follow.
    ASSERT_EQ(Sent().size(), 3u);
    // Offset 5 of the framed request holds the command code the case names.
    EXPECT_EQ(Sent()[0].sent[5], c.code);
    EXPECT_EQ(Sent()[1].sent, Bytes{0x56});
    EXPECT_EQ(Sent()[2].sent, Sent()[0].sent);

    // A freshly built Outputs holds the same fill values, so it is the reference for every field
    // the case does not list.
    const Outputs fresh;
    EXPECT_EQ(out.values, c.values);
    EXPECT_EQ(out.time, fresh.time);
    EXPECT_EQ(std::memcmp(&out.sensors, &fresh.sensors, sizeof out.sensors), 0);
    // The text must be either the case's start value or the untouched 'Z' fill.
    EXPECT_STREQ(out.text, c.text ? c.text : fresh.text);
    EXPECT_EQ(std::memcmp(out.bytes, fresh.bytes, sizeof out.bytes), 0);
    // No baud change reaches the line, and video mode ends as it began.
    EXPECT_EQ(line_state.baud.load(), 0u);
    EXPECT_EQ(line_state.video.load(), c.streaming);
    EXPECT_EQ(hooks.Decoding(), c.streaming);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(hooks.CameraStandard(i), standards[i]) << i;
        // Every camera's expected scale level must still be 2, the value the hooks start with.
        EXPECT_EQ(hooks.ExpectedScaleLevel(i), 2) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, EmptyAnswerTable,
                         ::testing::Combine(::testing::ValuesIn(kEmptyAnswerCases), ::testing::Bool()),
                         [](const auto& info) {
                             // The suffix keeps the two runs of each case apart in test names.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "AndAStrayByte" : "");
                         });

// Every command whose row awaits data must have an empty-answer case, matched by the method name
// the row uses.
TEST(EmptyAnswerCases, CoverEveryRowThatAwaitsData) {
    for (const CommandRow& row : kCommandRows) {
        // Rows awaiting no answer, such as SwitchCam, have nothing to receive and are skipped.
        if (AwaitedBytes(row) == 0) continue;
        const bool covered = std::any_of(std::begin(kEmptyAnswerCases), std::end(kEmptyAnswerCases),
                                         [&](const EmptyAnswerCase& c) { return std::string(c.method) == row.name; });
        EXPECT_TRUE(covered) << row.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Outputs of the commands that parse their answers.

TEST(Bcd, BothWays) {
    // BCD keeps one decimal digit per nibble, so 25 becomes 0x25 and 59 becomes 0x59.
    const std::pair<int32_t, uint8_t> cases[] = {{0, 0x00}, {7, 0x07}, {10, 0x10}, {25, 0x25}, {59, 0x59}, {99, 0x99}};
    for (const auto& [plain, bcd] : cases) {
        EXPECT_EQ(ToBcd(plain), bcd) << plain;
        EXPECT_EQ(FromBcd(bcd), plain) << plain;
    }
    // The round trip must hold for every value from 0 to 99.
    for (int32_t v = 0; v <= 99; ++v) EXPECT_EQ(FromBcd(ToBcd(v)), v);
}

// The first answer byte is not part of the time: 0x77 shows up in no field. The next seven BCD
// bytes give seconds 59, minutes 30, hours 23, then 6, 31, 12 and 99.
TEST_F(CommandsTest, TimerGetTurnsBcdIntoPlainNumbers) {
    Connect();
    Queue(Ans({0x77, 0x59, 0x30, 0x23, 0x06, 0x31, 0x12, 0x99}), 0x18);
    ClockTime t{1, 1, 1, 1, 1, 1, 1};
    int32_t result = -99;
    commands->QX_TimerGet(&t, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(t, (ClockTime{59, 30, 23, 6, 31, 12, 99}));

    // On silence the result is -3 and the caller's ClockTime keeps every field.
    Queue(kSilence, 0);
    t = ClockTime{1, 1, 1, 1, 1, 1, 1};
    commands->QX_TimerGet(&t, &result);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(t, (ClockTime{1, 1, 1, 1, 1, 1, 1}));
}

// capacity is the buffer size handed to the command. The numeric fields are the outputs expected
// after the call.
struct ModemGetCase {
    const char* name;
    Reply reply;
    size_t capacity;
    int32_t result, speed, cr, lf;
    std::string text;
};
void PrintTo(const ModemGetCase& c, std::ostream* os) { *os << c.name; }

// The first answer byte carries the speed in its high nibble (2 for 57600, 4 for 115200, 1 for
// 38400, 6 for 19200, 3 for 9600), with bit 0 for carriage return and bit 1 for line feed. A lone
// 0x31 means nothing stored (12), an unknown nibble gives 11, and more than 40 characters give -7.
// All three leave the preset 9600/1/1 and an empty text.
const ModemGetCase kModemGetCases[] = {
    {"Stored", Ans({0x21, 'A', 'T', 'Z'}), 41, 0, 57600, 1, 0, "ATZ"},
    {"LineFeedOnly115200", Ans({0x42, 'A'}), 41, 0, 115200, 0, 1, "A"},
    {"Speed38400", Ans({0x13, 'x'}), 41, 0, 38400, 1, 1, "x"},
    {"Speed19200", Ans({0x60, 'x'}), 41, 0, 19200, 0, 0, "x"},
    {"Speed9600NoString", Ans({0x30}), 41, 0, 9600, 0, 0, ""},
    {"Longest", Ans(Cat({0x30}, Repeat(40, 'q'))), 41, 0, 9600, 0, 0, std::string(40, 'q')},
    {"NoneStored", Ans({0x31}), 41, 12, 9600, 1, 1, ""},
    {"UnknownSpeed", Ans({0x50, 'A'}), 41, 11, 9600, 1, 1, ""},
    {"Silent", kSilence, 41, -3, 9600, 1, 1, ""},
    {"TooLong", Ans(Cat({0x30}, Repeat(41, 'q'))), 41, -7, 9600, 1, 1, ""},
    {"CutToTheBuffer", Ans({0x21, 'A', 'T', 'Z'}), 3, 0, 57600, 1, 0, "AT"},
};

class ModemGetTable : public CommandsTest, public ::testing::WithParamInterface<ModemGetCase> {};

TEST_P(ModemGetTable, Outputs) {
    const ModemGetCase& c = GetParam();
    Connect();
    Queue(c.reply, 0x21);
    int32_t speed = -1, cr = -1, lf = -1, result = -99;
    char buffer[64];
    // The buffer is filled with 'Z' and has no terminator, so a correct string here shows the
    // command wrote its own terminator.
    std::memset(buffer, 'Z', sizeof buffer);
    commands->QX_ModemInitStringGet(&speed, &cr, &lf, buffer, c.capacity, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(cr, c.cr);
    EXPECT_EQ(lf, c.lf);
    EXPECT_EQ(std::string(buffer), c.text);
    // The byte at the capacity must still be 'Z'. With capacity 3 the text is cut to "AT" plus its
    // terminator.
    EXPECT_EQ(buffer[c.capacity], 'Z') << "wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Commands, ModemGetTable, ::testing::ValuesIn(kModemGetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Same shape as the modem case, with attempts, pause, tone and number as outputs.
struct CallbackGetCase {
    const char* name;
    Reply reply;
    size_t capacity;
    int32_t result, attempts, pause, tone;
    std::string number;
};
void PrintTo(const CallbackGetCase& c, std::ostream* os) { *os << c.name; }

// The answer holds attempts, pause, "ATD", then T (tone 1) or P (tone 0), then the number. Shorter
// answers that still carry attempts and pause give 12, with tone left at its preset 1. A single
// byte gives 1 with every preset kept, and a 20-digit number gives -7.
const CallbackGetCase kCallbackGetCases[] = {
    {"Tone", Ans({3, 10, 'A', 'T', 'D', 'T', '5', '5', '5'}), 20, 0, 3, 10, 1, "555"},
    {"Pulse", Ans({9, 1, 'A', 'T', 'D', 'P', '1', '2'}), 20, 0, 9, 1, 0, "12"},
    {"LongestNumber", Ans(Cat({2, 2, 'A', 'T', 'D', 'T'}, Repeat(19, '8'))), 20, 0, 2, 2, 1, std::string(19, '8')},
    {"DialPrefixWithoutNumber", Ans({2, 7, 'A', 'T', 'D', 'T'}), 20, 0, 2, 7, 1, ""},
    {"NoNumberStored", Ans({2, 7}), 20, 12, 2, 7, 1, ""},
    {"FiveBytes", Ans({2, 7, 'A', 'T', 'D'}), 20, 12, 2, 7, 1, ""},
    {"OneByte", Ans({4}), 20, 1, 1, 5, 1, ""},
    {"TooLong", Ans(Cat({2, 2, 'A', 'T', 'D', 'T'}, Repeat(20, '8'))), 20, -7, 1, 5, 1, ""},
    {"Silent", kSilence, 20, -3, 1, 5, 1, ""},
    {"CutToTheBuffer", Ans({3, 10, 'A', 'T', 'D', 'T', '5', '5', '5'}), 2, 0, 3, 10, 1, "5"},
};

class CallbackGetTable : public CommandsTest, public ::testing::WithParamInterface<CallbackGetCase> {};

TEST_P(CallbackGetTable, Outputs) {
    const CallbackGetCase& c = GetParam();
    Connect();
    Queue(c.reply, 0x23);
    int32_t attempts = -1, pause = -1, tone = -1, result = -99;
    char buffer[64];
    std::memset(buffer, 'Z', sizeof buffer);
    commands->QX_CallbackSettingsGet(&attempts, &pause, &tone, buffer, c.capacity, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(pause, c.pause);
    EXPECT_EQ(tone, c.tone);
    EXPECT_EQ(std::string(buffer), c.number);
    EXPECT_EQ(buffer[c.capacity], 'Z') << "wrote past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Commands, CallbackGetTable, ::testing::ValuesIn(kCallbackGetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Per the comment above, camera standards come out as 2 for 576-line, 4 for 486-line and 0 for
// absent.
TEST_F(CommandsTest, SearchAllDecodesEveryStatusByte) {
    Connect();
    // 0x81 576-line; 0x85 486-line (bit 0x04); 0xA1 absent (0x20); 0x89 576 (0x08 wins over
    // 0x04 too: 0x8D); 0x91 486 (0x10); 0x01 absent (no 0x80).
    Queue(Ans({0x81, 0x85, 0xA1, 0x8D, 0x91, 0x01}), 0x14);
    // The mask starts at 0x3F and must be rebuilt entirely from the answer.
    int32_t cameras = 0x3F, result = -99;
    commands->QX_SearchCam(0, &cameras, &result);
    EXPECT_EQ(result, 0);
    const uint8_t expected[6] = {2, 4, 0, 2, 4, 0};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(hooks.CameraStandard(c), expected[c]) << c;
    // Bits for 576-line cameras go in the high byte (cameras 0 and 3 give 0b001001) and bits for
    // 486-line cameras in the low byte (cameras 1 and 4 give 0b010010).
    EXPECT_EQ(cameras, (0b001001 << 8) | 0b010010);
}

// asked is the camera bit mask passed in. cameras is the mask the command returns.
struct SearchOneCase {
    const char* name;
    int32_t asked;
    std::vector<Reply> replies;
    Bytes cameras_asked;        // camera byte of each 0x15 request, in order
    int32_t result;
    int32_t cameras;            // mask returned
    std::array<uint8_t, 6> standards;
};
void PrintTo(const SearchOneCase& c, std::ostream* os) { *os << c.name; }

// Worked example for the first row: cameras 0 and 2 are asked; 0x85 makes camera 0 486-line (4)
// and 0x89 makes camera 2 576-line (2). The table becomes 4 4 2 2 4 0, and the mask is rebuilt
// from the whole table, not just the asked cameras. A silence midway zeroes the mask but keeps
// camera 0's update.
const SearchOneCase kSearchOneCases[] = {
    // Table before: 2 4 0 2 4 0.
    {"AskedOnesUpdated", 0b000101, {Ans({0x85}), Ans({0x89})}, {0, 2}, 0, (0b001100 << 8) | 0b010011, {4, 4, 2, 2, 4, 0}},
    {"AbsentNow", 0b000010, {Ans({0xA1})}, {1}, 0, (0b001001 << 8) | 0b010000, {2, 0, 0, 2, 4, 0}},
    {"NoneAsked", 0, {}, {}, 0, (0b001001 << 8) | 0b010010, {2, 4, 0, 2, 4, 0}},
    {"BitsAboveFiveIgnored", 0xFFC0, {}, {}, 0, (0b001001 << 8) | 0b010010, {2, 4, 0, 2, 4, 0}},
    {"FailureMidwayZeroesTheMask", 0b000011, {Ans({0x85}), kSilence}, {0, 1}, -3, 0, {4, 4, 0, 2, 4, 0}},
};

class SearchOneTable : public CommandsTest, public ::testing::WithParamInterface<SearchOneCase> {};

TEST_P(SearchOneTable, OnlyAskedCamerasChange) {
    const SearchOneCase& c = GetParam();
    Connect();
    const uint8_t before[6] = {2, 4, 0, 2, 4, 0};
    for (int i = 0; i < 6; ++i) hooks.SetCameraStandard(i, before[i]);
    // Every silent reply is followed by a silent probe reply. Because the probe also fails there
    // is no retry, which is why the failing row shows only two 0x15 requests.
    for (const Reply& r : c.replies) {
        Queue(r, 0x15);
        if (r.kind == Reply::Silence) Queue(kSilence, 0);  // the version probe after it
    }
    int32_t cameras = c.asked, result = -99;
    commands->QX_SearchCam(1, &cameras, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(cameras, c.cameras);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(hooks.CameraStandard(i), c.standards[size_t(i)]) << i;
    std::vector<Bytes> requests;
    for (const auto& t : Sent()) {
        // Only requests longer than one byte are kept, so the one-byte version probes drop out.
        if (t.sent.size() > 1) requests.push_back(t.sent);
    }
    ASSERT_EQ(requests.size(), c.cameras_asked.size());
    for (size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(requests[i], Packet({0x15, c.cameras_asked[i]}));
}

INSTANTIATE_TEST_SUITE_P(Commands, SearchOneTable, ::testing::ValuesIn(kSearchOneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed search and a blocked link both leave the mask at 0, whatever the caller passed in. The
// blocked search gives result 1.
TEST_F(CommandsTest, SearchFailureAndBlockedLinkZeroTheMask) {
    Connect();
    Queue(kSilence, 0x14);
    int32_t cameras = 0x3F, result = -99;
    commands->QX_SearchCam(0, &cameras, &result);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(cameras, 0);
    link->SetLinkBlocked(true);
    cameras = 0x3F;
    commands->QX_SearchCam(1, &cameras, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cameras, 0);
}

struct CaptureCase {
    const char* name;
    Reply reply;
    int32_t result, free_memory, count;
};
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

// A three-byte answer is free memory, high byte first, followed by the picture count. A lone 0x3N
// refusal gives 10 + N, so 0x32 gives 12.
const CaptureCase kCaptureCases[] = {
    {"Taken", Ans({0x12, 0x34, 0x07}), 0, 0x1234, 7},
    {"MemoryTopByte", Ans({0xFF, 0xFE, 0xFF}), 0, 0xFFFE, 255},
    {"Refused2", Ans({0x32}), 12, 0, 0},
    {"Refused3", Ans({0x33}), 13, 0, 0},
    {"Silent", kSilence, -3, 0, 0},
};

class CaptureTable : public CommandsTest, public ::testing::WithParamInterface<CaptureCase> {};

// The outputs start at 77 and must read 0 after every failure, so the command clears them before
// it sends.
TEST_P(CaptureTable, OutputsStartAtZero) {
    const CaptureCase& c = GetParam();
    Connect();
    Queue(c.reply, 0x19);
    int32_t free_memory = 77, count = 77, result = -99;
    commands->QX_SnapshotCapture(0, 2, 500, 0, &free_memory, &count, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(free_memory, c.free_memory);
    EXPECT_EQ(count, c.count);
}

INSTANTIATE_TEST_SUITE_P(Commands, CaptureTable, ::testing::ValuesIn(kCaptureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer has two bytes, eight relay/camera bytes, eight image/delay bytes, then five more.
// Only the first four of the last five reach time_outalarms_index, and the trailing 0xEE shows up
// in no field.
TEST_F(CommandsTest, SensorsGetUnpacksNibblesWithAThreeBitCamera) {
    Connect();
    Bytes answer{0xA5, 0x0F};
    const Bytes relay_cam{0xFF, 0x19, 0x20, 0x37, 0x00, 0x46, 0x55, 0x8E};
    const Bytes images_delay{0x17, 0x26, 0x35, 0x44, 0x53, 0x62, 0x71, 0xFF};
    answer = Cat(Cat(Cat(answer, relay_cam), images_delay), {0, 5, 9, 13, 0xEE});
    Queue(Ans(answer), 0x09);
    SensorRelaySettings s;
    int32_t result = -99;
    commands->QX_SensorsRelaySettingsGet(&s, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(s.active_sensors, 0xA5);
    EXPECT_EQ(s.default_sensors_state, 0x0F);
    EXPECT_THAT(s.relay_to_sensor, ElementsAre(15, 1, 2, 3, 0, 4, 5, 8));
    // The camera keeps only the low three bits of its nibble: 0xFF gives 7, 0x19 gives 1 and 0x8E
    // gives 6. The relay keeps the whole high nibble (0xFF gives 15).
    EXPECT_THAT(s.cam_to_sensor, ElementsAre(7, 1, 0, 7, 0, 6, 5, 6));
    EXPECT_THAT(s.sensor_num_images, ElementsAre(1, 2, 3, 4, 5, 6, 7, 15));
    EXPECT_THAT(s.sensor_delay, ElementsAre(7, 6, 5, 4, 3, 2, 1, 15));
    EXPECT_THAT(s.time_outalarms_index, ElementsAre(0, 5, 9, 13));
}

// The three getters run in turn over one script, so each one takes the next queued answer.
TEST_F(CommandsTest, SingleValueGetters) {
    Connect();
    Queue(Ans({0x0A}), 0x0B);
    Queue(Ans({6}), 0x25);
    Queue(Ans({0xFF, 0xFE, 0x20}), 0x1D);
    int32_t relays = -1, rings = -1, free_memory = -1, count = -1, r1 = -99, r2 = -99, r3 = -99;
    commands->QX_RelayStateGet(&relays, &r1);
    commands->QX_RingCountGet(&rings, &r2);
    commands->QX_SnapshotInfoGet(&free_memory, &count, &r3);
    EXPECT_EQ(std::tie(r1, r2, r3), std::make_tuple(0, 0, 0));
    EXPECT_EQ(relays, 0x0A);
    EXPECT_EQ(rings, 6);
    // Free memory is read high byte first, so 0xFF 0xFE becomes 0xFFFE.
    EXPECT_EQ(free_memory, 0xFFFE);
    EXPECT_EQ(count, 0x20);
}

// A full four-byte reply is copied into the caller's buffer. A lone 0x30 status still gives result
// 0 but leaves the buffer untouched.
TEST_F(CommandsTest, PtzAnswerIsCopiedOnlyWhenItCameWhole) {
    Connect();
    const uint8_t out[] = {0x81, 0x09, 0x04, 0x00, 0xFF};
    uint8_t in[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    int32_t result = -99;
    Queue(Ans({1, 2, 3, 4}), 0x26);
    commands->QX_PTZDataTransfer(5, 4, out, in, &result);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(in, ElementsAre(1, 2, 3, 4));
    uint8_t untouched[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    Queue(Ans({0x30}), 0x26);
    commands->QX_PTZDataTransfer(5, 4, out, untouched, &result);
    EXPECT_EQ(result, 0);
    EXPECT_THAT(untouched, ElementsAre(0xEE, 0xEE, 0xEE, 0xEE));
}

// For camera 4 the size 0x0512 sets its expected scale level to 5, the size's high byte.
TEST_F(CommandsTest, ImageSizeSetsTheExpectedScaleLevelOnlyForAValidCamera) {
    Connect();
    int32_t result = -99;
    commands->QX_SetCamImageSize(4, 0x0512, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(hooks.ExpectedScaleLevel(4), 5);
    for (int32_t camera : {6, 7, 100, -1}) {
        commands->QX_SetCamImageSize(camera, 0x0100, &result);
        EXPECT_EQ(result, 11) << camera;
    }
    // Cameras 6, 7, 100 and -1 are refused with 11, and every camera except 4 keeps the starting
    // level 2.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(hooks.ExpectedScaleLevel(c), c == 4 ? 5 : 2) << c;
}

// With null hooks the commands keep a built-in table, reached through Hooks(). Camera 0 (0x85) is
// recorded as kStandard486 there, and camera 1 (0x81) sets the high mask bit 0b10.
TEST_F(CommandsTest, WithoutHooksTheBuiltInTableTakesTheSearch) {
    UnitCommands plain(*link, nullptr, &line);
    Connect();
    Queue(Ans({0x85, 0x81, 0, 0, 0, 0}), 0x14);
    int32_t cameras = 0, result = -99;
    plain.QX_SearchCam(0, &cameras, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cameras, (0b10 << 8) | 0b01);
    EXPECT_EQ(plain.Hooks().CameraStandard(0), kStandard486);
}

// ---------------------------------------------------------------------------------------------
// Stream start and stop, and the line speed: what happens to the port and the decoder.

struct LineCase {
    const char* name;
    Call call;
    bool video_before, decoding_before;
    std::vector<Reply> replies;
    std::vector<Bytes> payloads;  // framed requests, in order
    int32_t result;
    bool video_after, decoding_after;
    // 0 means SetBaud must never be called, because line_state.baud starts at 0.
    uint32_t baud_after = 0;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

Status Start(UnitCommands& c, int32_t* r) { return c.QX_StreamStart(r); }
Status Stop(UnitCommands& c, int32_t* r) { return c.QX_StreamStop(r); }

// The rate goes out as rate / 10, high byte first: 115200 sends 0x2D00 and 9600 sends 0x03C0.
// 700000 / 10 would need more than 16 bits, so it is refused with 11. A start that is refused
// keeps video mode on but the decoder off, while a start that fails turns video mode back off.
const LineCase kLineCases[] = {
    {"StartAccepted", Start, false, false, {Ans({0x30})}, {{0x04, 0x01}}, 0, true, true},
    {"StartRefusedKeepsVideoMode", Start, false, false, {Ans({0x31})}, {{0x04, 0x01}}, 2, true, false},
    {"StartFailedLeavesVideoMode", Start, false, false, {kSilence}, {{0x04, 0x01}}, -3, false, false},
    {"StopAccepted", Stop, true, true, {Ans({0x30})}, {{0x04, 0x00}}, 0, false, false},
    {"StopRefused", Stop, true, true, {Ans({0x31})}, {{0x04, 0x00}}, 2, true, true},
    {"StopFailed", Stop, true, true, {kSilence}, {{0x04, 0x00}}, -3, true, true},
    {"StopOutsideVideoMode", Stop, false, false, {}, {}, 11, false, false},
    {"BaudToldFirst", [](auto& c, auto r) { return c.QX_SetBaudRate(115200, 1, r); }, false, false, {Ans({0x30})},
     {{0x03, 0x2D, 0x00}}, 0, false, false, 115200},
    {"BaudRefusedKeepsTheLine", [](auto& c, auto r) { return c.QX_SetBaudRate(9600, 1, r); }, false, false,
     {Ans({0x31})}, {{0x03, 0x03, 0xC0}}, 2, false, false, 0},
    {"BaudFailedKeepsTheLine", [](auto& c, auto r) { return c.QX_SetBaudRate(9600, 1, r); }, false, false,
     {kSilence}, {{0x03, 0x03, 0xC0}}, -3, false, false, 0},
    {"BaudLocalOnly", [](auto& c, auto r) { return c.QX_SetBaudRate(38400, 0, r); }, false, false, {}, {}, 0, false,
     false, 38400},
    {"BaudZeroIsTheDefault", [](auto& c, auto r) { return c.QX_SetBaudRate(0, 1, r); }, false, false, {Ans({0x30})},
     {{0x03, 0x16, 0x80}}, 0, false, false, 57600},
    {"BaudTooFastForSixteenBits", [](auto& c, auto r) { return c.QX_SetBaudRate(700000, 1, r); }, false, false, {}, {},
     11, false, false, 0},
    {"BaudNegative", [](auto& c, auto r) { return c.QX_SetBaudRate(-9600, 0, r); }, false, false, {}, {}, 11, false,
     false, 0},
};

class LineTable : public CommandsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTable, PortAndDecoderFollowTheAnswer) {
    const LineCase& c = GetParam();
    Connect();
    // The default speed is set to 57600, so the zero-rate row resolves to 57600 and sends 0x1680.
    commands->SetDefaultLineSpeed(57600);
    line_state.video = c.video_before;
    if (c.decoding_before) hooks.StartDecoding();
    // Every reply carries the code of the first request, which is the only framed request in these
    // rows.
    for (const Reply& r : c.replies) Queue(r, c.payloads.empty() ? 0 : c.payloads[0][0]);
    int32_t result = -99;
    c.call(*commands, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(line_state.video.load(), c.video_after);
    EXPECT_EQ(hooks.Decoding(), c.decoding_after);
    EXPECT_EQ(line_state.baud.load(), c.baud_after);
    std::vector<Bytes> framed;
    for (const auto& t : Sent()) {
        // One-byte version probes are left out, so only the command's own framed requests are
        // compared.
        if (t.sent.size() > 1) framed.push_back(t.sent);
    }
    ASSERT_EQ(framed.size(), c.payloads.size());
    for (size_t i = 0; i < framed.size(); ++i) EXPECT_EQ(framed[i], Packet(c.payloads[i]));
}

INSTANTIATE_TEST_SUITE_P(Commands, LineTable, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, StreamStartSwitchesVideoModeOnBeforeSendingAndResetsTheFrameCount) {
    Connect();
    Queue(Ans({0x30}), 0x04);
    int32_t result = -99;
    commands->QX_StreamStart(&result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].sent, (Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x01, 0x03, 0x6F, 0x00}));
    // The transfer saw video mode already on, so the mode is switched before the request leaves.
    // The frame count is reset exactly once.
    EXPECT_TRUE(Sent()[0].video_mode);
    EXPECT_EQ(line_state.frame_resets.load(), 1);
}

// The decoder refuses to start after the unit accepted, so the command sends a stop (0x04 0x00),
// turns video mode off and reports -1. The second queued 0x30 answers that stop.
TEST_F(CommandsTest, StreamStartWhoseDecoderCannotRunStopsTheUnitAgain) {
    struct NoThread : TableDecoderHooks {
        bool StartDecoding() override { return false; }
    } no_thread;
    commands->SetDecoderHooks(&no_thread);
    Connect();
    Queue(Ans({0x30}), 0x04);
    Queue(Ans({0x30}), 0x04);
    int32_t result = -99;
    commands->QX_StreamStart(&result);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(line_state.video.load());
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1].sent, Packet({0x04, 0x00}));
}

// Even a local-only change on a blocked link reports 1 and leaves the line's speed untouched.
TEST_F(CommandsTest, BaudRateOnABlockedLinkIsNotReportedAsDone) {
    Connect();
    link->SetLinkBlocked(true);
    int32_t result = -99;
    commands->QX_SetBaudRate(57600, 0, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(line_state.baud.load(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics: DS1306 user memory and I2C access frames.

struct DiagCase {
    const char* name;
    std::function<bool(UnitCommands&)> call;
    Bytes sent;          // exact bytes on the line
    int32_t expected;    // transfer's expected count
    Reply reply;
    bool ok;
    const char* text = nullptr;
};
void PrintTo(const DiagCase& c, std::ostream* os) { *os << c.name; }

// The 96 bytes hold i * 3 truncated to a byte, so b[90] is 270 - 256 = 14. Every byte is defined
// and the pattern is easy to spot.
const Bytes kMemory = [] {
    Bytes b(96);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 3);
    return b;
}();

// The read goes out raw. Its arguments follow the four leading frame bytes as 0x80, 0x80, 0xA0,
// and the transfer expects exactly the 128 bytes asked for.
bool Read128(UnitCommands& c) {
    uint8_t cells[128];
    return c.I2CRead(0xA0, 0x80, 0x80, cells);
}

// The I2C frames go out unframed and expect either the byte count or a single status byte: a write
// counts as done on 0x31, not on 0x30. QX_Write expects 10 bytes (1 + 9) and DSRead expects 105
// (96 + 9).
const DiagCase kDiagCases[] = {
    {"I2CReadUpperEeprom", Read128, {0xD0, 0x01, 0x02, 0x03, 0x80, 0x80, 0xA0, 0x00}, 128, RawReply(Repeat(128, 7)), true},
    {"I2CReadShort", Read128, {0xD0, 0x01, 0x02, 0x03, 0x80, 0x80, 0xA0, 0x00}, 128, RawReply(Repeat(3, 7)), false},
    {"I2CWriteSaa7113", [](auto& c) { const uint8_t v = 0x3C; return c.I2CWrite(0x4A, 0x10, &v, 1); },
     {0xD0, 0x01, 0x02, 0x03, 0x10, 0x01, 0x4A, 0x01, 0x3C}, 1, RawReply({0x31}), true},
    {"I2CWriteNotWritten", [](auto& c) { const uint8_t v = 0x3C; return c.I2CWrite(0x4A, 0x10, &v, 1); },
     {0xD0, 0x01, 0x02, 0x03, 0x10, 0x01, 0x4A, 0x01, 0x3C}, 1, RawReply({0x30}), false},
    {"I2CWriteSilent", [](auto& c) { const uint8_t v = 0x3C; return c.I2CWrite(0x4A, 0x10, &v, 1); },
     {0xD0, 0x01, 0x02, 0x03, 0x10, 0x01, 0x4A, 0x01, 0x3C}, 1, kSilence, false},
    {"QXWrite", [](auto& c) { return c.QX_Write(kMemory.data()); }, Packet(Cat({0x2B}, kMemory)), 10, Ans({0x30}), true},
    {"QXWriteRefused", [](auto& c) { return c.QX_Write(kMemory.data()); }, Packet(Cat({0x2B}, kMemory)), 10,
     Ans({0x31}), false, "QX_Write:Error answer!"},
    {"QXWriteSilent", [](auto& c) { return c.QX_Write(kMemory.data()); }, Packet(Cat({0x2B}, kMemory)), 10, kSilence,
     false, "QX_Write:not expected answer lenght!"},
    {"DSRead", [](auto& c) { uint8_t m[96]; return c.DSRead(m) && Bytes(m, m + 96) == kMemory; }, Packet({0x2C}), 105,
     Ans(kMemory), true},
    {"DSReadShort", [](auto& c) { uint8_t m[96]; return c.DSRead(m); }, Packet({0x2C}), 105, Ans(Repeat(95, 1)), false,
     "DSRead:bad command result!"},
};

class DiagTable : public CommandsTest, public ::testing::WithParamInterface<DiagCase> {};

TEST_P(DiagTable, FramesAndAnswers) {
    const DiagCase& c = GetParam();
    Connect();
    link->SetErrorBoxSwitch(true);
    // For a framed request, byte 5 is the code the answer must carry. Raw I2C replies ignore the
    // code.
    Queue(c.reply, c.sent.size() > 5 ? c.sent[5] : 0);
    EXPECT_EQ(c.call(*commands), c.ok);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent()[0].sent, c.sent);
    EXPECT_EQ(Sent()[0].expected, c.expected);
    if (c.text) {
        EXPECT_THAT(texts, ::testing::Contains(std::string(c.text)));
    } else {
        EXPECT_THAT(texts, ::testing::IsEmpty());
    }
}

// A blocked link makes each diagnostic return false before anything is sent.
TEST_P(DiagTable, BlockedLinkSendsNothing) {
    const DiagCase& c = GetParam();
    Connect();
    link->SetLinkBlocked(true);
    EXPECT_FALSE(c.call(*commands));
    EXPECT_TRUE(Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Commands, DiagTable, ::testing::ValuesIn(kDiagCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole 96-byte answer must land in the caller's buffer unchanged.
TEST_F(CommandsTest, DSReadAnswerIsCopiedWhole) {
    Connect();
    Queue(Ans(kMemory), 0x2C);
    uint8_t m[96] = {};
    ASSERT_TRUE(commands->DSRead(m));
    EXPECT_EQ(Bytes(m, m + 96), kMemory);
}

}  // namespace
}  // namespace quorvex::link
