/*
 * Merges many Applied calls into one save: only the first call while nothing is pending schedules
 * the turn's end, RunPendingSave saves only if still pending, and SaveNow always saves, clears the
 * flag and counts the attempt whatever its result.
 */
#include "viewer/media/settings_saver.h"

#include <utility>

namespace quorvex::viewer {

SettingsSaver::SettingsSaver(const CCurentSet& set, ScheduleTurnEnd schedule)
    : set_(set), schedule_(std::move(schedule)) {}

SettingsSaver::~SettingsSaver() { RunPendingSave(); }

void SettingsSaver::Applied() {
    if (pending_) return;
    pending_ = true;
    schedule_();
}

void SettingsSaver::RunPendingSave() {
    if (pending_) SaveNow();
}

bool SettingsSaver::SaveNow() {
    pending_ = false;
    const bool stored = set_.Save();
    ++saveCount_;
    if (observer_) observer_(stored);
    return stored;
}

}  // namespace quorvex::viewer
