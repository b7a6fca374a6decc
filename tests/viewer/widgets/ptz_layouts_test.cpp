// Reading packets back through the protocol rows (what a camera on the line does): every row
// reads back what it wrote, broken packets are not read, packets are found among other bytes,
// and VISCA numbers turn back into the positions they were made from.
#include "viewer/widgets/ptz/ptz_layouts.h"

#include <gtest/gtest.h>

#include "tests/viewer/widgets/ptz_hex.h"

namespace quorvex::viewer::ptz {
namespace {

using testing::Hex;

// At fills only the first address field; Id puts 1 first, followed by the three digits of a
// Kalatel identifier.
CameraAddress At(int address) { return {uint8_t(address)}; }
CameraAddress Id(int h, int t, int u) { return {1, uint8_t(h), uint8_t(t), uint8_t(u)}; }

// Each case builds a packet and parses it back with the same protocol, expecting the same op,
// argument, address and values. The bytes must then be refused by both other protocols.
TEST(PtzLayouts, EveryRowReadsBackWhatItWrote) {
    const struct {
        Protocol protocol;
        Op op;
        int argument;
        CameraAddress to;
        std::vector<int> values;
    } cases[] = {
        {Protocol::kVisca, Op::kPanTilt, 0, At(1), {0xFF90, 0xFFD4}},
        {Protocol::kVisca, Op::kPanTilt, 0, At(6), {0x0000, 0x7FFF}},
        {Protocol::kVisca, Op::kZoomDirect, 0, At(2), {0xA25D}},
        {Protocol::kVisca, Op::kFocusDirect, 0, At(3), {0x1000}},
        {Protocol::kVisca, Op::kFocusAuto, 0, At(4), {}},
        {Protocol::kVisca, Op::kFocusManual, 0, At(5), {}},
        {Protocol::kVisca, Op::kAddressSet, 0, {}, {}},
        {Protocol::kKalatel, Op::kMoveStart, int(Direction::kLeft), Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kMoveStart, int(Direction::kDown), Id(5, 0, 9), {}},
        {Protocol::kKalatel, Op::kMoveStop, int(Direction::kUp), Id(0, 0, 0), {}},
        {Protocol::kKalatel, Op::kMoveStop, int(Direction::kRight), Id(4, 5, 6), {}},
        {Protocol::kKalatel, Op::kZoomStart, 1, Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kZoomStop, 0, Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kFocusStart, 0, Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kFocusStop, 1, Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kAutoFocus, 0, Id(1, 2, 3), {}},
        {Protocol::kKalatel, Op::kPresetGo, 0, Id(1, 2, 3), {7}},
        {Protocol::kKalatel, Op::kPresetSave, 0, Id(1, 2, 3), {0}},
        {Protocol::kTc700, Op::kMoveStart, int(Direction::kRightDown), At(1), {}},
        {Protocol::kTc700, Op::kMoveStart, int(Direction::kLeftUp), At(6), {}},
        {Protocol::kTc700, Op::kZoomStart, 0, At(2), {}},
        {Protocol::kTc700, Op::kFocusStart, 1, At(2), {}},
        {Protocol::kTc700, Op::kStop, 0, At(3), {}},
        {Protocol::kTc700, Op::kPresetGo, 0, At(1), {9}},
        {Protocol::kTc700, Op::kPresetSave, 0, At(4), {200}},
    };
    for (const auto& c : cases) {
        const Packet p = BuildPacket(c.protocol, c.op, c.argument, c.to, c.values);
        const std::string where = testing::HexText(p);
        ASSERT_FALSE(p.empty()) << int(c.op);
        const auto read = ParsePacket(c.protocol, p);
        ASSERT_TRUE(read) << where;
        EXPECT_EQ(read->op, c.op) << where;
        EXPECT_EQ(read->argument, c.argument) << where;
        // kAddressSet is built with a default address, so the address read back is not compared.
        if (c.op != Op::kAddressSet) {
            EXPECT_EQ(read->to, c.to) << where;
        }
        // Only as many values as the case supplied are compared.
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(read->values[i], c.values[i]) << where;
        // Another protocol's camera does not take it for one of its own.
        for (Protocol other : {Protocol::kVisca, Protocol::kKalatel, Protocol::kTc700})
            if (other != c.protocol) {
                EXPECT_FALSE(ParsePacket(other, p)) << where;
            }
    }
}

// A Kalatel preset must fit one digit, so 10 and -1 build empty packets while 9 builds a full
// seven-byte packet.
TEST(PtzLayouts, ValuesAFieldCannotCarryBuildNothing) {
    const int ten[] = {10}, minus[] = {-1}, nine[] = {9};
    EXPECT_TRUE(BuildPacket(Protocol::kKalatel, Op::kPresetGo, 0, Id(1, 2, 3), ten).empty());
    EXPECT_TRUE(BuildPacket(Protocol::kKalatel, Op::kPresetSave, 0, Id(1, 2, 3), minus).empty());
    EXPECT_EQ(testing::HexText(BuildPacket(Protocol::kKalatel, Op::kPresetGo, 0, Id(1, 2, 3), nine)), "30 39 45 31 32 33 7E");
    EXPECT_TRUE(BuildPacket(Protocol::kVisca, Op::kMoveStart, 0, At(1)).empty());  // no such row
}

// Each packet differs from a valid one in the single respect named by why, and ParsePacket must
// read nothing from it. Empty input is refused too.
TEST(PtzLayouts, BrokenPacketsAreNotRead) {
    const struct {
        Protocol protocol;
        const char* bytes;
        const char* why;
    } cases[] = {
        {Protocol::kTc700, "87 00 00 05 37 70 20 52", "checksum"},
        {Protocol::kTc700, "87 00 00 05 37 70 20", "no checksum"},
        {Protocol::kTc700, "87 00 00 05 37 70 03 36", "not a command"},
        {Protocol::kTc700, "86 00 00 07 06 01 14", "not a preset operation"},
        {Protocol::kKalatel, "32 35 55 31 32 41 7E", "identifier not digits"},
        {Protocol::kKalatel, "32 35 55 31 32 33 7F", "no closing ~"},
        {Protocol::kKalatel, "32 35 58 31 32 33 7E", "no such letter"},
        {Protocol::kKalatel, "30 41 45 31 32 33 7E", "preset not a digit"},
        {Protocol::kVisca, "81 01 04 47 00 10 0F 0C FF", "nibble over 0x0F"},
        {Protocol::kVisca, "80 01 04 38 02 FF", "address 0"},
        {Protocol::kVisca, "88 01 04 38 02 FF", "broadcast address for a camera command"},
        {Protocol::kVisca, "81 01 04 38 02", "no terminator"},
        {Protocol::kVisca, "", "nothing"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ParsePacket(c.protocol, Hex(c.bytes))) << c.why;
}

// FindPacket reports the offset and length of the first complete packet of the protocol. In the
// TC700 case, two leading bytes are skipped and the incomplete "87 00" at the end is ignored. A
// Kalatel packet without its closing byte, or bytes of another protocol, give nothing.
TEST(PtzLayouts, PacketsAreFoundAmongOtherBytes) {
    const struct {
        Protocol protocol;
        const char* bytes;
        size_t offset, size;  // size 0: none found
    } cases[] = {
        {Protocol::kKalatel, "81 01 04 38 02 FF 32 35 55 31 32 33 7E 00", 6, 7},
        {Protocol::kKalatel, "32 35 55 31 32 33", 0, 0},  // still on its way
        {Protocol::kTc700, "7E 7E 87 00 00 05 37 70 20 53 87 00", 2, 8},
        {Protocol::kVisca, "32 35 55 81 01 04 38 03 FF", 3, 6},
        {Protocol::kVisca, "87 00 00 05 37 70 20 53", 0, 0},
    };
    for (const auto& c : cases) {
        const auto found = FindPacket(c.protocol, Hex(c.bytes));
        EXPECT_EQ(found.has_value(), c.size != 0) << c.bytes;
        if (!found) continue;
        EXPECT_EQ(found->offset, c.offset) << c.bytes;
        EXPECT_EQ(found->size, c.size) << c.bytes;
    }
    // These are the fixed largest packet sizes of the three protocols.
    EXPECT_EQ(LongestPacket(Protocol::kVisca), 15u);
    EXPECT_EQ(LongestPacket(Protocol::kKalatel), 7u);
    EXPECT_EQ(LongestPacket(Protocol::kTc700), 8u);
}

// For every position from 0 to 255 on each axis of both models, Units followed by Position must
// give the position back exactly.
TEST(PtzLayouts, ViscaNumbersTurnBackIntoPositions) {
    for (Model m : {Model::kEviG20, Model::kEviD30}) {
        const ViscaScaling& s = ViscaScalingOf(m);
        for (const ViscaAxis* axis : {&s.pan, &s.tilt, &s.zoom, &s.focus})
            for (int p = 0; p <= 255; ++p)
                ASSERT_EQ(axis->Position(uint16_t(axis->Units(p))), p) << int(m) << " " << axis->scale << " " << p;
    }
    // Numbers the panel never sends: the nearest position, and the ends for those past them.
    const ViscaAxis& d30_pan = ViscaScalingOf(Model::kEviD30).pan;
    // Position rounds to the nearest position and clamps at both ends. For example, 0x0370 is 880,
    // and (880 + 880) / 6 = 293 clamps to 255. 0x7000 also gives 255, while 0x9000 gives 0.
    const struct {
        int units;
        int position;
    } cases[] = {
        {0x0000, 147},             // (0 + 880) / 6 = 146.7
        {d30_pan.Units(0) - 6, 0},  // below the range: wraps to 0xFC8A, not to the far end
        {0x0370, 255},              // +880, past 255 (= +650)
        {0x7000, 255},
        {0x9000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(d30_pan.Position(uint16_t(c.units)), c.position) << c.units;
}

// Model names match regardless of case, "PHILIPS" names the TC700 model, and a partial name is
// refused. A Kalatel identifier must be exactly three digits, and 600 is refused.
TEST(PtzLayouts, ModelsAndIdentifiersByName) {
    EXPECT_EQ(ModelNamed("PHILIPS"), Model::kTc700);
    EXPECT_EQ(ModelNamed("evi-d30"), Model::kEviD30);
    EXPECT_EQ(ModelNamed("none"), Model::kNone);
    EXPECT_EQ(ModelNamed("d3"), std::nullopt);
    EXPECT_EQ(KalatelIdNamed("509"), Id(5, 0, 9));
    for (const char* bad : {"600", "12", "1234", "1a3", ""}) EXPECT_EQ(KalatelIdNamed(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace quorvex::viewer::ptz
