#pragma once
// The main window's timers, one table for every part that starts or handles them. Their ids
// double as string-table ids; every one is one-shot except the periodic look refresh (3092),
// and each handler first stops its own timer.
#include <array>

namespace quorvex::viewer::timers {

enum Id : int {
    kDownloadAll = 3087,      // after a call-back initialisation: mark and download all
    kBreakToWaiting = 3088,   // after a call-back download: hang up, wait again
    kPostConnect = 3089,      // link up (direct or dialled): post-connect initialisation
    kDisconnect = 3091,       // after a failed initialisation: disconnect, maybe reconnect
    kRefreshLooks = 3092,     // periodic: hover looks, a property sheet closed by itself
    kCallbackConnect = 3093,  // link up in waiting mode: initialise the call-back link
    kCallbackFailed = 3094,   // call-back initialisation failed: hang up, wait again
};

struct Row {
    int id;
    int periodMs;
    bool periodic;
};

inline constexpr std::array<Row, 7> kRows{{
    {kDownloadAll, 1500, false},
    {kBreakToWaiting, 1000, false},
    {kPostConnect, 500, false},
    {kDisconnect, 1500, false},
    {kRefreshLooks, 1000, true},
    {kCallbackConnect, 1500, false},
    {kCallbackFailed, 1000, false},
}};

// The row of id, or null for an id that is not a main-window timer.
constexpr const Row* Find(int id) {
    for (const Row& timer : kRows)
        if (timer.id == id) return &timer;
    return nullptr;
}

// The period of a timer of the table, 0 for another id.
constexpr int PeriodOf(int id) {
    const Row* timer = Find(id);
    return timer ? timer->periodMs : 0;
}

}  // namespace quorvex::viewer::timers
