// The simulated pan/tilt/zoom cameras: bytes from the PTZ line in, where the camera looks out,
// per model (one table, time under the test's control); and the option that puts them on the
// unit's inputs, whose pictures then follow them.
#include <gtest/gtest.h>

#include "tests/tools/quorvex-sim/sim/unit_driver.h"
#include "tests/viewer/widgets/ptz_hex.h"
#include "tools/quorvex-sim/ptz_camera.h"

namespace quorvex::sim {
namespace {

using encoder::CameraView;
using viewer::ptz::CameraAddress;
using viewer::ptz::Model;
using viewer::ptz::testing::Hex;
using Clock = PtzCamera::Clock;

// Hex text sent to the camera at_ms after the common start t0.
struct Step {
    int at_ms;  // since the first step
    const char* bytes;
};

// look_ms counts from the same start as the steps; moving is what Moving reports afterwards.
struct Case {
    const char* name;
    PtzCameraSetup setup;
    std::vector<Step> steps;
    int look_ms;  // when the view is taken
    CameraView view;
    bool moving = false;
};

// The setup's first member is 0 here; the option test shows it holds the input number.
PtzCameraSetup Camera(Model model, CameraAddress address = {}) { return {0, model, address}; }
// The first member is 1 and the other three are digits, so the option address "509" parses to
// Id(5, 0, 9).
CameraAddress Id(int h, int t, int u) { return {1, uint8_t(h), uint8_t(t), uint8_t(u)}; }
// Focus defaults to 0 with auto focus on; a fresh camera looks at View(128, 128, 0).
CameraView View(int pan, int tilt, int zoom, int focus = 0, bool auto_focus = true) {
    return {pan, tilt, zoom, focus, auto_focus};
}

// KALATEL 123 and PHILIPS 1 packets, as the viewer's tables make them (their golden tests).
constexpr const char* kKalUp = "32 35 55 31 32 33 7E";
// Every start packet has its own stop, so the up and left moves can be stopped apart.
constexpr const char* kKalUpStop = "32 35 75 31 32 33 7E";
constexpr const char* kKalLeft = "32 35 4C 31 32 33 7E";
constexpr const char* kKalLeftStop = "32 35 6C 31 32 33 7E";
// kTcUp and kTcStop are addressed to the PHILIPS camera at address 0.
constexpr const char* kTcUp = "87 00 00 05 37 70 08 3B";
constexpr const char* kTcStop = "87 00 00 05 37 70 00 33";

// Several PHILIPS cases move at the same 64 steps a second. In the preset case the tilt is saved
// at 144, moved on 500 ms to 176, and recalled to 144. At address 3, the first packet, addressed
// to 0, is ignored, and the second moves down 250 ms to 112.
TEST(PtzCamera, BytesOnTheLineMoveTheCamera) {
    // The KALATEL cases follow from 64 steps a second. Up for 500 ms gives tilt 128 + 32 = 160,
    // and at 250 ms it is 144 and still moving. Left for 500 ms gives pan 96. Zoom in for 1000 ms,
    // then out for 250 ms, gives 64 - 16 = 48.
    const Case cases[] = {
        {"home", Camera(Model::kEviD30), {}, 0, View(128, 128, 0)},
        // VISCA: absolute positions read back through the model's scaling, at once.
        {"D30 goto centre", Camera(Model::kEviD30), {{0, "81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF"}}, 0, View(128, 128, 0)},
        {"D30 goto 0/255", Camera(Model::kEviD30), {{0, "81 01 06 02 64 64 0F 0C 09 00 00 00 0D 02 FF"}}, 0, View(0, 255, 0)},
        {"G20 goto 255/255 at 2", Camera(Model::kEviG20, {2}), {{0, "82 01 06 02 64 64 03 0C 0A 0E 01 0E 05 06 FF"}}, 0,
         View(255, 255, 0)},
        {"G20 zoom 255", Camera(Model::kEviG20), {{0, "81 01 04 47 0A 02 05 0D FF"}}, 0, View(128, 128, 255)},
        {"D30 manual focus 255", Camera(Model::kEviD30),
         {{0, "81 01 04 38 03 FF"}, {0, "81 01 04 48 09 0F 07 00 FF"}}, 0, View(128, 128, 0, 255, false)},
        {"D30 auto focus again", Camera(Model::kEviD30), {{0, "81 01 04 38 03 FF"}, {5, "81 01 04 38 02 FF"}}, 5,
         View(128, 128, 0, 0, true)},
        {"VISCA for another address", Camera(Model::kEviD30, {3}), {{0, "81 01 04 47 00 03 0F 0C FF"}}, 0, View(128, 128, 0)},
        {"VISCA search broadcast", Camera(Model::kEviD30), {{0, "88 30 01 FF"}}, 0, View(128, 128, 0)},
        // KALATEL: 64 steps a second from a start to its stop.
        {"KAL up half a second", Camera(Model::kKalatel, Id(1, 2, 3)), {{0, kKalUp}, {500, kKalUpStop}}, 900,
         View(128, 160, 0)},
        {"KAL still moving", Camera(Model::kKalatel, Id(1, 2, 3)), {{0, kKalUp}}, 250, View(128, 144, 0), true},
        {"KAL up to the end", Camera(Model::kKalatel, Id(1, 2, 3)), {{0, kKalUp}}, 5000, View(128, 255, 0), true},
        {"KAL diagonal, axes stopped apart", Camera(Model::kKalatel, Id(1, 2, 3)),
         {{0, kKalLeft}, {0, kKalUp}, {250, kKalUpStop}, {500, kKalLeftStop}}, 1000, View(96, 144, 0)},
        {"KAL another identifier", Camera(Model::kKalatel, Id(1, 2, 4)), {{0, kKalUp}}, 500, View(128, 128, 0)},
        {"KAL zoom in, zoom out", Camera(Model::kKalatel),
         {{0, "30 30 49 30 30 30 7E"}, {1000, "30 30 69 30 30 30 7E"}, {1000, "30 30 4F 30 30 30 7E"},
          {1250, "30 30 6F 30 30 30 7E"}},
         2000, View(128, 128, 48)},
        {"KAL focus plus leaves auto focus", Camera(Model::kKalatel),
         {{0, "30 30 4E 30 30 30 7E"}, {500, "30 30 6E 30 30 30 7E"}}, 600, View(128, 128, 0, 32, false)},
        {"KAL auto focus", Camera(Model::kKalatel),
         {{0, "30 30 4E 30 30 30 7E"}, {500, "30 30 6E 30 30 30 7E"}, {600, "30 30 2A 30 30 30 7E"}}, 600,
         View(128, 128, 0, 32, true)},
        {"KAL preset saved, moved away, recalled", Camera(Model::kKalatel, Id(1, 2, 3)),
         {{0, kKalUp}, {500, kKalUpStop}, {500, "30 33 51 31 32 33 7E"}, {600, kKalLeft}, {1100, kKalLeftStop},
          {1200, "30 33 45 31 32 33 7E"}},
         1300, View(128, 160, 0)},
        {"KAL unknown preset", Camera(Model::kKalatel, Id(1, 2, 3)), {{0, "30 34 45 31 32 33 7E"}}, 0, View(128, 128, 0)},
        // PHILIPS: each packet says all the camera does; one stop for everything.
        {"TC700 up then stop", Camera(Model::kTc700), {{0, kTcUp}, {250, kTcStop}}, 900, View(128, 144, 0)},
        {"TC700 zoom in replaces the move", Camera(Model::kTc700),
         {{0, kTcUp}, {250, "87 00 00 05 37 70 20 53"}, {750, kTcStop}}, 900, View(128, 144, 32)},
        {"TC700 right+down", Camera(Model::kTc700), {{0, "87 00 00 05 37 70 05 38"}}, 500, View(160, 96, 0), true},
        {"TC700 focus minus from 0 stays at 0", Camera(Model::kTc700), {{0, "87 00 00 05 37 71 00 34"}}, 500,
         View(128, 128, 0, 0, false), true},
        {"TC700 bad checksum", Camera(Model::kTc700), {{0, "87 00 00 05 37 70 08 3C"}}, 500, View(128, 128, 0)},
        {"TC700 address 3 hears its own", Camera(Model::kTc700, {3}), {{0, "87 00 00 05 37 70 08 3B"}, {0, "87 00 02 05 37 70 04 39"}},
         250, View(128, 112, 0), true},
        {"TC700 preset", Camera(Model::kTc700),
         {{0, kTcUp}, {250, kTcStop}, {250, "86 00 00 07 04 05 16"}, {300, kTcUp}, {800, kTcStop},
          {900, "86 00 00 07 05 05 17"}},
         1000, View(128, 144, 0)},
    };
    // Each case gets a new camera. t0 at 100 s only serves as the base for step offsets and for
    // the ViewAt time.
    for (const Case& c : cases) {
        PtzCamera camera(c.setup);
        const Clock::time_point t0{std::chrono::seconds(100)};
        for (const Step& s : c.steps) camera.Receive(Hex(s.bytes), t0 + std::chrono::milliseconds(s.at_ms));
        const CameraView v = camera.ViewAt(t0 + std::chrono::milliseconds(c.look_ms));
        // On a mismatch the full view is printed next to the case name.
        EXPECT_EQ(v, c.view) << c.name << ": P" << v.pan << " T" << v.tilt << " Z" << v.zoom << " F" << v.focus
                             << (v.auto_focus ? " auto" : "");
        EXPECT_EQ(camera.Moving(), c.moving) << c.name;
    }
}

// Receive returns how many whole packets this camera took. A packet of another model counts 0, and
// a split packet counts only when its last piece arrives.
TEST(PtzCamera, PacketsSplitOrJoinedOnTheLine) {
    PtzCamera camera(Camera(Model::kEviD30));
    const Clock::time_point t{};
    const auto goto_bytes = Hex("81 01 06 02 64 64 0F 0C 09 00 00 00 0D 02 FF");
    // Another camera's packet, then ours in two pieces.
    EXPECT_EQ(camera.Receive(Hex(kTcUp), t), 0);
    EXPECT_EQ(camera.Receive(std::span(goto_bytes).first(5), t), 0);
    EXPECT_EQ(camera.Receive(std::span(goto_bytes).subspan(5), t), 1);
    EXPECT_EQ(camera.ViewAt(t), View(0, 255, 0));
    // Two in one transfer.
    const auto both = Hex("81 01 04 47 00 00 01 00 FF 81 01 04 38 03 FF");
    EXPECT_EQ(camera.Receive(both, t), 2);
    // Zoom from the first packet and manual focus from the second both apply, and the earlier pan
    // and tilt remain.
    EXPECT_EQ(camera.ViewAt(t), View(0, 255, 4, 0, false));
}

TEST(PtzCamera, OptionPutsCamerasOnInputs) {
    const struct {
        std::vector<std::string> args;
        bool ok;
    } cases[] = {
        {{"--ptz-camera", "0:d30"}, true},
        {{"--ptz-camera", "5:KALATEL:509", "--ptz-camera", "1:philips:6"}, true},
        {{"--ptz-camera", "6:d30"}, false},
        {{"--ptz-camera", "0:none"}, false},
        {{"--ptz-camera", "0:d30:7"}, false},
        {{"--ptz-camera", "0:kalatel:600"}, false},
        {{"--ptz-camera", "0:d30", "--ptz-camera", "0:g20"}, false},
        {{"--ptz-camera", "0"}, false},
    };
    // Model names match in any case ("KALATEL", "philips"). Rejected are input 6, an unknown
    // model, "0:d30:7", "0:kalatel:600", the same input twice and an input with no model.
    for (const auto& c : cases) {
        std::vector<const char*> argv{"quorvex-sim"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        SimOptions o;
        std::string error;
        // The failure names each case by its first option value.
        EXPECT_EQ(ParseSimOptions(int(argv.size()), argv.data(), &o, &error), c.ok) << c.args[1];
    }
    std::vector<const char*> argv{"quorvex-sim", "--ptz-camera", "5:KALATEL:509"};
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(argv.size()), argv.data(), &o, &error));
    ASSERT_EQ(o.ptz_cameras.size(), 1u);
    EXPECT_EQ(o.ptz_cameras[0].camera, 5);
    EXPECT_EQ(o.ptz_cameras[0].model, Model::kKalatel);
    EXPECT_EQ(o.ptz_cameras[0].address, Id(5, 0, 9));
}

// Through the unit: the pass-through command reaches the camera on input 1, whose pictures
// carry its view from then on; the camera on input 0 has none.
TEST(PtzCamera, TheUnitsPassThroughTurnsTheCameraOnItsInput) {
    using testing::FramedRequest;
    // Only input 1 has a PTZ camera, so only its picture carries a view, starting at home.
    testing::UnitDriver d({"--cameras", "0,1", "--ptz-camera", "1:kalatel:123"});
    EXPECT_FALSE(d.unit->State().cameras[0].picture.view);
    ASSERT_TRUE(d.unit->State().cameras[1].picture.view);
    EXPECT_EQ(*d.unit->State().cameras[1].picture.view, View(128, 128, 0));
    const auto transfer = [&](const char* hex) {
        // Pass-through request 0x26 followed by 7 and 0, then the camera's packet bytes; Take
        // discards the unit's reply.
        std::vector<uint8_t> payload = {0x26, 7, 0};
        for (uint8_t b : Hex(hex)) payload.push_back(b);
        d.Send(FramedRequest(payload));
        d.Take();
    };
    transfer(kKalLeft);
    d.Advance(std::chrono::milliseconds(500));
    // Half a second of left at 64 steps a second gives pan 128 - 32 = 96. The picture's view
    // follows the camera as Advance moves time.
    EXPECT_EQ(*d.unit->State().cameras[1].picture.view, View(96, 128, 0));  // followed while moving
    transfer(kKalLeftStop);
    d.Advance(std::chrono::milliseconds(500));
    EXPECT_EQ(*d.unit->State().cameras[1].picture.view, View(96, 128, 0));
    // Both packets sent through the unit are recorded as received on the PTZ line.
    EXPECT_EQ(d.unit->PtzReceived().size(), 2u);
}

}  // namespace
}  // namespace quorvex::sim
