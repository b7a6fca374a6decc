// The saver on a real Qt event loop: changes applied in one turn are saved once, after the
// turn; a process killed as soon as that save returns loses none of them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include "tests/viewer/media/settings_fixture.h"
#include "viewer/media/qt_settings_saver.h"

namespace quorvex::viewer::testing {
namespace {

TEST_F(SettingsTest, EventLoopSavesAppliedChangesOnceAfterTheTurnAndAKillLosesNothing) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::alarm(30);  // never outlives a parent that failed before its kill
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
            const char message[3] = {seen_in_turn, stored ? 'S' : 'F', char('0' + saver.saver().saveCount())};
            (void)!::write(report[1], message, sizeof message);
            ::pause();  // killed here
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
        ::_exit(3);  // not reached
    }
    ::close(report[1]);
    char message[3] = {};
    ASSERT_EQ(::read(report[0], message, sizeof message), 3);
    ::close(report[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(message[0], 'p') << "the save ran inside the turn that applied the changes";
    EXPECT_EQ(message[1], 'S');
    EXPECT_EQ(message[2], '1') << "one save for the three applies";

    const CCurentSet loaded = Loaded();
    EXPECT_EQ(loaded.ISZOOMED, 1);
    EXPECT_EQ(loaded.MOTION_THRESHOLD[5], 77);
    EXPECT_EQ(loaded.WND_RECT.right, 805);
}

}  // namespace
}  // namespace quorvex::viewer::testing
