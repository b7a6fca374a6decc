// Camera command bytes per model (hand-computed golden packets), presets, the camera search
// answer and the press-and-hold mapping.
#include "viewer/widgets/ptz/ptz_protocols.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tests/viewer/widgets/ptz_hex.h"
#include "viewer/widgets/ptz/ptz_hold.h"

namespace quorvex::viewer::ptz {
namespace {

using testing::Hex;

// Pins the exact packets each camera model produces for every command, with the expected bytes
// written as hex strings, along with the state around them. That covers stored positions, preset
// slots with their camera-side numbers and refusals, the reading of the camera search answer, and
// the press, drag and release logic of HoldToMove. Each case runs a Command made by Bind on a
// fresh copy of a record built by Camera. Packets are compared as bracketed text, so a split into
// different packets shows up as well as different bytes.
Packets HexAll(std::initializer_list<const char*> packets) {
    Packets out;
    for (const char* p : packets) out.push_back(Hex(p));
    return out;
}

std::string Text(const Packets& packets) {
    std::string s;
    for (const Packet& p : packets) {
        // Each packet gets its own brackets, so [a b][c] and [a][b c] compare unequal.
        s += '[';
        s += testing::HexText(p);
        s += ']';
    }
    return s;
}

// Address and digits are narrowed to uint8_t, the types the record holds, while model takes the
// enum's int32_t value, so tests can also store raw numbers there.
PtzCameraRecord Camera(Model model, int address = 1, int hundreds = 0, int tens = 0, int units = 0) {
    PtzCameraRecord r;
    r.model = int32_t(model);
    r.address = uint8_t(address);
    r.kalatelHundreds = uint8_t(hundreds);
    r.kalatelTens = uint8_t(tens);
    r.kalatelUnits = uint8_t(units);
    return r;
}

using Command = std::function<Packets(PtzCameraRecord&)>;

// A command of the core with its arguments bound, run on a copy of the case's camera.
template <class F, class... A>
Command Bind(F f, A... args) {
    // The arguments are captured by value, so a Command made inside the case table keeps them. The
    // record is passed by reference so that absolute commands can write the position back.
    return [=](PtzCameraRecord& r) { return f(r, args...); };
}
Command MoveCmd(Direction d, bool start) { return Bind(&Move, d, start); }
Command ZoomStepCmd(Step s) { return Bind(&ZoomStep, s); }
Command FocusStepCmd(Step s) { return Bind(&FocusStep, s); }
Command GoToCmd(int pan, int tilt) { return Bind(&GoTo, pan, tilt); }
Command ZoomToCmd(int z) { return Bind(&ZoomTo, z); }
Command FocusToCmd(int f) { return Bind(&FocusTo, f); }
Command AutoFocusCmd(bool on) { return Bind(&SetAutoFocus, on); }

struct GoldenCase {
    const char* name;
    PtzCameraRecord camera;
    Command command;
    Packets expected;
};

constexpr Direction kL = Direction::kLeft, kR = Direction::kRight, kU = Direction::kUp, kD = Direction::kDown;

TEST(PtzGolden, EveryCommandOfEveryModel) {
    // On VISCA the first byte carries the address, 81 for address 1 and 82 for address 2. The two
    // models scale positions differently, so the same pan and tilt give different bytes, and
    // out-of-range values are clamped first: the G20 at 300, -5 sends the bytes of 255 and 0. Auto
    // focus off sends a second, absolute focus packet.
    const PtzCameraRecord d30 = Camera(Model::kEviD30, 1);
    const PtzCameraRecord g20 = Camera(Model::kEviG20, 2);
    // A KALATEL packet is three command bytes, the identifier's hundreds, tens and units as ASCII
    // digits, and a closing ~: digits 1, 2, 3 give 31 32 33, and 5, 0, 9 give 35 30 39. A start
    // uses an upper-case letter and its stop the lower-case one, U 55 against u 75, and a diagonal
    // sends the horizontal packet before the vertical one.
    const PtzCameraRecord kal = Camera(Model::kKalatel, 0, 1, 2, 3);
    const PtzCameraRecord kal509 = Camera(Model::kKalatel, 0, 5, 0, 9);
    // The TC700 checksum is the sum of the preceding bytes modulo 128: 87 + 00 + 00 + 05 + 37 + 70
    // + 20 is 339, leaving 83, shown as 53. Directions are bits that add up for diagonals, left 02
    // plus up 08 giving 0A, and every stop sends the same 70 00 packet. Address 3 puts 02 where
    // address 1 puts 00, and the checksum rises by the same 2.
    const PtzCameraRecord tc1 = Camera(Model::kTc700, 1);
    const PtzCameraRecord tc3 = Camera(Model::kTc700, 3);
    // A command a model lacks gives an empty list: held moves and steps on VISCA, absolute
    // pan/tilt on KALATEL, and absolute zoom and auto focus on the TC700.
    const GoldenCase cases[] = {
        // VISCA: both models' scalings, negatives wrapping modulo 65536.
        {"D30 pan/tilt centre", d30, GoToCmd(128, 128), HexAll({"81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF"})},
        {"D30 pan/tilt 0/255", d30, GoToCmd(0, 255), HexAll({"81 01 06 02 64 64 0F 0C 09 00 00 00 0D 02 FF"})},
        {"G20 pan/tilt centre", g20, GoToCmd(128, 128), HexAll({"82 01 06 02 64 64 00 00 02 08 00 00 01 03 FF"})},
        {"G20 pan/tilt 0/0", g20, GoToCmd(0, 0), HexAll({"82 01 06 02 64 64 0C 03 02 08 0E 01 09 03 FF"})},
        {"G20 pan/tilt 255/255", g20, GoToCmd(255, 255), HexAll({"82 01 06 02 64 64 03 0C 0A 0E 01 0E 05 06 FF"})},
        {"G20 pan/tilt clamped", g20, GoToCmd(300, -5), HexAll({"82 01 06 02 64 64 03 0C 0A 0E 0E 01 09 03 FF"})},
        {"D30 zoom 255", d30, ZoomToCmd(255), HexAll({"81 01 04 47 00 03 0F 0C FF"})},
        {"G20 zoom 255", g20, ZoomToCmd(255), HexAll({"82 01 04 47 0A 02 05 0D FF"})},
        {"D30 focus 255", d30, FocusToCmd(255), HexAll({"81 01 04 48 09 0F 07 00 FF"})},
        {"G20 focus 100", g20, FocusToCmd(100), HexAll({"82 01 04 48 00 02 05 08 FF"})},
        {"D30 auto focus on", d30, AutoFocusCmd(true), HexAll({"81 01 04 38 02 FF"})},
        {"D30 auto focus off", d30, AutoFocusCmd(false), HexAll({"81 01 04 38 03 FF", "81 01 04 48 01 00 00 00 FF"})},
        {"G20 auto focus off", g20, AutoFocusCmd(false), HexAll({"82 01 04 38 03 FF", "82 01 04 48 00 00 00 00 FF"})},
        {"VISCA has no held moves", d30, MoveCmd(kU, true), {}},
        {"VISCA has no zoom steps", g20, ZoomStepCmd(Step::kPlusStart), {}},
        {"VISCA has no focus steps", g20, FocusStepCmd(Step::kMinusStop), {}},
        // KALATEL: c0 c1 c2, identifier hundreds/tens/units, "~".
        {"KAL up", kal, MoveCmd(kU, true), HexAll({"32 35 55 31 32 33 7E"})},
        {"KAL up stop", kal, MoveCmd(kU, false), HexAll({"32 35 75 31 32 33 7E"})},
        {"KAL left", kal, MoveCmd(kL, true), HexAll({"32 35 4C 31 32 33 7E"})},
        {"KAL left stop", kal, MoveCmd(kL, false), HexAll({"32 35 6C 31 32 33 7E"})},
        {"KAL right", kal509, MoveCmd(kR, true), HexAll({"32 35 52 35 30 39 7E"})},
        {"KAL down stop", kal509, MoveCmd(kD, false), HexAll({"32 35 64 35 30 39 7E"})},
        {"KAL left+up", kal, MoveCmd(Direction::kLeftUp, true), HexAll({"32 35 4C 31 32 33 7E", "32 35 55 31 32 33 7E"})},
        {"KAL right+up", kal, MoveCmd(Direction::kRightUp, true), HexAll({"32 35 52 31 32 33 7E", "32 35 55 31 32 33 7E"})},
        {"KAL left+down", kal, MoveCmd(Direction::kLeftDown, true), HexAll({"32 35 4C 31 32 33 7E", "32 35 44 31 32 33 7E"})},
        {"KAL right+down stop", kal, MoveCmd(Direction::kRightDown, false),
         HexAll({"32 35 72 31 32 33 7E", "32 35 64 31 32 33 7E"})},
        {"KAL zoom in", kal, ZoomStepCmd(Step::kPlusStart), HexAll({"30 30 49 31 32 33 7E"})},
        {"KAL zoom out", kal, ZoomStepCmd(Step::kMinusStart), HexAll({"30 30 4F 31 32 33 7E"})},
        {"KAL zoom in stop", kal, ZoomStepCmd(Step::kPlusStop), HexAll({"30 30 69 31 32 33 7E"})},
        {"KAL zoom out stop", kal, ZoomStepCmd(Step::kMinusStop), HexAll({"30 30 6F 31 32 33 7E"})},
        {"KAL focus plus", kal, FocusStepCmd(Step::kPlusStart), HexAll({"30 30 4E 31 32 33 7E"})},
        {"KAL focus minus", kal, FocusStepCmd(Step::kMinusStart), HexAll({"30 30 46 31 32 33 7E"})},
        {"KAL focus plus stop", kal, FocusStepCmd(Step::kPlusStop), HexAll({"30 30 6E 31 32 33 7E"})},
        {"KAL focus minus stop", kal, FocusStepCmd(Step::kMinusStop), HexAll({"30 30 66 31 32 33 7E"})},
        {"KAL auto focus on", kal, AutoFocusCmd(true), HexAll({"30 30 2A 31 32 33 7E"})},
        {"KAL auto focus off sends nothing", kal, AutoFocusCmd(false), {}},
        {"KAL has no absolute pan/tilt", kal, GoToCmd(10, 10), {}},
        // PHILIPS: checksum = sum modulo 128.
        {"TC700 zoom in", tc1, ZoomStepCmd(Step::kPlusStart), HexAll({"87 00 00 05 37 70 20 53"})},
        {"TC700 zoom out", tc1, ZoomStepCmd(Step::kMinusStart), HexAll({"87 00 00 05 37 70 10 43"})},
        {"TC700 zoom in stop", tc1, ZoomStepCmd(Step::kPlusStop), HexAll({"87 00 00 05 37 70 00 33"})},
        {"TC700 zoom out stop", tc1, ZoomStepCmd(Step::kMinusStop), HexAll({"87 00 00 05 37 70 00 33"})},
        {"TC700 focus plus", tc1, FocusStepCmd(Step::kPlusStart), HexAll({"87 00 00 05 37 70 40 73"})},
        {"TC700 focus minus", tc1, FocusStepCmd(Step::kMinusStart), HexAll({"87 00 00 05 37 71 00 34"})},
        {"TC700 focus minus stop", tc1, FocusStepCmd(Step::kMinusStop), HexAll({"87 00 00 05 37 70 00 33"})},
        {"TC700 left", tc1, MoveCmd(kL, true), HexAll({"87 00 00 05 37 70 02 35"})},
        {"TC700 right", tc1, MoveCmd(kR, true), HexAll({"87 00 00 05 37 70 01 34"})},
        {"TC700 up", tc1, MoveCmd(kU, true), HexAll({"87 00 00 05 37 70 08 3B"})},
        {"TC700 down", tc1, MoveCmd(kD, true), HexAll({"87 00 00 05 37 70 04 37"})},
        {"TC700 left+up", tc1, MoveCmd(Direction::kLeftUp, true), HexAll({"87 00 00 05 37 70 0A 3D"})},
        {"TC700 right+up", tc1, MoveCmd(Direction::kRightUp, true), HexAll({"87 00 00 05 37 70 09 3C"})},
        {"TC700 left+down", tc1, MoveCmd(Direction::kLeftDown, true), HexAll({"87 00 00 05 37 70 06 39"})},
        {"TC700 right+down", tc1, MoveCmd(Direction::kRightDown, true), HexAll({"87 00 00 05 37 70 05 38"})},
        {"TC700 move stop", tc1, MoveCmd(Direction::kRightDown, false), HexAll({"87 00 00 05 37 70 00 33"})},
        {"TC700 up, address 3", tc3, MoveCmd(kU, true), HexAll({"87 00 02 05 37 70 08 3D"})},
        {"TC700 has no auto focus", tc1, AutoFocusCmd(true), {}},
        {"TC700 has no absolute zoom", tc1, ZoomToCmd(10), {}},
    };
    for (const GoldenCase& c : cases) {
        // Each case gets its own copy of the camera, because absolute commands write the position
        // back into the record.
        PtzCameraRecord r = c.camera;
        EXPECT_EQ(Text(c.command(r)), Text(c.expected)) << c.name;
    }
}

TEST(PtzGolden, NoModelOrUnknownModelSendsNothing) {
    const Command commands[] = {MoveCmd(kU, true),   MoveCmd(kU, false),  ZoomStepCmd(Step::kPlusStart),
                                FocusStepCmd(Step::kMinusStop), GoToCmd(1, 2), ZoomToCmd(3),
                                FocusToCmd(4),       AutoFocusCmd(true),  AutoFocusCmd(false)};
    // Model 0, an unused value, a negative one and a large one all behave as no model: every
    // command yields nothing, while the preset calls still report kOk and append nothing.
    for (int32_t model : {0, 5, -1, 1000}) {
        PtzCameraRecord r = Camera(Model::kNone);
        r.model = model;
        for (const Command& c : commands) EXPECT_TRUE(c(r).empty()) << "model " << model;
        Packets out;
        // ASSERT because the GoToPreset below counts on this save having filled slot 0, which is
        // why it reports kOk and not kEmptySlot.
        ASSERT_EQ(SavePreset(r, "a", -1, &out), PresetResult::kOk);
        EXPECT_EQ(GoToPreset(r, 0, &out), PresetResult::kOk);
        EXPECT_TRUE(out.empty()) << "model " << model;
    }
}

TEST(PtzGolden, AbsoluteCommandsStoreThePosition) {
    // Absolute commands keep what they send in the record, clamping first, so focus 400 is stored
    // as 255.
    PtzCameraRecord r = Camera(Model::kEviD30);
    GoTo(r, 10, 20);
    ZoomTo(r, 30);
    FocusTo(r, 400);
    EXPECT_EQ(r.pan, 10);
    EXPECT_EQ(r.tilt, 20);
    EXPECT_EQ(r.zoom, 30);
    EXPECT_EQ(r.focus, 255);
    // Manual focus goes back to the stored position.
    EXPECT_EQ(Text(SetAutoFocus(r, false)), Text(HexAll({"81 01 04 38 03 FF", "81 01 04 48 09 0F 07 00 FF"})));
    EXPECT_EQ(r.autoFocus, 0);
}

TEST(PtzPresets, SaveRefusalsAndMessages) {
    PtzCameraRecord r = Camera(Model::kKalatel);
    Packets out;
    // Each refusal returns its own result and appends no packet.
    EXPECT_EQ(SavePreset(r, "", -1, &out), PresetResult::kNoName);
    EXPECT_STREQ(PresetMessage(PresetResult::kNoName), "Can't save preset. First specify preset's name.");
    // Saves p0 to p9, one name per slot, each appending one KALATEL packet, which fills all ten
    // slots.
    for (char name[] = "p0"; name[1] <= '9'; ++name[1]) ASSERT_EQ(SavePreset(r, name, -1, &out), PresetResult::kOk);
    EXPECT_EQ(out.size(), 10u);
    out.clear();
    EXPECT_EQ(SavePreset(r, "eleventh", -1, &out), PresetResult::kNoFreeSlot);
    EXPECT_STREQ(PresetMessage(PresetResult::kNoFreeSlot), "Can't save more than 10 presets. Clear one and try again.");
    // Slot 4 already holds p4, so naming it is refused; 10 is one past the last slot index, 9.
    EXPECT_EQ(SavePreset(r, "x", 4, &out), PresetResult::kSlotInUse);
    EXPECT_EQ(SavePreset(r, "x", 10, &out), PresetResult::kBadSlot);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(PresetName(r, 9), "p9");
}

TEST(PtzPresets, CameraSideNumbersAreTheSmallestFree) {
    // A new preset takes the smallest camera-side number not held by a filled slot, and the
    // KALATEL store packet carries that number as the ASCII digit in its second byte, 30 to 33 for
    // 0 to 3.
    PtzCameraRecord r = Camera(Model::kKalatel, 0, 1, 2, 3);
    Packets out;
    for (const char* name : {"gate", "yard", "door"}) ASSERT_EQ(SavePreset(r, name, -1, &out), PresetResult::kOk);
    EXPECT_EQ(Text(out), Text(HexAll({"30 30 51 31 32 33 7E", "30 31 51 31 32 33 7E", "30 32 51 31 32 33 7E"})));
    ASSERT_EQ(ClearPreset(r, 1), PresetResult::kOk);
    EXPECT_EQ(PresetName(r, 1), "");
    out.clear();
    int slot = -1;
    ASSERT_EQ(SavePreset(r, "fence", -1, &out, &slot), PresetResult::kOk);
    // The cleared slot 1 and its number 1 are the first to be reused.
    EXPECT_EQ(slot, 1);
    ASSERT_EQ(SavePreset(r, "road", -1, &out, &slot), PresetResult::kOk);
    // Slot 3 is the lowest empty slot, and 3 the smallest free number, since 0, 1 and 2 now belong
    // to gate, fence and door.
    EXPECT_EQ(slot, 3);
    EXPECT_EQ(Text(out), Text(HexAll({"30 31 51 31 32 33 7E", "30 33 51 31 32 33 7E"})));
    // A cleared slot's stale number does not block reuse; a number in another used slot does.
    ClearPreset(r, 0);
    out.clear();
    // Slot 9, named explicitly, gets number 0, because slot 0's number is stale after clearing
    // while 1, 2 and 3 are still held.
    ASSERT_EQ(SavePreset(r, "new", 9, &out), PresetResult::kOk);
    EXPECT_EQ(r.presetNumbers[9], 0);
    out.clear();
    EXPECT_EQ(GoToPreset(r, 3, &out), PresetResult::kOk);
    // The empty slot reports kEmptySlot and appends nothing, so out holds only the recall for slot
    // 3.
    EXPECT_EQ(GoToPreset(r, 0, &out), PresetResult::kEmptySlot);
    EXPECT_EQ(Text(out), Text(HexAll({"30 33 45 31 32 33 7E"})));
    // A damaged stored number (no digit) sends nothing rather than a stray character or an
    // empty transfer.
    r.presetNumbers[3] = 12;
    out.clear();
    EXPECT_EQ(GoToPreset(r, 3, &out), PresetResult::kOk);
    EXPECT_TRUE(out.empty());
}

TEST(PtzPresets, Tc700SaveAndGo) {
    // Address 6 appears as 05 in the third byte. The checksum is again the sum modulo 128: 86 + 00
    // + 05 + 07 + 04 + 00 is 150, leaving 22, shown as 16.
    PtzCameraRecord r = Camera(Model::kTc700, 6);
    r.presetNumbers[0] = 9;  // a free slot's leftover number is not taken
    Packets out;
    ASSERT_EQ(SavePreset(r, "a", -1, &out), PresetResult::kOk);
    ASSERT_EQ(GoToPreset(r, 0, &out), PresetResult::kOk);
    EXPECT_EQ(Text(out), Text(HexAll({"86 00 05 07 04 00 16", "86 00 05 07 05 00 17"})));
    r.presetNumbers[0] = 9;
    out.clear();
    // GoToPreset sends whatever number the slot holds, here 9, so the last byte becomes 20 (160
    // modulo 128 is 32).
    GoToPreset(r, 0, &out);
    EXPECT_EQ(Text(out), Text(HexAll({"86 00 05 07 05 09 20"})));
}

TEST(PtzPresets, ViscaStoresAndRestoresThePosition) {
    // A VISCA save sends nothing. The slot keeps pan, tilt and zoom packed as pan × 65536 + tilt ×
    // 256 + zoom, here 8421631, and the name is cut to its first 19 characters.
    PtzCameraRecord r = Camera(Model::kEviD30);
    GoTo(r, 128, 128);
    ZoomTo(r, 255);
    Packets out;
    ASSERT_EQ(SavePreset(r, "a very long preset name that is cut", -1, &out), PresetResult::kOk);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(r.presetPositions[0], 128 * 65536 + 128 * 256 + 255);
    EXPECT_EQ(PresetName(r, 0), "a very long preset ");
    GoTo(r, 0, 0);
    ZoomTo(r, 0);
    // Going to the preset sends an absolute pan/tilt and then an absolute zoom, and stores both
    // back in the record.
    ASSERT_EQ(GoToPreset(r, 0, &out), PresetResult::kOk);
    EXPECT_EQ(Text(out), Text(HexAll({"81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF", "81 01 04 47 00 03 0F 0C FF"})));
    EXPECT_EQ(r.pan, 128);
    EXPECT_EQ(r.zoom, 255);
}

TEST(PtzSearch, AnswerReading) {
    // The cases pin the shown count as the third byte of 88 30 xx minus one, accepted only from 1
    // to 6: 03 gives 2, 07 gives 6, and 01 and 08 give NONE. The answer may start one byte late,
    // and a nonzero transfer result shows NONE whatever the bytes hold.
    struct Case {
        long result;
        uint8_t answer[4];
        const char* shown;
    } cases[] = {
        {0, {0x88, 0x30, 0x03, 0xFF}, "2"}, {0, {0x88, 0x30, 0x07, 0xFF}, "6"},
        {0, {0x00, 0x88, 0x30, 0x04}, "3"},  // arrived one byte late
        {0, {0x88, 0x30, 0x01, 0xFF}, "NONE"}, {0, {0x88, 0x30, 0x08, 0xFF}, "NONE"},
        {0, {0x88, 0xFF, 0x37, 0x00}, "NONE"},  // no wrapping of a garbage sum into "1".."6"
        {0, {0x00, 0x00, 0x00, 0x00}, "NONE"}, {1, {0x88, 0x30, 0x03, 0xFF}, "NONE"},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchText(SearchCamerasFound(c.result, c.answer)), c.shown) << c.shown;
    // The search itself is one fixed four-byte packet.
    EXPECT_EQ(Text({SearchPacket()}), "[88 30 01 FF]");
}

TEST(PtzHold, PressCrossRelease) {
    const PtzCameraRecord kal = Camera(Model::kKalatel, 0, 1, 2, 3);
    // A press on an arrow starts that direction, and a drag onto the same arrow or off every
    // region sends nothing. The expected list holds no zoom packet, so a drag onto a button region
    // never starts it, and the up stop comes before the diagonal's right and down starts. Release
    // stops right and then down.
    HoldToMove hold;
    Packets seq;
    auto add = [&](Packets p) { seq.insert(seq.end(), p.begin(), p.end()); };
    add(hold.Press(kal, Region::Arrow(kU)));
    add(hold.Drag(kal, Region::Arrow(kU)));  // same region: nothing
    add(hold.Drag(kal, std::nullopt));       // off the arrows: keeps moving
    add(hold.Drag(kal, Region{Region::kZoomIn}));
    add(hold.Drag(kal, Region::Arrow(Direction::kRightDown)));
    add(hold.Release(kal));
    add(hold.Release(kal));  // a second release sends nothing
    EXPECT_EQ(Text(seq), Text(HexAll({"32 35 55 31 32 33 7E", "32 35 75 31 32 33 7E", "32 35 52 31 32 33 7E",
                                      "32 35 44 31 32 33 7E", "32 35 72 31 32 33 7E", "32 35 64 31 32 33 7E"})));
}

TEST(PtzHold, ButtonsStartAndStop) {
    // On the TC700 the focus-minus start is 71 00, while every stop, for focus or zoom alike, is
    // the same 70 00 packet.
    const PtzCameraRecord tc = Camera(Model::kTc700, 1);
    HoldToMove hold;
    Packets seq = hold.Press(tc, Region{Region::kFocusMinus});
    EXPECT_TRUE(hold.Drag(tc, Region::Arrow(kL)).empty());  // a held button does not turn into a move
    Packets more = hold.Press(tc, Region{Region::kZoomIn});  // a new press stops the held one first
    seq.insert(seq.end(), more.begin(), more.end());
    more = hold.Release(tc);
    seq.insert(seq.end(), more.begin(), more.end());
    EXPECT_EQ(Text(seq), Text(HexAll({"87 00 00 05 37 71 00 34", "87 00 00 05 37 70 00 33", "87 00 00 05 37 70 20 53",
                                      "87 00 00 05 37 70 00 33"})));
    // After the release nothing is held, so a further release would have nothing to stop.
    EXPECT_FALSE(hold.Held());
}

}  // namespace
}  // namespace quorvex::viewer::ptz
