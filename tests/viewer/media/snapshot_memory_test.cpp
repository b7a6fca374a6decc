// The image-memory panel's commands and the download sequence, against a recording host that
// plays the unit (it accepts or refuses downloads and deletes) and a fake clock for the one
// snapshot timer.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tests/viewer/media/snapshot_host_fake.h"

namespace quorvex::viewer {
namespace {

// ---- entry list ----

TEST(SnapshotEntriesTest, FullListKeepsItsEntriesAndSaysSo) {
    SnapshotRig rig;
    rig.memory.AddEmptyEntries(kMaxThumbnails - 1);
    rig.memory.AddEntry(2, 500, 0);
    EXPECT_EQ(rig.list.Count(), kMaxThumbnails);
    EXPECT_EQ(rig.host.log, "");
    rig.memory.AddEntry(3, 900, 0);
    EXPECT_EQ(rig.list.Count(), kMaxThumbnails);
    EXPECT_EQ(rig.host.log, "E:Too many preview windows opened");
    EXPECT_EQ(rig.list.LastEof(), 500);  // the refused snapshot moved nothing
}

TEST(SnapshotEntriesTest, DeletingRenumbersTheLaterEntriesAndShrinksTheBar) {
    SnapshotRig rig;
    rig.Fill(3);  // sizes 100 each, last pointer 300
    EXPECT_EQ(rig.list.LastEof(), 300);
    rig.memory.OnCommand(kCmdDeleteMode);
    rig.memory.OnCommand(kCmdFirstEntry + 0);
    EXPECT_EQ(rig.host.log, "X0");
    EXPECT_EQ(rig.Cameras(), (std::vector<int>{1, 2}));
    EXPECT_EQ(rig.list.LastEof(), 200);
    // The former entries 1 and 2 answer to 280 and 281 now; 282 is no entry any more.
    rig.memory.OnCommand(kCmdFirstEntry + 2);
    rig.memory.OnCommand(kCmdFirstEntry + 1);
    EXPECT_EQ(rig.host.log, "X0 X1");
    EXPECT_EQ(rig.Cameras(), (std::vector<int>{1}));
}

TEST(SnapshotEntriesTest, BarNeverBelowEmpty) {
    SnapshotRig rig;
    rig.memory.AddEmptyEntries(1);
    rig.memory.AddEntry(0, 50, 0);  // size 50, but the empty entry before it has none
    ThumbnailList& list = rig.list;
    const std::vector<uint8_t> frame(kThumbnailBytes);
    list.StorePreview(0, 0, frame.data(), 0, 40000);  // a stale pointer gives a negative size
    ASSERT_TRUE(list.Remove(0));
    EXPECT_GE(list.LastEof(), 0);
    EXPECT_GE(list.GaugeFill(), 0);
}

TEST(SnapshotEntriesTest, RemoveMessages) {
    struct Case {
        const char* name;
        int entries;
        int id;
        bool callback;
        const char* log;
    };
    const Case cases[] = {
        {"empty list", 0, 280, false, "E:No preview windows to delete"},
        {"id past the list", 2, 283, false, "E:Can't delete preview window.Error id parameter"},
        {"id below the list", 2, 279, false, "E:Can't delete preview window.Error id parameter"},
        {"callback mode is silent", 0, 280, true, ""},
        {"callback mode, wrong id", 2, 290, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        rig.memory.AddEmptyEntries(c.entries);
        rig.host.callback = c.callback;
        rig.memory.RemoveEntry(c.id);
        EXPECT_EQ(rig.host.log, c.log);
        EXPECT_EQ(rig.list.Count(), c.entries);
    }
}

TEST(SnapshotEntriesTest, Labels) {
    EXPECT_STREQ(PreviewLabel(false, 0), "Loading...");
    EXPECT_STREQ(PreviewLabel(true, 0), "Large");
    EXPECT_STREQ(PreviewLabel(true, 1), "Medium");
    EXPECT_STREQ(PreviewLabel(true, 2), "Small");
    EXPECT_STREQ(PreviewLabel(true, 3), "");
    EXPECT_STREQ(PreviewLabel(true, -1), "");
}

// ---- panel commands ----

TEST(SnapshotPanelTest, Commands) {
    struct Case {
        const char* name;
        bool connected;
        int entries;
        std::vector<int> commands;
        const char* log;
        int count;     // entries left
        int selected;  // entries selected
    };
    const Case cases[] = {
        {"download one", true, 3, {405, 281}, "D1", 3, 1},
        {"delete one", true, 3, {407, 281}, "X1", 2, 0},
        {"back to download mode", true, 3, {407, 405, 280}, "D0", 3, 1},
        {"download all", true, 3, {406}, "D0*", 3, 3},
        {"download all of nothing", true, 0, {406}, "", 0, 0},
        {"delete all", true, 3, {408}, "A", 0, 0},
        {"offline click selects", false, 3, {281}, "", 3, 1},
        {"offline click twice unselects", false, 3, {281, 281}, "", 3, 0},
        {"offline download all selects all", false, 3, {406}, "", 3, 3},
        {"offline delete all does nothing", false, 3, {408}, "", 3, 0},
        {"offline delete mode click selects", false, 3, {407, 280}, "", 3, 1},
        {"click past the list", true, 2, {285}, "", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        rig.memory.AddEmptyEntries(c.entries);
        rig.host.connected = c.connected;
        for (int id : c.commands) EXPECT_TRUE(rig.memory.OnCommand(id));
        EXPECT_EQ(rig.host.log, c.log);
        EXPECT_EQ(rig.list.Count(), c.count);
        int selected = 0;
        SnapshotThumbnail entry;
        for (int i = 0; rig.list.Read(i, &entry); ++i) selected += entry.selected ? 1 : 0;
        EXPECT_EQ(selected, c.selected);
    }
}

TEST(SnapshotPanelTest, NotItsCommands) {
    SnapshotRig rig;
    for (int id : {0, 279, 280 + kThumbnailSlots, 401, 3087}) EXPECT_FALSE(rig.memory.OnCommand(id)) << id;
}

TEST(SnapshotPanelTest, ScrollingAndANewEntryBelowTheView) {
    SnapshotRig rig;
    rig.memory.SetViewport(4, 2);
    rig.memory.AddEmptyEntries(5);
    EXPECT_EQ(rig.memory.FirstVisible(), 0);
    rig.memory.OnCommand(kCmdScrollBack);
    EXPECT_EQ(rig.memory.FirstVisible(), 0);
    rig.memory.OnCommand(kCmdScrollForward);
    EXPECT_EQ(rig.memory.FirstVisible(), 2);
    rig.memory.OnCommand(kCmdScrollForward);  // 2..5 already shows the last one
    EXPECT_EQ(rig.memory.FirstVisible(), 2);
    rig.memory.OnCommand(kCmdScrollBack);
    EXPECT_EQ(rig.memory.FirstVisible(), 0);
    // A snapshot taken now lands at 5, below the view: the view follows it.
    rig.memory.AddEntry(0, 10, 0);
    EXPECT_EQ(rig.memory.FirstVisible(), 2);
    rig.memory.AddEntry(0, 20, 0);
    EXPECT_EQ(rig.memory.FirstVisible(), 4);
    // Deleting down to two entries brings the view back to them.
    rig.memory.OnCommand(kCmdDeleteMode);
    for (int i = 0; i < 5; ++i) rig.memory.OnCommand(kCmdFirstEntry);
    EXPECT_EQ(rig.list.Count(), 2);
    EXPECT_LE(rig.memory.FirstVisible(), 1);
}

// ---- download sequence ----

// A sequence: entries, how it starts, what the unit refuses, the moments pictures arrive
// (ms after the start); then the requests made, and what is left.
struct SequenceCase {
    const char* name;
    int entries;
    bool all;
    std::set<int> refusedDeletes;
    std::vector<int> arrivals;
    const char* log;
    int left;
    bool idle;
};

TEST(SnapshotSequenceTest, Table) {
    const SequenceCase cases[] = {
        {"arrival", 1, false, {}, {1000}, "D0 X0", 0, true},
        {"a miss, then arrival", 1, false, {}, {5000}, "D0 D0 X0", 0, true},
        {"two misses: given up, deleted, window hidden", 1, false, {}, {}, "D0 D0 X0 H", 0, true},
        {"a failed delete after two misses clears all", 3, false, {0}, {}, "D0 D0 X0! A H", 0, true},
        {"download all", 3, true, {}, {500, 1000, 1500}, "D0* X0 D0 X0 D0 X0", 0, true},
        // The second snapshot misses once; its retry arrives.
        {"download all with a retry", 2, true, {}, {500, 5000}, "D0* X0 D0 D0 X0", 0, true},
        // The first is given up; the sequence goes on with the next on the 11 s guard.
        {"download all, the first never comes", 2, true, {}, {9000}, "D0* D0 X0 D0 X0", 0, true},
        // The unit keeps a snapshot it was asked to delete after its arrival: the sequence
        // passes it by instead of downloading it forever.
        {"a failed delete after arrival", 2, true, {0}, {500, 1000}, "D0* X0! D1 X1", 1, true},
        {"one download leaves the others", 3, false, {}, {500}, "D0 X0", 2, true},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        rig.Fill(c.entries);
        rig.host.refusedDeletes = c.refusedDeletes;
        rig.memory.OnCommand(c.all ? kCmdDownloadAll : kCmdFirstEntry);
        rig.Play(c.arrivals);
        EXPECT_EQ(rig.host.log, c.log);
        EXPECT_EQ(rig.list.Count(), c.left);
        EXPECT_EQ(rig.memory.Idle(), c.idle);
        EXPECT_FALSE(rig.memory.Running());
        EXPECT_EQ(rig.host.deadline, -1);  // no timer left behind
    }
}

TEST(SnapshotSequenceTest, FailedDeleteWritesTheDebugLine) {
    SnapshotRig rig;
    rig.Fill(2);
    rig.host.refusedDeletes = {0};
    rig.memory.OnCommand(kCmdFirstEntry);
    rig.host.Advance(8000);
    EXPECT_EQ(rig.host.debug, std::vector<std::string>{"ERROR CANT DELETE IMAGE OCCURED, ALL IMAGES DELETED!!\n"});
}

TEST(SnapshotSequenceTest, LastPictureStaysOnScreenOutsideCallbackMode) {
    SnapshotRig rig;
    rig.Fill(1);
    rig.memory.OnCommand(kCmdFirstEntry);
    rig.Arrive();
    EXPECT_EQ(rig.host.deadline, kSnapshotDisplayMs);
    rig.host.Advance(kSnapshotDisplayMs);
    EXPECT_EQ(rig.host.log, "D0 X0");  // not hidden
}

TEST(SnapshotSequenceTest, CallbackDownloadResumesWaiting) {
    struct Case {
        const char* name;
        bool toggle;
        std::vector<int> arrivals;
        const char* log;
    };
    const Case cases[] = {
        {"all arrive: hidden after the display time, resume", true, {500, 1000}, "D0* X0 D0 X0 H R"},
        {"given up at the end: hidden, resume", true, {500}, "D0* X0 D0 D0 X0 H R"},
        {"without TOGGLE the window stays", false, {500, 1000}, "D0* X0 D0 X0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotRig rig;
        rig.Fill(2);
        rig.host.callback = true;
        rig.host.resume = c.toggle;
        rig.memory.MarkAllForSaving();
        rig.memory.OnCommand(kCmdDownloadAll);
        rig.Play(c.arrivals);
        EXPECT_EQ(rig.host.log, c.log);
    }
}

TEST(SnapshotSequenceTest, RefusedRetryKeepsTheSnapshot) {
    SnapshotRig rig;
    rig.Fill(1);
    rig.host.refusedDownloads = {1};
    rig.memory.OnCommand(kCmdFirstEntry);
    rig.host.Advance(60000);
    EXPECT_EQ(rig.host.log, "D0 D0! H");
    EXPECT_EQ(rig.list.Count(), 1);
}

TEST(SnapshotSequenceTest, SnapshotEventOnTheLastEntryRestartsTheWait) {
    SnapshotRig rig;
    rig.Fill(2);
    rig.memory.OnCommand(kCmdFirstEntry + 1);
    rig.host.Advance(3000);
    rig.memory.OnSnapshotEvent();
    EXPECT_EQ(rig.host.deadline, 3000 + kSnapshotWaitMs);
}

TEST(SnapshotSequenceTest, NoDeleteClickWhileAPictureIsAwaited) {
    SnapshotRig rig;
    rig.Fill(3);
    rig.memory.OnCommand(kCmdFirstEntry + 2);
    rig.memory.OnCommand(kCmdDeleteMode);
    rig.memory.OnCommand(kCmdFirstEntry + 0);
    rig.Arrive();
    EXPECT_EQ(rig.host.log, "D2 X2");  // entry 2 is still the snapshot that arrived
    EXPECT_EQ(rig.Cameras(), (std::vector<int>{0, 1}));
}

TEST(SnapshotSequenceTest, ALateSecondCopyIsNotTakenForTheNextSnapshot) {
    SnapshotRig rig;
    rig.Fill(3);  // cameras 0, 1, 2
    rig.memory.OnCommand(kCmdDownloadAll);
    rig.host.Advance(kSnapshotWaitMs);  // a miss: entry 0 asked for again
    rig.Arrive();                       // its first copy: deleted, entry 1 (camera 1) asked for
    rig.memory.OnPictureArrived(0, 1);  // the second copy of camera 0
    EXPECT_EQ(rig.host.log, "D0* D0 X0 D0");
    EXPECT_EQ(rig.Cameras(), (std::vector<int>{1, 2}));
    rig.Arrive();
    EXPECT_EQ(rig.host.log, "D0* D0 X0 D0 X0 D0");
}

TEST(SnapshotSequenceTest, ProgressKeepsASlowSnapshotFromBeingAskedAgain) {
    SnapshotRig rig;
    rig.Fill(1);
    rig.memory.OnCommand(kCmdFirstEntry);
    for (int x = 1; x <= 5; ++x) {  // 15 s of a snapshot coming in slowly
        rig.host.Advance(3000);
        rig.memory.OnSnapshotProgress(x * 1000, 6000);
    }
    rig.host.Advance(3000);
    rig.memory.OnSnapshotProgress(5000, 6000);  // stalled: no new bytes, the wait runs out
    rig.host.Advance(1000);
    EXPECT_EQ(rig.host.log, "D0 D0");
    rig.Arrive();
    EXPECT_EQ(rig.host.log, "D0 D0 X0");
}

TEST(SnapshotSequenceTest, ArrivalWithoutRequestChangesNothing) {
    SnapshotRig rig;
    rig.Fill(2);
    rig.Arrive();
    EXPECT_EQ(rig.host.log, "");
    EXPECT_EQ(rig.list.Count(), 2);
}

TEST(SnapshotSequenceTest, ResetEndsEverything) {
    SnapshotRig rig;
    rig.Fill(2);
    rig.memory.OnCommand(kCmdDownloadAll);
    rig.memory.Reset();
    EXPECT_FALSE(rig.memory.Running());
    EXPECT_EQ(rig.list.Count(), 0);
    EXPECT_EQ(rig.host.deadline, -1);
    rig.Arrive();
    EXPECT_EQ(rig.host.log, "D0* H");
}

}  // namespace
}  // namespace quorvex::viewer
