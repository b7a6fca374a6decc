#pragma once
// Saves the settings record soon after the user applies a change (dialog OK, a slider
// released, a level changed, the window moved), so that a crash or a kill loses nothing the
// user applied. Calls within one event-loop turn are coalesced into one save at the end of
// that turn: a slider dragged across a hundred steps or a dialog that sets ten fields writes
// the file once. Each save is one atomic registry write (CCurentSet::Save).
//
// Qt-free: how "the end of the turn" is reached is injected (QtSettingsSaver uses a zero-time
// single-shot QTimer; tests call RunPendingSave themselves). GUI thread only; no allocation
// after construction.
#include <functional>

#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

class SettingsSaver {
public:
    // Arranges one later call of RunPendingSave, after the work of the current turn.
    using ScheduleTurnEnd = std::function<void()>;
    // Told the result of every save (true: stored).
    using SaveObserver = std::function<void(bool stored)>;

    SettingsSaver(const CCurentSet& set, ScheduleTurnEnd schedule);
    // A save still pending is made now.
    ~SettingsSaver();
    SettingsSaver(const SettingsSaver&) = delete;
    SettingsSaver& operator=(const SettingsSaver&) = delete;

    // The user applied a change: save at the end of this turn (once, however often called).
    void Applied();
    // The turn's end: makes the pending save, if any.
    void RunPendingSave();
    // Saves at once (program exit), settling any pending save.
    bool SaveNow();

    bool pending() const { return pending_; }
    int saveCount() const { return saveCount_; }
    void SetSaveObserver(SaveObserver observer) { observer_ = std::move(observer); }

private:
    const CCurentSet& set_;
    ScheduleTurnEnd schedule_;
    SaveObserver observer_;
    bool pending_ = false;
    int saveCount_ = 0;
};

}  // namespace quorvex::viewer
