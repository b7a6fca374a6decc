// The saver on a real Qt event loop: changes applied in one turn are saved once, after the
// turn; a process killed as soon as that save returns loses none of them.
#include <QCoreApplication>
#include <QTimer>

#include "tests/viewer/media/settings_fixture.h"
#include "viewer/media/qt_settings_saver.h"

namespace quorvex::viewer::testing {
namespace {

TEST_F(SettingsTest, EventLoopSavesAppliedChangesOnceAfterTheTurnAndAKillLosesNothing) {
    const KilledChild child = RunAndKillAfterReport(3, [](int report) {
        int argc = 1;
        char name[] = "saver";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        CCurentSet set;
        set.Load();
        QtSettingsSaver saver(set);
        // What the turn saw: 'p' when the save was still pending after the applies.
        char seen_in_turn = '?';
        saver.saver().SetSaveObserver([&](bool stored) {
            ReportAndWait(report, {seen_in_turn, stored ? 'S' : 'F', char('0' + saver.saver().saveCount())});
        });
        QTimer::singleShot(0, &app, [&] {
            set.ISZOOMED = 1;
            saver.Applied();
            set.MOTION_THRESHOLD[5] = 77;
            saver.Applied();
            set.WND_RECT = {5, 6, 805, 607};
            saver.Applied();
            seen_in_turn = saver.saver().pending() && saver.saver().saveCount() == 0 ? 'p' : 'x';
        });
        app.exec();
    });
    ASSERT_EQ(child.report.size(), 3u);
    EXPECT_TRUE(child.killed);
    EXPECT_EQ(child.report[0], 'p') << "the save ran inside the turn that applied the changes";
    EXPECT_EQ(child.report[1], 'S');
    EXPECT_EQ(child.report[2], '1') << "one save for the three applies";

    const CCurentSet loaded = Loaded();
    EXPECT_EQ(loaded.ISZOOMED, 1);
    EXPECT_EQ(loaded.MOTION_THRESHOLD[5], 77);
    EXPECT_EQ(loaded.WND_RECT.right, 805);
}

}  // namespace
}  // namespace quorvex::viewer::testing
