// The traffic window's core over a scripted unit: the request it sends, its refusals, the
// switches and the tap mask, the labelled lines, the 3000-byte store, the file copy and its
// failure texts, and its stored values.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "control/link/diagnostics/ptz_debug_core.h"
#include "control/link/request_packet.h"
#include "control/link/wire_format.h"
#include "tests/control/link/diagnostics/diagnostics_fixture.h"

namespace quorvex::diagnostics::testing {
namespace {

using link::kTapAnswer;
using link::kTapAudio;
using link::kTapExchangeEnd;
using link::kTapIncoming;
using link::kTapRequest;
using link::kTapUnitCommand;
using link::kTapVideoByte;

class PtzCoreTest : public DiagnosticsTest {
protected:
    // A bare core has no window attached, so its tap mask is zero and it keeps nothing it is
    // tapped.
    std::unique_ptr<PtzDebugCore> NewCore() { return std::make_unique<PtzDebugCore>(*link, kKey); }
    // A core with its window open and every switch but "All data" on.
    std::unique_ptr<PtzDebugCore> ShowingEverything() {
        auto core = NewCore();
        core->AttachWindow(&window);
        // All data is left out because turning it on clears the other switches.
        for (int s : {kSwitchVideo, kSwitchCommands, kSwitchDataXchg, kSwitchAudio}) core->SetSwitch(s, true);
        return core;
    }
    // Feeds bytes in as the link's reader would, without a real link.
    static void Tap(PtzDebugCore& core, int category, const Bytes& bytes) { core.Tap(category, bytes.data(), bytes.size()); }
    std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CountingWindow window;
};

// ---- Send ----

struct SendCase {
    const char* name;
    int count;
    std::vector<std::string> boxes;
    Bytes packet;  // empty: nothing goes out
    std::vector<Box> shown;
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

const Box kBadBox2{"Error value in byte box 2: not a hex byte!", "Debug Dialog Error", ui::MessageIcon::kError};

// The count decides how many boxes are parsed: with a count of 1, box 0's "2a" goes out as 0x2A
// and box 1's "zz" is never checked. Counts below 1 warn, counts above 32 are errors, and a box
// with more than two hex digits, a non-hex digit or no text is named in the error.
const SendCase kSendCases[] = {
    {"ThreeBytes", 3, {"2", "a", "FF"}, {0x02, 0x4B, 0x04, 0x00, 0x17, 0x02, 0x0A, 0xFF, 0x03, 0x76, 0x01}, {}},
    {"OnlyTheCountedBoxes", 1, {"2a", "zz"}, link::BuildRequestPacket(Bytes{0x2A}.data(), 1), {}},
    {"NoCount", 0, {"1"}, {}, {{"First set number of bytes to send!!!", "Debug Dialog Warning:", ui::MessageIcon::kWarning}}},
    {"CountBeyondTheBoxes", 33, {}, {}, {{"Error value of bytes to send: 33 ", "Debug Dialog Error", ui::MessageIcon::kError}}},
    {"StoredCountOf300", 300, {}, {}, {{"Error value of bytes to send: 300 ", "Debug Dialog Error", ui::MessageIcon::kError}}},
    {"NegativeCount", -1, {}, {}, {{"Error value of bytes to send: -1 ", "Debug Dialog Error", ui::MessageIcon::kError}}},
    {"NotHex", 2, {"1", "G"}, {}, {kBadBox2}},
    {"ThreeDigits", 2, {"1", "100"}, {}, {kBadBox2}},
    {"Empty", 2, {"1", ""}, {}, {kBadBox2}},
};

class PtzSendTest : public PtzCoreTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(PtzSendTest, SendsOneRequestOrRefuses) {
    const SendCase& c = GetParam();
    auto core = NewCore();
    for (size_t i = 0; i < c.boxes.size(); ++i) core->SetCommandBox(int(i), c.boxes[i]);
    core->SetBytesToSend(c.count);
    // The silence is queued but never consumed, because Send awaits no answer.
    Silence();
    core->Send();
    EXPECT_EQ(Boxes(), c.shown);
    if (c.packet.empty()) {
        EXPECT_TRUE(Sent().empty());
    } else {
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0], c.packet);
        // Zero expected answer bytes: the request goes out without waiting for a reply.
        EXPECT_EQ(script->transfers[0].expected, 0) << "no answer awaited";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PtzSendTest, ::testing::ValuesIn(kSendCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- switches and the tap mask ----

struct SwitchCase {
    const char* name;
    std::vector<std::pair<int, bool>> clicks;
    // The switches are in the order All data, Video, Commands, Data xchg, Audio, indexed 0 to 4.
    std::array<bool, kPtzSwitches> on;  // All data, Video, Commands, Data xchg, Audio
    uint32_t mask;                      // with the window open
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// Requests and exchange ends are always in the mask while a window is open, since they steer the
// redraw even when Data xchg is off.
constexpr uint32_t kExchange = (1u << kTapRequest) | (1u << kTapExchangeEnd);
// Only Audio is on at creation, and All data excludes the others. Data xchg turns Audio on as
// well, so its mask adds answer bytes to audio.
const SwitchCase kSwitchCases[] = {
    {"AtCreationOnlyAudio", {}, {false, false, false, false, true}, kExchange | 1u << kTapAudio},
    {"AllDataClearsTheOthers", {{kSwitchAllData, true}}, {true, false, false, false, false}, kExchange | 1u << kTapIncoming},
    {"VideoAfterAllDataLeavesOnlyVideo", {{kSwitchAllData, true}, {kSwitchVideo, true}},
     {false, true, false, false, false}, kExchange | 1u << kTapVideoByte},
    {"DataXchgIsAnswersAndRequests", {{kSwitchDataXchg, true}}, {false, false, false, true, true},
     kExchange | 1u << kTapAnswer | 1u << kTapAudio},
    {"AllOff", {{kSwitchAudio, false}}, {false, false, false, false, false}, kExchange},
    {"CommandsOffAgain", {{kSwitchCommands, true}, {kSwitchCommands, false}}, {false, false, false, false, true},
     kExchange | 1u << kTapAudio},
};

class PtzSwitchTest : public PtzCoreTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PtzSwitchTest, SwitchesAndMask) {
    const SwitchCase& c = GetParam();
    auto core = NewCore();
    // With no window the mask is zero, whatever the switches say.
    EXPECT_EQ(core->TapMask(), 0u) << "no window: the reader is not bothered";
    core->AttachWindow(&window);
    for (auto [which, on] : c.clicks) core->SetSwitch(which, on);
    for (int i = 0; i < kPtzSwitches; ++i) EXPECT_EQ(core->Switch(i), c.on[i]) << i;
    EXPECT_EQ(core->TapMask(), c.mask);
    core->WindowClosed();
    EXPECT_EQ(core->TapMask(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, PtzSwitchTest, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- labelled lines ----

struct RenderCase {
    const char* name;
    std::vector<std::pair<int, Bytes>> taps;
    std::string text;
};
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

// A line's label is written when the category changes. A repeated category continues the same
// line, except unit commands and requests, which start a new line each time. Answers join the same
// line, and a byte below 0x10 still gets two digits.
const RenderCase kRenderCases[] = {
    {"SmallByteHasTwoDigits", {{kTapVideoByte, {0x05}}}, "VIDEO: 05"},
    {"SameCategoryGoesOnTheLine", {{kTapVideoByte, {0x01}}, {kTapVideoByte, {0xAB}}}, "VIDEO: 01 AB"},
    {"EveryUnitCommandOnItsOwnLine", {{kTapUnitCommand, {0xAA, 0x01}}, {kTapUnitCommand, {0xAA, 0x02}}},
     "CMD FROM QX: AA 01\nCMD FROM QX: AA 02"},
    {"EveryRequestOnItsOwnLine", {{kTapRequest, {0x02}}, {kTapRequest, {0x03}}, {kTapAnswer, {0x30}}, {kTapAnswer, {0x31}}},
     "SEND TO: 02\nSEND TO: 03\nANSW FROM: 30 31"},
    {"CategoriesInTurn", {{kTapAudio, {0x10}}, {kTapVideoByte, {0x20}}, {kTapAudio, {0x30, 0xFF}}},
     "AUDIO: 10\nVIDEO: 20\nAUDIO: 30 FF"},
    {"SwitchedOffIsNotShown", {{kTapIncoming, {0x01}}, {kTapAudio, {0x02}}}, "AUDIO: 02"},
    {"ExchangeEndAddsNothing", {{kTapExchangeEnd, {}}}, ""},
};

class PtzRenderTest : public PtzCoreTest, public ::testing::WithParamInterface<RenderCase> {};

TEST_P(PtzRenderTest, Lines) {
    auto core = ShowingEverything();
    for (const auto& [category, bytes] : GetParam().taps) Tap(*core, category, bytes);
    EXPECT_EQ(core->RenderedText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, PtzRenderTest, ::testing::ValuesIn(kRenderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PtzCoreTest, AllDataIsUnlabelledAndNothingIsKeptWithoutAWindow) {
    auto core = NewCore();
    core->SetSwitch(kSwitchAllData, true);
    // No window is attached yet, so this byte is dropped rather than stored.
    Tap(*core, kTapIncoming, {0x01});
    EXPECT_EQ(core->RenderedText(), "");
    core->AttachWindow(&window);
    Tap(*core, kTapIncoming, {0x01, 0x02});
    Tap(*core, kTapIncoming, {0x03});
    // All-data bytes carry no label, so the text begins with the space before the first byte.
    EXPECT_EQ(core->RenderedText(), " 01 02 03");
}

TEST_F(PtzCoreTest, AnExchangeHoldsTheRedrawUntilItEnds) {
    auto core = NewCore();
    core->AttachWindow(&window);  // Data xchg off: the request is not shown, but still counts
    Tap(*core, kTapAudio, {0x01});
    EXPECT_EQ(window.changes, 1);
    // A request turns automatic refresh off even though it is not shown, so the audio byte that
    // follows causes no redraw.
    Tap(*core, kTapRequest, {0x02});
    EXPECT_FALSE(core->AutoRefresh());
    Tap(*core, kTapAudio, {0x03});
    EXPECT_EQ(window.changes, 1) << "no redraw inside the exchange";
    // The exchange end turns refresh back on and redraws once, showing both audio bytes on one
    // line.
    Tap(*core, kTapExchangeEnd, {});
    EXPECT_TRUE(core->AutoRefresh());
    EXPECT_EQ(window.changes, 2);
    EXPECT_EQ(core->RenderedText(), "AUDIO: 01 03");
}

TEST_F(PtzCoreTest, StoreKeepsTheLast3000Bytes) {
    auto core = ShowingEverything();
    // 2990 plus 10 bytes fills the 3000-byte store exactly.
    Tap(*core, kTapVideoByte, Bytes(2990, 0x11));
    Tap(*core, kTapAudio, Bytes(10, 0x22));
    std::string expected = "VIDEO:";
    for (int i = 0; i < 2990; ++i) expected += " 11";
    expected += "\nAUDIO:";
    for (int i = 0; i < 10; ++i) expected += " 22";
    EXPECT_EQ(core->RenderedText(), expected);

    // 20 more: the oldest 20 go, the video line's label with them.
    Tap(*core, kTapAudio, Bytes(20, 0x33));
    std::string shifted;
    // With 20 more bytes, 3020 - 3000 = 20 of the oldest video bytes are dropped, leaving 2970,
    // and the "VIDEO:" label at the start goes with them.
    for (int i = 0; i < 2970; ++i) shifted += " 11";
    shifted += "\nAUDIO:";
    for (int i = 0; i < 10; ++i) shifted += " 22";
    for (int i = 0; i < 20; ++i) shifted += " 33";
    EXPECT_EQ(core->RenderedText(), shifted);

    // A chunk larger than the store is refused whole.
    Tap(*core, kTapAudio, Bytes(3001, 0x44));
    EXPECT_EQ(core->RenderedText(), shifted);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"To much data came! NumBytesToAdd > INPUT_BUFF_SIZE!!!", "Debug Dialog Error",
                                          ui::MessageIcon::kError}}));
    // A full store's worth replaces everything.
    Tap(*core, kTapVideoByte, Bytes(3000, 0x55));
    std::string full = "VIDEO:";
    for (int i = 0; i < 3000; ++i) full += " 55";
    EXPECT_EQ(core->RenderedText(), full);
}

TEST_F(PtzCoreTest, ClearEmptiesAndTheNextChunkIsLabelledAgain) {
    auto core = ShowingEverything();
    Tap(*core, kTapVideoByte, {0x01});
    const int before = window.changes;
    // Clearing also redraws, and the next chunk starts a new labelled line.
    core->Clear();
    EXPECT_EQ(core->RenderedText(), "");
    EXPECT_GT(window.changes, before);
    Tap(*core, kTapVideoByte, {0x02});
    EXPECT_EQ(core->RenderedText(), "VIDEO: 02");
}

// ---- the file ----

TEST_F(PtzCoreTest, FileDefaultsToTheHomeAndBrowseAppendsTheName) {
    // HOME is pointed at the test's home so that the default path is predictable.
    const char* old = std::getenv("HOME");
    const std::string saved = old ? old : "";
    ::setenv("HOME", home_.c_str(), 1);
    auto core = NewCore();
    EXPECT_EQ(core->FilePath(), (home_ / "audio.shk").string());
    EXPECT_FALSE(core->SaveInFile());
    core->SetFileFolder("/srv/capture");
    EXPECT_EQ(core->FilePath(), "/srv/capture/audio.shk");
    // A trailing slash does not double the separator.
    core->SetFileFolder("/srv/capture/");
    EXPECT_EQ(core->FilePath(), "/srv/capture/audio.shk");
    if (old) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(PtzCoreTest, SavedChunksAreAppendedToTheFile) {
    const auto path = home_ / "audio.shk";
    {
        // Saving appends to the file: the existing "old" stays in front.
        std::ofstream(path, std::ios::binary) << "old";
    }
    auto core = ShowingEverything();
    core->SetFilePath(path.string());
    // Nothing is saved while saving is off, even though the byte is shown.
    Tap(*core, kTapAudio, {'a'});  // before switching on: not in the file
    core->SetSaveInFile(true);
    Tap(*core, kTapAudio, {'b', 'c'});
    Tap(*core, kTapVideoByte, {'d'});
    Tap(*core, kTapIncoming, {'x'});  // switched off: neither shown nor saved
    // Only bytes that are shown are saved, and they are saved raw, not as hex text.
    EXPECT_EQ(ReadFile(path), "oldbcd");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PtzCoreTest, AFailedWriteIsToldOnceAndStopsTheCopy) {
    auto core = ShowingEverything();
    // The folder does not exist, so opening the file fails.
    core->SetFilePath((home_ / "missing" / "audio.shk").string());
    core->SetSaveInFile(true);
    const int before = window.changes;
    Tap(*core, kTapAudio, {0x01});
    Tap(*core, kTapAudio, {0x02});
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Write file operation failed!!!", "Debug Dialog Error", ui::MessageIcon::kError}}));
    // The first failure turns saving off, so the second tap neither tries again nor shows a second
    // box.
    EXPECT_FALSE(core->SaveInFile());
    EXPECT_GT(window.changes, before) << "the window shows the box unticked";
    EXPECT_EQ(core->RenderedText(), "AUDIO: 01 02") << "the display goes on";
}

TEST_F(PtzCoreTest, AShortWriteIsToldAndTheFileClosed) {
    const auto path = home_ / "audio.shk";
    auto core = ShowingEverything();
    core->SetFilePath(path.string());
    core->SetSaveInFile(true);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the size limit come back short instead of ending the
    // test process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // A 4-byte file limit lets only 4 of the 10 bytes through.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Tap(*core, kTapAudio, Bytes(10, 'z'));
    // The old limit and signal handler are restored at once, before any assertion can return
    // early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Cant write all data in file!!!", "Debug Dialog Error", ui::MessageIcon::kError}}));
    EXPECT_FALSE(core->SaveInFile());
    // The part that was written stays in the file after the file is closed.
    EXPECT_EQ(ReadFile(path), "zzzz");
}

// ---- stored values ----

TEST_F(PtzCoreTest, CommandAndCountAreWrittenBackAndReadAgain) {
    {
        auto core = NewCore();
        // With nothing stored, the count reads 0 and every box shows "00".
        EXPECT_EQ(core->BytesToSend(), 0) << "missing values read as zeros";
        EXPECT_EQ(core->CommandBox(0), "00");
        core->AttachWindow(&window);
        for (int i = 0; i < 3; ++i) core->SetCommandBox(i, std::vector<std::string>{"2", "a", "FF"}[i]);
        core->SetCommandBox(3, "7");  // typed but never sent: not stored
        core->SetBytesToSend(3);
        Silence();
        core->Send();
    }
    EXPECT_TRUE(window.destroyed) << "the core's end takes its window with it";
    HKEY key = Open(kKey);
    DWORD type = 0;
    const std::string command = Get(key, "TRANSPTZCOMMAND", nullptr, &type);
    EXPECT_EQ(type, REG_BINARY);
    // The sent command is stored padded with zeros to 32 bytes.
    EXPECT_EQ(command, std::string("\x02\x0A\xFF", 3) + std::string(29, '\0'));
    // The count is stored as four little-endian bytes.
    EXPECT_EQ(Get(key, "NUMBYTESTOSEND", nullptr, &type), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(type, REG_BINARY);

    // Drops the cache so the second core reads what the first one stored.
    registry_testing::DropCacheForTesting();
    auto again = NewCore();
    EXPECT_EQ(again->BytesToSend(), 3);
    EXPECT_EQ(again->CommandBox(0), "02");
    EXPECT_EQ(again->CommandBox(1), "0A");
    EXPECT_EQ(again->CommandBox(2), "FF");
    // Box 3's "7" was never sent, so it comes back as "00".
    EXPECT_EQ(again->CommandBox(3), "00");
}

}  // namespace
}  // namespace quorvex::diagnostics::testing
