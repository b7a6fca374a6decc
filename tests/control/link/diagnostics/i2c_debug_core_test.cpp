// The I2C window's core over a scripted unit: which frames each device and half sends, where
// the answers land, the texts of every failure, DS1306 rules, presentation and its stored value.
#include "control/link/diagnostics/i2c_debug_core.h"
#include "control/link/request_packet.h"
#include "tests/control/link/diagnostics/diagnostics_fixture.h"
#include "tests/control/link/frame_builder.h"

namespace quorvex::diagnostics::testing {
namespace {

// The eight bytes the core is expected to send for one I2C read or write: a fixed prefix, then the
// first cell, the cell count, the device byte and the direction, with 0 for read and 1 for write.
Bytes I2CFrame(uint8_t cell, uint8_t count, uint8_t device, uint8_t direction) {
    return {0xD0, 0x01, 0x02, 0x03, cell, count, device, direction};
}
// Frames a payload the same way the link does, so DS1306 exchanges can be compared as whole
// packets.
Bytes Packet(const Bytes& payload) { return link::BuildRequestPacket(payload.data(), payload.size()); }
// Gives n bytes counting up from start and wrapping past 0xFF; for example Pattern(3, 0xFE) gives
// FE FF 00.
Bytes Pattern(size_t n, uint8_t start) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(start + i);
    return b;
}

const Box kReadAllFailed{"Failed to read all page (128 bytes)!", "I2C Dialog Error", ui::MessageIcon::kError};

class I2CCoreTest : public DiagnosticsTest {
protected:
    // Every core made here is attached to the fixture's counting window, so redraws and the
    // window's destruction can be checked.
    std::unique_ptr<I2CDebugCore> NewCore() {
        auto core = std::make_unique<I2CDebugCore>(*commands, kKey);
        core->AttachWindow(&window);
        return core;
    }
    CountingWindow window;
};

// ---- read all, by device and half ----

struct ReadAllCase {
    const char* name;
    int device;
    int half;
    std::vector<Bytes> sent;
    std::vector<std::optional<Bytes>> replies;
    // Half 1 begins at cell 128, so an upper-half read lands at first_cell 128.
    int first_cell;       // where the answer lands
    Bytes cells;          // expected there
    std::vector<Box> shown;
};
void PrintTo(const ReadAllCase& c, std::ostream* os) { *os << c.name; }

// The frames expected when the SAA7113 is read one cell per exchange, with each frame asking for a
// count of 1 from device byte 0x4A.
std::vector<Bytes> CellByCell(uint8_t first, int n) {
    std::vector<Bytes> frames;
    for (int i = 0; i < n; ++i) frames.push_back(I2CFrame(uint8_t(first + i), 1, 0x4A, 0));
    return frames;
}
// One single-byte reply per cell-by-cell frame.
std::vector<std::optional<Bytes>> OneEach(const Bytes& values) {
    std::vector<std::optional<Bytes>> r;
    for (uint8_t v : values) r.push_back(Bytes{v});
    return r;
}

// The EEPROM and KS0127 read a whole half in one 128-byte frame, while the SAA7113 reads cell by
// cell. A short answer or a failure leaves the remaining cells at zero and shows the read-all
// error.
const ReadAllCase kReadAllCases[] = {
    {"UpperEepromHalf", kDeviceEeprom, 1, {I2CFrame(0x80, 0x80, 0xA0, 0)}, {Pattern(128, 3)}, 128, Pattern(128, 3), {}},
    {"LowerKs0127Half", kDeviceKs0127, 0, {I2CFrame(0x00, 0x80, 0xD8, 0)}, {Pattern(128, 9)}, 0, Pattern(128, 9), {}},
    {"ShortEepromAnswer", kDeviceEeprom, 0, {I2CFrame(0x00, 0x80, 0xA0, 0)}, {Pattern(5, 1)}, 0, Bytes(128, 0),
     {kReadAllFailed}},
    {"Saa7113CellByCell", kDeviceSaa7113, 1, CellByCell(0x80, 128), OneEach(Pattern(128, 0x40)), 128, Pattern(128, 0x40),
     {}},
    {"Saa7113StopsAtTheFirstFailure", kDeviceSaa7113, 0, CellByCell(0, 4),
     {Bytes{0x11}, Bytes{0x22}, Bytes{0x33}, std::nullopt}, 0, Bytes{0x11, 0x22, 0x33, 0x00}, {kReadAllFailed}},
};

class I2CReadAllTest : public I2CCoreTest, public ::testing::WithParamInterface<ReadAllCase> {};

TEST_P(I2CReadAllTest, FramesAndCells) {
    const ReadAllCase& c = GetParam();
    auto core = NewCore();
    // The half first (no exchange), then the device, whose choice reads all.
    core->SetHalf(c.half);
    // Replies are queued before ChooseDevice, because choosing the device is what starts the
    // exchange.
    for (const auto& r : c.replies) script->replies.push_back(r);
    core->ChooseDevice(c.device);
    EXPECT_EQ(Sent(), c.sent);
    // Only the cells named by the case are checked; on a failure they include the zeros that were
    // never filled.
    for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(core->Cell(c.first_cell + int(i)), c.cells[i]) << i;
    EXPECT_EQ(Boxes(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, I2CReadAllTest, ::testing::ValuesIn(kReadAllCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one cell ----

TEST_F(I2CCoreTest, ReadOneCellOfTheUpperHalf) {
    // SAA7113 is the device at creation, so no ChooseDevice call, and no read, happens here.
    auto core = NewCore();  // SAA7113 at creation
    core->SetHalf(1);
    core->SelectBox(0x10);
    // Box 0x10 in the upper half is cell 0x10 + 0x80 = 0x90, which is 144 in the error text below.
    EXPECT_EQ(core->SelectedCell(), 0x90);
    Reply({0x5A});
    core->Read();
    Silence();
    // The second, silent read shows the error and leaves the 0x5A from the first read in place.
    core->Read();
    EXPECT_EQ(Sent(), (std::vector<Bytes>{I2CFrame(0x90, 1, 0x4A, 0), I2CFrame(0x90, 1, 0x4A, 0)}));
    EXPECT_EQ(core->Cell(0x90), 0x5A);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Failed to read cell data! Addr: 144 ", "I2C Dialog Error", ui::MessageIcon::kError}}));
}

struct WriteCase {
    const char* name;
    bool hex;
    std::string typed;
    std::optional<Bytes> reply;
    Bytes sent;      // empty: nothing goes out
    // Cell 0x10 changes only when the unit answers 0x31; any other answer, or silence, leaves it
    // at 0.
    uint8_t cell;    // cell 0x10 afterwards (it starts at 0)
    std::vector<Box> shown;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const Box kWriteFailed{"Failed to write cell data!", "I2C Dialog Error", ui::MessageIcon::kError};
const Box kBadCell{"Wrong value in cell 16!", "I2C Dialog Error", ui::MessageIcon::kError};
// The write frame for cell 0x10 of the SAA7113: count 1, direction 1, then the value 0x3C.
const Bytes kWrite3C{0xD0, 0x01, 0x02, 0x03, 0x10, 0x01, 0x4A, 0x01, 0x3C};

// In character mode the first character is written, so "<x" sends 0x3C. An empty character box, or
// hex text that does not parse, sends nothing and shows the "Wrong value" box.
const WriteCase kWriteCases[] = {
    {"HexAccepted", true, "3C", Bytes{0x31}, kWrite3C, 0x3C, {}},
    {"LowerCaseHex", true, "3c", Bytes{0x31}, kWrite3C, 0x3C, {}},
    {"RefusedWithZero", true, "3C", Bytes{0x30}, kWrite3C, 0x00, {kWriteFailed}},
    {"OtherAnswerIsNoSuccess", true, "3C", Bytes{0x3C}, kWrite3C, 0x00, {kWriteFailed}},
    {"Silence", true, "3C", std::nullopt, kWrite3C, 0x00, {kWriteFailed}},
    {"CharacterCellTakesTheFirstCharacter", false, "<x", Bytes{0x31}, kWrite3C, 0x3C, {}},
    {"NotHex", true, "3G", Bytes{0x31}, {}, 0x00, {kBadCell}},
    {"EmptyCharacterCell", false, "", Bytes{0x31}, {}, 0x00, {kBadCell}},
};

class I2CWriteTest : public I2CCoreTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(I2CWriteTest, Saa7113Cell0x10) {
    const WriteCase& c = GetParam();
    auto core = NewCore();
    // Each case sets its own presentation before typing, since a box's text is parsed the way that
    // box is shown.
    c.hex ? core->ShowHex() : core->ShowSymbol();
    core->SelectBox(0x10);
    core->SetBoxText(0x10, c.typed);
    // A reply is queued even for cases that send nothing; it is simply never taken.
    script->replies.push_back(c.reply);
    core->Write();
    EXPECT_EQ(Sent(), c.sent.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{c.sent});
    EXPECT_EQ(core->Cell(0x10), c.cell);
    EXPECT_EQ(Boxes(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, I2CWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- DS1306 ----

TEST_F(I2CCoreTest, Ds1306UsesUserMemoryInTheLowerHalf) {
    auto core = NewCore();
    core->SetHalf(1);
    // DS1306 user memory is read with one request packet, 0x2C, and its 96 bytes come back in an
    // answer packet.
    const Bytes memory = Pattern(96, 0x20);
    Reply(link::testing::AnswerPacket(0x2C, memory));
    core->ChooseDevice(kDeviceDs1306);
    // Choosing the DS1306 forces the lower half, because its 96 bytes fit in boxes 0 to 95.
    EXPECT_EQ(core->Half(), 0);
    EXPECT_FALSE(core->CellReadsAllowed());
    core->SetHalf(1);
    EXPECT_EQ(core->Half(), 0) << "the half buttons are off";
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], Packet({0x2C}));
    for (int i = 0; i < 96; ++i) EXPECT_EQ(core->Cell(i), memory[i]) << i;
    EXPECT_EQ(core->Cell(96), 0);

    core->Read();
    // Read does nothing on the DS1306; it sends no frame and shows no box.
    EXPECT_EQ(Sent().size(), 1u) << "no single-cell reads";

    // Write parses the 96 boxes, each by its own presentation.
    core->ShowHex();
    core->SetBoxText(0, "ff");
    core->SetBoxText(95, "1");
    Reply(link::testing::AnswerPacket(0x2B, {0x30}));
    core->Write();
    Bytes written = memory;
    written[0] = 0xFF;
    // Box 95's "1" is parsed as hex to 0x01; every box not typed keeps the value that was read.
    written[95] = 0x01;
    Bytes payload{0x2B};
    payload.insert(payload.end(), written.begin(), written.end());
    ASSERT_EQ(Sent().size(), 2u);
    EXPECT_EQ(Sent()[1], Packet(payload));
    EXPECT_EQ(core->Cell(0), 0xFF);
    // The unit answers 0x30 to the 0x2B write and no box appears, so on the DS1306 that answer
    // counts as success.
    EXPECT_TRUE(Boxes().empty());

    // Leaving the DS1306 turns single-cell reads back on.
    core->ChooseDevice(kDeviceEeprom);
    EXPECT_TRUE(core->CellReadsAllowed());
}

TEST_F(I2CCoreTest, Ds1306FailureTexts) {
    auto core = NewCore();
    // The silence makes the read that ChooseDevice starts fail, which gives the first box.
    Silence();
    core->ChooseDevice(kDeviceDs1306);
    core->ShowHex();
    Silence();
    core->Write();
    // "xyz" is not a hex byte, so the write stops before sending and names box 7.
    core->SetBoxText(7, "xyz");
    const size_t sent = Sent().size();
    core->Write();
    EXPECT_EQ(Sent().size(), sent) << "nothing goes out for a bad box";
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Failed to read 96 bytes from DS1306!", "Timer Memory Error", ui::MessageIcon::kError},
                                         {"Failed to write 96 bytes to DS1306!", "Timer Memory Error", ui::MessageIcon::kError},
                                         {"Wrong value in cell 7!", "Timer Memory Error", ui::MessageIcon::kError}}));
}

// ---- presentation ----

TEST_F(I2CCoreTest, BoxesShowHexOrCharactersOfTheHalf) {
    auto core = NewCore();
    core->SetHalf(1);
    // The SAA7113 is never involved here: the EEPROM's upper half answers in one block.
    Reply(Pattern(128, 0x01));  // cell 0x80 holds 0x01 ... 0xC0 holds 0x41
    core->ChooseDevice(kDeviceEeprom);
    core->ShowHex();
    // Box 0 is cell 0x80, which holds 0x01 and is shown as "1".
    EXPECT_EQ(core->BoxText(0), "1");
    EXPECT_EQ(core->BoxText(4), "5") << "upper-case hex without a leading zero";
    // Box 0x2E is cell 0xAE, which holds 0x2F.
    EXPECT_EQ(core->BoxText(0x2E), "2F");
    core->ShowSymbol();
    EXPECT_EQ(core->BoxText(0x40), "A");
    const int before = window.changes;
    core->ClearCells();
    // A cleared cell holds zero, and in character mode that shows as a single NUL character rather
    // than an empty string.
    EXPECT_EQ(core->BoxText(0x40), std::string(1, '\0'));
    EXPECT_GT(window.changes, before);
}

TEST_F(I2CCoreTest, PresentationIsWrittenBackAndReadAgain) {
    {
        auto core = NewCore();
        // With no stored value, every cell is shown as characters.
        EXPECT_FALSE(core->HexCell(0)) << "missing: characters";
        core->ShowHex();
    }
    // Ending the core destroys its window and stores the presentation.
    EXPECT_TRUE(window.destroyed);
    DWORD type = 0;
    const std::string stored = Get(Open(kKey), "I2CPRESENTATION", nullptr, &type);
    EXPECT_EQ(type, REG_BINARY);
    // Four bytes per cell for 256 cells, with 01 00 00 00 marking a hex cell.
    ASSERT_EQ(stored.size(), 1024u);
    EXPECT_EQ(stored.substr(0, 8), std::string("\x01\0\0\0\x01\0\0\0", 8));

    // Drops the registry cache so the next core reads the value stored by the previous one.
    registry_testing::DropCacheForTesting();
    // A value of the wrong size is ignored.
    I2CDebugCore again(*commands, kKey);
    EXPECT_TRUE(again.HexCell(0));
    EXPECT_TRUE(again.HexCell(255));
    // Every byte here is nonzero, but 1000 bytes is not the 1024 expected, so the core keeps its
    // default of characters.
    Set(Open(kKey), "I2CPRESENTATION", REG_BINARY, std::string(1000, '\x01'));
    I2CDebugCore wrong_size(*commands, kKey);
    EXPECT_FALSE(wrong_size.HexCell(0));
}

}  // namespace
}  // namespace quorvex::diagnostics::testing
