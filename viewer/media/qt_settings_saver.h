#pragma once
// SettingsSaver on a Qt event loop: the pending save runs from a zero-time single-shot timer,
// that is once the current turn's events are handled. GUI thread only.
#include <QObject>
#include <QTimer>

#include "viewer/media/settings_saver.h"

namespace quorvex::viewer {

class QtSettingsSaver : public QObject {
public:
    explicit QtSettingsSaver(const CCurentSet& set, QObject* parent = nullptr);

    void Applied() { saver_.Applied(); }
    bool SaveNow() { return saver_.SaveNow(); }
    SettingsSaver& saver() { return saver_; }

private:
    QTimer turnEnd_;  // before saver_, which schedules on it
    SettingsSaver saver_;
};

}  // namespace quorvex::viewer
