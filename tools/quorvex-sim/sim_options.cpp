/*
 * Turns the quorvex-sim command line into a SimOptions. ParseSimOptions walks argv from left to
 * right and looks each option up in one of two tables: a table of bare flags that point at bool
 * fields, and a table of setters that take a value and parse it with the small To* helpers. Each
 * helper checks the whole text and its range, and writes its output only after the text passes.
 * Options are stored in the caller's SimOptions as they are parsed. After the loop, the field rate
 * and unit command defaults are set according to --synthetic, so its place on the line does not
 * matter.
 */
#include "tools/quorvex-sim/sim_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <span>
#include <cstdlib>
#include <functional>
#include <map>

#include "tools/quorvex-sim/sim_frame_format.h"

namespace quorvex::sim {
namespace {

// Takes only a whole decimal number in [lo, hi]. A leading '-' or '+' is refused because strtoull
// would accept it, and "-1" would wrap to a huge value. For example, "300" with lo 300 passes,
// "300x" fails, and "299" fails.
bool ToUnsigned(const std::string& s, uint64_t lo, uint64_t hi, uint64_t* out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    // strtoull sets errno only when it overflows, so a stale errno from an earlier call would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    // If *end is not zero, text follows the digits.
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Takes a probability from 0 to 1 inclusive, for example "0.05".
bool ToRate(const std::string& s, double* out) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The empty check is needed because strtod on "" stops at the terminator and would look like a
    // clean 0. The negated range test also refuses "nan", since comparisons with NaN are false,
    // and "inf" fails v <= 1.
    if (s.empty() || errno || *end || !(v >= 0 && v <= 1)) return false;
    *out = v;
    return true;
}

// "0,1:ntsc,2:3:pal,3:none": cameras 0 to 5, each with an optional weight (how many turns it
// gets per cycle) and an optional standard (pal, ntsc, or none for a camera input with nothing
// connected). Cameras not listed have nothing connected either.
bool ToCameras(const std::string& s, std::vector<int>* out, std::array<uint8_t, 6>* standards) {
    // cycle repeats each camera once per unit of weight, in listing order. found collects the
    // standard codes, and listed catches a camera named twice.
    std::vector<int> cycle;
    std::array<uint8_t, 6> found{};
    std::array<bool, 6> listed{};
    size_t start = 0;
    // The loop uses <= so an empty item is still parsed. An empty string, or a trailing comma as
    // in "0,", gives an item "" that ToUnsigned refuses.
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t colon = item.find(':');
        uint64_t camera = 0, weight = 1;
        // Short-circuit order matters here: listed[camera] is read only after the number has been
        // checked to be 0 to 5, so the index stays in range.
        if (!ToUnsigned(item.substr(0, colon), 0, 5, &camera) || listed[camera]) return false;
        listed[camera] = true;
        // PAL (code 2) is the standard when none is written.
        uint8_t standard = 2;
        bool weight_seen = false, standard_seen = false;
        // Each field after the camera is either a standard name or a weight from 1 to 100. Either
        // may appear once, in any order, so "2:3:pal" and "2:pal:3" both mean camera 2, three
        // turns, PAL.
        while (colon != std::string::npos) {
            const size_t next = item.find(':', colon + 1);
            const std::string field = item.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
            if (field == "pal" || field == "ntsc" || field == "none") {
                if (standard_seen) return false;
                standard_seen = true;
                // These codes match SimOptions::standards: 2 PAL, 4 NTSC, 0 nothing connected.
                standard = field == "pal" ? 2 : field == "ntsc" ? 4 : 0;
            } else if (weight_seen || !ToUnsigned(field, 1, 100, &weight)) {
                return false;
            } else {
                weight_seen = true;
            }
            colon = next;
        }
        found[camera] = standard;
        // A camera marked none keeps code 0 and gets no turns, whatever weight was written for it.
        if (standard) cycle.insert(cycle.end(), size_t(weight), int(camera));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *standards = found;
    // A list where every camera is none is still valid. It leaves an empty touring cycle.
    if (cycle.empty()) {
        out->clear();
        return true;
    }
    // Spread a weighted camera's turns over the cycle rather than bunching them.
    std::vector<int> spread;
    // The map orders cameras by number, so the final cycle runs in ascending camera number and not
    // in listing order. "2:3,0" gives cycle [2,2,2,0], left {0:1, 2:3}, and the result is
    // [0,2,2,2].
    std::map<int, size_t> left;
    for (int c : cycle) ++left[c];
    // Each pass takes one turn from every camera that still has turns left. Every pass adds at
    // least one entry, so the loop ends. For "0,1,2:3", the passes give 0,1,2 then 2 then 2.
    while (spread.size() < cycle.size())
        for (auto& [camera, n] : left)
            if (n) {
                spread.push_back(camera);
                --n;
            }
    *out = spread;
    return true;
}

// Backslash escapes \n, \r and \\; the unit's answer is at most 8 bytes.
bool ToVersionText(const std::string& v, std::string* text) {
    // Decodes the escapes into raw bytes, then checks the length. "MC21\n" is six characters of
    // text but five bytes.
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is refused.
        if (++i == v.size()) return false;
        switch (v[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return false;
        }
    }
    // The limit applies to the decoded bytes, and at least one byte is required.
    if (out.empty() || out.size() > 8) return false;
    *text = out;
    return true;
}

bool ToModemOutcome(const std::string& v, ModemOutcome* out) {
    // Only these exact lowercase names are accepted.
    static const std::map<std::string, ModemOutcome> names = {
        {"connect", ModemOutcome::Connect}, {"busy", ModemOutcome::Busy}, {"no-carrier", ModemOutcome::NoCarrier},
        {"no-dialtone", ModemOutcome::NoDialtone}, {"no-answer", ModemOutcome::NoAnswer}};
    const auto it = names.find(v);
    // The comma expression stores the outcome only when the name was found, and then yields true.
    return it != names.end() && (*out = it->second, true);
}

// Hex digits, two per byte, exactly as many bytes as out holds.
bool ToHexBytes(const std::string& v, std::span<uint8_t> out) {
    // The text must hold exactly two hex digits per byte of out, no more and no less.
    if (v.size() != out.size() * 2) return false;
    auto digit = [](char c) {
        // The char is cast through uint8_t so that tolower never receives a negative value.
        c = char(std::tolower(uint8_t(c)));
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = digit(v[i * 2]), lo = digit(v[i * 2 + 1]);
        if (hi < 0 || lo < 0) return false;
        // For example, "3F" gives 3 * 16 + 15 = 63.
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}

// "MS[:SENSOR][,...]": sensors 1 to 8, sensor 1 when none is given.
bool ToAlarms(const std::string& v, std::vector<SimOptions::ForcedAlarm>* out) {
    // Builds a new list and replaces *out with it, so a repeated --alarm-at-ms replaces the
    // earlier list instead of adding to it.
    std::vector<SimOptions::ForcedAlarm> alarms;
    size_t start = 0;
    while (true) {
        const size_t comma = v.find(',', start);
        const std::string item = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = item.find(':');
        // The sensor defaults to 1 when no ":SENSOR" is written. Times run from 0 to 86400000 ms.
        uint64_t at = 0, sensor = 1;
        if (!ToUnsigned(item.substr(0, colon), 0, 86400000, &at) ||
            (colon != std::string::npos && !ToUnsigned(item.substr(colon + 1), 1, kSensorCount, &sensor)))
            return false;
        // Sensors are stored 0-based, so "1500:3" becomes {1500, 2}.
        alarms.push_back({uint32_t(at), int(sensor) - 1});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *out = std::move(alarms);
    return true;
}

// "NUMBER[,ATTEMPTS[,PAUSE]]": the call-back settings as the settings command stores them.
// "CAM:MODEL[:ADDRESS|:HTU]"; one camera per input.
bool ToPtzCamera(const std::string& v, std::vector<PtzCameraSetup>* out) {
    namespace ptz = viewer::ptz;
    // At least CAM:MODEL is required. Everything after a second colon is the address, so
    // "0:g20:1:2" yields the address "1:2", which is refused.
    const size_t colon = v.find(':');
    if (colon == std::string::npos) return false;
    const size_t second = v.find(':', colon + 1);
    uint64_t u = 0;
    PtzCameraSetup setup;
    if (!ToUnsigned(v.substr(0, colon), 0, 5, &u)) return false;
    setup.camera = int(u);
    const auto model = ptz::ModelNamed(v.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1));
    // A name that ModelNamed does not know is refused, and so is a name that maps to kNone.
    if (!model || *model == ptz::Model::kNone) return false;
    setup.model = *model;
    if (second != std::string::npos) {
        const std::string address = v.substr(second + 1);
        // A Kalatel camera is addressed by an identifier that KalatelIdNamed parses. Every other
        // model takes a number from 1 to 6. With no address field, setup keeps the address it was
        // constructed with.
        if (setup.model == ptz::Model::kKalatel) {
            const auto id = ptz::KalatelIdNamed(address);
            if (!id) return false;
            setup.address = *id;
        } else {
            if (!ToUnsigned(address, 1, 6, &u)) return false;
            setup.address.address = uint8_t(u);
        }
    }
    // Each input may have one PTZ camera. Unlike the alarms, repeated --ptz-camera options add to
    // the list.
    if (std::ranges::any_of(*out, [&](const PtzCameraSetup& s) { return s.camera == setup.camera; })) return false;
    out->push_back(setup);
    return true;
}

bool ToCallback(const std::string& v, SimOptions* o) {
    // first and second are the positions of the commas before ATTEMPTS and before PAUSE. When
    // there is no first comma, second stays npos.
    const size_t first = v.find(','), second = first == std::string::npos ? first : v.find(',', first + 1);
    const std::string number = v.substr(0, first);
    uint64_t attempts = 1, pause = 5;
    // The number is the text before the first comma: 1 to 16 characters drawn from the allowed
    // set.
    if (number.empty() || number.size() > 16 || number.find_first_not_of("0123456789*#,") != std::string::npos)
        return false;
    if (first != std::string::npos &&
        !ToUnsigned(v.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1), 1, 255, &attempts))
        return false;
    // PAUSE is the rest of the text, so a third comma, as in "1,2,3,4", gives "3,4" and fails.
    if (second != std::string::npos && !ToUnsigned(v.substr(second + 1), 0, 255, &pause)) return false;
    // Nothing is stored until every field has passed. "123,3,10" gives "ATDT123" with 3 attempts
    // and a 10-minute pause.
    o->callback_dial = "ATDT" + number;
    o->callback_attempts = uint8_t(attempts);
    o->callback_pause = uint8_t(pause);
    return true;
}

}  // namespace

// Returns the fixed usage text. Nothing in it is derived from the option tables.
std::string SimHelpText() {
    return R"(Usage: quorvex-sim [options]

A simulated Quorvex unit on a pseudo-terminal. It links the terminal as
$QUORVEX_HOME/devices/com<N>, prints "quorvex-sim: COM<N> -> <device> ready" on
standard output once a client may open it, serves until SIGTERM or SIGINT, and
removes the link on its way out. A client may open, close and reopen the port.

Unit:
  --port N              COM port number to link (default 1)
  --version N           microcode version, four digits (default 3148); units at
                        3141 or below check the password with the raw exchange
                        and take microcode pages as raw writes
  --version-text TEXT   answer the version probe with TEXT as given (at most 8
                        bytes; \n and \r stand for line feed and carriage
                        return), e.g. "MC21\n" for a unit of the first series
  --password TEXT       the unit's password (default "lumpy")
  --baud B              line speed at start (default 115200); the baud rate
                        command changes it after its answer
  --clock TIME          the unit's clock at start, "YYYY-MM-DD HH:MM:SS"
                        (default: the local time); it runs on from there
  --sensor-period MS    the sensor inputs step through their pattern every MS
                        milliseconds: in every other step one input after the
                        other leaves its normal level (default 10000; 0 keeps
                        every input at its normal level)
  --sensor-rules HEX    the unit's alarm rules at start, 22 bytes in hex as the
                        sensor settings command takes them (active sensors,
                        normal levels, relays and camera per sensor, images and
                        delay per sensor, relay time-outs)
  --alarm-at-ms LIST    inputs leave their normal level at these times after
                        start, "MS[:SENSOR]" (sensor 1 to 8, default 1), comma
                        separated, each for 2 seconds; an alarm where the
                        sensor is active (see --sensor-rules), logged
  --ptz-log FILE        write every PTZ pass-through transfer the unit receives,
                        one line of hex bytes per transfer
  --ptz-visca N         N VISCA cameras (0 to 6) on the PTZ line answer the
                        address-set broadcast 88 30 01 FF with 88 30 0(N+1) FF
                        (default: the line echoes what it is sent)
  --ptz-late            PTZ answers arrive one byte late (a zero first)
  --ptz-camera CAM:MODEL[:ADDRESS|:HTU]
                        the camera on input CAM (0 to 5) is a pan/tilt/zoom
                        camera listening to the PTZ line: MODEL g20, d30, kalatel
                        or tc700 (philips); ADDRESS 1 to 6 (default 1) or a
                        KALATEL identifier HTU (default 000). It acts on the
                        packets addressed to it (VISCA positions at once,
                        KALATEL and PHILIPS moves at 64 steps a second until
                        their stop, presets kept in the camera), its scene turns
                        and zooms with it and shows "P128 T128 Z0 FA". Repeatable
  --unpaced             send as fast as the terminal takes bytes, ignoring the
                        line speed (tests and benchmarks)
  --silent              act on requests but never answer

Video stream (after the stream start command):
  --cameras LIST        the connected cameras, 0 to 5, in touring order; each
                        with an optional weight (turns per cycle) and standard
                        pal, ntsc or none (nothing connected), e.g.
                        0,1:ntsc,2:3:pal,3:none (default 0,1,2,3,4,5, all PAL).
                        Cameras not listed have nothing connected.
  --synthetic           stream checkable synthetic frames (see --frame-bytes)
                        instead of encoded pictures of animated scenes
  --field-rate N        at most N live fields per second, 0 for no limit
                        (default 50; with --synthetic no limit)
  --frames N            stop streaming after N frames (default: never)
  --frame-bytes MIN:MAX synthetic frames only: size of a frame (of each part of
                        a snapshot) in bytes, 64 to 32768 (default 512:4096)
  --snapshots R         share of frames sent as two-part full-size snapshots
  --unit-commands R     per frame, chance of a random sensor report (code 1),
                        motion data (code 4) or error report (code 3) (default
                        0.05 with --synthetic, else 0: the unit's own sensors,
                        relays and motion detection raise them)
  --audio R             per frame, chance of an audio packet (default 0.05)
  --drop-commands R     per frame, chance of a drop-frame command (code 2) sent
                        inside it (default 0)
  --manifest FILE       write one line per frame: sequence, camera, type, bytes,
                        hash and its fate (intact, spoiled, dropped, cut)

Faults (deterministic for a given --seed):
  --bit-error-rate R    chance per bit sent of being flipped
  --drop-bytes R        chance per byte of being lost
  --insert-bytes R      chance per byte of a stray byte after it
  --stall MS@EVERY      go quiet for MS milliseconds after every EVERY frames
  --lose-download N     accept the Nth snapshot download request (counting from
                        1) but never send its picture
  --refuse-pages N      refuse the first N microcode page writes (framed: a
                        refusal byte; raw: an echo that differs from the page)
  --reboot-ms MS        a reprogrammed unit restarts this long (default 15000);
                        a modem call drops meanwhile
  --seed S              seed of every random choice (default 1)

Modem (the unit reached by a telephone call instead of a direct line):
  --modem N             simulate the PC's Hayes modem on a pseudo-terminal linked
                        as $QUORVEX_HOME/devices/modem<N> instead of com<N>; it
                        prints "quorvex-sim: MODEM<N> -> <device> ready". AT, ATZ,
                        ATE, ATV, ATQ, ATI, ATS<r>=<v>, ATD with the pauses W , @
                        and ; (dial the rest with another ATD), ATA, ATH, ATO,
                        "+++" with a guard time (S12), S0 auto-answer
  --modem-result R      what a call ends in: connect (default), busy,
                        no-carrier, no-dialtone, no-answer
  --modem-rate N        CONNECT <N>, the speed of the call (default 33600)
  --modem-number DIGITS the unit's number; other numbers end in NO CARRIER
  --modem-ring-ms MS    length of a ring cycle (default 6000)
  --modem-unit-rings N  rings before the unit answers (default 2)
  --modem-drop-ms MS    the carrier is lost MS after CONNECT (the device hangs up)
  --modem-call-ms MS    the unit calls the PC MS after start (RING, up to 10)
  --modem-pause-ms MS   length of a ',' pause (default 2000)
  --callback NUMBER[,ATTEMPTS[,PAUSE]]
                        call-back settings at start, as if set by the settings
                        command: tone dialling, ATTEMPTS (default 1), PAUSE in
                        minutes (default 5)
  --callback-minute-ms MS
                        length of a minute of the pause between call-back
                        attempts (default 60000; tests shorten it)
  --callback-rings N    rings of a call-back attempt before it counts as
                        unanswered (default 10)

Call-back: with its call-back settings stored (a number and at least one
attempt), the unit behind a simulated modem calls the PC when an alarm begins
or motion crosses a camera's threshold while no call stands: the PC's modem
rings (RING every ring cycle) until ATA or S0 answers it, or the attempt fails
after the rings above; then the next attempt follows after the stored pause in
minutes, as many as the settings say. Every step is printed on standard output.

  --verbose             log requests, answers and rejected bytes on stderr
  --log FILE            the same log, written to FILE instead
  --help                this text

The unit keeps, between requests: relays and their alarm time-outs, sensor
rules, inputs and alarms, its clock, modem initialisation string, call-back
settings, ring count, password, per-camera brightness, contrast, saturation,
quality, block-skip mask and scale level (applied to what it encodes), cycle
priorities, motion thresholds and detection, touring or the camera switched
to, the snapshot memory (65535 units of 16 bytes, at most 89 snapshots) with
its previews, I2C cells (EEPROM A0, KS0127 D8, SAA7113 4A), the clock chip's
96 bytes of user memory, and the microcode image (a reprogram restarts it).
)";
}

bool ParseSimOptions(int argc, const char* const* argv, SimOptions* o, std::string* error) {
    using Setter = std::function<bool(const std::string&)>;
    // Scratch value shared by many setters. Each setter fills it and copies it out in the same
    // expression, so no value carries over from one option to the next.
    uint64_t u = 0;
    // These record whether the user gave these options, so the defaults after the loop apply only
    // to options that were not given.
    bool unit_commands_given = false, field_rate_given = false;
    const std::map<std::string, Setter> with_value = {
        {"--port", [&](const std::string& v) { return ToUnsigned(v, 1, 255, &u) && (o->port = int(u), true); }},
        {"--version", [&](const std::string& v) { return ToUnsigned(v, 1000, 9999, &u) && (o->version = uint32_t(u), true); }},
        {"--version-text", [&](const std::string& v) { return ToVersionText(v, &o->version_text); }},
        {"--log", [&](const std::string& v) { return !v.empty() && (o->log = v, true); }},
        {"--password", [&](const std::string& v) { return v.size() <= 60 && (o->password = v, true); }},
        {"--baud", [&](const std::string& v) { return ToUnsigned(v, 300, 4000000, &u) && (o->baud = uint32_t(u), true); }},
        {"--cameras", [&](const std::string& v) { return ToCameras(v, &o->camera_cycle, &o->standards); }},
        {"--field-rate", [&](const std::string& v) {
             // Only whole numbers from 0 to 1000 are accepted, and they are stored as a double.
             uint64_t r = 0;
             if (!ToUnsigned(v, 0, 1000, &r)) return false;
             o->field_rate = double(r);
             field_rate_given = true;
             return true;
         }},
        {"--clock", [&](const std::string& v) { return ParseCalendarText(v.c_str(), &o->clock) && (o->clock_given = true); }},
        {"--sensor-period", [&](const std::string& v) { return ToUnsigned(v, 0, 86400000, &u) && (o->sensor_period_ms = uint32_t(u), true); }},
        {"--sensor-rules", [&](const std::string& v) { return ToHexBytes(v, o->sensor_rules) && (o->sensor_rules_given = true); }},
        {"--alarm-at-ms", [&](const std::string& v) { return ToAlarms(v, &o->alarms); }},
        {"--callback", [&](const std::string& v) { return ToCallback(v, o); }},
        {"--callback-minute-ms", [&](const std::string& v) { return ToUnsigned(v, 1, 3600000, &u) && (o->callback_minute_ms = uint32_t(u), true); }},
        {"--callback-rings", [&](const std::string& v) { return ToUnsigned(v, 1, 255, &u) && (o->callback_rings = uint32_t(u), true); }},
        {"--ptz-log", [&](const std::string& v) { return !v.empty() && (o->ptz_log = v, true); }},
        {"--ptz-visca", [&](const std::string& v) { return ToUnsigned(v, 0, 6, &u) && (o->ptz_visca_cameras = int(u), true); }},
        {"--ptz-camera", [&](const std::string& v) { return ToPtzCamera(v, &o->ptz_cameras); }},
        {"--frames", [&](const std::string& v) { return ToUnsigned(v, 0, 0x0FFFFFFF, &o->frames); }},
        {"--frame-bytes",
         [&](const std::string& v) {
             // MAX must be at least MIN, because MIN becomes the lower bound of MAX. For example,
             // "512:4096".
             const size_t colon = v.find(':');
             uint64_t lo = 0, hi = 0;
             if (colon == std::string::npos || !ToUnsigned(v.substr(0, colon), kSimMinPartBytes, kSimMaxPartBytes, &lo) ||
                 !ToUnsigned(v.substr(colon + 1), lo, kSimMaxPartBytes, &hi))
                 return false;
             o->frame_min = size_t(lo);
             o->frame_max = size_t(hi);
             return true;
         }},
        {"--snapshots", [&](const std::string& v) { return ToRate(v, &o->snapshots); }},
        {"--unit-commands", [&](const std::string& v) { return (unit_commands_given = true) && ToRate(v, &o->unit_commands); }},
        {"--audio", [&](const std::string& v) { return ToRate(v, &o->audio); }},
        {"--drop-commands", [&](const std::string& v) { return ToRate(v, &o->drop_commands); }},
        {"--manifest", [&](const std::string& v) { return !v.empty() && (o->manifest = v, true); }},
        {"--bit-error-rate", [&](const std::string& v) { return ToRate(v, &o->bit_error_rate); }},
        {"--drop-bytes", [&](const std::string& v) { return ToRate(v, &o->drop_bytes); }},
        {"--insert-bytes", [&](const std::string& v) { return ToRate(v, &o->insert_bytes); }},
        {"--stall",
         [&](const std::string& v) {
             // For example, "200@50" means 200 ms of silence after every 50 frames.
             const size_t at = v.find('@');
             uint64_t ms = 0, every = 0;
             if (at == std::string::npos || !ToUnsigned(v.substr(0, at), 1, 600000, &ms) ||
                 !ToUnsigned(v.substr(at + 1), 1, 0x0FFFFFFF, &every))
                 return false;
             o->stall_ms = uint32_t(ms);
             o->stall_every = every;
             return true;
         }},
        {"--modem", [&](const std::string& v) { return ToUnsigned(v, 1, 255, &u) && (o->modem = int(u), true); }},
        {"--modem-result", [&](const std::string& v) { return ToModemOutcome(v, &o->modem_outcome); }},
        {"--modem-rate", [&](const std::string& v) { return ToUnsigned(v, 300, 4000000, &u) && (o->modem_rate = uint32_t(u), true); }},
        {"--modem-number", [&](const std::string& v) { return !v.empty() && v.size() < 64 && (o->modem_number = v, true); }},
        {"--modem-ring-ms", [&](const std::string& v) { return ToUnsigned(v, 1, 60000, &u) && (o->modem_ring_ms = uint32_t(u), true); }},
        {"--modem-unit-rings", [&](const std::string& v) { return ToUnsigned(v, 1, 255, &u) && (o->modem_unit_rings = uint32_t(u), true); }},
        {"--modem-drop-ms", [&](const std::string& v) { return ToUnsigned(v, 1, 86400000, &u) && (o->modem_drop_ms = uint32_t(u), true); }},
        {"--modem-call-ms", [&](const std::string& v) { return ToUnsigned(v, 1, 86400000, &u) && (o->modem_call_ms = uint32_t(u), true); }},
        {"--modem-pause-ms", [&](const std::string& v) { return ToUnsigned(v, 0, 60000, &u) && (o->modem_pause_ms = uint32_t(u), true); }},
        {"--lose-download", [&](const std::string& v) { return ToUnsigned(v, 1, UINT32_MAX, &u) && (o->lose_download = uint32_t(u), true); }},
        {"--refuse-pages", [&](const std::string& v) { return ToUnsigned(v, 1, UINT32_MAX, &u) && (o->refuse_pages = uint32_t(u), true); }},
        {"--reboot-ms", [&](const std::string& v) { return ToUnsigned(v, 0, 600000, &u) && (o->reboot_ms = uint32_t(u), true); }},
        {"--seed", [&](const std::string& v) { return ToUnsigned(v, 0, UINT64_MAX, &o->seed); }},
    };
    // These options take no value. "--verbose=1" carries a value, so it misses this table, is not
    // found in the value table either, and is reported as an unknown option.
    const std::map<std::string, bool*> flags = {
        {"--unpaced", &o->unpaced}, {"--silent", &o->silent}, {"--verbose", &o->verbose}, {"--help", &o->help},
        {"--synthetic", &o->synthetic}, {"--ptz-late", &o->ptz_answer_late}};

    // Parsing stops at the first bad argument. Options parsed before it have already been written
    // into *o.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool has_value = false;
        // Only an argument that starts with "--" is split, at its first '=', so "--password=a=b"
        // gives the value "a=b". "--log=" gives an empty value, which the setter then refuses.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        // A flag may be repeated. Each time it only sets its bool to true again.
        if (auto f = flags.find(arg); f != flags.end() && !has_value) {
            *f->second = true;
            continue;
        }
        auto s = with_value.find(arg);
        if (s == with_value.end()) {
            *error = "unknown option " + arg;
            return false;
        }
        // Without '=', the next argument is taken as the value whatever it looks like, so
        // "--password --verbose" sets the password to "--verbose".
        if (!has_value) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // The setter's false covers both text that does not parse and a value out of range.
        if (!s->second(value)) {
            *error = "bad value for " + arg + ": " + value;
            return false;
        }
    }
    // Synthetic frames cost nothing to make and tests stream them flat out with random unit
    // commands; pictures come at a camera's pace, and the unit's own state raises its reports.
    if (!field_rate_given) o->field_rate = o->synthetic ? 0 : 50;
    // unit_commands defaults to 0.05 in SimOptions. It is cleared here only when the frames are
    // pictures and the user did not give the option.
    if (!unit_commands_given && !o->synthetic) o->unit_commands = 0;
    return true;
}

}  // namespace quorvex::sim
