// What the viewer does for each event, one thread playing both sides: link states, status
// texts, progress, sensor and relay reports, unit error reports, motion, thumbnails, pictures.
#include "viewer/shell/events/viewer_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/debug/debug_output.h"
#include "tests/viewer/shell/events/event_fixtures.h"

namespace quorvex::viewer {
namespace {

using testing::GuiQueue;
using testing::RecordingControl;
using testing::RecordingWindows;
using Calls = std::vector<std::string>;

// Fixture shared by every event test. `rig_` owns the settings, state, recording windows,
// recording control and thumbnail list. Handlers post their GUI work to `gui_`, and `Gui()` runs
// that work so the recorded window calls can be compared.
class ViewerEventsTest : public ::testing::Test {
protected:
    // Each camera starts at level 1, with even cameras PAL and odd ones NTSC, and the detected
    // standard equal to the mask. The picture tests rely on this: camera 0 draws 360x288 and
    // camera 1 draws 360x243.
    ViewerEventsTest() {
        for (int c = 0; c < kCameraCount; ++c) {
            set_.SCALE_LEVEL[c] = 1;
            set_.PAL_NTSC_MASK[c] = c % 2 == 0 ? kPal : kNtsc;
            set_.detectedStandard[c] = set_.PAL_NTSC_MASK[c];
        }
        events_ = rig_.MakeEvents(gui_.Poster());
    }

    // Runs what the handlers posted and returns the windows' calls since the last look.
    Calls Gui() {
        // Runs every posted task, then takes the recorded calls and clears them, so each check
        // sees only the calls since the previous `Gui()`.
        gui_.RunAll();
        Calls calls = windows_.calls;
        windows_.Clear();
        return calls;
    }

    testing::ViewerRig rig_;
    // These references bind to members of `rig_`. `rig_` is declared first, so it is already
    // constructed when they bind.
    ViewerState& state_ = rig_.state;
    CCurentSet& set_ = rig_.set;
    RecordingWindows& windows_ = rig_.windows;
    RecordingControl& control_ = rig_.control;
    ThumbnailList& thumbnails_ = rig_.thumbnails;
    GuiQueue gui_;
    // Declared last, so it is destroyed first, while the queue and the rig it was built with still
    // exist.
    std::unique_ptr<ViewerEvents> events_;
};

// ---- link ----

TEST_F(ViewerEventsTest, StatusLineStates) {
    // `func` and `linkState` are the two arguments to `StatusLine`. `streaming`, `connecting` and
    // `modemConnection` are the values expected after the call.
    struct Case {
        const char* what;
        int16_t func, linkState;
        int waitingMode, downloadOnBk, beep;
        int streaming, connecting, modemConnection;  // afterwards
        Calls calls;
    };
    // Both link-lost cases expect the same teardown calls, whatever the waiting mode.
    const Calls linkDown = {"button disconnected", "refresh tool tips", "hide panels", "destroy sensors dialog",
                            "destroy property sheet"};
    // clang-format off
    const Case cases[] = {
        {"link up", 10, 1, 0, 0, 1, 1, 1, 1,
         {"button connected", "status Connected 57600 bauds 80FF80", "delete startup entry", "timer 3089 500"}},
        {"call-back link up", 10, 1, 1, 0, 0, 1, 1, 1,
         {"button connected", "status Connected 57600 bauds 80FF80", "delete startup entry", "leave tray",
          "timer 3093 1500"}},
        {"call-back with beep", 10, 1, 1, 0, 1, 1, 1, 1,
         {"button connected", "status Connected 57600 bauds 80FF80", "delete startup entry", "leave tray",
          "timer 3093 1500", "notify sound"}},
        {"call-back downloading in the background stays in the tray", 10, 1, 1, 1, 1, 1, 1, 1,
         {"button connected", "status Connected 57600 bauds 80FF80", "delete startup entry", "timer 3093 1500",
          "notify sound"}},
        {"modem link", 10, 11, 0, 0, 0, 1, 1, 1, {}},
        {"direct link", 10, 13, 0, 0, 0, 1, 1, 0, {}},
        {"link lost", 10, 12, 0, 0, 0, 0, 0, 1, linkDown},
        {"link lost in waiting mode", 10, 12, 1, 0, 0, 0, 0, 1, linkDown},
        {"other function", 9, 1, 0, 0, 0, 1, 0, 1, {}},
        {"unknown state", 10, 2, 0, 0, 0, 1, 0, 1, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same state, so the expected values show only what
        // `StatusLine` changed. For example, the direct link (state 13) ends with
        // `modemConnection` 0, while the modem link (state 11) keeps the 1 set here.
        state_.streaming = 1;
        state_.connecting = 0;
        state_.disconnectPending = 1;
        state_.modemConnection = 1;
        state_.waitingMode = c.waitingMode;
        set_.DOWNLOADONBK = c.downloadOnBk;
        set_.BEEP = c.beep;
        control_.rate = 57600;
        // The rate set just above must come back as `connectRate` and in the "Connected 57600
        // bauds" status text.
        events_->StatusLine(c.func, c.linkState);
        EXPECT_EQ(state_.streaming.load(), c.streaming);
        EXPECT_EQ(state_.connecting.load(), c.connecting);
        EXPECT_EQ(state_.modemConnection.load(), c.modemConnection);
        // Only function 10 with state 1 (the three link-up cases) clears `disconnectPending`.
        // Every other case leaves the 1 set above.
        EXPECT_EQ(state_.disconnectPending.load(), c.linkState == 1 && c.func == 10 ? 0 : 1);
        if (c.linkState == 1 && c.func == 10) {
            EXPECT_EQ(state_.connectRate.load(), 57600);
        }
        EXPECT_EQ(Gui(), c.calls);
    }
}

TEST_F(ViewerEventsTest, StatusTexts) {
    state_.disconnectPending = 1;
    state_.modemConnection = 0;
    // With `modemConnection` 0 the text is dropped and nothing is posted.
    events_->Status("Dialing", 5);
    EXPECT_EQ(Gui(), Calls{});
    state_.modemConnection = 1;
    events_->Status("Dialing", 5);
    EXPECT_EQ(Gui(), Calls{"status Dialing 32FFC8"});
    EXPECT_EQ(state_.disconnectPending.load(), 1);
    // "Disconnect" clears the pending flag and posts only the disconnected button, not a status
    // text.
    events_->Status("Disconnect", 3);
    EXPECT_EQ(state_.disconnectPending.load(), 0);
    EXPECT_EQ(Gui(), Calls{"button disconnected"});
}

// ---- progress ----

TEST_F(ViewerEventsTest, SnapshotProgressGoesToTheVisibleWindow) {
    windows_.snapshotVisible = true;
    // The visible window's bar gets the counts and the other bar is reset to 0/0. Hiding the
    // snapshot window swaps which bar is which.
    events_->ProgressData(3, 9);
    EXPECT_EQ(Gui(), (Calls{"snapshot bar 3/9", "memory bar 0/0"}));
    windows_.snapshotVisible = false;
    events_->ProgressData(4, 9);
    EXPECT_EQ(Gui(), (Calls{"snapshot bar 0/0", "memory bar 4/9"}));
}

TEST_F(ViewerEventsTest, AtMostOneFrameProgressQueuedPerCamera) {
    events_->ProgressData2(2, 10, 100);
    events_->ProgressData2(2, 20, 100);
    events_->ProgressData2(2, 30, 100);
    events_->ProgressData2(4, 5, 50);
    events_->ProgressData2(6, 1, 1);  // no such camera
    events_->ProgressData2(-1, 1, 1);
    // The three updates for camera 2 share one pending task, which shows the latest value, 30/100.
    // Cameras 6 and -1 queue nothing, so only two tasks wait.
    EXPECT_EQ(gui_.Pending(), 2u);
    EXPECT_EQ(Gui(), (Calls{"progress 2 30/100", "progress 4 5/50"}));
    // Shown: the next one queues again.
    events_->ProgressData2(2, 40, 100);
    EXPECT_EQ(gui_.Pending(), 1u);
    EXPECT_EQ(Gui(), Calls{"progress 2 40/100"});
}

// ---- sensor and relay reports ----

TEST_F(ViewerEventsTest, SensorReports) {
    // `camCheck` maps each of the 8 inputs to a camera number: n marks window n-1, and 0 or
    // anything past six marks none. A mark records the input number. `alarmMask` is the report's
    // low byte XORed with `defState`; `enabled` does not mask it, as the disabled-input case
    // shows.
    struct Case {
        const char* what;
        int defState, enabled;
        std::array<int, 8> camCheck;
        int lastInputs, refresh;
        std::array<int, 6> marksBefore;
        int report;                // relay byte high, inputs low
        std::array<int, 6> marks;  // -1 none, else the input shown
        int alarmMask;             // -1: report not processed
    };
    // No window carries a mark.
    const std::array<int, 6> none{-1, -1, -1, -1, -1, -1};
    // clang-format off
    const Case cases[] = {
        {"input 0 in alarm marks camera 1", 0x00, 0xFF, {2, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0, none, 0x01,
         {-1, 0, -1, -1, -1, -1}, 0x01},
        {"the same report again changes nothing", 0x00, 0xFF, {2, 0, 0, 0, 0, 0, 0, 0}, 0x01, 0,
         {-1, -1, -1, -1, -1, -1}, 0x01, none, -1},
        {"the same report with refresh clears and marks again", 0x00, 0xFF, {2, 0, 0, 0, 0, 0, 0, 0}, 0x01, 1,
         {5, -1, 3, -1, -1, -1}, 0x01, {-1, 0, -1, -1, -1, -1}, 0x01},
        {"first in alarm, second normal, one camera: the mark stays", 0x00, 0xFF, {3, 3, 0, 0, 0, 0, 0, 0}, 0x00, 0,
         none, 0x01, {-1, -1, 0, -1, -1, -1}, 0x01},
        {"first normal, second in alarm, one camera: marked by the second", 0x00, 0xFF, {3, 3, 0, 0, 0, 0, 0, 0},
         0x00, 0, {-1, -1, 7, -1, -1, -1}, 0x02, {-1, -1, 1, -1, -1, -1}, 0x02},
        {"the later alarm's number is shown", 0x00, 0xFF, {1, 0, 0, 1, 0, 0, 0, 0}, 0x00, 0, none, 0x09,
         {3, -1, -1, -1, -1, -1}, 0x09},
        {"an alarm on no camera marks none", 0x00, 0xFF, {0, 0, 0, 0, 0, 0, 0, 0}, 0x00, 0, none, 0x10, none, 0x10},
        {"a disabled input marks nothing and clears nothing", 0x00, 0xFE, {1, 0, 0, 0, 0, 0, 0, 0}, 0x02, 0,
         {4, -1, -1, -1, -1, -1}, 0x01, {4, -1, -1, -1, -1, -1}, 0x01},
        {"a quiet input clears its camera's mark", 0x00, 0xFF, {0, 0, 0, 0, 0, 6, 0, 0}, 0x20, 0,
         {-1, -1, -1, -1, -1, 5}, 0x00, none, 0x00},
        {"no-alarm level high: a low input is the alarm", 0xFF, 0xFF, {1, 0, 0, 0, 0, 0, 0, 0}, 0xFF, 0, none, 0xFE,
         {0, -1, -1, -1, -1, -1}, 0x01},
        {"a camera number past six is no camera", 0x00, 0xFF, {7, 9, -1, 0, 0, 0, 0, 0}, 0x00, 0, none, 0x07, none,
         0x07},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_.DEFSTATESENSORS = c.defState;
        set_.ENABLESENSORS = c.enabled;
        for (int i = 0; i < 8; ++i) set_.CAMCHECK[i] = c.camCheck[static_cast<size_t>(i)];
        state_.sensorInputs = c.lastInputs;
        state_.refreshSensorMarks = c.refresh;
        // Set to -1 so a report that was skipped, because it repeated the last inputs without a
        // refresh request, keeps -1.
        state_.alarmMask = -1;
        for (int i = 0; i < 6; ++i) windows_.alarmMark[i] = c.marksBefore[static_cast<size_t>(i)];
        // Indicators start at -1 so an untouched one can be told from one that was set to 0.
        std::fill(std::begin(windows_.sensorIndicator), std::end(windows_.sensorIndicator), -1);

        // Command 1 with length 2 is the sensor and relay report. Other lengths are ignored, as
        // `OtherUnitCommandsAndLengthsAreIgnored` checks.
        events_->CommandFromQX(1, c.report, 2);
        const Calls calls = Gui();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(windows_.alarmMark[i], c.marks[static_cast<size_t>(i)]) << "camera " << i;
        EXPECT_EQ(state_.alarmMask.load(), c.alarmMask);
        const bool processed = c.alarmMask >= 0;
        // A processed report posts exactly one sensors-dialog call; a skipped one posts none.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "sensors dialog 0x8014"), processed ? 1 : 0);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(windows_.sensorIndicator[i], processed ? (c.alarmMask >> i) & 1 : -1) << "input " << i;
        if (processed) {
            // A processed report keeps its low byte as the last inputs and clears the refresh
            // flag, so an identical report next time is skipped.
            EXPECT_EQ(state_.sensorInputs.load(), c.report & 0xFF);
            EXPECT_EQ(state_.refreshSensorMarks.load(), 0);
        }
    }
}

TEST_F(ViewerEventsTest, RelayReportsSetTheButtonsOnChange) {
    state_.sensorInputs = 0;
    // High byte 0x05 sets bits 0 and 2, so relays 0 and 2 go on and 1 and 3 go off. `relayStates`
    // becomes 5. The identical report that follows changes no button and posts nothing.
    events_->CommandFromQX(1, 0x0500, 2);
    EXPECT_EQ(Gui(), (Calls{"relay 0 on", "relay 1 off", "relay 2 on", "relay 3 off"}));
    EXPECT_EQ(state_.relayStates.load(), 5);
    events_->CommandFromQX(1, 0x0500, 2);
    EXPECT_EQ(Gui(), Calls{});
    EXPECT_EQ(windows_.relayButton[0], 1);
    EXPECT_EQ(windows_.relayButton[2], 1);
}

TEST_F(ViewerEventsTest, OtherUnitCommandsAndLengthsAreIgnored) {
    // The capture also proves these commands write nothing to the debug output.
    debug::Capture capture;
    events_->CommandFromQX(1, 0x0101, 1);
    events_->CommandFromQX(1, 0x0101, 3);
    events_->CommandFromQX(3, 4, 2);
    events_->CommandFromQX(2, 0, 0);
    events_->CommandFromQX(5, 1, 1);
    EXPECT_EQ(Gui(), Calls{});
    EXPECT_EQ(capture.Text(), "");
}

// The ends of the code table and the codes beside its gaps, and the codes it does not know.
TEST_F(ViewerEventsTest, UnitErrorReportsGoToTheDebugOutput) {
    // Command 3 with length 1 carries an error code and writes one line to the debug output. Codes
    // in the table's gaps, and codes below or above it, all give the unknown line.
    struct Case {
        int code;
        const char* line;
    };
    // clang-format off
    const Case cases[] = {
        {1, "QX ERROR IIC\n"},
        {8, "QX ERROR: Error in command code sequence(0x01,0x02,0x03)\n"},
        {12, "QX ERROR: ADV601 MEMORY error\n"},
        {16, "QX ERROR: No clean cells in image FAT\n"},
        {20, "QX MESSAGE: Memory address wrap around. No free memory for photo!!!!\n"},
        {21, "QX ERROR: Internal Data Memory for image was about overflow while preparing PREVIEW!!!!\n"},
        {9, "QX ERROR unknown!\n"},
        {10, "QX ERROR unknown!\n"},
        {11, "QX ERROR unknown!\n"},
        {15, "QX ERROR unknown!\n"},
        {17, "QX ERROR unknown!\n"},
        {19, "QX ERROR unknown!\n"},
        {0, "QX ERROR unknown!\n"},
        {22, "QX ERROR unknown!\n"},
        {255, "QX ERROR unknown!\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh capture per case, so each case sees only its own line.
        debug::Capture capture;
        events_->CommandFromQX(3, c.code, 1);
        EXPECT_EQ(capture.Text(), c.line);
        EXPECT_EQ(Gui(), Calls{});  // nothing for the user
    }
}

// ---- motion ----

TEST_F(ViewerEventsTest, MotionReportsWhileMonitoring) {
    // The first two bytes are read little-endian: 0xF4, 0x01 gives 1F4. The second field reads as
    // hex, with the third argument in the high 16 bits and the camera below, so (3, 2) gives
    // 30002.
    uint8_t cell[4] = {0xF4, 0x01, 0, 0};
    state_.motionMonitoring = 0;
    events_->MotionEvent(2, cell, 3);
    EXPECT_EQ(Gui(), Calls{});

    state_.motionMonitoring = 1;
    events_->MotionEvent(2, cell, 3);
    // Overwritten after the event but before the GUI runs, yet 1F4 is still shown: the value was
    // taken during `MotionEvent`.
    cell[0] = 0xEE;  // the cell is the control's: what was read during the event counts
    EXPECT_EQ(Gui(), Calls{"motion 1F4 30002"});
    events_->MotionEvent(0x13, cell, 3);
    // 0x13 & 7 = 3, so window 3 gets the motion mark.
    EXPECT_EQ(Gui(), (Calls{"motion 1EE 30013", "motion mark 3"}));
    // Camera & 7 past the sixth camera window: reported, no mark.
    events_->MotionEvent(0x17, cell, 3);
    EXPECT_EQ(Gui(), Calls{"motion 1EE 30017"});
    // A null cell posts nothing.
    events_->MotionEvent(1, nullptr, 3);
    EXPECT_EQ(Gui(), Calls{});
}

// ---- thumbnails ----

TEST_F(ViewerEventsTest, PreviewsFillTheThumbnailList) {
    // Entries 0 to 2 exist, so index 3 is the first one beyond the list.
    ASSERT_EQ(thumbnails_.AddEmpty(3), 3);
    std::vector<uint8_t> frame(kThumbnailBytes + 16, 0x11);
    state_.streaming = 1;

    // Beyond the list: dropped, not acknowledged.
    for (int32_t fileNum : {3, 89, -1}) events_->DecompressedPreview(1, frame.data(), fileNum, 0, 1000);
    EXPECT_EQ(Gui(), Calls{});
    EXPECT_TRUE(control_.acks.empty());

    // The first preview into entry 1: memory size is 32768 minus the previous end of 0. Gauge fill
    // is 32768 * 80 / 65536 = 40.
    events_->DecompressedPreview(4, frame.data(), 1, 2, 32768);
    // Changed before the GUI runs, but the entry keeps 0x11: the picture was copied during the
    // event.
    std::fill(frame.begin(), frame.end(), 0x22);  // the control reuses its buffer after the event
    EXPECT_EQ(Gui(), (Calls{"gauge", "redraw thumbnail 1"}));
    EXPECT_EQ(control_.acks, std::vector<int32_t>{1});
    SnapshotThumbnail entry;
    ASSERT_TRUE(thumbnails_.Read(1, &entry));
    EXPECT_TRUE(entry.loaded);
    EXPECT_EQ(entry.camera, 4);
    EXPECT_EQ(entry.scaleLevel, 2);
    EXPECT_EQ(entry.memSize, 32768);
    EXPECT_EQ(entry.image.front(), 0x11);
    EXPECT_EQ(entry.image.back(), 0x11);
    EXPECT_EQ(thumbnails_.LastEof(), 32768);
    EXPECT_EQ(thumbnails_.GaugeFill(), 40);

    // Again for the loaded entry: its picture stays, and it is still acknowledged.
    events_->DecompressedPreview(5, frame.data(), 1, 0, 40000);
    EXPECT_EQ(Gui(), Calls{"redraw thumbnail 1"});
    EXPECT_EQ(control_.acks, (std::vector<int32_t>{1, 1}));
    ASSERT_TRUE(thumbnails_.Read(1, &entry));
    EXPECT_EQ(entry.image.front(), 0x11);
    EXPECT_EQ(entry.camera, 4);
    EXPECT_EQ(thumbnails_.LastEof(), 32768);

    // Sized from the previous pointer; not acknowledged while not streaming.
    state_.streaming = 0;
    // Not streaming, so no acknowledgement. The size is 40000 - 32768 = 7232, and the gauge is
    // 40000 * 80 / 65536 = 48 after integer division.
    events_->DecompressedPreview(0, frame.data(), 2, 1, 40000);
    EXPECT_EQ(Gui(), (Calls{"gauge", "redraw thumbnail 2"}));
    EXPECT_EQ(control_.acks.size(), 2u);
    ASSERT_TRUE(thumbnails_.Read(2, &entry));
    EXPECT_EQ(entry.memSize, 40000 - 32768);
    EXPECT_EQ(entry.image.front(), 0x22);
    EXPECT_EQ(thumbnails_.GaugeFill(), 40000 * 80 / 65536);
}

TEST(ThumbnailListTest, CapacityGaugeAndClear) {
    ThumbnailList list;
    EXPECT_EQ(list.AddEmpty(50), 50);
    // The second request gets only the room left up to `kMaxThumbnails`, and a full list adds 0.
    EXPECT_EQ(list.AddEmpty(50), kMaxThumbnails - 50);
    EXPECT_EQ(list.Count(), kMaxThumbnails);
    EXPECT_EQ(list.AddEmpty(1), 0);
    const std::vector<uint8_t> frame(kThumbnailBytes, 1);
    // A pointer past the unit's memory fills the gauge, no more; a negative one empties it.
    EXPECT_TRUE(list.StorePreview(0, 0, frame.data(), 0, 70000).sized);
    EXPECT_EQ(list.GaugeFill(), kMemoryGaugeLength);
    EXPECT_TRUE(list.StorePreview(1, 0, frame.data(), 0, -5).sized);
    EXPECT_EQ(list.GaugeFill(), 0);
    // No buffer from the control: nothing copied, the entry stays waiting for its picture.
    const ThumbnailList::PreviewStored stored = list.StorePreview(2, 0, nullptr, 0, 100);
    EXPECT_TRUE(stored.accepted);
    EXPECT_FALSE(stored.copied);
    // `Clear` resets the count, last end pointer and gauge. Index 0 is then refused until an entry
    // is added again.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LastEof(), 0);
    EXPECT_EQ(list.GaugeFill(), 0);
    EXPECT_FALSE(list.StorePreview(0, 0, frame.data(), 0, 100).accepted);
    EXPECT_EQ(list.AddEmpty(1), 1);
    SnapshotThumbnail entry;
    ASSERT_TRUE(list.Read(0, &entry));
    EXPECT_FALSE(entry.loaded);  // a new entry, not the old one's picture
}

// ---- pictures, one thread playing decoder and GUI ----

class PictureEventsTest : public ViewerEventsTest {
protected:
    PictureEventsTest() {
        // Posted tasks run at once, so `onPicture` fires inside `Decompressed` and
        // `DecompressedFoto`.
        gui_.immediate = true;
        windows_.onPicture = [this](int camera, const HeldPicture& picture) {
            // Records the first and last pixel bytes, the last at `PictureBytes(width, height) -
            // 1`, so a short copy would show a different byte.
            drawn_.push_back({camera, picture.level, picture.standard, picture.width, picture.height, picture.pixels[0],
                              picture.pixels[PictureBytes(picture.width, picture.height) - 1]});
        };
    }
    struct Drawn {
        int camera, level, standard, width, height;
        uint8_t first, last;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn_;
    // Snapshot-sized and filled with 0x5A, large enough for any live level as well.
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kSnapshotPictureBytes, 0x5A);
};

TEST_F(PictureEventsTest, LivePicturesAreCopiedAtTheirLevelAndStandard) {
    events_->Decompressed(0, buffer_.data(), 100);  // PAL, level 1
    events_->Decompressed(1, buffer_.data(), 100);  // NTSC, level 1
    EXPECT_EQ(drawn_, (std::vector<Drawn>{{0, 1, kPal, 360, 288, 0x5A, 0x5A}, {1, 1, kNtsc, 360, 243, 0x5A, 0x5A}}));
    EXPECT_EQ(set_.displayedLevel[1], 1);
    // 1080 = 360 * 3 bytes per row at level 1.
    EXPECT_EQ(events_->LivePictures(1).Latest().stride, 1080u);

    // Cameras out of range, a level bigger than a live buffer: nothing drawn, no wait.
    events_->Decompressed(6, buffer_.data(), 100);
    events_->Decompressed(-1, buffer_.data(), 100);
    events_->Decompressed(2, nullptr, 100);
    set_.SCALE_LEVEL[3] = 0;
    events_->CamerasChanged();
    events_->Decompressed(3, buffer_.data(), 100);
    EXPECT_EQ(drawn_.size(), 2u);
}

TEST_F(PictureEventsTest, SetCameraLevel) {
    events_->Decompressed(0, buffer_.data(), 100);
    ASSERT_NE(events_->LivePictures(0).Latest().pixels, nullptr);
    // Out-of-range cameras and levels post nothing. Asking camera 0 for its current level 1 only
    // redraws it and keeps its picture.
    for (auto [camera, level] : {std::pair{6, 2}, {-1, 2}, {0, 1}, {0, 6}, {0, -1}})
        events_->SetCameraLevel(camera, level);
    EXPECT_EQ(Gui(), (Calls{"draw 0"}));
    EXPECT_NE(events_->LivePictures(0).Latest().pixels, nullptr);

    // A new level is stored in `SCALE_LEVEL` and drops the held picture, so the next picture comes
    // at level 3, PAL 90x72.
    events_->SetCameraLevel(0, 3);
    EXPECT_EQ(Gui(), Calls{"quality steps 0 3"});
    EXPECT_EQ(set_.SCALE_LEVEL[0], 3);
    EXPECT_EQ(events_->LivePictures(0).Latest().pixels, nullptr);  // the old size's picture is gone
    events_->Decompressed(0, buffer_.data(), 100);
    EXPECT_EQ(drawn_.back(), (Drawn{0, 3, kPal, 90, 72, 0x5A, 0x5A}));
    events_->SetCameraLevel(0, 2);
    events_->SetCameraLevel(1, 4);
    EXPECT_EQ(Gui(), (Calls{"draw 0", "quality steps 0 6", "quality steps 1 0"}));
}

TEST_F(PictureEventsTest, SnapshotSequence) {
    // Camera 1 is NTSC, so the level-0 picture is 720x486. Snapshot pictures are recorded with
    // camera -1.
    events_->DecompressedFoto(1, buffer_.data(), 5000, 0, "12:00:01", "2026-12-12 12:00:01");
    EXPECT_EQ(Gui(), (Calls{"snapshot texts 1 5000 12:00:01 | 2026-12-12 12:00:01", "centre snapshot 730x526",
                            "restore snapshot", "draw snapshot", "memory bar 0/0", "snapshot on top"}));
    EXPECT_EQ(drawn_.back(), (Drawn{-1, 0, kNtsc, 720, 486, 0x5A, 0x5A}));

    // Same level: the window is not moved; main window hidden: neither restored nor raised.
    windows_.mainVisible = false;
    // The level matches the previous snapshot, so there is no centring call. Null texts show as
    // empty strings, and with the main window hidden it is neither restored nor raised.
    events_->DecompressedFoto(0, buffer_.data(), 4000, 0, nullptr, nullptr);
    EXPECT_EQ(Gui(), (Calls{"snapshot texts 0 4000  | ", "draw snapshot", "memory bar 0/0"}));
    EXPECT_EQ(drawn_.back(), (Drawn{-1, 0, kPal, 720, 576, 0x5A, 0x5A}));

    windows_.mainVisible = true;
    // Level 2 differs from the last snapshot, so the window is centred, restored and raised again.
    events_->DecompressedFoto(0, buffer_.data(), 3000, 2, "t", "d");
    EXPECT_EQ(Gui(), (Calls{"snapshot texts 0 3000 t | d", "centre snapshot 190x184", "restore snapshot",
                            "draw snapshot", "memory bar 0/0", "snapshot on top"}));
    // Level 6 and camera 7 are rejected: nothing is posted or drawn.
    events_->DecompressedFoto(0, buffer_.data(), 3000, 6, "t", "d");
    events_->DecompressedFoto(7, buffer_.data(), 3000, 1, "t", "d");
    EXPECT_EQ(Gui(), Calls{});
}

TEST_F(PictureEventsTest, NothingAfterShutdown) {
    // After `Shutdown`, pictures, link states and progress post nothing and draw nothing.
    events_->Shutdown();
    events_->Decompressed(0, buffer_.data(), 100);
    events_->StatusLine(10, 12);
    events_->ProgressData(1, 2);
    EXPECT_EQ(Gui(), Calls{});
    EXPECT_TRUE(drawn_.empty());
}

}  // namespace
}  // namespace quorvex::viewer
