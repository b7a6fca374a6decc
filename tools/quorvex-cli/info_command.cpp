// info: what the unit is and holds: version, cameras, snapshot memory, relays, sensors, clock.
#include <cstdio>
#include <ostream>

#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"
#include "tools/quorvex-cli/unit_settings.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;

namespace {

// Shared by the section printers so that a refused section marks the whole run as failed while the
// later sections still print; RunInfo turns ok into kExitOk or kExitFailed at the end.
struct Report {
    std::ostream& out;
    bool ok = true;

    // Writes the failure in place of the section's lines.
    bool Check(const char* method, LONG result) {
        // A result of 0 means success; any other value is printed through DescribeResult in place
        // of the section's lines, and ok is cleared.
        if (result == 0) return true;
        out << "  " << method << " failed with result " << DescribeResult(result) << "\n";
        ok = false;
        return false;
    }
};

void PrintCameras(Session& session, Report& report) {
    report.out << "Cameras\n";
    // cameras goes in as 0xFF and comes back as the search result; CameraStandard then reads each
    // camera's standard out of that one word, and a standard of 0 counts as not connected.
    LONG cameras = 0xFF, result = 0;
    session->QX_SearchCam(0, AddressArg(&cameras), &result);
    if (!report.Check("QX_SearchCam", result)) return;
    int found = 0;
    for (int c = 0; c < kCameraCount; ++c) {
        const LONG standard = CameraStandard(cameras, c);
        if (standard != 0) ++found;
        report.out << "  Cam #" << c + 1 << "  " << StandardName(standard) << "\n";
    }
    // With two cameras found, this prints "  2 of " followed by kCameraCount and " connected".
    report.out << "  " << found << " of " << kCameraCount << " connected\n";
}

void PrintSnapshots(Session& session, Report& report) {
    report.out << "Snapshot memory\n";
    LONG free_memory = 0, count = 0, result = 0;
    session->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    if (!report.Check("QX_SnapshotInfoGet", result)) return;
    char line[96];
    // "snapshot" is plural except for a count of exactly 1, and the free memory pointer is printed
    // in hex padded to at least four digits, so 0x12 prints as 0x0012.
    std::snprintf(line, sizeof line, "  %ld snapshot%s stored, free memory pointer 0x%04lX\n", long(count),
                  count == 1 ? "" : "s", static_cast<unsigned long>(free_memory));
    report.out << line;
}

void PrintRelaysAndSensors(Session& session, Report& report) {
    report.out << "Relays and sensors\n";
    LONG state = 0, result = 0;
    session->QX_RelayStateGet(AddressArg(&state), &result);
    // The relay line is printed only when its read succeeded, but the sensor read below runs
    // either way, so one refusal does not hide the other section.
    if (report.Check("QX_RelayStateGet", result)) report.out << "  " << FormatRelays(state) << "\n";

    LONG active = 0, defaults = 0, current = 0;
    // Each per-sensor array holds kSensorCount entries, and timeouts holds exactly the four values
    // the summary line prints.
    LONG cameras[kSensorCount] = {}, relays[kSensorCount] = {}, delays[kSensorCount] = {},
         images[kSensorCount] = {}, timeouts[4] = {};
    session->QX_SensorsRelaySettingsGet(AddressArg(&active), AddressArg(&defaults), AddressArg(cameras),
                                        AddressArg(relays), AddressArg(delays), AddressArg(images),
                                        AddressArg(timeouts), AddressArg(&current), &result);
    if (!report.Check("QX_SensorsRelaySettingsGet", result)) return;
    char line[160];
    // active and defaults are bit masks cut to their low byte; bit s belongs to sensor s + 1.
    std::snprintf(line, sizeof line, "  sensors: active 0x%02lX, default states 0x%02lX, alarm time-outs %ld %ld %ld %ld\n",
                  static_cast<unsigned long>(active) & 0xFF, static_cast<unsigned long>(defaults) & 0xFF,
                  long(timeouts[0]), long(timeouts[1]), long(timeouts[2]), long(timeouts[3]));
    report.out << line;
    for (int s = 0; s < kSensorCount; ++s) {
        // For example, active 0x05 prints sensors 1 and 3 as "active" and all the others as
        // "inactive".
        std::snprintf(line, sizeof line, "  sensor %d  %-8s default %ld  camera %ld  relay %ld  delay %ld  images %ld\n",
                      s + 1, (active >> s) & 1 ? "active" : "inactive", long((defaults >> s) & 1), long(cameras[s]),
                      long(relays[s]), long(delays[s]), long(images[s]));
        report.out << line;
    }
}

void PrintClock(Session& session, Report& report) {
    report.out << "Clock\n";
    UnitTime t;
    LONG result = 0;
    session->QX_TimerGet(AddressArg(&t.second), AddressArg(&t.minute), AddressArg(&t.hour), AddressArg(&t.weekday),
                         AddressArg(&t.day), AddressArg(&t.month), AddressArg(&t.year), &result);
    if (report.Check("QX_TimerGet", result)) report.out << "  " << FormatUnitTime(t) << "\n";
}

int RunInfo(CommandContext& context, const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError(context, kInfoCommand, "info takes no arguments");
    int status = kExitOk;
    // When opening fails, Open has already set status, and that status is returned unchanged.
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    Report report{context.out};
    context.out << "Unit\n  version " << session->Version() << "\n  line " << session->LineText();
    // The baud rate is printed only when the line reports a nonzero speed.
    if (session->LineSpeed() != 0) context.out << " at " << session->LineSpeed() << " baud";
    context.out << "\n";
    PrintCameras(*session, report);
    PrintSnapshots(*session, report);
    PrintRelaysAndSensors(*session, report);
    PrintClock(*session, report);
    return report.ok ? kExitOk : kExitFailed;
}

}  // namespace

const Command kInfoCommand = {
    "info", &RunInfo, "info", "show the unit: version, cameras, snapshot memory, relays, sensors, clock",
    "Connects, reads the unit's microcode version, searches its cameras (PAL or NTSC), and reads\n"
    "its snapshot memory, relay outputs, sensor settings and clock. A section the unit refuses\n"
    "shows the result code and its meaning, and the exit status is 1.\n"};

}  // namespace quorvex::cli
