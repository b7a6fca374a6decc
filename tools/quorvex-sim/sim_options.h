#pragma once
// Command line of quorvex-sim.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/quorvex-sim/ptz_camera.h"
#include "tools/quorvex-sim/sensor_bank.h"
#include "tools/quorvex-sim/unit_clock.h"

namespace quorvex::sim {

// What a call the PC's modem places ends in.
enum class ModemOutcome { Connect, Busy, NoCarrier, NoDialtone, NoAnswer };

struct SimOptions {
    int port = 1;                    // linked as $QUORVEX_HOME/devices/com<port>
    uint32_t version = 3148;
    std::string version_text;        // the version probe's answer as given; empty: from version
    std::string password = "lumpy";
    std::vector<int> camera_cycle{0, 1, 2, 3, 4, 5};  // connected cameras in touring order
    std::array<uint8_t, 6> standards{2, 2, 2, 2, 2, 2};  // 2 PAL, 4 NTSC, 0 none
    bool synthetic = false;          // checkable synthetic frames instead of pictures
    double field_rate = 50;          // most live fields per second; 0: no limit
    uint64_t frames = 0;             // 0: stream without end
    size_t frame_min = 512, frame_max = 4096;
    double snapshots = 0;
    double unit_commands = 0.05;     // random ones; 0 with pictures unless given
    double audio = 0.05;
    double drop_commands = 0;
    double bit_error_rate = 0;
    double drop_bytes = 0;
    double insert_bytes = 0;
    uint32_t lose_download = 0;      // the Nth snapshot download (1-based) is accepted, its picture lost; 0: none
    uint32_t refuse_pages = 0;       // the first N microcode page writes are refused
    uint32_t reboot_ms = 15000;      // a reprogrammed unit is silent this long
    uint32_t stall_ms = 0;
    uint64_t stall_every = 0;        // frames between stalls; 0: never
    bool silent = false;
    uint64_t seed = 1;
    uint32_t baud = 115200;
    bool unpaced = false;
    std::string manifest;
    std::string ptz_log;
    int ptz_visca_cameras = -1;      // VISCA cameras answering the address-set broadcast; -1: echo
    bool ptz_answer_late = false;    // PTZ answers arrive one byte late
    std::vector<PtzCameraSetup> ptz_cameras;  // inputs whose camera turns, at most one each
    bool clock_given = false;
    CalendarTime clock{};            // the unit's clock at start (default: local time)
    uint32_t sensor_period_ms = 10000;  // sensor pattern step; 0: inputs stay normal
    bool sensor_rules_given = false;
    std::array<uint8_t, kSensorRulesBytes> sensor_rules{};  // the unit's alarm rules at start
    struct ForcedAlarm {
        uint32_t at_ms;              // after start
        int sensor;                  // 0..7
    };
    std::vector<ForcedAlarm> alarms;  // inputs that leave their normal level at a given time
    bool verbose = false;
    std::string log;                 // the verbose log to this file instead of stderr
    bool help = false;
    // The unit behind a simulated modem (0: a direct line on the COM port).
    int modem = 0;                   // linked as $QUORVEX_HOME/devices/modem<N>
    ModemOutcome modem_outcome = ModemOutcome::Connect;
    uint32_t modem_rate = 33600;     // CONNECT <rate>, and the pace of the call
    uint32_t modem_ring_ms = 6000;   // one ring cycle
    uint32_t modem_unit_rings = 2;   // rings before the unit's modem answers
    uint32_t modem_drop_ms = 0;      // carrier lost this long after CONNECT; 0: never
    uint32_t modem_call_ms = 0;      // the unit calls the PC this long after start; 0: never
    uint32_t modem_pause_ms = 2000;  // a ',' in the dial string
    std::string modem_number;        // the unit's number; empty: any number reaches it
    std::string callback_dial;       // call-back settings at start: "ATDT<number>"; empty: none
    uint8_t callback_attempts = 1, callback_pause = 5;
    uint32_t callback_minute_ms = 60000;  // one minute of the call-back pause
    uint32_t callback_rings = 10;    // rings of one call-back attempt before it fails
};

// Parses argv; false with a message in *error on a bad option or value. Defaults that depend
// on the frame source (random unit commands, field rate) are settled here.
bool ParseSimOptions(int argc, const char* const* argv, SimOptions* options, std::string* error);
std::string SimHelpText();

}  // namespace quorvex::sim
