// Applied changes are saved once per event-loop turn, and a process killed after that turn
// loses none of them.
#include <cstdio>

#include "tests/viewer/media/settings_fixture.h"
#include "viewer/media/settings_saver.h"

namespace quorvex::viewer::testing {
namespace {

// A scheduler that only counts: the test ends the turn by calling RunPendingSave.
struct CountingTurn {
    int scheduled = 0;
    SettingsSaver::ScheduleTurnEnd Schedule() {
        return [this] { ++scheduled; };
    }
};

TEST_F(SettingsTest, ChangesAppliedInOneTurnAreSavedOnceAtItsEnd) {
    CCurentSet set = Loaded();
    CountingTurn turn;
    SettingsSaver saver(set, turn.Schedule());

    set.RINGCOUNT = 7;
    saver.Applied();
    set.BEEP = 1;
    saver.Applied();
    saver.Applied();
    EXPECT_EQ(turn.scheduled, 1);
    EXPECT_EQ(saver.saveCount(), 0) << "saved inside the turn";
    EXPECT_TRUE(saver.pending());

    saver.RunPendingSave();
    EXPECT_EQ(saver.saveCount(), 1);
    EXPECT_FALSE(saver.pending());
    const CCurentSet loaded = Loaded();
    EXPECT_EQ(loaded.RINGCOUNT, 7);
    EXPECT_EQ(loaded.BEEP, 1);

    saver.RunPendingSave();  // a turn without changes
    EXPECT_EQ(saver.saveCount(), 1);
    saver.Applied();  // the next turn schedules again
    EXPECT_EQ(turn.scheduled, 2);
}

TEST_F(SettingsTest, SaveAtExitSettlesAPendingSave) {
    CCurentSet set = Loaded();
    CountingTurn turn;
    SettingsSaver saver(set, turn.Schedule());
    int observed = 0;
    saver.SetSaveObserver([&](bool stored) { observed += stored ? 1 : 100; });
    saver.Applied();
    EXPECT_TRUE(saver.SaveNow());
    saver.RunPendingSave();  // the timer that was still due
    EXPECT_EQ(saver.saveCount(), 1);
    EXPECT_EQ(observed, 1);
}

TEST_F(SettingsTest, SaverDestroyedWithAPendingSaveSavesIt) {
    CCurentSet set = Loaded();
    CountingTurn turn;
    {
        SettingsSaver saver(set, turn.Schedule());
        set.RINGCOUNT = 4;
        saver.Applied();
    }
    EXPECT_EQ(Loaded().RINGCOUNT, 4);
}

// The child applies changes, ends the turn, reports and waits; the parent kills it with
// SIGKILL and a fresh load must hold every change.
TEST_F(SettingsTest, KilledRightAfterTheTurnEndsLosesNothingApplied) {
    const KilledChild child = RunAndKillAfterReport(1, [](int report) {
        CCurentSet set;
        set.Load();
        SettingsSaver saver(set, [] {});
        saver.SetSaveObserver([&](bool stored) { ReportAndWait(report, stored ? "S" : "F"); });
        set.RINGCOUNT = 6;
        set.SCALE_LEVEL[3] = 1;
        saver.Applied();
        std::snprintf(set.PATH_JPG, sizeof set.PATH_JPG, "/srv/applied/");
        saver.Applied();
        saver.RunPendingSave();  // the turn's end
    });
    EXPECT_EQ(child.report, "S");
    EXPECT_TRUE(child.killed);

    const CCurentSet loaded = Loaded();
    EXPECT_EQ(loaded.RINGCOUNT, 6);
    EXPECT_EQ(loaded.SCALE_LEVEL[3], 1);
    EXPECT_STREQ(loaded.PATH_JPG, "/srv/applied/");
    EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.reg.tmp").empty());
}

}  // namespace
}  // namespace quorvex::viewer::testing
