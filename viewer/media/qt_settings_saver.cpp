/*
 * Runs SettingsSaver on Qt: each schedule request starts a zero-interval single-shot timer whose
 * timeout makes the pending save.
 */
#include "viewer/media/qt_settings_saver.h"

namespace quorvex::viewer {

QtSettingsSaver::QtSettingsSaver(const CCurentSet& set, QObject* parent)
    : QObject(parent), saver_(set, [this] { turnEnd_.start(); }) {
    turnEnd_.setSingleShot(true);
    turnEnd_.setInterval(0);
    connect(&turnEnd_, &QTimer::timeout, this, [this] { saver_.RunPendingSave(); });
}

}  // namespace quorvex::viewer
