// ptz: steer a pan/tilt/zoom camera on one of the unit's inputs. The camera's model, address
// and presets come from the viewer's settings (its CAM record) unless given; the bytes go to
// the camera through the control's PTZ pass-through.
#include <cctype>
#include <ostream>

#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"
#include "viewer/media/curent_set.h"
#include "viewer/widgets/ptz/ptz_protocols.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;
namespace ptz = viewer::ptz;

namespace {

// Maps a command-line word to the numeric code the PTZ builders take.
struct Named {
    const char* name;
    int value;
};

constexpr Named kDirections[] = {{"left", 0},     {"right", 1},     {"up", 2},         {"down", 3},
                                 {"left-up", 4},  {"right-up", 5},  {"left-down", 6},  {"right-down", 7}};
constexpr Named kStartStop[] = {{"start", 1}, {"stop", 0}};
constexpr Named kZoomSides[] = {{"in", 0}, {"out", 1}};
// "near" is another name for "plus" and "far" for "minus", so each pair gives the same step side.
constexpr Named kFocusSides[] = {{"plus", 0}, {"minus", 1}, {"near", 0}, {"far", 1}};

template <size_t N>
bool Lookup(const Named (&table)[N], std::string word, int* out) {
    for (char& c : word) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const Named& n : table)
        if (word == n.name) return *out = n.value, true;
    return false;
}

// "--id 123": hundreds 0..5, tens and units 0..9.
bool ParseKalatelId(const std::string& text, viewer::PtzCameraRecord* r) {
    // The record's digits change only when the whole identifier parses, so a bad --id leaves r as
    // it was.
    const auto id = ptz::KalatelIdNamed(text);
    if (!id) return false;
    r->kalatelHundreds = id->hundreds;
    r->kalatelTens = id->tens;
    r->kalatelUnits = id->units;
    return true;
}

// One sub-command turned into packets; the record may change (positions, presets).
struct Plan {
    ptz::Packets packets;
    bool store = false;     // the record changed: save the settings
    bool search = false;
    std::string said;       // a line for the user after sending
};

// Builds the plan, or returns the usage error text.
std::string PlanCommand(const std::vector<std::string>& w, const ParsedArgs& p, viewer::PtzCameraRecord& r,
                        Plan* plan) {
    const ptz::Model model = ptz::ModelOf(r);
    const bool visca = ptz::IsVisca(model), held = ptz::HoldsToMove(model);
    const std::string& what = w[0];
    int a = 0, b = 0;
    int64_t n1 = 0, n2 = 0;
    // Builds a message such as "goto needs a VISCA camera", or an empty string when ok is true.
    auto needs = [&](bool ok, const char* kind) { return ok ? std::string() : what + " needs " + kind + " camera"; };

    if (what == "move") {
        if (w.size() != 3 || !Lookup(kDirections, w[1], &a) || !Lookup(kStartStop, w[2], &b))
            return "move takes a direction (left, right, up, down, left-up, right-up, left-down, right-down) and start|stop";
        if (auto e = needs(held, "a KALATEL or PHILIPS"); !e.empty())
            return e + " (VISCA cameras move with goto)";
        // b == 1 means start; stop sends the packets that end a held move.
        plan->packets = ptz::Move(r, ptz::Direction(a), b == 1);
    } else if (what == "goto") {
        if (w.size() != 3 || !ParseNumber(w[1], 0, 255, &n1) || !ParseNumber(w[2], 0, 255, &n2))
            return "goto takes a pan and a tilt from 0 to 255";
        if (auto e = needs(visca, "a VISCA"); !e.empty()) return e;
        plan->packets = ptz::GoTo(r, int(n1), int(n2));
        plan->store = true;
    } else if (what == "zoom" || what == "focus") {
        const bool zoom = what == "zoom";
        // A single numeric word asks for an absolute position, which is VISCA only. Two words ask
        // for a held step, which is KALATEL or PHILIPS only.
        if (w.size() == 2 && ParseNumber(w[1], 0, 255, &n1)) {
            if (auto e = needs(visca, "a VISCA"); !e.empty())
                return e + " for a position (in|out start|stop for the others)";
            plan->packets = zoom ? ptz::ZoomTo(r, int(n1)) : ptz::FocusTo(r, int(n1));
            plan->store = true;
        } else if (w.size() == 3 && (zoom ? Lookup(kZoomSides, w[1], &a) : Lookup(kFocusSides, w[1], &a)) &&
                   Lookup(kStartStop, w[2], &b)) {
            if (auto e = needs(held, "a KALATEL or PHILIPS"); !e.empty())
                return e + " (VISCA cameras take a position 0..255)";
            // start maps to 0 + side and stop maps to 2 + side; for example, "zoom out stop" gives
            // step 3.
            const auto step = ptz::Step((b == 1 ? 0 : 2) + a);
            plan->packets = zoom ? ptz::ZoomStep(r, step) : ptz::FocusStep(r, step);
        } else {
            return zoom ? "zoom takes in|out start|stop, or a position from 0 to 255"
                        : "focus takes plus|minus start|stop, or a position from 0 to 255";
        }
    } else if (what == "autofocus") {
        bool on = false;
        if (w.size() != 2 || !ParseSwitch(w[1], &on)) return "autofocus takes on|off";
        plan->packets = ptz::SetAutoFocus(r, on);
        plan->store = true;
    } else if (what == "preset") {
        // Listing only fills said and sends no packets, so RunPtz prints the list without opening
        // a session.
        if (w.size() == 2 && w[1] == "list") {
            for (int i = 0; i < ptz::kPresetSlots; ++i)
                if (const std::string name = ptz::PresetName(r, i); !name.empty())
                    plan->said += std::to_string(i + 1) + ": " + name + "\n";
            if (plan->said.empty()) plan->said = "no presets\n";
            return {};
        }
        if (w.size() != 3 || !ParseNumber(w[2], 1, ptz::kPresetSlots, &n1))
            return "preset takes go|save|clear and a preset number from 1 to 10 (or list)";
        // Preset numbers 1..kPresetSlots become 0-based slots.
        const int slot = int(n1) - 1;
        ptz::PresetResult result;
        if (w[1] == "go") {
            result = ptz::GoToPreset(r, slot, &plan->packets);
        } else if (w[1] == "save") {
            if (!p.Has("--name")) return "preset save needs --name NAME";
            result = ptz::SavePreset(r, p.Value("--name"), slot, &plan->packets);
        } else if (w[1] == "clear") {
            // Clearing builds no packets; the change is only stored in the settings.
            result = ptz::ClearPreset(r, slot);
        } else {
            return "preset takes go|save|clear";
        }
        switch (result) {
            case ptz::PresetResult::kOk: break;
            case ptz::PresetResult::kEmptySlot: return "preset " + w[2] + " is not set";
            case ptz::PresetResult::kSlotInUse: return "preset " + w[2] + " is in use: clear it first";
            // Every other result uses the library's own message as the usage error.
            default: return ptz::PresetMessage(result);
        }
        plan->store = true;
    } else if (what == "search") {
        if (w.size() != 1) return "search takes no arguments";
        if (auto e = needs(visca, "a VISCA"); !e.empty()) return e;
        plan->packets = {ptz::SearchPacket()};
        plan->search = true;
    } else {
        return "unknown sub-command \"" + what + "\"";
    }
    return {};
}

int RunPtz(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kPtzCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--camera", true}, {"--model", true}, {"--address", true}, {"--id", true}, {"--name", true}},
                   &p, &error))
        return UsageError(context, me, error);
    if (p.positional.empty()) return UsageError(context, me, "what should the camera do?");

    viewer::CCurentSet set;
    set.Load();
    int64_t camera = 0;
    // If the viewer's active camera is out of range, camera 0 is used instead; the default for
    // --camera is that index plus 1.
    const int active = set.PTZACTIVECAM >= 0 && set.PTZACTIVECAM < viewer::kCameraCount ? set.PTZACTIVECAM : 0;
    if (!NumberOption(p, "--camera", 1, viewer::kCameraCount, active + 1, &camera, &error))
        return UsageError(context, me, error);
    const int index = int(camera) - 1;
    // stored stays untouched, so the identity fields can be restored before the record is written
    // back.
    const viewer::PtzCameraRecord stored = viewer::ReadCamRecord(set, index);
    viewer::PtzCameraRecord r = stored;
    int model = 0;
    if (p.Has("--model")) {
        int64_t number = 0;
        // --model is tried first as a number in range, then as a model name.
        if (ParseNumber(p.Value("--model"), 0, viewer::kPtzModelCount - 1, &number))
            model = int(number);
        else if (const auto named = ptz::ModelNamed(p.Value("--model")))
            model = int(*named);
        else
            return UsageError(context, me, "unknown model \"" + p.Value("--model") + "\"");
        r.model = model;
    }
    if (p.Has("--address") && p.Has("--id")) return UsageError(context, me, "--address or --id, not both");
    int64_t address = 0;
    // --address defaults to the record's own address and must be 1 to 6.
    if (!NumberOption(p, "--address", 1, 6, r.address, &address, &error)) return UsageError(context, me, error);
    r.address = uint8_t(address);
    if (p.Has("--id") && !ParseKalatelId(p.Value("--id"), &r))
        return UsageError(context, me, "--id takes three digits, the first 0 to 5");

    // "preset list" only reads the record, so it is allowed when no model is set.
    const bool listing = p.positional.size() == 2 && p.positional[0] == "preset" && p.positional[1] == "list";
    if (ptz::ModelOf(r) == ptz::Model::kNone && !listing) {
        context.err << "quorvex-cli: camera " << camera << " has no PTZ model set (--model): nothing sent\n";
        return kExitFailed;
    }
    Plan plan;
    error = PlanCommand(p.positional, p, r, &plan);
    if (!error.empty()) return UsageError(context, me, error);
    if (plan.store) {
        // What the command changed is kept; the camera given on the command line is not.
        viewer::PtzCameraRecord keep = r;
        keep.model = stored.model;
        keep.address = stored.address;
        keep.kalatelHundreds = stored.kalatelHundreds;
        keep.kalatelTens = stored.kalatelTens;
        keep.kalatelUnits = stored.kalatelUnits;
        viewer::WriteCamRecord(set, index, keep);
        if (!set.Save()) context.err << "quorvex-cli: the settings could not be stored\n";
    }
    // With no packets (preset list, preset clear), the settings work is already done and no
    // session is opened.
    if (plan.packets.empty()) {
        context.out << plan.said;
        return kExitOk;
    }

    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    for (ptz::Packet& packet : plan.packets) {
        // An answer buffer is passed only for search; for everything else the answer length is 0
        // and the address is 0.
        const LONG answer_bytes = plan.search ? ptz::kSearchAnswerBytes : 0;
        uint8_t answer[ptz::kSearchAnswerBytes] = {};
        LONG result = 0;
        (*session)->QX_PTZDataTransfer(LONG(packet.size()), answer_bytes, AddressArg(packet.data()),
                                       answer_bytes ? AddressArg(answer) : 0, &result);
        context.out << "sent:   " << HexText(packet.data(), packet.size()) << "\n";
        if (plan.search) {
            // The raw answer is shown only when result is 0, but the detected-camera line is built
            // from result and answer in every case.
            if (result == 0) context.out << "answer: " << HexText(answer, sizeof answer) << "\n";
            context.out << "Detected cameras: " << ptz::SearchText(ptz::SearchCamerasFound(result, answer)) << "\n";
        } else if (!CheckResult(context.err, "QX_PTZDataTransfer", result)) {
            status = kExitFailed;  // later packets still go: a stop must not be held back
        }
    }
    context.out << plan.said;
    return status;
}

}  // namespace

const Command kPtzCommand = {
    "ptz", &RunPtz,
    "ptz [--camera N] [--model MODEL] [--address A | --id HTU] ACTION...",
    "steer a pan/tilt/zoom camera on one of the unit's inputs",
    "Sends a camera's own command bytes through the unit's PTZ pass-through. The camera's model,\n"
    "address and presets come from the viewer's settings (its CAM record) unless given here.\n"
    "  --camera N      camera input 1..6 (default: the one the viewer's PTZ panel shows)\n"
    "  --model MODEL   0 none, 1 g20, 2 d30, 3 kalatel, 4 tc700 (philips); this run only\n"
    "  --address A     VISCA or PHILIPS camera address 1..6; this run only\n"
    "  --id HTU        KALATEL identifier, three digits (000..599); this run only\n"
    "actions:\n"
    "  move DIRECTION start|stop   left right up down left-up right-up left-down right-down\n"
    "                              (KALATEL, PHILIPS: moves until stopped)\n"
    "  goto PAN TILT               absolute position 0..255 each, 128 the centre (VISCA)\n"
    "  zoom in|out start|stop      (KALATEL, PHILIPS)    zoom POSITION  0..255 (VISCA)\n"
    "  focus plus|minus start|stop (KALATEL, PHILIPS)    focus POSITION 0..255 (VISCA)\n"
    "  autofocus on|off\n"
    "  preset go|save|clear N [--name NAME]   presets 1..10; save needs a name and a free slot\n"
    "  preset list\n"
    "  search                      how many VISCA cameras answer on the line\n"
    "Positions, the auto focus flag and presets are stored in the settings.\n"
    "Examples: quorvex-cli ptz --camera 2 move left start; quorvex-cli ptz --camera 2 move left stop\n"
    "          quorvex-cli ptz --camera 1 --model d30 goto 128 128\n"
    "          quorvex-cli ptz --camera 3 preset save 1 --name Gate\n"};

}  // namespace quorvex::cli
